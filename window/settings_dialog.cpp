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

constexpr int kLabelMargin = 24; // Label1 keeps this distance to the left and right edges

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
    usingGapsCh = checkBox("usingGapsCh", texts::kReuseGaps);
    shrinkFilesCh = checkBox("shrinkFilesCh", texts::kShrink);
    zeroAdditionCh = checkBox("zeroAdditionCh", texts::kZeroPad);
    writeZerosCh = checkBox("writeZerosCh", texts::kZeroFill);
    overwriteNamesCh = checkBox("overwriteNamesCh", texts::kRewriteNames);
    ButtonDef = button("ButtonDef", QStringLiteral("Default"));
    ButtonBrakkel = button("ButtonBrakkel", QStringLiteral("like Brakkel v2.0"));
    ButtonQuindar = button("ButtonQuindar", QStringLiteral("like Quindar v1.0"));
    SaveWindowPositionCh = checkBox("SaveWindowPositionCh", texts::kSaveWindowPosition);
    SaveWindowSizeCh = checkBox("SaveWindowSizeCh", texts::kSaveWindowSize);
    ButtonIMG = button("ButtonIMG", shown(texts::kAssociate));
    ButtonOK = button("ButtonOK", QStringLiteral("OK"));
    ButtonCancel = button("ButtonCancel", QStringLiteral("Cancel"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    place(usingGapsCh, 24, 16, 297, 17);
    place(shrinkFilesCh, 24, 40, 417, 17);
    place(zeroAdditionCh, 24, 64, 249, 17);
    place(writeZerosCh, 24, 88, 313, 17);
    place(overwriteNamesCh, 24, 112, 257, 17);
    ButtonDef->setGeometry(24, 136, 75, 25);
    ButtonBrakkel->setGeometry(120, 136, 129, 25);
    ButtonQuindar->setGeometry(272, 136, 201, 25);
    place(SaveWindowPositionCh, 24, 168, 169, 17);
    place(SaveWindowSizeCh, 24, 192, 153, 17);
    ButtonIMG->setGeometry(208, 176, 225, 25);
    ButtonOK->setGeometry(232, 376, 75, 25);
    ButtonCancel->setGeometry(320, 376, 75, 25);
    Label1->setGeometry(kLabelMargin, 224, 576, 161);

    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Enter presses OK unless the focus is on another button; Esc and the close box reject.
    ButtonOK->setDefault(true);

    connect(ButtonDef, &QPushButton::clicked, this, &SettingsDialog::ButtonDefClick);
    connect(ButtonBrakkel, &QPushButton::clicked, this, &SettingsDialog::ButtonBrakkelClick);
    connect(ButtonQuindar, &QPushButton::clicked, this, &SettingsDialog::ButtonQuindarClick);
    connect(ButtonIMG, &QPushButton::clicked, this, &SettingsDialog::ButtonIMGClick);
    connect(ButtonOK, &QPushButton::clicked, this, &SettingsDialog::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

void SettingsDialog::setAssociation(std::function<void()> associate) {
    associate_ = std::move(associate);
}

void SettingsDialog::FormCreate() {
    const std::array<QCheckBox*, 7> boxes = {
        usingGapsCh,      shrinkFilesCh,        zeroAdditionCh,  writeZerosCh,
        overwriteNamesCh, SaveWindowPositionCh, SaveWindowSizeCh};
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

void SettingsDialog::FormShow() {
    usingGapsCh->setChecked(switches_.options.reuseGaps);
    shrinkFilesCh->setChecked(switches_.options.shrink);
    zeroAdditionCh->setChecked(switches_.options.zeroPad);
    writeZerosCh->setChecked(switches_.options.zeroFill);
    overwriteNamesCh->setChecked(switches_.options.rewriteNames);
    SaveWindowPositionCh->setChecked(switches_.saveWindowPosition);
    SaveWindowSizeCh->setChecked(switches_.saveWindowSize);
}

void SettingsDialog::FormMouseMove(const QObject* sender) {
    Label1->setText(help_.value(sender));
}

void SettingsDialog::applyPreset(bool reuseGaps, bool shrink, bool zeroPad, bool zeroFill,
                           bool rewriteNames) {
    usingGapsCh->setChecked(reuseGaps);
    shrinkFilesCh->setChecked(shrink);
    zeroAdditionCh->setChecked(zeroPad);
    writeZerosCh->setChecked(zeroFill);
    overwriteNamesCh->setChecked(rewriteNames);
}

void SettingsDialog::ButtonDefClick() {
    applyPreset(true, true, true, true, true);
}
void SettingsDialog::ButtonBrakkelClick() {
    applyPreset(false, false, false, false, false);
}
void SettingsDialog::ButtonQuindarClick() {
    applyPreset(false, false, true, false, true);
}

void SettingsDialog::ButtonOKClick() {
    switches_.options.reuseGaps = usingGapsCh->isChecked();
    switches_.options.shrink = shrinkFilesCh->isChecked();
    switches_.options.zeroPad = zeroAdditionCh->isChecked();
    switches_.options.zeroFill = writeZerosCh->isChecked();
    switches_.options.rewriteNames = overwriteNamesCh->isChecked();
    switches_.saveWindowPosition = SaveWindowPositionCh->isChecked();
    switches_.saveWindowSize = SaveWindowSizeCh->isChecked();
    accept();
}

void SettingsDialog::ButtonIMGClick() {
    if (associate_) associate_();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // A window system showing the dialog again (after minimising) must not undo unsaved ticks.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void SettingsDialog::mouseMoveEvent(QMouseEvent* event) {
    // Only the surface and the check boxes have help; over the buttons and the label it stays.
    const QWidget* under = childAt(event->position().toPoint());
    if (under == nullptr)
        FormMouseMove(this);
    else if (help_.contains(under))
        FormMouseMove(under);
    QDialog::mouseMoveEvent(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && help_.contains(watched)) FormMouseMove(watched);
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::resizeEvent(QResizeEvent* event) {
    Label1->resize(std::max(0, width() - 2 * kLabelMargin), Label1->height());
    QDialog::resizeEvent(event);
}

} // namespace korvex::window
