#include "window/settings_dialog.h"

#include "settings/file_association.h"
#include "window/centring.h"
#include "window/window_style.h"
#include "window/window_texts.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <array>
#include <utility>

namespace korvex::window {

namespace {

// The caption and the explanation of each check box, in the order of the check boxes; its help
// is the caption, a blank line and the explanation.
const std::array<std::pair<const texts::Text*, const texts::Text*>, 7> kHelp = {{
    {&texts::kReuseGaps, &texts::kReuseGapsHelp},
    {&texts::kShrink, &texts::kShrinkHelp},
    {&texts::kZeroPad, &texts::kZeroPadHelp},
    {&texts::kZeroFill, &texts::kZeroFillHelp},
    {&texts::kRewriteNames, &texts::kRewriteNamesHelp},
    {&texts::kSaveWindowPosition, &texts::kSaveWindowPositionHelp},
    {&texts::kSaveWindowSize, &texts::kSaveWindowSizeHelp},
}};

QString shown(const texts::Text& text) {
    const std::string_view t = text.shown();
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The three presets of the write options, in keyboard order, with their designed places.
struct Preset {
    const char* name;
    const char* caption;
    QRect place;
    engine::WriteOptions options;
};
const std::array<Preset, 3> kPresets = {{
    {"defaultPresetButton", "Default", {24, 136, 75, 25}, {true, true, true, true, true}},
    {"brakkelPresetButton", "like Brakkel v2.0", {120, 136, 129, 25}, {false, false, false, false, false}},
    {"quindarPresetButton", "like Quindar v1.0", {272, 136, 201, 25}, {false, false, true, false, true}},
}};

constexpr int kLabelMargin = 24; // helpLabel_ keeps this distance to the left and right edges

// The designed place of a check box; wider where the platform's font needs more room, so that no
// caption is cut.
void place(QCheckBox* box, int left, int top, int width, int height) {
    box->setGeometry(left, top, std::max(width, box->sizeHint().width()), height);
}

} // namespace

SettingsDialog::SettingsDialog(settings::Switches& switches, QWidget* parent)
    : QDialog(parent), switches_(switches), associate_([] { settings::associateImgFiles(); }) {
    setWindowTitle(QStringLiteral("Korvex v1.4 - Settings"));
    setFont(windowFont(8));
    useButtonFace(this);
    centreOnScreenWhenShown(this);
    resize(624, 412);

    createControls();
    placeControls();
    connectControls();
    setUpHelp();
}

void SettingsDialog::createControls() {
    // Created in keyboard order, so the focus chain follows the table of the dialog.
    const auto checkBox = [this](const char* name, const texts::Text& caption) {
        auto* box = new QCheckBox(shown(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    reuseGapsCheckBox_ = checkBox("reuseGapsCheckBox", texts::kReuseGaps);
    shrinkCheckBox_ = checkBox("shrinkCheckBox", texts::kShrink);
    zeroPadCheckBox_ = checkBox("zeroPadCheckBox", texts::kZeroPad);
    zeroFillCheckBox_ = checkBox("zeroFillCheckBox", texts::kZeroFill);
    rewriteNamesCheckBox_ = checkBox("rewriteNamesCheckBox", texts::kRewriteNames);
    for (const Preset& preset : kPresets) {
        QPushButton* b = button(preset.name, QString::fromUtf8(preset.caption));
        b->setGeometry(preset.place);
        connect(b, &QPushButton::clicked, this, [this, &preset] { applyPreset(preset.options); });
    }
    saveWindowPositionCheckBox_ = checkBox("saveWindowPositionCheckBox", texts::kSaveWindowPosition);
    saveWindowSizeCheckBox_ = checkBox("saveWindowSizeCheckBox", texts::kSaveWindowSize);
    associateButton_ = button("associateButton", shown(texts::kAssociate));
    okButton_ = button("okButton", QStringLiteral("OK"));
    cancelButton_ = button("cancelButton", QStringLiteral("Cancel"));
    helpLabel_ = new QLabel(this);
    helpLabel_->setObjectName(QStringLiteral("helpLabel"));
}

void SettingsDialog::placeControls() {
    place(reuseGapsCheckBox_, 24, 16, 297, 17);
    place(shrinkCheckBox_, 24, 40, 417, 17);
    place(zeroPadCheckBox_, 24, 64, 249, 17);
    place(zeroFillCheckBox_, 24, 88, 313, 17);
    place(rewriteNamesCheckBox_, 24, 112, 257, 17);
    place(saveWindowPositionCheckBox_, 24, 168, 169, 17);
    place(saveWindowSizeCheckBox_, 24, 192, 153, 17);
    associateButton_->setGeometry(208, 176, 225, 25);
    okButton_->setGeometry(232, 376, 75, 25);
    cancelButton_->setGeometry(320, 376, 75, 25);
    helpLabel_->setGeometry(kLabelMargin, 224, 576, 161);

    helpLabel_->setTextFormat(Qt::PlainText);
    helpLabel_->setWordWrap(true);
    helpLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void SettingsDialog::connectControls() {
    // Enter presses OK unless the focus is on another button; Esc and the close box reject.
    okButton_->setDefault(true);
    connect(associateButton_, &QPushButton::clicked, this, &SettingsDialog::associateImgFiles);
    connect(okButton_, &QPushButton::clicked, this, &SettingsDialog::storeSwitches);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::setAssociation(std::function<void()> associate) {
    associate_ = std::move(associate);
}

void SettingsDialog::setUpHelp() {
    const std::array<QCheckBox*, 7> boxes = {
        reuseGapsCheckBox_,    shrinkCheckBox_,             zeroPadCheckBox_,       zeroFillCheckBox_,
        rewriteNamesCheckBox_, saveWindowPositionCheckBox_, saveWindowSizeCheckBox_};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        help_.insert(boxes[i], shown(*kHelp[i].first) + QStringLiteral("\n\n") + shown(*kHelp[i].second));
        // Without tracking, a check box sees no moves while no mouse button is held.
        boxes[i]->setMouseTracking(true);
        boxes[i]->installEventFilter(this);
    }
    // The dialog's own surface has an empty help text.
    help_.insert(this, QString());
    setMouseTracking(true);
}

void SettingsDialog::showSwitches() {
    applyPreset(switches_.options);
    saveWindowPositionCheckBox_->setChecked(switches_.saveWindowPosition);
    saveWindowSizeCheckBox_->setChecked(switches_.saveWindowSize);
}

void SettingsDialog::showHelpFor(const QObject* control) {
    helpLabel_->setText(help_.value(control));
}

void SettingsDialog::applyPreset(const engine::WriteOptions& options) {
    reuseGapsCheckBox_->setChecked(options.reuseGaps);
    shrinkCheckBox_->setChecked(options.shrink);
    zeroPadCheckBox_->setChecked(options.zeroPad);
    zeroFillCheckBox_->setChecked(options.zeroFill);
    rewriteNamesCheckBox_->setChecked(options.rewriteNames);
}

void SettingsDialog::storeSwitches() {
    switches_.options.reuseGaps = reuseGapsCheckBox_->isChecked();
    switches_.options.shrink = shrinkCheckBox_->isChecked();
    switches_.options.zeroPad = zeroPadCheckBox_->isChecked();
    switches_.options.zeroFill = zeroFillCheckBox_->isChecked();
    switches_.options.rewriteNames = rewriteNamesCheckBox_->isChecked();
    switches_.saveWindowPosition = saveWindowPositionCheckBox_->isChecked();
    switches_.saveWindowSize = saveWindowSizeCheckBox_->isChecked();
    accept();
}

void SettingsDialog::associateImgFiles() {
    if (associate_) associate_();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // A window system showing the dialog again (after minimising) must not undo unsaved ticks.
    if (!event->spontaneous()) showSwitches();
    QDialog::showEvent(event);
}

void SettingsDialog::mouseMoveEvent(QMouseEvent* event) {
    // Only the surface and the check boxes have help; over the buttons and the label it stays.
    const QWidget* under = childAt(event->position().toPoint());
    if (under == nullptr)
        showHelpFor(this);
    else if (help_.contains(under))
        showHelpFor(under);
    QDialog::mouseMoveEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && help_.contains(watched)) showHelpFor(watched);
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::resizeEvent(QResizeEvent* event) {
    helpLabel_->resize(std::max(0, width() - 2 * kLabelMargin), helpLabel_->height());
    QDialog::resizeEvent(event);
}

} // namespace korvex::window
