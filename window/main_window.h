#pragma once
// The main window: the file list, the archive path field, the command buttons and the progress
// bar, and the process-wide state the commands and the settings dialog work with.
//
// The buttons run the commands inside the command frame (runCommand); the commands talk to the
// user through userPort() and to the file list through fileListPort(). The window creates its
// companion windows itself; the contents window reaches it only as its CommandHost.
//
// Each control's object name is its member's name without the underscore, by which tests find it.

#include "commands/user_port.h"
#include "settings/settings_file.h"
#include "settings/switches.h"
#include "window/command_host.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvex::window {

class Anchors;
class ArchivesWindow;
class ContentsWindow;
class FileList;
class QtFileListPort;
class QtUserPort;

class MainWindow : public QWidget, public CommandHost {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- Start -----------------------------------------------------------------------------------
    // Where the settings file is read and written; by default settings::filePath().
    void setSettingsPath(std::string path) { settingsPath_ = std::move(path); }
    // Reads the settings file, then takes the archive path from the first argument (the
    // arguments after the program's name). A file that cannot be read is reported and the rest
    // is skipped. Closing the window writes the settings file again.
    void start(const QStringList& arguments);
    // Shows the window where and how the settings file placed it (centred when it did not).
    void showAsPlaced();

    // --- Process-wide state ----------------------------------------------------------------------
    settings::Switches& switches() { return switches_; }
    engine::WriteOptions writeOptions() const override { return switches_.options; }
    // The folder Extract writes into (bytes); a dropped folder replaces it.
    std::string& extractionFolder() override { return extractionFolder_; }
    std::string archivePath() const override;
    void setArchivePath(const std::string& path);
    // The add-files dialog's folder: AddPath as read, then the folder of the last accepted choice.
    std::string& addFolder() { return addFolder_; }
    const std::string& addFolder() const override { return addFolder_; }
    std::vector<std::string>& recentArchives() override { return recentArchives_; }
    bool& keepUndoOnRebuild() override { return keepUndoOnRebuild_; }
    settings::Bounds normalBounds() const { return normalBounds_; }
    int sortColumn() const { return sortColumn_; }
    bool commandsAllowed() const { return commandsAllowed_; }
    std::int32_t windowColour() const { return colour_; }

    // --- Ports -----------------------------------------------------------------------------------
    // Every box of the window and of the commands goes through this port; tests put a scripted
    // one in its place (nullptr restores the window's own).
    commands::UserPort& userPort() override { return *userPort_; }
    void setUserPort(commands::UserPort* port);
    commands::FileListPort& fileListPort();

    // One incoming path, as a drop or the add-files dialog brings it: a folder, an archive, a game
    // file or another file (asked about). False: stop the batch it belongs to.
    bool addPath(const QString& path);

    // --- The command frame -----------------------------------------------------------------------
    void runCommand(const std::function<void()>& command) override;
    // The contents window, its archives in tabs; created at its first showing.
    ArchivesWindow* archivesWindow() const { return contents_; }
    // Its tab of the archive in the path field, when it has one.
    ContentsWindow* contentsWindow() const;

    // --- What the controls start; tests put probes in their place --------------------------------
    // The three commands, each run inside the command frame by its button: Extract, Replace and
    // Rebuild on this window's ports.
    std::function<void()> extractCommand, replaceCommand, rebuildCommand;
    // Ctrl+Z: takes back the newest command on the archive in the path field, as korvex-cli's
    // undo does (a question naming it first).
    std::function<void()> undoCommand;
    // Show the about box ("?", F1) and the settings dialog ("*").
    std::function<void()> showAboutBox, showSettingsDialog;
    // The two file dialogs, given their starting folder; an empty answer means cancelled.
    std::function<QStringList(const QString& folder)> chooseFilesToAdd;
    std::function<QString(const QString& folder)> chooseArchive;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // --- Building --------------------------------------------------------------------------------
    void buildCommandColumn();
    void buildArchiveGroup();
    void setKeyboardOrder();
    void connectControls();
    void connectFileList();
    void connectCommands();
    void createCompanions();

    // --- Settings and bounds ---------------------------------------------------------------------
    void applySettings(const settings::Values& values, bool fileRead);
    void applyColour();
    // Writes the settings file; reports a failure. Runs when the window closes.
    void saveSettings();
    void rememberBounds();
    QMargins frameMargins() const;
    // Puts the outer bounds where the settings file said (or centred), for a frame of these margins.
    void placeFrame(const QMargins& frame);
    void fitToFrame();

    // --- What the controls do --------------------------------------------------------------------
    // The command-button rule.
    void enableCommands(bool allowed);
    void addFiles();
    void removeSelectedFiles();
    void showContents();
    void extract();
    void replace();
    void rebuild();
    void browseForArchive();
    void openAboutBox();
    void openSettingsDialog();
    void applyOnTop();
    void sortByColumn(int column);
    void fileListChanged();
    // A key on the file list; true when it was taken.
    bool fileListKey(QKeyEvent* event);
    // A batch of dropped paths, handled in order until one says stop.
    void addDroppedPaths(const QStringList& paths);
    QStringList askForFilesToAdd(const QString& folder);
    QString askForArchive(const QString& folder);

    // --- Controls --------------------------------------------------------------------------------
    FileList* fileList_;
    QPushButton* addFilesButton_;
    QPushButton* removeFilesButton_;
    QPushButton* contentsButton_;
    QPushButton* extractButton_;
    QPushButton* replaceButton_;
    QProgressBar* progressBar_;
    QPushButton* rebuildButton_;
    QCheckBox* onTopCheckBox_;
    QPushButton* settingsButton_;
    QPushButton* aboutButton_;
    QGroupBox* archiveGroup_;
    QLineEdit* archivePathEdit_;
    QPushButton* browseArchiveButton_;

    // --- State -----------------------------------------------------------------------------------
    std::string settingsPath_;
    settings::Switches switches_;
    std::string extractionFolder_;
    std::string addFolder_;
    std::vector<std::string> recentArchives_;
    bool keepUndoOnRebuild_ = false;
    settings::Bounds normalBounds_;
    int sortColumn_ = 0;
    bool commandsAllowed_ = true;
    bool listInUse_ = false; // an extraction reads the list's rows as it reaches them
    std::int32_t colour_ = settings::kDefaultColour;
    settings::Placement placement_;
    bool placementPending_ = false;
    QElapsedTimer lastPaint_; // while a command runs: when the window was last painted
    bool paintPending_ = false;
    QMargins frameMargins_;

    Anchors* anchors_;
    std::unique_ptr<QtUserPort> ownUserPort_;
    commands::UserPort* userPort_;
    std::unique_ptr<QtFileListPort> fileListPort_;
    ArchivesWindow* contents_ = nullptr;
};

} // namespace korvex::window
