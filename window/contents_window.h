#pragma once
// The contents of one archive, as a tab of the archives window (window/archives_window.h): a table
// that sorts and filters, and the commands that work on entries rather than on listed files. The
// archive is the one named in the main window's path field (the tab "Contents..." opens), or one
// of its own (opened, recent, new, found).
//
// It never keeps the archive open: each load reads the directory and closes the archive, and each
// command opens it itself inside the host's command frame, as the main window's commands do.
//
// Its commands are the rows of one table of actions (kActions, in contents_window.cpp): a row names
// the action, its caption, when it can run, its keys and the member that runs it, and the buttons,
// the keys, the window's menus and tool bar and the enabling all follow from the rows. A new
// command is a row and its member.
//
// Each control's object name is its member's name without the underscore, an action's button
// the action's name and "Button" ("extractButton"), by which tests find it.

#include "commands/command.h"
#include "window/command_host.h"
#include "window/contents_port.h"
#include "window/entries_model.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QFileSystemWatcher;
class QLabel;
class QMimeData;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class QUrl;
class QVBoxLayout;

namespace korvex::commands {
struct ArchiveReport;
} // namespace korvex::commands

namespace korvex::engine {
class Archive;
} // namespace korvex::engine

namespace korvex::window {

class EntryExports;
class EntryMimeData;
class JobPort;
class NameEditorDelegate;
struct DraggedEntries;
class PreviewPane;

class ContentsWindow : public QWidget {
public:
    // A tab of the archive in the host's path field; it follows the field to another archive.
    ContentsWindow(CommandHost& host, QWidget* parent);
    // A tab of this archive.
    ContentsWindow(CommandHost& host, QWidget* parent, std::string archive);
    ~ContentsWindow() override;

    // Reads the archive again and shows it (or why it cannot).
    void reload();
    // Reads it again when its files changed since it was read, or it could not be read.
    void recheck();
    // A command ended: the archive read again, and the entries it added, replaced, renamed or
    // moved marked until the next command ends.
    void commandEnded();
    // Whether a command this tab started runs.
    bool runsCommand() const { return runsCommand_; }
    // The command-button rule of the main window, for this tab's actions.
    void enableCommands(bool allowed);
    // The archive the tab shows (the path field's, for the tab that follows it), and whether it
    // follows the path field.
    std::string archive() const;
    bool followsPathField() const { return followsHost_; }
    // Selects the entry of that slot, in view; false when the archive holds none.
    bool selectSlot(std::uint32_t slot);
    void selectAll();

    // The files dialog of "Add..."; an empty answer means cancelled. Tests put a script here.
    std::function<QStringList(const QString& folder)> chooseFilesToAdd;
    // The folder dialog of "Add a folder..."; an empty answer means cancelled. Tests drive it.
    std::function<QString(const QString& folder)> chooseFolderToAdd;
    // Told when an action may have become able or unable to run (the window's menus follow).
    std::function<void()> actionsChanged;
    // Opens a file with the desktop's program for its type; false when none could be started.
    // Tests put a script here.
    std::function<bool(const QUrl& file)> openWithDesktop;

    // --- The table of actions --------------------------------------------------------------------
    // What an action needs besides no command running: nothing, the archive read, entries in it,
    // entries selected, entries the last command changed, or an undo record beside the archive read.
    enum class Needs { Nothing, Archive, Entries, Selection, Changed, UndoRecord };
    // Where an action's keys work: on the table, or anywhere in the window (the table included).
    // Never while a name is being edited: the editor has the keys then.
    enum class KeyScope { Table, Window };
    struct Action {
        const char* name;            // its controls' object names begin with it
        const commands::texts::Text* caption; // window_texts.h
        Needs needs;
        // Each with exactly its modifiers (most none); unused places Qt::Key_unknown.
        std::array<QKeyCombination, 2> keys;
        KeyScope keyScope;
        void (ContentsWindow::*run)();
        bool menuOnly = false; // an item of the menus, with no button
    };
    static const Action kActions[];
    static std::span<const Action> actions();
    // The tooltip of the action's controls.
    static QString tipOf(std::string_view action);

