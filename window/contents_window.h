#pragma once
// The contents window: what the archive named in the main window's path field holds, as a table
// that sorts and filters, and the commands that work on entries rather than on listed files.
//
// It never keeps the archive open: each load reads the directory and closes the archive, and each
// command opens it itself inside the main window's command frame, as the main window's commands do.

#include "engine/record.h"
#include "window/command_host.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace korvex::window {

// The archive's records as table rows, in any column order, narrowed by a filter. The table holds
// one small row per record and the indices of the rows shown, so that sorting and filtering
// 16,000 entries costs a few milliseconds, not a widget per row.
class EntriesModel : public QAbstractTableModel {
public:
    enum Column { ColumnSlot, ColumnName, ColumnSize, ColumnOffset, ColumnType, ColumnCount };

    struct Entry {
        std::uint32_t slot = 0;
        std::string name;   // the record's bytes up to the first zero byte
        std::string folded; // name with A-Z folded, as lookups fold it
        QString shownName;
        QString type;       // the extension, upper-cased
        std::uint64_t bytes = 0;
        std::uint32_t offset = 0;
    };

    // An entry as a selection holds it: the slot it had and the name it bore then, with its
    // record's place to tell apart entries of one name. Rows are no names for entries: sorting
    // and filtering move them, and a refresh after a delete moves the slots too.
    struct EntryRef {
        std::uint32_t slot = 0;
        std::string name;
        std::uint32_t offset = 0;
        std::uint64_t bytes = 0;
        bool operator==(const EntryRef&) const = default;
    };

    explicit EntriesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setEntries(const engine::RecordList& records);
    // Shows only the entries whose folded name holds the folded text.
    void setFilter(const std::string& text);

    std::size_t entryCount() const { return entries_.size(); }
    const Entry& entryAt(int row) const { return entries_[shown_[static_cast<std::size_t>(row)]]; }
    // The row that shows the slot, or -1 when it is filtered out or gone.
    int rowOfSlot(std::uint32_t slot) const;
    static EntryRef refOf(const Entry& e) { return {e.slot, e.name, e.offset, e.bytes}; }
    EntryRef refAt(int row) const { return refOf(entryAt(row)); }
    // The entry of the slot, shown or not; null when there is none.
    const Entry* entryOfSlot(std::uint32_t slot) const { return slot < entries_.size() ? &entries_[slot] : nullptr; }
    // The row that shows each entry now (-1: gone, or filtered out), each record taken once. An
    // entry is the record of its name and place, nearest to its slot (a delete closes up the
    // records but moves no data), else the record of its slot if that still bears its name (its
    // data rewritten, as by a replace or a rebuild). Anything else is no longer known to be it.
    std::vector<int> rowsOf(const std::vector<EntryRef>& entries) const;

    // Called with the slot and the new name when a name is edited in place.
    std::function<void(std::uint32_t slot, const std::string& name)> renameRequested;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void orderEntries();
    void applyFilter();

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> order_; // every entry, in the sort order
    std::vector<std::uint32_t> shown_; // the entries that pass the filter, in the sort order
    std::string filter_;
    int sortColumn_ = ColumnSlot;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The table, telling whether a name is being edited: keys the editor passes on then are not the
// table's own.
class EntriesView : public QTableView {
public:
    using QTableView::QTableView;
    bool editing() const { return state() == EditingState; }
};

class ContentsWindow : public QWidget {
public:
    // A window of its own over `parent`, running its commands through the host.
    ContentsWindow(CommandHost& host, QWidget* parent);

    // Reads the archive named in the path field again and shows it (or why it cannot).
    void reload();
    // The command-button rule of the main window, for this window's buttons.
    void enableCommands(bool allowed);
    // Mirrors the progress of the command that runs.
    void setProgress(int maximum, int position);

    QLineEdit* FilterE;
    EntriesView* EntriesTV;
    QLabel* StatusL;
    QProgressBar* ProgressBar;
    QPushButton* ButtonExtract;
    QPushButton* ButtonExtractAll;
    QPushButton* ButtonAdd;
    QPushButton* ButtonDelete;
    QPushButton* ButtonRename;
    QPushButton* ButtonCheck;
    QPushButton* ButtonRebuild;
    QListWidget* FindingsLW;
    EntriesModel* model() const { return model_; }

    // The files dialog of "Add..."; an empty answer means cancelled. Tests put a script here.
    std::function<QStringList(const QString& folder)> chooseFilesToAdd;

    void ButtonExtractClick();
    void ButtonExtractAllClick();
    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonRenameClick();
    void ButtonCheckClick();
    void ButtonRebuildClick();
    void addFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The selection and the current row as entries, to be put back after the table is read
    // again or filtered anew (either forgets its rows).
    struct KeptSelection {
        std::vector<EntriesModel::EntryRef> selected;
        std::optional<EntriesModel::EntryRef> current;
    };
    KeptSelection keepSelection() const;
    void restoreSelection(KeptSelection kept);

    std::vector<std::string> selectedNames() const;
    std::vector<std::uint32_t> selectedSlots() const;
    void updateStatus();
    void updateButtons();
    void renameSlot(std::uint32_t slot, const std::string& name);

    CommandHost& host_;
    EntriesModel* model_;
    std::string archive_;    // the path the table shows
    std::uint64_t archiveBytes_ = 0;
    std::uint64_t freeBytes_ = 0;
    std::uint64_t reclaimable_ = 0;
    bool loaded_ = false;
    // What the last reading of the archive did beside it (it finished an interrupted rebuild),
    // shown on the status line until the archive is read again.
    std::string swapNotice_;
    bool allowed_ = true;
    // What the command that runs did to the entries, for the refresh at its end: the entry a
    // rename renamed in its slot (still the entry selected), the slots a delete emptied (sorted).
    std::optional<EntriesModel::EntryRef> renamed_;
    std::vector<std::uint32_t> deleted_;
    QRect kept_; // the place and size of the last showing
};

} // namespace korvex::window
