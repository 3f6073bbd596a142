// The main window: its controls and how they are laid out, the settings it reads at start and
// writes at close, its bounds, the command frame, and the file list's paths, keys and sorting.

#include "window/main_window.h"

#include "commands/commands.h"
#include "commands/undo_command.h"
#include "platform/fs.h"
#include "window/about_box.h"
#include "window/archives_window.h"
#include "window/contents_window.h"
#include "window/anchors.h"
#include "window/file_list.h"
#include "window/file_list_rows.h"
#include "window/job_progress.h"
#include "window/qt_file_list_port.h"
#include "window/qt_text.h"
#include "window/qt_user_port.h"
#include "window/settings_dialog.h"
#include "window/window_colour.h"
#include "window/window_style.h"
#include "window/window_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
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

// The filter lists of the two file dialogs, as the window shows them.
const char* const kAddFilter =
    "GTA Car Files(*.dff;*.txd;*.ifp)|*.dff;*.txd;*.ifp|GTA Textures(*.txd)|*.txd|"
    "All GTA Files(*.dff;*.txd;*.col;*.ipl;*.ifp;*.scm;*.cut;*.dat;*.rrr;*.anm)|"
    "*.dff;*.txd;*.col;*.ipl;*.ifp;*.scm;*.cut;*.dat;*.rrr;*.anm|All Files(*.*)|*.*";
const char* const kImgFilter = "GTA IMG Arhive (*.img)|*.img";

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