    bool canRun(const Action& action) const;
    // The Undo item's caption: what it takes back, when there is anything.
    QString undoCaption() const;
    // Runs the action when it can run.
    void trigger(const Action& action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the action whose key this is, when it works here; true when the key was an action's.
    bool triggerByKey(const QKeyEvent* key, KeyScope here);
    // Each control made from a row follows whether its action can run.
    void updateActions();

    // --- The actions -----------------------------------------------------------------------------
    void extractSelected();
    void extractAll();
    void addChosenFiles();
    // The files of a folder chosen (not those of its subfolders), written in as Add writes them.
    void addChosenFolder();
    void deleteSelected();
    void renameSelected();
    void check();
    void rebuild();
    void selectChanged();
    // Takes back the newest command that left an undo record, as korvex-cli's undo does.
    void undoLast();
    // Add's files, chosen or dropped onto the table, written in as Replace writes them.
    void writeFiles(const QStringList& paths);
    // Entries dragged from another archive's tab, written in as Replace writes files.
    void copyEntries(const DraggedEntries& dragged);
    // Whether a drag carries entries of an archive other than this one.
    bool fromAnotherArchive(const QMimeData& carried) const;
    // A name edited in place.
    void renameEntry(std::uint32_t slot, const std::string& name);
    // After a refused rename: the entry's editor again, holding the name typed.
    void editAgain(const EntriesModel::EntryRef& entry, const std::string& typed);
    // Runs a command on the archive the table shows, inside the host's command frame, with the
    // progress shown here too and its boxes centred on this window.
    // One that can take long (`job` says what it does) runs as a job: its progress in a box with
    // Cancel (JobPort).
    using ArchiveCommand = std::function<void(commands::UserPort& user, const std::string& archive)>;
    void runOnArchive(const ArchiveCommand& command, const ContentsPort::Options& options = {},
                      const commands::texts::Text* job = nullptr);
    void showFindings(const commands::ArchiveReport& report);
    // Entries out as files (window/entry_drag.h): the selection dragged out, extracted when the
    // drop target asks; an entry double-clicked, extracted and opened with the desktop's program.
    void dragSelectedOut();
    // What a drag of these entries carries: the files for the desktop, made on the drop, and the
    // entries themselves for another archive's tab.
    EntryMimeData* dragDataOf(const std::vector<commands::ShownEntry>& chosen);
    void openEntry(const QModelIndex& index);
    void showExportProblems(const std::vector<std::string>& problems);

    // --- Building --------------------------------------------------------------------------------
    void buildFilter();
    void buildTable();
    void buildFindings();
    void buildStatusLine();
    void buildPreview();
    QVBoxLayout* buildActionButtons();
    void layOut(QVBoxLayout* buttons);
    void connectControls();
    void buildWatcher();

    // --- Reading the archive ---------------------------------------------------------------------
    // The selection and the current row as entries, to be put back after the table is read
    // again or filtered anew (either forgets its rows).
    struct KeptSelection {
        std::vector<EntriesModel::EntryRef> selected;
        std::optional<EntriesModel::EntryRef> current;
    };
    KeptSelection keepSelection() const;
    void restoreSelection(KeptSelection kept);
    // Selects the rows (-1s passed over), one range per run of them, and makes the current row
    // current (-1: none).
    void selectRows(std::vector<int> rows, int currentRow);
    // The rows selected, in order. (Not QItemSelectionModel::selectedRows: it hashes each row of
    // each range, most of a keystroke's time with 200,000 entries selected.)
    std::vector<int> selectedRows() const;
    // The kept selection as the command that ran left the entries: without those it deleted,
    // with the entry it renamed under its new name.
    KeptSelection afterLastCommand(KeptSelection kept) const;
    void showOpenFailure(const engine::Archive& archive, const std::string& error);
    void readSummary(engine::Archive& archive);
    void filterChanged(const QString& text);

    // The entries selected, in slot order, with the records they were read with.
    std::vector<commands::ShownEntry> selectedEntries() const;
    static commands::ShownEntry shownEntry(const EntriesModel::EntryRef& e);
    void updateStatus();
    void updateTitle();

    // --- Watching the archive ---------------------------------------------------------------------
    // The archive's files (and, while it cannot be read, its folder) are watched: a change another
    // program makes is read a moment later, unless a command runs or a name is edited then (it
    // is read after). While another program holds the archive it is tried again each second.
    struct Stamp {
        std::string path;
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0; // ms since 1970
        bool operator==(const Stamp&) const = default;
    };
    static std::vector<Stamp> stampsOf(const std::vector<std::string>& paths);
    void watch(const std::vector<std::string>& files, bool inUse);

    // The preview shows the entry selected, when one is.
    void updatePreview();

    // --- Controls --------------------------------------------------------------------------------
    QLineEdit* filterEdit_;
    EntriesModel* model_;
    EntriesView* entriesTable_;
    NameEditorDelegate* nameEditor_;
    QListWidget* findingsList_;
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
    PreviewPane* preview_;
    std::vector<std::pair<const Action*, QPushButton*>> actionButtons_;

    // --- State -----------------------------------------------------------------------------------
    CommandHost& host_;
    bool followsHost_ = true;
    std::string own_;     // the tab's own archive, when it does not follow the path field
    std::string archive_; // the path the table shows
    std::uint64_t archiveBytes_ = 0;
    std::uint64_t freeBytes_ = 0;
    std::uint64_t reclaimable_ = 0;
    bool singleFile_ = true; // the layout of the archive read
    std::string rebuildNote_; // what the last reading's check found, for Rebuild's question
    bool loaded_ = false;
    // What the last reading of the archive did beside it (it finished an interrupted rebuild),
    // shown on the status line until the archive is read again.
    std::string swapNotice_;
    // What the last command said of itself that the window shows on the status line rather than
    // in a box (an undo done), until the archive is read again.
    std::string commandNotice_;
    // What the newest undo record beside the archive read takes back; empty without one.
    std::string undoWhat_;
    bool allowed_ = true;
    bool runsCommand_ = false;
    JobPort* job_ = nullptr; // the job that runs, for Esc
    // What the command that runs did to the entries, for the refresh at its end: the entry a
    // rename renamed in its slot (still the entry selected), the slots a delete emptied (sorted).
    std::optional<EntriesModel::EntryRef> renamed_;
    std::vector<std::uint32_t> deleted_;
    // The names the command wrote, folded (a file replaced in place leaves its record as it was).
    std::vector<std::string> written_;
    // The entries the last command changed, as the table was last read.
    std::vector<EntriesModel::EntryRef> changed_;
    QFileSystemWatcher* watcher_;
    QTimer* recheckTimer_; // a moment after a change, so that a write in many steps is read once
    QTimer* retryTimer_;   // while another program holds the archive
    std::vector<Stamp> stamps_; // the watched files as the last reading found them
    std::unique_ptr<EntryExports> exports_; // the folders entries left the window through
};

} // namespace korvex::window
