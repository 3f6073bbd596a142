#pragma once
// The contents window's table: the archive's records as rows in any column order, narrowed by a
// filter, and the view that shows them.

#include "engine/record.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

} // namespace korvex::window
