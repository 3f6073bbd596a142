#include "window/main_window.h"

#include "commands/commands.h"
#include "window/about_box.h"
#include "window/contents_texts.h"
#include "window/contents_window.h"
#include "window/anchors.h"
#include "window/file_list_rows.h"
#include "window/qt_file_list_port.h"
#include "window/qt_text.h"
#include "window/qt_user_port.h"
#include "window/settings_dialog.h"
#include "window/window_colour.h"
#include "window/window_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTimer>

#include <exception>

namespace korvex::window {

namespace {

constexpr QSize kDesignedClient(624, 412);
constexpr QSize kMinimumOuter(200, 400);
constexpr QSize kDesignedGroup(609, 52);

// A Windows filter list ("description|patterns|...") as Qt's dialogs take it. The descriptions
// are shown as they are spelled; the patterns, separated by ';', go behind them for Qt to use.
// "*.*" means every file, as it does on Windows.
QStringList qtFilters(const char* filter) {
    const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        result << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

// The names typed into a file dialog's name field: one name, or several each in double quotes.
QStringList typedNames(const QString& text) {
    if (!text.contains(QLatin1Char('"'))) {
        const QString name = text.trimmed();
        return name.isEmpty() ? QStringList() : QStringList{name};
    }
    QStringList names;
    const QStringList parts = text.split(QLatin1Char('"'));
    for (qsizetype i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names << parts[i];
    return names;
}

// Qt's own dialog takes a typed name on Enter even when the selected filter hides that file, but
// keeps its Open button disabled for it. A user who types a name means that file, so Open takes
// every typed name that is an existing file too. (A platform's native dialog has no such field
// here and takes typed names itself.)
void letOpenTakeTypedFiles(QFileDialog& dialog) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (field == nullptr || buttons == nullptr) return;
    const auto update = [&dialog, field, buttons] {
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        if (open == nullptr || open->isEnabled()) return;
        const QStringList names = typedNames(field->text());
        if (names.isEmpty()) return;
        const QDir folder = dialog.directory();
        for (const QString& name : names)
            if (!QFileInfo(folder.absoluteFilePath(name)).isFile()) return;
        open->setEnabled(true);
    };
    // After the dialog's own updates of the button, which come on the same signals.
    QObject::connect(field, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, update);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, update);
}

// A group box whose frame line runs through the middle of its caption, as on Windows, so that
// the controls placed for that look sit inside the frame: a line drawn below the caption, as
// styles do, would run through the path field and "Browse...".
class CaptionedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const QRect caption = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);

        // Styles put their own frame below the caption, so the line is drawn here.
        painter.save();
        painter.setClipRegion(QRegion(rect()).subtracted(caption.adjusted(-2, 0, 2, 0)));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Window).darker(140));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, caption.center().y() + 0.5, -0.5, -0.5), 2, 2);
        painter.restore();

        option.subControls = QStyle::SC_GroupBoxLabel;
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }
};

} // namespace

const char* const MainWindow::kAddFilter =
    "GTA Car Files(*.dff;*.txd;*.ifp)|*.dff;*.txd;*.ifp|GTA Textures(*.txd)|*.txd|"
    "All GTA Files(*.dff;*.txd;*.col;*.ipl;*.ifp;*.scm;*.cut;*.dat;*.rrr;*.anm)|"
    "*.dff;*.txd;*.col;*.ipl;*.ifp;*.scm;*.cut;*.dat;*.rrr;*.anm|All Files(*.*)|*.*";
const char* const MainWindow::kImgFilter = "GTA IMG Arhive (*.img)|*.img";

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), settingsPath_(settings::filePath()), anchors_(new Anchors(this)) {
    setWindowTitle(QStringLiteral("Korvex v1.4"));
    setFont(windowFont(8));
    resize(kDesignedClient);
    setMinimumSize(kMinimumOuter);
    move(settings::kDesignedLeft, settings::kDesignedTop);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    buildControls();
    buildList();
    ownUserPort_ = std::make_unique<QtUserPort>(this, ProgressBar1);
    userPort_ = ownUserPort_.get();
    fileListPort_ = std::make_unique<QtFileListPort>(fileList);

    chooseFilesToAdd = [this](const QString& folder) { return runAddOD(folder); };
    chooseArchive = [this](const QString& folder) { return runImgOD(folder); };
    connectCommands();
    createCompanions();

    applyColour();
    enableCommands(true);
    // The window sees every key before the control that has the focus.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    // The list reports its rows going while the controls are taken down; nobody listens then.
    QObject::disconnect(fileList->model(), nullptr, this, nullptr);
    QObject::disconnect(fileList->selectionModel(), nullptr, this, nullptr);
    fileList->keyDown = nullptr;
    fileList->filesDropped = nullptr;
}

