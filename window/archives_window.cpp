// The contents window: its tabs, its menus and tool bar over the tabs' table of actions, the
// archives it opens, makes and remembers, and where it first comes up.

#include "window/archives_window.h"

#include "engine/archive.h"
#include "engine/layout.h"
#include "platform/path.h"
#include "settings/settings_file.h"
#include "window/contents_port.h"
#include "window/find_dialog.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

namespace korvex::window {

namespace {

// The tool bar's icon of an action: the desktop theme's, or the style's where the theme has none.
struct IconOf {
    std::string_view action;
    const char* theme;
    QStyle::StandardPixmap fallback;
};
constexpr IconOf kIcons[] = {
    {"new", "document-new", QStyle::SP_FileIcon},
    {"open", "document-open", QStyle::SP_DialogOpenButton},
    {"find", "edit-find", QStyle::SP_FileDialogContentsView},
    {"extract", "archive-extract", QStyle::SP_DialogSaveButton},
    {"extractAll", "document-save-all", QStyle::SP_DriveHDIcon},
    {"add", "archive-insert", QStyle::SP_FileDialogNewFolder},
    {"addFolder", "folder-new", QStyle::SP_DirIcon},
    {"delete", "edit-delete", QStyle::SP_TrashIcon},
    {"rename", "edit-rename", QStyle::SP_FileDialogDetailedView},
    {"check", "tools-check-spelling", QStyle::SP_DialogApplyButton},
    {"rebuild", "run-build", QStyle::SP_BrowserReload},
    {"refresh", "view-refresh", QStyle::SP_BrowserReload},
};

// Finds the icon by the action's name. The style's icon serves only where the theme has none, and
// a name outside the table, such as "closeTab", gets an empty icon.
QIcon iconOf(const QWidget& widget, std::string_view action) {
    for (const IconOf& icon : kIcons)
        if (icon.action == action)
            return QIcon::fromTheme(QString::fromLatin1(icon.theme), widget.style()->standardIcon(icon.fallback));
    return {};
}

// A caption of the window's table of texts, in the language of the program's messages.
QString shownText(const commands::texts::Text& text) { return messageText(std::string(text.shown())); }

// The key after a tab, as menus show keys.
QString withKey(const QString& caption, const QString& key) {
    return key.isEmpty() ? caption : caption + QLatin1Char('\t') + key;
}

// Return is shown as "Enter", where Qt would write "Return". An unknown key gives an empty text,
// and withKey() then leaves the caption without a tab.
QString keyText(QKeyCombination key) {
    if (key.key() == Qt::Key_Return) return QStringLiteral("Enter");
    return key.key() == Qt::Key_unknown ? QString() : QKeySequence(key).toString(QKeySequence::NativeText);
}

QString keyText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

// A caption on a tool button: without the menu's accelerator and dots.
QString buttonText(const commands::texts::Text& caption) {
    // A caption "&Open..." becomes "Open".
    QString text = shownText(caption).remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

// The file an archive path names, for telling whether two paths are one archive.
QString sameFileKey(const std::string& path) {
    // The canonical path resolves symbolic links, so two routes to one file give the same key. It
    // is empty for a file that does not exist; the absolute path then stands in, and such paths
    // are compared by their spelling.
    const QFileInfo info(pathText(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

ArchivesWindow::ArchivesWindow(CommandHost& host, QWidget* parent) : QWidget(parent, Qt::Window), host_(host) {
    setObjectName(QStringLiteral("archivesWindow"));
    setWindowTitle(QString::fromUtf8(texts::kProgramName));
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("archiveTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->tabBar()->setObjectName(QStringLiteral("archiveTabBar"));
    // The tabs take no focus of their own: Tab goes from the table to the buttons, as it did.
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Entries dragged over a tab show its table, to be dropped on.
    tabs_->tabBar()->setChangeCurrentOnDrag(true);
    tabs_->tabBar()->setAcceptDrops(true);
    // The actions come first because the menu bar and the tool bar are filled with them.
    // updateActions() is left to the end of the constructor, when everything it enables or
    // disables has been made.
    buildActions();
    buildMenuBar();
    buildToolBar();
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->setMenuBar(menuBar_);
    all->addWidget(toolBar_);
    all->addWidget(tabs_, 1);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { currentChanged(); });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) { closeTab(index); });
    // Gives an empty string when the dialog is cancelled, which openChosen() takes as nothing to
    // open.
    chooseArchiveToOpen = [this](const QString& folder) {
        const QString filters = shownText(texts::kFilterArchives) + QStringLiteral(";;") +
                                shownText(texts::kFilterAll);
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), folder, filters);
        return chosen.isEmpty() ? chosen : nativePath(chosen);
    };
    // Gives the path and whether the archive is to be a single file, told by which name filter was
    // selected. A cancelled dialog gives an empty path, at which newArchive() stops. The default
    // suffix turns a typed "cars" into "cars.img".
    chooseNewArchive = [this](const QString& folder) -> std::pair<QString, bool> {
        QFileDialog dialog(this, QString(), folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({shownText(texts::kFilterVer2), shownText(texts::kFilterPair)});
        dialog.setDefaultSuffix(QStringLiteral("img"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return {nativePath(dialog.selectedFiles().front()),
                dialog.selectedNameFilter() == shownText(texts::kFilterVer2)};
    };
    resize(960, 580); // room for the preview beside the table
    updateActions();
}

// --- Actions, menus, tool bar -------------------------------------------------------------------

void ArchivesWindow::buildActions() {
    // One name serves twice: "open" gives the object name "openAction" and is also the key by
    // which iconOf() finds the icon.
    const auto make = [this](const char* name, const QString& text, const QString& tip) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        if (!tip.isEmpty()) action->setToolTip(tip);
        action->setIcon(iconOf(*this, name));
        addAction(action); // its keys work anywhere in the window
        return action;
    };
    const auto withShortcut = [](QAction* action, const QList<QKeySequence>& keys) {
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    // The address of each row is kept in actions_ and in the action's handler, so the table must
    // outlive this window. The handler looks up the current tab when it is triggered, so one set
    // of actions serves whichever tab is shown.
    for (const ContentsWindow::Action& row : ContentsWindow::actions()) {
        QAction* action = make(row.name, withKey(shownText(*row.caption), keyText(row.keys[0])), ContentsWindow::tipOf(row.name));
        action->setIconText(buttonText(*row.caption));
        // The keys themselves are the tab's (ContentsWindow::triggerByKey): on the table, never
        // while a name is edited.
        connect(action, &QAction::triggered, this, [this, &row] {
            if (ContentsWindow* tab = currentTab()) tab->trigger(row);
        });
        actions_.emplace_back(&row, action);
    }
    newAction_ = withShortcut(
        make("new", withKey(shownText(texts::kMenuNew), keyText(QKeySequence(QKeySequence::New))), shownText(texts::kTipNew)), {QKeySequence::New});
    newAction_->setIconText(buttonText(texts::kMenuNew));
    connect(newAction_, &QAction::triggered, this, [this] { newArchive(); });
    openAction_ = withShortcut(
        make("open", withKey(shownText(texts::kMenuOpen), keyText(QKeySequence(QKeySequence::Open))), shownText(texts::kTipOpen)), {QKeySequence::Open});
    openAction_->setIconText(buttonText(texts::kMenuOpen));
    connect(openAction_, &QAction::triggered, this, [this] { openChosen(); });
    const QKeySequence findKey(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    findAction_ = withShortcut(make("find", withKey(shownText(texts::kMenuFind), keyText(findKey)), shownText(texts::kTipFind)), {findKey});
    findAction_->setIconText(buttonText(texts::kMenuFind));
    connect(findAction_, &QAction::triggered, this, [this] { showFind(); });
    const QKeySequence closeTabKey(Qt::CTRL | Qt::Key_W);
    closeTabAction_ = withShortcut(make("closeTab", withKey(shownText(texts::kMenuCloseTab), keyText(closeTabKey)), QString()),
                                   {closeTabKey});
    connect(closeTabAction_, &QAction::triggered, this, [this] { closeTab(tabs_->currentIndex()); });
    // The key is only written in the caption, not set as a shortcut, so pressing it goes to the
    // widget with the focus.
    selectAllAction_ =
        make("selectAll", withKey(shownText(texts::kMenuSelectAll), keyText(QKeySequence(QKeySequence::SelectAll))), QString());
    connect(selectAllAction_, &QAction::triggered, this, [this] {
        if (ContentsWindow* tab = currentTab()) tab->selectAll();
    });
    // Between the tabs, as in a browser: no menu item, only the keys.
    QAction* next = withShortcut(make("nextTab", QString(), QString()),
                                 {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    connect(next, &QAction::triggered, this, [this] {
        // The remainder wraps round at the end: with three tabs, index 2 gives (2 + 1) % 3 = 0.
        if (tabs_->count() > 1) tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
    });
    // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both forms are listed.
    QAction* previous = withShortcut(
        make("previousTab", QString(), QString()),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
         QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    connect(previous, &QAction::triggered, this, [this] {
        // The count is added before subtracting one because the remainder of a negative number is
        // negative in C++: with three tabs, index 0 gives (0 + 3 - 1) % 3 = 2, not -1.
        if (tabs_->count() > 1) tabs_->setCurrentIndex((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count());
    });
}

// Builds the menus from a table of names. "-" is a separator, the window's own items have a branch
// each, and any other name is looked up among the actions made from the tabs' rows. A name found
// in neither adds nothing and gives no error, so a new item must match its row's name exactly.
void ArchivesWindow::buildMenuBar() {
    struct Menu {
        const char* name;
        const commands::texts::Text* title;
        std::vector<std::string_view> items; // rows of kActions by name, or the window's own
    };
    const Menu menus[] = {
        {"fileMenu", &texts::kMenuFile, {"new", "open", "recent", "-", "find", "-", "closeTab", "close"}},
        {"editMenu", &texts::kMenuEdit, {"undo", "selectAll", "selectChanged", "rename", "delete"}},
        {"viewMenu", &texts::kMenuView, {"refresh"}},
        {"archiveMenu", &texts::kMenuArchive, {"extract", "extractAll", "add", "addFolder", "check", "rebuild", "keepUndo"}},
    };
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    for (const Menu& m : menus) {
        QMenu* menu = menuBar_->addMenu(shownText(*m.title));
        menu->setObjectName(QString::fromLatin1(m.name));
        for (const std::string_view item : m.items) {
            if (item == "-") {
                menu->addSeparator();
            } else if (item == "new") {
                menu->addAction(newAction_);
            } else if (item == "open") {
                menu->addAction(openAction_);
            } else if (item == "recent") {
                recentMenu_ = menu->addMenu(shownText(texts::kMenuRecent));
                recentMenu_->setObjectName(QStringLiteral("recentMenu"));
                // The list belongs to the host and can change between two openings, so the menu is
                // filled again each time it is about to show.
                connect(recentMenu_, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
                fillRecentMenu();
            } else if (item == "find") {
                menu->addAction(findAction_);
            } else if (item == "closeTab") {
                menu->addAction(closeTabAction_);
            } else if (item == "close") {
                // Escape is only named in the caption here; this action sets no shortcut for it.
                connect(menu->addAction(withKey(shownText(texts::kMenuClose), keyText(QKeyCombination(Qt::Key_Escape)))), &QAction::triggered, this,
                        [this] { close(); });
            } else if (item == "selectAll") {
                menu->addAction(selectAllAction_);
            } else if (item == "keepUndo") {
                // A setting of both windows' Rebuild, kept in the settings file by the host.
                QAction* keep = menu->addAction(shownText(texts::kMenuKeepUndo));
                keep->setObjectName(QStringLiteral("keepUndoAction"));
                keep->setCheckable(true);
                keep->setChecked(host_.keepUndoOnRebuild());
                // Reading the setting again before the menu shows can also emit toggled, but that
                // writes back the same value it has just read.
                connect(keep, &QAction::toggled, this, [this](bool on) { host_.keepUndoOnRebuild() = on; });
                // The main window's file may have been read after this menu was made.
                connect(menu, &QMenu::aboutToShow, keep, [this, keep] { keep->setChecked(host_.keepUndoOnRebuild()); });
            } else {
                for (const auto& [row, action] : actions_)
                    if (item == row->name) menu->addAction(action);
            }
        }
    }
}

void ArchivesWindow::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    // The archive's own commands with their captions beside their icons, the rest (whose icons
    // say what they do: new, open, find, delete, ...) by their icons alone, the caption heading
    // the tooltip: every button fits the window's first width in either language, none behind
    // the overflow button.
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar_->setIconSize(QSize(22, 22));
    const std::string_view captioned[] = {"extract", "add", "check", "rebuild"};
    // Low priority makes a button show its icon alone although the bar's style puts text beside
    // icons. The caption is then put above the tooltip, unless there is no tooltip or it only
    // repeats the caption.
    const auto put = [&](QAction* action, std::string_view name) {
        if (std::find(std::begin(captioned), std::end(captioned), name) == std::end(captioned)) {
            action->setPriority(QAction::LowPriority);
            const QString tip = action->toolTip();
            action->setToolTip(tip.isEmpty() || tip == action->iconText() ? action->iconText()
                                                                          : action->iconText() + QLatin1Char('\n') + tip);
        }
        toolBar_->addAction(action);
    };
    put(newAction_, "new");
    put(openAction_, "open");
    put(findAction_, "find");
    // The second group is shorter than the array's row, so its remaining places are empty names,
    // which the loop below skips. The buttons come in the order of these names, not in that of the
    // actions' table.
    const std::string_view groups[][6] = {{"extract", "extractAll", "add", "addFolder", "delete", "rename"},
                                          {"check", "rebuild", "refresh"}};
    for (const auto& group : groups) {
        toolBar_->addSeparator();
        for (const std::string_view name : group)
            for (const auto& [row, action] : actions_)
                if (!name.empty() && name == row->name) put(action, name);
    }
}

// Brings the actions into line with the tab shown and with whether commands may run. It must be
// called after either changes; here currentChanged(), enableCommands() and a tab's actionsChanged
// do so. With no tab open, the actions that work on a tab are disabled, while New and Open depend
// only on allowed_.
void ArchivesWindow::updateActions() {
    const ContentsWindow* tab = currentTab();
    for (const auto& [row, action] : actions_) {
        action->setEnabled(tab != nullptr && tab->canRun(*row));
        // Undo names what it takes back on the archive of the tab shown.
        if (std::string_view(row->name) == "undo")
            action->setText(withKey(tab != nullptr ? tab->undoCaption() : shownText(*row->caption), keyText(row->keys[0])));
    }
    newAction_->setEnabled(allowed_);
    openAction_->setEnabled(allowed_);
    if (recentMenu_ != nullptr) recentMenu_->setEnabled(allowed_);
    // Not while a command runs: it works on a tab's table.
    closeTabAction_->setEnabled(allowed_ && tab != nullptr);
    selectAllAction_->setEnabled(tab != nullptr);
}

void ArchivesWindow::enableCommands(bool allowed) {
    allowed_ = allowed;
    // The tabs are told first, because updateActions() then asks the current one what it can run.
    for (int i = 0; i < tabCount(); ++i) tab(i)->enableCommands(allowed);
    updateActions();
}

// --- Tabs ---------------------------------------------------------------------------------------

int ArchivesWindow::tabCount() const { return tabs_->count(); }

// The cast holds because addTab() is the one place here that puts pages in, and it takes only a
// ContentsWindow. An index out of range gives null.
ContentsWindow* ArchivesWindow::tab(int index) const { return static_cast<ContentsWindow*>(tabs_->widget(index)); }

// Null when no tab is open, so callers must check it.
ContentsWindow* ArchivesWindow::currentTab() const { return static_cast<ContentsWindow*>(tabs_->currentWidget()); }

// Connects a new tab to this window, adds it, loads it and shows it. The tab widget takes
// ownership, and the same pointer is returned for the caller to go on with.
ContentsWindow* ArchivesWindow::addTab(ContentsWindow* tab) {
    // The window's dialog when a test put one there, else the tab's own.
    tab->chooseFilesToAdd = [this, own = std::move(tab->chooseFilesToAdd)](const QString& folder) {
        return chooseFilesToAdd ? chooseFilesToAdd(folder) : own(folder);
    };
    tab->actionsChanged = [this, tab] {
        if (tab == currentTab()) updateActions();
    };
    // The tab's label follows its window title. A closed tab lives on until its deferred deletion
    // and may still send this signal, but then has no index. "&" would mark an accelerator in a
    // label, so "a&b.img" is written "a&&b.img".
    connect(tab, &QWidget::windowTitleChanged, this, [this, tab] {
        const int index = tabs_->indexOf(tab);
        if (index < 0) return;
        const std::string path = tab->archive();
        const QString name = pathText(std::string(platform::fileNamePart(path)));
        tabs_->setTabText(index, name.isEmpty() ? QString::fromUtf8(texts::kProgramName) : QString(name).replace(
                                                                                               QLatin1Char('&'), QStringLiteral("&&")));
        tabs_->setTabToolTip(index, pathText(path));
        if (tab == currentTab()) updateTitle();
    });
    // The order matters: the tab is given the current permission first, and it is added to the tab
    // widget before reload(), because the title handler above ignores a tab that has no index yet
    // and the label would stay empty.
    tab->enableCommands(allowed_);
    tabs_->addTab(tab, QString());
    tab->reload();
    tabs_->setCurrentWidget(tab);
    return tab;
}

// Finds the tab that already shows this archive, or null. Files are compared by sameFileKey(), so
// another spelling of the path or a link to the file finds the same tab. A tab with no archive is
// passed over.
ContentsWindow* ArchivesWindow::tabOf(const std::string& path) const {
    const QString key = sameFileKey(path);
    for (int i = 0; i < tabCount(); ++i)
        if (!tab(i)->archive().empty() && sameFileKey(tab(i)->archive()) == key) return tab(i);
    return nullptr;
}

// Runs when another tab comes to the front, and also when the last one is removed; there is then
// no current tab, the title falls back to the program's name and the tab actions are disabled.
void ArchivesWindow::currentChanged() {
    updateTitle();
    updateActions();
    // A tab out of sight does not read its archive; shown again, it reads what changed meanwhile.
    if (ContentsWindow* tab = currentTab()) tab->recheck();
}

void ArchivesWindow::updateTitle() {
    const ContentsWindow* tab = currentTab();
    setWindowTitle(tab != nullptr ? tab->windowTitle() : QString::fromUtf8(texts::kProgramName));
}

void ArchivesWindow::closeTab(int index) {
    // Refused while a command runs. The index can also be -1, when the action asks for the current
    // tab and there is none.
    if (!allowed_ || index < 0 || index >= tabCount()) return;
    ContentsWindow* closing = tab(index);
    // The pointer is cleared before the tab goes, so that pathFieldChanged() does not reach a
    // deleted tab and showPathFieldArchive() makes a new one.
    if (closing == pathFieldTab_) pathFieldTab_ = nullptr;
    // removeTab() only takes the page out and does not delete it, so it is hidden and deleted
    // separately.
    tabs_->removeTab(index);
    closing->hide();
    // Later: the keys that close it may have come through it.
    closing->deleteLater();
    // The window does not stay open without tabs: closing the last one closes it too.
    if (tabCount() == 0) close();
}

// Shows the archive the host's path names. If the tab that follows that path is not open but
// another tab already shows the archive, that one is shown and read again, so one file does not
// get two tabs. Otherwise the following tab is made, without a path of its own, or reloaded. An
// empty path still brings up the tab but is not added to the recent list.
void ArchivesWindow::showPathFieldArchive() {
    const std::string path = host_.archivePath();
    if (pathFieldTab_ == nullptr && !path.empty())
        if (ContentsWindow* open = tabOf(path)) {
            tabs_->setCurrentWidget(open);
            open->reload();
            remember(path);
            return;
        }
    if (pathFieldTab_ == nullptr)
        pathFieldTab_ = addTab(new ContentsWindow(host_, tabs_));
    else
        pathFieldTab_->reload();
    tabs_->setCurrentWidget(pathFieldTab_);
    if (!path.empty()) remember(path);
}

void ArchivesWindow::pathFieldChanged() {
    if (pathFieldTab_ != nullptr) pathFieldTab_->reload();
}

void ArchivesWindow::commandEnded() {
    // The tab whose command it was, though another was shown meanwhile; and the one shown, for a
    // command of the main window's.
    ContentsWindow* current = currentTab();
    // The shown tab is left out of the loop and told afterwards, so it hears of the end once even
    // when the command was its own.
    for (int i = 0; i < tabCount(); ++i)
        if (tab(i)->runsCommand() && tab(i) != current) tab(i)->commandEnded();
    if (current != nullptr) current->commandEnded();
}

// Opens an archive in a new tab, or brings forward the tab that has it without reading it again.
// Either way the path moves to the front of the recent list. Null comes back only for an empty
// path.
ContentsWindow* ArchivesWindow::openArchive(const std::string& path) {
    if (path.empty()) return nullptr;
    remember(path);
    if (ContentsWindow* open = tabOf(path)) {
        tabs_->setCurrentWidget(open);
        return open;
    }
    return addTab(new ContentsWindow(host_, tabs_, path));
}

// --- File: Open, Recent, New --------------------------------------------------------------------

QString ArchivesWindow::startFolder() const {
    // The folder of the current tab's archive is preferred; the host's path serves when there is
    // no tab or the tab has no archive.
    const ContentsWindow* tab = currentTab();
    const std::string path = tab != nullptr && !tab->archive().empty() ? tab->archive() : host_.archivePath();
    return pathText(std::string(platform::folderPart(path)));
}

commands::Button ArchivesWindow::say(const std::string& text, commands::Icon icon, commands::Buttons buttons) {
    ContentsPort port(host_.userPort(), this, nullptr, {});
    return port.message(text, icon, buttons);
}

// Moves the path to the front: with a, b, c in the list, remembering c gives c, a, b. Paths are
// compared as exact text, and beyond the limit the oldest drop off the end. The argument must not
// refer to an element of this list, since erasing shifts the elements before the path is inserted.
void ArchivesWindow::remember(const std::string& path) {
    std::vector<std::string>& recent = host_.recentArchives();
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > settings::kMostRecent) recent.resize(settings::kMostRecent);
}

void ArchivesWindow::fillRecentMenu() {
    recentMenu_->clear();
    const std::vector<std::string>& recent = host_.recentArchives();
    // An empty list shows a disabled line instead of an empty menu.
    if (recent.empty()) recentMenu_->addAction(messageText(std::string(texts::kNoRecent.shown())))->setEnabled(false);
    for (std::size_t i = 0; i < recent.size(); ++i) {
        // A copy, because the list may have been reordered or shortened by the time the item's
        // handler runs.
        const std::string path = recent[i];
        // The first entry reads "&1 " and then its path, so the digit is its accelerator. The
        // number is filled in before the path is appended, so a "%1" in a path stays as it is, and
        // "&" in the path is doubled to be shown literally.
        const QString text = QStringLiteral("&%1 ").arg(i + 1) + pathText(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
        connect(recentMenu_->addAction(text), &QAction::triggered, this, [this, path] {
            // After the menu has closed: the box must not open inside it.
            QMetaObject::invokeMethod(this, [this, path] { openRecent(path); }, Qt::QueuedConnection);
        });
    }
}

void ArchivesWindow::openRecent(const std::string& path) {
    // Checked again here because the call was queued, and a command may have started since the
    // menu was used.
    if (!allowed_) return;
    if (!QFileInfo::exists(pathText(path))) {
        // A file that has gone leaves the list only when it is chosen; filling the menu does not
        // look at the disk.
        std::erase(host_.recentArchives(), path);
        say(texts::kRecentGone.with({host_.userPort().shown(path)}), commands::Icon::Warning, commands::Buttons::Ok);
        return;
    }
    openArchive(path);
}

void ArchivesWindow::openChosen() {
    if (!allowed_ || !chooseArchiveToOpen) return;
    const QString chosen = chooseArchiveToOpen(startFolder());
    if (!chosen.isEmpty()) openArchive(pathBytes(chosen));
}

void ArchivesWindow::newArchive() {
    if (!allowed_ || !chooseNewArchive) return;
    const auto [chosen, singleFile] = chooseNewArchive(startFolder());
    if (chosen.isEmpty()) return;
    const std::string path = pathBytes(chosen);
    // The dialog asked about the .img; a pair's .dir beside it is asked about here.
    const std::string directory = engine::directoryPathFor(path);
    // Only a pair has a separate directory file, so a single-file archive skips the question. Any
    // answer but Yes, a closed box included, stops before anything is written.
    if (!singleFile && QFileInfo::exists(pathText(directory)) &&
        say(texts::kReplaceDirectory.with({host_.userPort().shown(directory)}), commands::Icon::Question,
            commands::Buttons::YesNo) != commands::Button::Yes)
        return;
    engine::Archive archive;
    if (!archive.createEmpty(path, singleFile ? engine::LayoutKind::SingleFile : engine::LayoutKind::Pair)) {
        say(texts::kNotCreated.with({host_.userPort().shown(path), archive.error().text()}), commands::Icon::Error,
            commands::Buttons::Ok);
        return;
    }
    // A tab that already shows this path still holds the old contents, and openArchive() would
    // only bring it to the front, so it is reloaded first.
    if (ContentsWindow* open = tabOf(path)) open->reload();
    openArchive(path);
}

void ArchivesWindow::showFind() {
    // The dialog is made once and then kept, so the starting folder is set only the first time and
    // later calls bring back the same dialog.
    if (find_ == nullptr) {
        find_ = new FindDialog(this);
        find_->setFolder(startFolder());
        // A hit opens its archive, or the tab that already has it, and selects the entry's slot
        // there. The dialog stays open while commands run, so permission is checked at each hit.
        find_->openHit = [this](const FoundEntry& hit) {
            if (!allowed_) return;
            if (ContentsWindow* tab = openArchive(hit.archive)) tab->selectSlot(hit.slot);
            raise();
            activateWindow();
        };
    }
    find_->show();
    find_->raise();
    find_->activateWindow();
}

// --- Placement ----------------------------------------------------------------------------------

void ArchivesWindow::showEvent(QShowEvent* event) {
    // Nothing has been kept before the first hide, so the first show places the window beside the
    // main one; later shows bring back the last place and size. geometry() and setGeometry() both
    // leave out the frame, so the window does not drift from one showing to the next.
    if (kept_.isValid())
        setGeometry(kept_);
    else
        placeBesideMainWindow();
    QWidget::showEvent(event);
}

void ArchivesWindow::hideEvent(QHideEvent* event) {
    kept_ = geometry();
    QWidget::hideEvent(event);
}

void ArchivesWindow::placeBesideMainWindow() {
    const QWidget* main = parentWidget();
    // Without a visible main window there is nothing to stand beside, and the position is left
    // alone.
    if (main == nullptr || !main->isVisible()) return;
    const QRect mainFrame = main->frameGeometry();
    const QRect available = main->screen()->availableGeometry();
    // Not framed yet: the main window's frame is the best guess of the one it will get.
    const QRect inner = main->geometry();
    // The main window's frame thickness is added to this window's size: if the main window is 400
    // wide with its frame and 384 inside, a width of 960 counts as 976.
    const QSize frame(width() + mainFrame.width() - inner.width(), height() + mainFrame.height() - inner.height());
    // QRect::right() is the last column inside, hence the + 1. On a screen 1920 wide with a frame
    // of 976, a main window 400 wide at 100 gives right 500, which fits. At 1100, the right side
    // does not fit but left is 124, which does. At 700 neither fits; there is more room on the
    // right, so x becomes 1920 - 976 = 944 and the windows overlap.
    const int right = mainFrame.right() + 1;
    const int left = mainFrame.left() - frame.width();
    int x = 0;
    if (right + frame.width() <= available.right() + 1)
        x = right;
    else if (left >= available.left())
        x = left;
    else // on neither side whole: on the side with more room, as far from the main window as fits
        x = available.right() + 1 - mainFrame.right() >= mainFrame.left() - available.left()
                ? available.right() + 1 - frame.width()
                : available.left();
    // std::clamp needs its lower bound not to exceed its upper one. For a window wider than the
    // screen, std::max makes both the left edge, so the window starts there and runs over on the
    // right.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - frame.width()));
    // Starts level with the top of the main window's frame, moved up if the bottom would leave the
    // screen; a window too tall for it starts at the top edge.
    int y = std::clamp(mainFrame.top(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height()));
    // Not framed yet, the position asked for is the inside's; framed, it is the frame's.
    if (frameGeometry() == geometry()) {
        // With the main window's frame at 700 and its inside at 708, 8 is added, so that the
        // frame, once drawn, begins at the x worked out above.
        x += inner.left() - mainFrame.left();
        y += inner.top() - mainFrame.top();
    }
    move(x, y);
}

} // namespace korvex::window
