#pragma once
// The main window: the file list, the archive path field, the command buttons and the progress
// bar, and the process-wide state the commands and the settings dialog work with.
//
// The buttons run the commands, which talk to the user through userPort() and to the file
// list through fileListPort(); the window creates its two companion windows itself.

#include "commands/user_port.h"
#include "engine/archive.h"
#include "settings/settings_file.h"
#include "settings/switches.h"
#include "window/file_list.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvex::window {

class Anchors;
class ContentsWindow;
class QtFileListPort;
class QtUserPort;

class MainWindow : public QWidget {
public:
    // The list's columns.
    using Column = FileList::Column;
    static constexpr Column ColumnFileName = FileList::ColumnFileName;
    static constexpr Column ColumnSize = FileList::ColumnSize;
    static constexpr Column ColumnType = FileList::ColumnType;
    static constexpr Column ColumnPath = FileList::ColumnPath;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- Start and stop -------------------------------------------------------------------------
    // Where the settings file is read and written; by default settings::filePath().
    void setSettingsPath(std::string path) { settingsPath_ = std::move(path); }
    const std::string& settingsPath() const { return settingsPath_; }
    // Reads the settings file, then takes the archive path from the first argument (the
    // arguments after the program's name). A file that cannot be read is reported and the rest
    // is skipped.
    void formCreate(const QStringList& arguments);
    // Shows the window where and how the settings file placed it (centred when it did not).
    void showAsPlaced();
    // Writes the settings file; reports a failure. Runs when the window closes.
    void formClose();

    // --- Process-wide state ---------------------------------------------------------------------
    settings::Switches& switches() { return switches_; }
    engine::WriteOptions writeOptions() const;
    // The folder Extract writes into (bytes); a dropped folder replaces it.
    std::string& extractionFolder() { return extractionFolder_; }
    // The text of the archive path field, as bytes.
    std::string imgPath() const;
    void setImgPath(const std::string& path);
    // The add-files dialog's folder: AddPath as read, then the folder of the last accepted choice.
    std::string& addFolder() { return addFolder_; }
    settings::Bounds normalBounds() const { return normalBounds_; }
    int sortColumn() const { return sortColumn_; }
    bool commandsAllowed() const { return commandsAllowed_; }
    std::int32_t windowColour() const { return colour_; }

    // --- Ports ----------------------------------------------------------------------------------
    // Every box of the window and of the commands goes through this port; tests put a scripted
    // one in its place (nullptr restores the window's own).
    commands::UserPort& userPort() { return *userPort_; }
    void setUserPort(commands::UserPort* port);
    commands::FileListPort& fileListPort();

    // --- What the buttons run ------------------------------------------------------------------
    // The three commands, each run inside the command frame by its button: Extract, Replace and
    // Rebuild on this window's ports. Tests put probes in their place.
    std::function<void()> extractCommand, replaceCommand, rebuildCommand;
    // The contents window of the archive in the path field; created at its first showing.
    ContentsWindow* contentsWindow() const { return contents_; }
    // Show the about box ("?", F1) and the settings dialog ("*").
    std::function<void()> showAboutBox, showSettingsDialog;
    // The two file dialogs, given their starting folder; an empty answer means cancelled.
    std::function<QStringList(const QString& folder)> chooseFilesToAdd; // AddOD
    std::function<QString(const QString& folder)> chooseArchive;        // ImgOD

    // --- The command frame ----------------------------------------------------------------------
    // The command-button rule.
    void enableCommands(bool allowed);
    // Disables the commands, runs the command, enables them again however it ended.
    void runCommand(const std::function<void()>& command);

    // --- Handlers -------------------------------------------------------------------------------
    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonContentsClick();
    void ButtonExtractClick();
    void ButtonReplaceClick();
    void ButtonRebuildClick();
    void ButtonBrowseImgFileClick();
    void ButtonAboutClick();
    void ButtonSettingsClick();
    void ChBxTopClick();
    void fileListColumnClick(int column);
    void FilesLVChanging();
    bool fileListKeyDown(QKeyEvent* event);
    // One incoming path: a folder, an archive, a game file or another file (asked about).
    // False: stop the batch it belongs to.
    bool addPath(const QString& path);
    // A batch of dropped paths, handled in order until one says stop.
    void filesDropped(const QStringList& paths);

    // --- Controls -------------------------------------------------------------------------------
    FileList* fileList;
    QPushButton* ButtonAdd;
    QPushButton* ButtonDelete;
    QPushButton* ButtonContents;
    QPushButton* ButtonExtract;
    QPushButton* ButtonReplace;
    QProgressBar* ProgressBar1;
    QPushButton* ButtonRebuild;
    QCheckBox* ChBxTop;
    QPushButton* ButtonSettings;
    QPushButton* ButtonAbout;
    QGroupBox* GroupBox1;
    QLineEdit* ImgPathE;
    QPushButton* ButtonBrowseImgFile;

    // The filter lists of the two dialogs, as the window shows them.
    static const char* const kAddFilter;
    static const char* const kImgFilter;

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
    void buildControls();
    void buildList();
    void connectCommands();
    void createCompanions();
    void applySettings(const settings::Values& values, bool fileRead);
    void applyColour();
    void rememberBounds();
    QMargins frameMargins() const;
    // Puts the outer bounds where the settings file said (or centred), for a frame of these margins.
    void placeFrame(const QMargins& frame);
    void fitToFrame();
    void addRow(const QString& path);
    QStringList runAddOD(const QString& folder);
    QString runImgOD(const QString& folder);

    std::string settingsPath_;
    settings::Switches switches_;
    std::string extractionFolder_;
    std::string addFolder_;
    settings::Bounds normalBounds_;
    int sortColumn_ = 0;
    bool commandsAllowed_ = true;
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
    ContentsWindow* contents_ = nullptr;
};

} // namespace korvex::window