void MainWindow::buildControls() {
    const auto button = [](QWidget* parent, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setAutoDefault(false);
        return b;
    };
    const unsigned topRight = AnchorTop | AnchorRight;

    fileList = new FileList(this);
    anchors_->place(fileList, {0, 0, 521, 345}, kDesignedClient,
                    AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    ButtonAdd = button(this, "Addd...");
    anchors_->place(ButtonAdd, {536, 32, 75, 25}, kDesignedClient, topRight);
    ButtonDelete = button(this, "Delete");
    anchors_->place(ButtonDelete, {536, 72, 75, 25}, kDesignedClient, topRight);
    // In the free space between Delete and Extract, so every other control keeps its place.
    ButtonContents = button(this, texts::kButtonContents);
    ButtonContents->setToolTip(QString::fromUtf8(texts::kButtonContentsTip));
    anchors_->place(ButtonContents, {536, 120, 75, 25}, kDesignedClient, topRight);
    ButtonExtract = button(this, "Extract...");
    anchors_->place(ButtonExtract, {536, 168, 75, 25}, kDesignedClient, topRight);
    ButtonReplace = button(this, "Replace");
    anchors_->place(ButtonReplace, {536, 208, 75, 25}, kDesignedClient, topRight);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    anchors_->place(ProgressBar1, {531, 248, 83, 9}, kDesignedClient, topRight);

    ButtonRebuild = button(this, "Rebuild");
    anchors_->place(ButtonRebuild, {536, 272, 75, 25}, kDesignedClient, topRight);

    ChBxTop = new QCheckBox(QStringLiteral("On Top"), this);
    ChBxTop->setToolTip(QStringLiteral("Always-On-Top"));
    anchors_->place(ChBxTop, {536, 0, 58, 17}, kDesignedClient, topRight);

    ButtonSettings = button(this, "*");
    ButtonSettings->setToolTip(QStringLiteral("Settings"));
    anchors_->place(ButtonSettings, {600, 0, 13, 17}, kDesignedClient, topRight);
    ButtonAbout = button(this, "?");
    ButtonAbout->setToolTip(QStringLiteral("About"));
    anchors_->place(ButtonAbout, {613, 0, 11, 17}, kDesignedClient, topRight);
    // The two small buttons are narrower than a button's usual padding.
    for (QPushButton* b : {ButtonSettings, ButtonAbout}) b->setStyleSheet(QStringLiteral("padding: 0px;"));

    GroupBox1 = new CaptionedGroupBox(QStringLiteral("*.IMG file"), this);
    GroupBox1->setFont(windowFont(10, true));
    setColour(GroupBox1, QPalette::WindowText, Qt::blue);
    anchors_->place(GroupBox1, {8, 352, 609, 52}, kDesignedClient, AnchorLeft | AnchorRight | AnchorBottom);

    ImgPathE = new QLineEdit(GroupBox1);
    ImgPathE->setFont(windowFont(8));
    setColour(ImgPathE, QPalette::Text, Qt::black);
    anchors_->place(ImgPathE, {8, 18, 497, 21}, kDesignedGroup, AnchorLeft | AnchorTop | AnchorRight);

    ButtonBrowseImgFile = button(GroupBox1, "Browse...");
    ButtonBrowseImgFile->setFont(windowFont(8));
    setColour(ButtonBrowseImgFile, QPalette::ButtonText, Qt::blue);
    anchors_->place(ButtonBrowseImgFile, {520, 17, 75, 25}, kDesignedGroup, topRight);

    // Keyboard order (the progress bar takes no focus).
    QWidget* order[] = {fileList,       ButtonAdd,      ButtonDelete,
                        ButtonContents, ButtonExtract,  ButtonReplace,
                        ButtonRebuild,  ImgPathE,       ButtonBrowseImgFile,
                        ChBxTop,        ButtonSettings, ButtonAbout};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonContents, &QPushButton::clicked, this, [this] { ButtonContentsClick(); });
    auto* contentsKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(contentsKey, &QShortcut::activated, this, [this] {
        if (ButtonContents->isEnabled()) ButtonContentsClick();
    });
    // The contents window follows the path field to another archive.
    connect(ImgPathE, &QLineEdit::textChanged, this, [this] {
        if (contents_ != nullptr && contents_->isVisible()) contents_->reload();
    });
    connect(ButtonExtract, &QPushButton::clicked, this, [this] { ButtonExtractClick(); });
    connect(ButtonReplace, &QPushButton::clicked, this, [this] { ButtonReplaceClick(); });
    connect(ButtonRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
    connect(ButtonBrowseImgFile, &QPushButton::clicked, this, [this] { ButtonBrowseImgFileClick(); });
    connect(ButtonAbout, &QPushButton::clicked, this, [this] { ButtonAboutClick(); });
    connect(ButtonSettings, &QPushButton::clicked, this, [this] { ButtonSettingsClick(); });
    connect(ChBxTop, &QCheckBox::toggled, this, [this] { ChBxTopClick(); });
}

void MainWindow::connectCommands() {
    // Each command reads the path field itself, at the moment its steps say, and takes the write
    // options in force when it starts.
    const auto archivePath = [this] { return imgPath(); };
    extractCommand = [this, archivePath] {
        commands::extractFiles(userPort(), fileListPort(), archivePath, extractionFolder_,
                               writeOptions());
    };
    replaceCommand = [this, archivePath] {
        commands::replaceFiles(userPort(), fileListPort(), archivePath, writeOptions());
    };
    rebuildCommand = [this, archivePath] {
        commands::rebuildArchive(userPort(), archivePath, writeOptions());
    };
}

void MainWindow::createCompanions() {
    // Created once, hidden, and reused for every showing; the window owns them.
    auto* about = new AboutBox(this);
    auto* settingsDialog = new SettingsDialog(switches_, this);
    showAboutBox = [about] { about->exec(); };
    showSettingsDialog = [settingsDialog] { settingsDialog->exec(); };
}

// --- Start and stop -----------------------------------------------------------------------------

void MainWindow::formCreate(const QStringList& arguments) {
    settings::Values values;
    std::string error;
    const settings::ReadResult read = settings::readFile(settingsPath_, values, error);
    if (read == settings::ReadResult::Failed) {
        userPort().message(error, commands::Icon::Error, commands::Buttons::Ok);
        return; // nothing applied, and the command line is not taken either
    }
    applySettings(values, read == settings::ReadResult::Read);

    if (!arguments.isEmpty()) {
        const QString& first = arguments.front();
        if (extensionOf(first).compare(QLatin1String(".IMG"), Qt::CaseInsensitive) == 0)
            ImgPathE->setText(first);
    }
}

void MainWindow::applySettings(const settings::Values& values, bool fileRead) {
    switches_ = values.switches;
    ImgPathE->setText(pathText(values.imgPath));
    addFolder_ = values.addPath;
    extractionFolder_ = values.extPath;
    ChBxTop->setChecked(values.topMost); // puts the window on top as a click would
    colour_ = values.colour;
    applyColour();
    placement_ = settings::placementFor(values, fileRead);
}

void MainWindow::applyColour() {
    QPalette p = palette();
    p.setColor(QPalette::Window, window::windowColour(colour_, QApplication::palette()));
    setPalette(p);
}

void MainWindow::showAsPlaced() {
    // The platform window is made by show() itself: one made earlier would start normal whatever
    // the state asks, and would take the saved position as the client area's, not the frame's.
    placementPending_ = true;
    placeFrame(frameMargins());
    switch (placement_.windowState) {
    case settings::kStateMinimised: showMinimized(); break;
    case settings::kStateMaximised: showMaximized(); break;
    default: show(); break;
    }
    fitToFrame();
}

QMargins MainWindow::frameMargins() const {
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
            outer.bottom() - client.bottom()};
}

