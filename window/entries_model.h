#pragma once
// The contents window's table: the archive's records as rows in any column order, narrowed by a
// filter, and the view that shows them.

#include "engine/record.h"

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::window {

// Whether the text is a pattern (it holds * or ?) rather than a part of a name.
bool isNamePattern(std::string_view text);
// The filter's rule: a folded name (A-Z folded to a-z) matches a folded text when it holds the text, or, for a pattern, when the
// pattern matches the whole name: * any run of characters, ? one character.
bool nameMatches(std::string_view foldedName, std::string_view foldedText, bool pattern);
// A name with A-Z folded to a-z, as lookups fold it.
std::string foldedName(std::string_view name);
// The key by which names sort: a-z folded to A-Z as the main window's list folds them, and each run of
// digits compared as a number (entry994 before entry9939), so that byte order of keys is the
// natural order of names.
std::string naturalKey(std::string_view name);

// The archive's records as table rows, in any column order, narrowed by a filter. The table holds
// one small row per record and the indices of the rows shown, so that sorting and filtering
// 16,000 entries costs a few milliseconds, not a widget per row; texts are made for the rows painted.
class EntriesModel : public QAbstractTableModel {
public:
    enum Column { ColumnSlot, ColumnName, ColumnSize, ColumnOffset, ColumnType, ColumnCount };

    struct Entry {
        std::uint32_t slot = 0;
        std::uint32_t offset = 0;
        std::uint64_t bytes = 0;
        std::string name;   // the record's bytes up to the first zero byte
        std::string shown;  // the name as extraction names its file, and as the table shows it
        std::string folded; // shown with A-Z folded, as the filter compares it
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

    // Its column titles in the language of the captions when it is made, as the menus' are.
    explicit EntriesModel(QObject* parent = nullptr);

    void setEntries(const engine::RecordList& records);
    // Shows only the entries whose folded shown name holds the folded text (typed as a file
    // name), or matches it as a pattern (nameMatches).
    void setFilter(const std::string& text);

    std::size_t entryCount() const { return entries_.size(); }
    const Entry& entryAt(int row) const { return entries_[shown_[static_cast<std::size_t>(row)]]; }
    // The row that shows the slot, or -1 when it is filtered out or gone.
    int rowOfSlot(std::uint32_t slot) const;
    static EntryRef refOf(const Entry& e) { return {e.slot, e.name, e.offset, e.bytes}; }
    EntryRef refAt(int row) const { return refOf(entryAt(row)); }
    // The entry of the slot, shown or not; null when there is none.
    const Entry* entryOfSlot(std::uint32_t slot) const { return slot < entries_.size() ? &entries_[slot] : nullptr; }
    // The slot that shows each entry now (-1: gone), each record taken once. An entry is the
    // record of its name and place, nearest to its slot (a delete closes up the records but moves
    // no data), else the record of its slot if that still bears its name (its data rewritten, as
    // by a replace or a rebuild). Anything else is no longer known to be it.
    std::vector<std::int64_t> slotsOf(const std::vector<EntryRef>& entries) const;
    // The same as rows of the table (-1: gone, or filtered out).
    std::vector<int> rowsOf(const std::vector<EntryRef>& entries) const;
    // The rows that show the slots of the entries as they are (-1: filtered out or gone).
    std::vector<int> rowsOfSlots(const std::vector<std::uint32_t>& ofSlots) const;

    // The entries marked as changed by the last command (shown bold, said in their tooltips), by
    // slot; a new reading of the records forgets them.
    void setChanged(const std::vector<std::int64_t>& marked);
    bool isChanged(std::uint32_t slot) const { return slot < changed_.size() && changed_[slot]; }
    std::vector<EntryRef> changedEntries() const;

    // What a drag of these entries carries; without it, no entry is dragged.
    std::function<QMimeData*(const std::vector<EntryRef>& entries)> dragData;

    // Called with the slot and the new name when a name is edited in place.
    std::function<void(std::uint32_t slot, const std::string& name)> renameRequested;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    std::array<QString, ColumnCount> titles_;
    void orderEntries();
    void applyFilter();
    void makeNaturalKeys();
    // The rows each entry shows in, by its index in entries_ (-1: filtered out).
    std::vector<int> rowOfEachEntry() const;

    std::vector<Entry> entries_;
    std::vector<bool> changed_; // by slot; empty: none
    std::vector<std::string> naturalKeys_; // made at the first sort by name
    std::vector<std::uint32_t> order_;     // every entry, in the sort order
    std::vector<std::uint32_t> shown_;     // the entries that pass the filter, in the sort order
    std::string filter_;
    bool pattern_ = false;
    int sortColumn_ = ColumnSlot;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// The table, telling whether a name is being edited: keys the editor passes on then are not the
// table's own. Tab leaves it for the next control instead of moving from cell to cell.
class EntriesView : public QTableView {
public:
    explicit EntriesView(QWidget* parent = nullptr);
    bool editing() const { return state() == EditingState; }
    // A drag of the selected rows begins (the mouse pressed on one and moved); the window makes it.
    std::function<void()> dragStarted;

protected:
    void startDrag(Qt::DropActions) override {
        if (dragStarted) dragStarted();
    }
};

} // namespace korvex::window