// One of the window's file dialogs, starting in the folder and showing the filter's descriptions
// alone: the files chosen, none when cancelled. Where several files may be chosen, Open takes
// typed names too.
QStringList chooseFiles(QWidget* owner, const QString& folder, QFileDialog::FileMode mode,
                        const char* filter) {
    QFileDialog dialog(owner, QString(), folder);
    dialog.setFileMode(mode);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = qtFilters(filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    if (mode == QFileDialog::ExistingFiles) letOpenTakeTypedFiles(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList chosen = dialog.selectedFiles();
    for (QString& path : chosen) path = nativePath(path);
    return chosen;
}

// Names a control after its member, for the tests that find it.
template <typename Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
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

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), settingsPath_(settings::filePath()), anchors_(new Anchors(this)) {
    setWindowTitle(QStringLiteral("Korvex v1.4"));
    setFont(windowFont(8));
    resize(kDesignedClient);
    setMinimumSize(kMinimumOuter);
    move(settings::kDesignedLeft, settings::kDesignedTop);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    buildCommandColumn();
    buildArchiveGroup();
    setKeyboardOrder();
    connectControls();
    connectFileList();
    ownUserPort_ = std::make_unique<QtUserPort>(this, progressBar_);
    userPort_ = ownUserPort_.get();
    fileListPort_ = std::make_unique<QtFileListPort>(fileList_);

    chooseFilesToAdd = [this](const QString& folder) { return askForFilesToAdd(folder); };
    chooseArchive = [this](const QString& folder) { return askForArchive(folder); };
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
    QObject::disconnect(fileList_->model(), nullptr, this, nullptr);
    QObject::disconnect(fileList_->selectionModel(), nullptr, this, nullptr);
    fileList_->keyDown = nullptr;
    fileList_->filesDropped = nullptr;
}

// --- Building -----------------------------------------------------------------------------------

void MainWindow::buildCommandColumn() {
    const auto button = [this](const char* name, const char* caption) {
        auto* b = named(new QPushButton(QString::fromUtf8(caption), this), name);
        b->setAutoDefault(false);
        return b;
    };
    const unsigned topRight = AnchorTop | AnchorRight;

    fileList_ = named(new FileList(this), "fileList");
    anchors_->place(fileList_, {0, 0, 521, 345}, kDesignedClient,
                    AnchorLeft | AnchorTop | AnchorRight | AnchorBottom);

    addFilesButton_ = button("addFilesButton", "Addd...");
    anchors_->place(addFilesButton_, {536, 32, 75, 25}, kDesignedClient, topRight);
    removeFilesButton_ = button("removeFilesButton", "Delete");
    anchors_->place(removeFilesButton_, {536, 72, 75, 25}, kDesignedClient, topRight);
    // In the free space between Delete and Extract, so every other control keeps its place.
    contentsButton_ = button("contentsButton", texts::kButtonContents);
    contentsButton_->setToolTip(QString::fromUtf8(texts::kButtonContentsTip));
    anchors_->place(contentsButton_, {536, 120, 75, 25}, kDesignedClient, topRight);
    extractButton_ = button("extractButton", "Extract...");
    anchors_->place(extractButton_, {536, 168, 75, 25}, kDesignedClient, topRight);
    replaceButton_ = button("replaceButton", "Replace");
    anchors_->place(replaceButton_, {536, 208, 75, 25}, kDesignedClient, topRight);

    progressBar_ = named(new QProgressBar(this), "progressBar");
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    anchors_->place(progressBar_, {531, 248, 83, 9}, kDesignedClient, topRight);

    rebuildButton_ = button("rebuildButton", "Rebuild");
    anchors_->place(rebuildButton_, {536, 272, 75, 25}, kDesignedClient, topRight);

    onTopCheckBox_ = named(new QCheckBox(QStringLiteral("On Top"), this), "onTopCheckBox");
    onTopCheckBox_->setToolTip(QStringLiteral("Always-On-Top"));
    anchors_->place(onTopCheckBox_, {536, 0, 58, 17}, kDesignedClient, topRight);

    settingsButton_ = button("settingsButton", "*");
    settingsButton_->setToolTip(QStringLiteral("Settings"));
    anchors_->place(settingsButton_, {600, 0, 13, 17}, kDesignedClient, topRight);
    aboutButton_ = button("aboutButton", "?");
    aboutButton_->setToolTip(QStringLiteral("About"));
    anchors_->place(aboutButton_, {613, 0, 11, 17}, kDesignedClient, topRight);
    // The two small buttons are narrower than a button's usual padding.
    for (QPushButton* b : {settingsButton_, aboutButton_}) b->setStyleSheet(QStringLiteral("padding: 0px;"));
}

void MainWindow::buildArchiveGroup() {
    archiveGroup_ = named(new CaptionedGroupBox(QStringLiteral("*.IMG file"), this), "archiveGroup");
    archiveGroup_->setFont(windowFont(10, true));
    setColour(archiveGroup_, QPalette::WindowText, Qt::blue);
    anchors_->place(archiveGroup_, {8, 352, 609, 52}, kDesignedClient, AnchorLeft | AnchorRight | AnchorBottom);

    archivePathEdit_ = named(new QLineEdit(archiveGroup_), "archivePathEdit");
    archivePathEdit_->setFont(windowFont(8));
    setColour(archivePathEdit_, QPalette::Text, Qt::black);
    anchors_->place(archivePathEdit_, {8, 18, 497, 21}, kDesignedGroup, AnchorLeft | AnchorTop | AnchorRight);

    browseArchiveButton_ =
        named(new QPushButton(QStringLiteral("Browse..."), archiveGroup_), "browseArchiveButton");
    browseArchiveButton_->setAutoDefault(false);
    browseArchiveButton_->setFont(windowFont(8));
    setColour(browseArchiveButton_, QPalette::ButtonText, Qt::blue);
    anchors_->place(browseArchiveButton_, {520, 17, 75, 25}, kDesignedGroup, AnchorTop | AnchorRight);
}

void MainWindow::setKeyboardOrder() {
    // The progress bar takes no focus.
    QWidget* order[] = {fileList_,        addFilesButton_, removeFilesButton_,   contentsButton_,
                        extractButton_,   replaceButton_,  rebuildButton_,       archivePathEdit_,
                        browseArchiveButton_, onTopCheckBox_, settingsButton_,  aboutButton_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void MainWindow::connectControls() {
    connect(addFilesButton_, &QPushButton::clicked, this, [this] { addFiles(); });
    connect(removeFilesButton_, &QPushButton::clicked, this, [this] { removeSelectedFiles(); });
    connect(contentsButton_, &QPushButton::clicked, this, [this] { showContents(); });
    auto* contentsKey = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(contentsKey, &QShortcut::activated, this, [this] {
        if (contentsButton_->isEnabled()) showContents();
    });
    // Not in the path field, whose Ctrl+Z takes back typing, as in any text field.
    auto* undoKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    connect(undoKey, &QShortcut::activated, this, [this] {
        if (commandsAllowed_ && !archivePath().empty()) runCommand(undoCommand);
    });
    // The contents window follows the path field to another archive.
    connect(archivePathEdit_, &QLineEdit::textChanged, this, [this] {
        if (contents_ != nullptr && contents_->isVisible()) contents_->pathFieldChanged();
    });
    connect(extractButton_, &QPushButton::clicked, this, [this] { extract(); });
    connect(replaceButton_, &QPushButton::clicked, this, [this] { replace(); });
    connect(rebuildButton_, &QPushButton::clicked, this, [this] { rebuild(); });
    connect(browseArchiveButton_, &QPushButton::clicked, this, [this] { browseForArchive(); });
    connect(aboutButton_, &QPushButton::clicked, this, [this] { openAboutBox(); });
    connect(settingsButton_, &QPushButton::clicked, this, [this] { openSettingsDialog(); });
    connect(onTopCheckBox_, &QCheckBox::toggled, this, [this] { applyOnTop(); });
}

void MainWindow::connectFileList() {
    fileList_->keyDown = [this](QKeyEvent* e) { return fileListKey(e); };
    fileList_->filesDropped = [this](const QStringList& paths) { addDroppedPaths(paths); };

    connect(fileList_->header(), &QHeaderView::sectionClicked, this, [this](int c) { sortByColumn(c); });
    QAbstractItemModel* model = fileList_->model();
    const auto changed = [this] { fileListChanged(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(fileList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    connect(fileList_->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
}

void MainWindow::connectCommands() {
    // Each command reads the path field itself, at the moment its steps say, and takes the write
    // options in force when it starts.
    const auto path = [this] { return archivePath(); };
    // Each runs as a job of this window: its progress in a box of its own once it lasts, with Cancel.
    extractCommand = [this, path] {
        // Extract reads the list's rows as it reaches them: the list holds still meanwhile.
        listInUse_ = true;
        JobPort job(userPort(), this, texts::kJobExtract);
        commands::extractFiles(job, fileListPort(), path, extractionFolder_, writeOptions());
        listInUse_ = false;
    };
    replaceCommand = [this, path] {
        JobPort job(userPort(), this, texts::kJobReplace);
        commands::replaceFiles(job, fileListPort(), path, writeOptions());
    };
    rebuildCommand = [this, path] {
        JobPort job(userPort(), this, texts::kJobRebuild);
        commands::rebuildArchive(job, path, writeOptions(), {}, keepUndoOnRebuild_);
    };
    undoCommand = [this, path] { commands::undoLast(userPort(), path, false); };
}

void MainWindow::createCompanions() {
    // Created once, hidden, and reused for every showing; the window owns them.
    auto* about = new AboutBox(this);
    auto* settingsDialog = new SettingsDialog(switches_, this);
    showAboutBox = [about] { about->exec(); };
    showSettingsDialog = [settingsDialog] { settingsDialog->exec(); };
}

// --- Start and stop -----------------------------------------------------------------------------

void MainWindow::start(const QStringList& arguments) {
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
            archivePathEdit_->setText(first);
    }
}

void MainWindow::applySettings(const settings::Values& values, bool fileRead) {
    switches_ = values.switches;
    archivePathEdit_->setText(pathText(values.imgPath));
    addFolder_ = values.addPath;
    extractionFolder_ = values.extPath;
    recentArchives_ = values.recentArchives;
    keepUndoOnRebuild_ = values.keepUndoOnRebuild;
    onTopCheckBox_->setChecked(values.topMost); // puts the window on top as a click would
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

void MainWindow::saveSettings() {
    settings::Values values;
    values.switches = switches_;
    values.imgPath = archivePath();
    values.addPath = addFolder_;
    values.extPath = extractionFolder_;
    values.recentArchives = recentArchives_;
    values.keepUndoOnRebuild = keepUndoOnRebuild_;
    values.topMost = onTopCheckBox_->isChecked();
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
    saveSettings();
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

std::string MainWindow::archivePath() const { return pathBytes(archivePathEdit_->text()); }

void MainWindow::setArchivePath(const std::string& path) { archivePathEdit_->setText(pathText(path)); }

void MainWindow::setUserPort(commands::UserPort* port) {
    userPort_ = port != nullptr ? port : ownUserPort_.get();
}

commands::FileListPort& MainWindow::fileListPort() { return *fileListPort_; }

// --- The command frame --------------------------------------------------------------------------

void MainWindow::enableCommands(bool allowed) {
    commandsAllowed_ = allowed;
    const bool rows = fileList_->rowCount() > 0;
    extractButton_->setEnabled(allowed && rows);
    replaceButton_->setEnabled(allowed && rows);
    for (QPushButton* b :
         {addFilesButton_, removeFilesButton_, contentsButton_, rebuildButton_, settingsButton_})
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
        MainWindow* window;
        ~Frame() {
            window->enableCommands(true);
            // What the command changed shows in the contents window at once.
            ArchivesWindow* contents = window->contents_;
            if (contents != nullptr && contents->isVisible()) contents->commandEnded();
        }
    } frame{this};
    enableCommands(false);
    // The window's first paint waits for the end of the command's first frame too.
    lastPaint_.start();
    if (command) command();
}

// --- What the controls do -----------------------------------------------------------------------

void MainWindow::extract() { runCommand(extractCommand); }
void MainWindow::replace() { runCommand(replaceCommand); }
void MainWindow::rebuild() { runCommand(rebuildCommand); }

void MainWindow::showContents() {
    if (!commandsAllowed_) return;
    if (contents_ == nullptr) contents_ = new ArchivesWindow(*this, this);
    contents_->showPathFieldArchive();
    contents_->show();
    contents_->raise();
    contents_->activateWindow();
}

ContentsWindow* MainWindow::contentsWindow() const {
    return contents_ != nullptr ? contents_->pathFieldTab() : nullptr;
}

void MainWindow::openAboutBox() {
    if (showAboutBox) showAboutBox();
}

void MainWindow::openSettingsDialog() {
    if (showSettingsDialog) showSettingsDialog();
}

void MainWindow::applyOnTop() {
    const bool onTop = onTopCheckBox_->isChecked();
    if (onTop == windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window's flags hides it; it comes back in the state it had.
    if (visible) show();
}

void MainWindow::browseForArchive() {
    const QString chosen = chooseArchive ? chooseArchive(folderOf(archivePathEdit_->text())) : QString();
    if (!chosen.isEmpty()) archivePathEdit_->setText(chosen);
}

QString MainWindow::askForArchive(const QString& folder) {
    const QStringList chosen = chooseFiles(this, folder, QFileDialog::ExistingFile, kImgFilter);
    return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList MainWindow::askForFilesToAdd(const QString& folder) {
    return chooseFiles(this, folder, QFileDialog::ExistingFiles, kAddFilter);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // F1 with or without modifiers: the same as "?".
        openAboutBox();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- The file list: how paths enter it, removing, keys, sorting --------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { acceptLocalFiles(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { acceptLocalFiles(event); }

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = takeDrop(event);
    if (!paths.isEmpty()) addDroppedPaths(paths);
}

void MainWindow::addDroppedPaths(const QStringList& paths) {
    // The drop is finished first, so the file manager is not kept waiting while a question is
    // open; the paths are then handled in order.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            if (listInUse_) return; // not into the list an extraction is reading
            for (const QString& path : paths)
                if (!addPath(path)) break;
        },
        Qt::QueuedConnection);
}

bool MainWindow::addPath(const QString& path) {
    const std::string bytes = pathBytes(path);
    if (!platform::fileExists(bytes) && platform::folderExists(bytes)) {
        extractionFolder_ = bytes;
        return true;
    }
    if (extensionOf(path).toLower() == QLatin1String(".img")) {
        archivePathEdit_->setText(path);
        return true;
    }
    if (!isGtaFile(path)) {
        const std::string question = texts::kNotAGameFile.with({userPort().shown(bytes)});
        switch (userPort().message(question, commands::Icon::Question, commands::Buttons::YesNoCancel)) {
        case commands::Button::Yes: break;
        case commands::Button::No: return true;
        default: return false; // Cancel, or the box closed: the rest of the batch is dropped too
        }
    }
    fileList_->addFile(path);
    return true;
}

void MainWindow::addFiles() {
    const QStringList chosen = chooseFilesToAdd ? chooseFilesToAdd(pathText(addFolder_)) : QStringList();
    if (chosen.isEmpty()) return;
    addFolder_ = pathBytes(folderOf(chosen.front()));
    for (const QString& path : chosen)
        if (!addPath(path)) break;
}

void MainWindow::removeSelectedFiles() {
    fileList_->flushRemovals(); // a row on its way out may still be selected
    const QList<QTreeWidgetItem*> selected = fileList_->selectedItems();
    qDeleteAll(selected);
}

bool MainWindow::fileListKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (commandsAllowed_) removeSelectedFiles();
        return true;
    case Qt::Key_Insert:
        if (commandsAllowed_) addFiles();
        return true;
    case Qt::Key_A:
        if (!(mods & Qt::ControlModifier)) return false;
        if (!(mods & (Qt::ShiftModifier | Qt::AltModifier))) fileList_->selectAll();
        return true;
    default: return false;
    }
}

void MainWindow::sortByColumn(int column) {
    if (listInUse_) return;
    sortColumn_ = column;
    fileList_->sortByColumnRule(column);
}

void MainWindow::fileListChanged() { enableCommands(commandsAllowed_); }

} // namespace korvex::window