void MainWindow::placeFrame(const QMargins& frame) {
    // The file holds the outer bounds, frame included; the frame is the window manager's.
    const settings::Placement& p = placement_;
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize client(p.width ? *p.width - extra.width() : width(), p.height ? *p.height - extra.height() : height());
    resize(client);
    QRect outer(QPoint(p.left, p.top), client + extra);
    // A saved place on a monitor that is gone would leave the window out of reach.
    const bool reachable = QGuiApplication::screenAt(QPoint(outer.center().x(), outer.top() + 10)) != nullptr;
    if (p.centred || !reachable)
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            outer.moveCenter(screen->availableGeometry().center());
    move(outer.topLeft()); // a window's position is its frame's
}

void MainWindow::fitToFrame() {
    const QMargins frame = frameMargins();
    if (frame != frameMargins_) {
        frameMargins_ = frame;
        setMinimumSize(kMinimumOuter - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    }
    // The frame is known only once the window manager has framed the window, which may be after
    // the window first came up (or, started minimised or maximised, when it is first restored):
    // the outer size and the centring are fitted to it then, once.
    if (!placementPending_ || frame.isNull() || windowState() != Qt::WindowNoState) return;
    placementPending_ = false;
    placeFrame(frame);
}

void MainWindow::formClose() {
    settings::Values values;
    values.switches = switches_;
    values.imgPath = imgPath();
    values.addPath = addFolder_;
    values.extPath = extractionFolder_;
    values.topMost = ChBxTop->isChecked();
    values.colour = colour_;
    settings::setNormalBounds(values, normalBounds_);
    const Qt::WindowStates state = windowState();
    values.windowState = (state & Qt::WindowMinimized)                          ? settings::kStateMinimised
                         : (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? settings::kStateMaximised
                                                                                   : settings::kStateNormal;
    std::string error;
    if (!settings::writeFile(settingsPath_, values, error))
        userPort().message(error, commands::Icon::Error, commands::Buttons::Ok);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    formClose();
    event->accept(); // the program ends whether or not the settings could be written
}

// --- Bounds -------------------------------------------------------------------------------------

void MainWindow::rememberBounds() {
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0) return;
    const QRect r = frameGeometry();
    normalBounds_ = {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitToFrame();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    rememberBounds();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitToFrame();
    rememberBounds();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToFrame();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) fitToFrame();
}

// --- State --------------------------------------------------------------------------------------

engine::WriteOptions MainWindow::writeOptions() const {
    return switches_.options;
}

std::string MainWindow::imgPath() const { return pathBytes(ImgPathE->text()); }

void MainWindow::setImgPath(const std::string& path) { ImgPathE->setText(pathText(path)); }

void MainWindow::setUserPort(commands::UserPort* port) {
    userPort_ = port != nullptr ? port : ownUserPort_.get();
}

commands::FileListPort& MainWindow::fileListPort() { return *fileListPort_; }

// --- The command frame --------------------------------------------------------------------------

void MainWindow::enableCommands(bool allowed) {
    commandsAllowed_ = allowed;
    const bool rows = fileList->rowCount() > 0;
    ButtonExtract->setEnabled(allowed && rows);
    ButtonReplace->setEnabled(allowed && rows);
    for (QPushButton* b : {ButtonAdd, ButtonDelete, ButtonContents, ButtonRebuild, ButtonSettings})
        b->setEnabled(allowed);
    if (contents_ != nullptr) contents_->enableCommands(allowed);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && !commandsAllowed_) {
        // A running command lets the window handle its events after every file; painting the
        // list and the progress bar each time would cost more than the file. The window is
        // painted at most once per frame meanwhile; a request within a frame waits for its end.
        constexpr qint64 kFrameMs = 16;
        if (lastPaint_.isValid() && lastPaint_.elapsed() < kFrameMs) {
            if (!paintPending_) {
                paintPending_ = true;
                QTimer::singleShot(std::chrono::milliseconds(kFrameMs - lastPaint_.elapsed()), this, [this] {
                    paintPending_ = false;
                    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
                });
            }
            return true;
        }
        lastPaint_.start();
    }
    return QWidget::event(event);
}

