#pragma once
// The contents window: archives in tabs (window/contents_window.h, one each), under a menu bar
// and a tool bar made from the tabs' table of actions, which act on the current tab. The tab of the
// archive in the main window's path field follows the field; the others keep the archive they were
// opened with (File: New archive, Open, Recent archives). An archive is in one tab at most: opening
// it again goes to its tab. The title is the current tab's ("NAME.img — Korvex").

#include "window/command_host.h"
#include "window/contents_window.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolBar;

namespace korvex::window {

class FindDialog;

class ArchivesWindow : public QWidget {
public:
    // A window of its own over `parent` (the main window), running its commands through the host.
    ArchivesWindow(CommandHost& host, QWidget* parent);

    // "Contents...": the archive in the path field, in its tab (made when there is none, or the
    // tab of that archive when one has it), read again and made current.
    void showPathFieldArchive();
    // The path field names another archive: its tab follows.
    void pathFieldChanged();
    // A command ended: the current tab is read again and marks what it changed; the others are
    // read when they are shown, if their files changed.
    void commandEnded();
    void enableCommands(bool allowed);

    // The archive at path in its tab, made current: the tab it has, or a new one. It joins the
    // recent archives. Null when the path is empty.
    ContentsWindow* openArchive(const std::string& path);
    ContentsWindow* pathFieldTab() const { return pathFieldTab_; }
    // Find in archives; made at its first showing.
    FindDialog* findDialog() const { return find_; }
    ContentsWindow* currentTab() const;
    int tabCount() const;
    ContentsWindow* tab(int index) const;
    void closeTab(int index);

    // The dialogs, given the folder to start in; an empty answer means cancelled. Tests put
    // scripts here. Where a new archive goes comes with its layout (true: one VER2 file).
    std::function<QString(const QString& folder)> chooseArchiveToOpen;
    std::function<std::pair<QString, bool>(const QString& folder)> chooseNewArchive;
    // Every tab's files dialog of "Add...".
    std::function<QStringList(const QString& folder)> chooseFilesToAdd;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildActions();
    void buildMenuBar();
    void buildToolBar();
    ContentsWindow* addTab(ContentsWindow* tab);
    // The tab showing this archive (its path compared as the file it names), or null.
    ContentsWindow* tabOf(const std::string& path) const;
    void currentChanged();
    void updateActions();
    void updateTitle();
    void remember(const std::string& path);
    void fillRecentMenu();
    void openRecent(const std::string& path);
    void openChosen();
    void newArchive();
    void showFind();
    // The folder the dialogs start in: the current tab's archive's, or the path field's.
    QString startFolder() const;
    // A box centred on this window, through the host's port.
    commands::Button say(const std::string& text, commands::Icon icon, commands::Buttons buttons);
    // The first showing: beside the main window, on the side where it fits, not over it.
    void placeBesideMainWindow();

    CommandHost& host_;
    QMenuBar* menuBar_;
    QToolBar* toolBar_;
    QTabWidget* tabs_;
    QMenu* recentMenu_ = nullptr;
    // One per row of the tabs' table of actions, in the menus and on the tool bar alike.
    std::vector<std::pair<const ContentsWindow::Action*, QAction*>> actions_;
    QAction* newAction_;
    QAction* openAction_;
    QAction* closeTabAction_;
    QAction* selectAllAction_;
    QAction* findAction_;
    FindDialog* find_ = nullptr;
    ContentsWindow* pathFieldTab_ = nullptr;
    bool allowed_ = true;
    QRect kept_; // the place and size of the last showing
};

} // namespace korvex::window