void MainWindow::runCommand(const std::function<void()>& command) {
    struct Frame {
        MainWindow* form;
        ~Frame() {
            form->enableCommands(true);
            // What the command changed shows in the contents window at once.
            if (form->contents_ != nullptr && form->contents_->isVisible()) form->contents_->reload();
        }
    } frame{this};
    enableCommands(false);
    // The window's first paint waits for the end of the command's first frame too.
    lastPaint_.start();
    if (command) command();
}

// --- Handlers of the window ---------------------------------------------------------------------

void MainWindow::ButtonExtractClick() { runCommand(extractCommand); }

void MainWindow::ButtonContentsClick() {
    if (!commandsAllowed_) return;
    if (contents_ == nullptr) contents_ = new ContentsWindow(*this);
    contents_->reload();
    contents_->show();
    contents_->raise();
    contents_->activateWindow();
}
void MainWindow::ButtonReplaceClick() { runCommand(replaceCommand); }
void MainWindow::ButtonRebuildClick() { runCommand(rebuildCommand); }

void MainWindow::ButtonAboutClick() {
    if (showAboutBox) showAboutBox();
}

void MainWindow::ButtonSettingsClick() {
    if (showSettingsDialog) showSettingsDialog();
}

void MainWindow::ChBxTopClick() {
    const bool onTop = ChBxTop->isChecked();
    if (onTop == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window's flags hides it; it comes back in the state it had.
    if (visible) show();
}

void MainWindow::ButtonBrowseImgFileClick() {
    const QString chosen = chooseArchive ? chooseArchive(folderOf(ImgPathE->text())) : QString();
    if (!chosen.isEmpty()) ImgPathE->setText(chosen);
}

QString MainWindow::runImgOD(const QString& folder) {
    QFileDialog dialog(this, QString(), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(qtFilters(kImgFilter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QStringList MainWindow::runAddOD(const QString& folder) {
    QFileDialog dialog(this, QString(), folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtFilters(kAddFilter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    letOpenTakeTypedFiles(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // F1 with or without modifiers: the same as "?".
        ButtonAboutClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvex::window
