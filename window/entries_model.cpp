/*
 * Shows an archive's directory records as table rows that can be sorted, filtered, marked and
 * dragged. The entries stay in one array in slot order; sorting makes a list of indexes into it,
 * and filtering copies from that list the indexes to show, so a row leads to its entry through the
 * filtered list. Loading and sorting therefore order first and filter second, while a new filter
 * text leaves the order alone. Entries are found again after a reload by name, place and slot. An
 * edited name is handed to a callback, and the table itself stays as it was until it is loaded
 * anew.
 */
#include "window/entries_model.h"

#include "engine/names.h"
#include "platform/path.h"
#include "window/file_list_rows.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QFont>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace korvex::window {

namespace {

// Compares rather than subtracts, since the difference of two unsigned 64-bit sizes would wrap
// instead of going negative.
template <typename T> int compareNumbers(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes of one character of UTF-8 starting at i (a stray byte counts as one).
std::size_t characterLength(std::string_view s, std::size_t i) {
    // Bytes of the form 10xxxxxx continue a character, so at C3 A9 ("é") the count is 2, and ? or
    // a step of * never stops inside a character.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// * and ? over the whole name; the last * seen is where a mismatch goes back to.
bool patternMatches(std::string_view name, std::string_view pattern) {
    // Name "abcbd" with pattern "a*bd": the star first stands for nothing, "b" fits, then "d"
    // fails on "c". The star takes one character more at each retry until "bd" meets the end.
    // Going back to an earlier star is never needed, as the later one can take up whatever the
    // earlier would have.
    std::size_t n = 0, p = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        // Tested before the plain comparison, so that a * in the pattern stays a wildcard even
        // where the name has a * too.
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += characterLength(name, n);
            ++p;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
        } else if (starAt != std::string_view::npos) {
            // The star swallows one more character, and matching starts again just behind it.
            p = starAt + 1;
            resumeAt += characterLength(name, resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The name is used up here, so whatever the pattern still holds besides stars has nothing left
    // to match.
    return p == pattern.size();
}

using SlotsOfNames = std::unordered_map<std::string_view, std::vector<std::uint32_t>>;

// The slots of each name asked for, ascending.
SlotsOfNames slotsOfNames(const std::vector<EntriesModel::Entry>& all,
                          const std::vector<EntriesModel::EntryRef>& wanted) {
    // The keys are views of the names in the entries wanted, so those must outlive the map.
    SlotsOfNames byName;
    for (const EntriesModel::EntryRef& e : wanted) byName.try_emplace(e.name);
    // The entries are in slot order, which makes each list ascending, as the binary search in
    // nearestFitting needs.
    for (const EntriesModel::Entry& e : all)
        if (const auto it = byName.find(e.name); it != byName.end()) it->second.push_back(e.slot);
    return byName;
}

// Among a name's slots (ascending), the entry's own slot if it fits, else the nearest one that
// fits (below on a tie).
template <typename Fits>
std::optional<std::uint32_t> nearestFitting(const std::vector<std::uint32_t>& ofName, std::uint32_t slot,
                                            const Fits& fits) {
    // Slots 2, 5, 9 and wanted slot 7: the search stops at 9, which is the candidate above; going
    // down gives 5. Both are 2 away, so 5 is the answer. With 8 wanted it would be 9.
    const auto from = std::lower_bound(ofName.begin(), ofName.end(), slot);
    if (from != ofName.end() && *from == slot && fits(*from)) return *from;
    std::optional<std::uint32_t> below;
    std::optional<std::uint32_t> above;
    for (auto up = from; up != ofName.end(); ++up)
        if (*up != slot && fits(*up)) {
            above = *up;
            break;
        }
    for (auto down = from; down != ofName.begin();)
        if (fits(*--down)) {
            below = *down;
            break;
        }
    // The candidates lie strictly on either side of the slot, so neither unsigned difference can
    // wrap.
    if (below && (!above || slot - *below <= *above - slot)) return below;
    return above;
}


} // namespace

bool isNamePattern(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// Both texts must be folded by foldedName already. A pattern has to cover the whole name, a plain
// text may stand anywhere in it.
bool nameMatches(std::string_view foldedName, std::string_view foldedText, bool pattern) {
    return pattern ? patternMatches(foldedName, foldedText) : foldedName.find(foldedText) != std::string_view::npos;
}

// Folds the letters A to Z alone; bytes of other UTF-8 characters pass unchanged, so the folded
// name keeps its length.
std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Makes a key that plain byte comparison puts in natural order. "file9" becomes "FILE", "0", a
// byte 1, "9", and "File10" becomes "FILE", "0", a byte 2, "10", so 9 comes before 10.
std::string naturalKey(std::string_view name) {
    std::string key;
    key.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (!isDigit(c)) {
            key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            ++i;
            continue;
        }
        // A run of digits: where a digit would stand, then its length without leading zeros, then
        // those digits, so that a shorter number sorts first and equal lengths by their digits.
        std::size_t end = i;
        while (end < name.size() && isDigit(name[end])) ++end;
        // Stops at the last digit, so that "000" still counts as the one-digit number 0. Zeros
        // skipped here leave no trace in the key: "a01" and "a1" get the same one, and
        // orderEntries has to settle such ties.
        std::size_t first = i;
        while (first + 1 < end && name[first] == '0') ++first;
        key += '0';
        key += static_cast<char>(end - first);
        key.append(name.substr(first, end - first));
        i = end;
    }
    return key;
}

void EntriesModel::setEntries(const engine::RecordList& records) {
    beginResetModel();
    entries_.clear();
    entries_.reserve(records.size());
    changed_.clear();
    // makeNaturalKeys judges its keys by their count alone, so without this an archive with as
    // many entries as the last would be sorted by the old names.
    naturalKeys_.clear();
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const engine::Record& record = records[slot];
        Entry e;
        // An entry's slot is also its index in entries_, which the lookups by slot in this class
        // rely on.
        e.slot = static_cast<std::uint32_t>(slot);
        e.name = engine::recordNameView(record);
        // As extraction names the entry's file (on Windows through the ANSI code page).
        e.shown = platform::fileNameForEntry(e.name);
        // Folded from the name shown, so the filter matches what the user sees rather than the
        // record's bytes.
        e.folded = foldedName(e.shown);
        // Widened before the multiplication, so the product is formed in 64 bits.
        e.bytes = std::uint64_t{record.size} * engine::kBlockSize;
        e.offset = record.offset;
        entries_.push_back(std::move(e));
    }
    orderEntries();
    applyFilter();
    endResetModel();
}

// Replaces the earlier marks. A slot of -1, as slotsOf gives for an entry not found, is passed
// over. Marks belong to slots, so entries the filter hides keep theirs.
void EntriesModel::setChanged(const std::vector<std::int64_t>& marked) {
    changed_.assign(entries_.size(), false);
    for (const std::int64_t slot : marked)
        if (slot >= 0 && static_cast<std::size_t>(slot) < changed_.size()) changed_[static_cast<std::size_t>(slot)] = true;
    // Every row is announced, since rows that lost their mark must be redrawn too. With no rows
    // there is no valid index to announce.
    if (!shown_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole, Qt::ToolTipRole});
}

// setEntries drops the marks, so a caller that wants to carry them over a reload must ask for them
// first.
std::vector<EntriesModel::EntryRef> EntriesModel::changedEntries() const {
    std::vector<EntryRef> changed;
    for (std::size_t slot = 0; slot < changed_.size(); ++slot)
        if (changed_[slot]) changed.push_back(refOf(entries_[slot]));
    return changed;
}

void EntriesModel::setFilter(const std::string& text) {
    const std::string folded = foldedName(text);
    // Compared after folding, so a change of case alone does not reset the model, which would cost
    // the view its selection.
    if (folded == filter_) return;
    // A part of a name that holds the part before (a letter typed on) shows some of the rows
    // shown now and no other: only those are looked at again.
    const bool narrows = !filter_.empty() && !pattern_ && !isNamePattern(folded) &&
                         folded.find(filter_) != std::string::npos;
    beginResetModel();
    filter_ = folded;
    pattern_ = isNamePattern(folded);
    // Erasing keeps the rows in sorted order. After a pattern this shortcut would lose rows: "abc"
    // fails "a?" but passes "a?c".
    if (narrows)
        std::erase_if(shown_, [this](std::uint32_t i) { return !nameMatches(entries_[i].folded, filter_, false); });
    else
        applyFilter();
    endResetModel();
}

// Gives -1 for an entry that the filter hides as well as for a slot not in use. It scans the rows
// on each call; for many slots rowsOfSlots makes the table of rows once.
int EntriesModel::rowOfSlot(std::uint32_t slot) const {
    for (std::size_t row = 0; row < shown_.size(); ++row)
        if (entries_[shown_[row]].slot == slot) return static_cast<int>(row);
    return -1;
}

// Answers in the order of the entries given, with -1 for those not found, and gives out each slot
// at most once. An entry wanted at slot 5 whose record moved to slot 4 when a lower one was
// deleted is found there by its name, offset and size.
std::vector<std::int64_t> EntriesModel::slotsOf(const std::vector<EntryRef>& entries) const {
    SlotsOfNames slotsOfName = slotsOfNames(entries_, entries);
    std::vector<std::size_t> bySlot(entries.size());
    for (std::size_t i = 0; i < bySlot.size(); ++i) bySlot[i] = i;
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].slot < entries[b].slot; });
    // Two records can agree in name, offset and size; this keeps two wanted entries from both
    // landing on the same one.
    std::vector<bool> taken(entries_.size(), false);
    std::vector<std::int64_t> found(entries.size(), -1);
    const auto take = [&](std::size_t i, std::uint32_t slot) {
        taken[slot] = true;
        found[i] = slot;
    };
    // A record of its name and place. For every entry first, so that none takes another's record
    // by its slot.
    for (const std::size_t i : bySlot) {
        const EntryRef& wanted = entries[i];
        const auto fits = [&](std::uint32_t slot) {
            const Entry& e = entries_[slot];
            return !taken[slot] && e.offset == wanted.offset && e.bytes == wanted.bytes;
        };
        if (const auto slot = nearestFitting(slotsOfName[wanted.name], wanted.slot, fits))
            take(i, *slot);
    }
    // Else the record of its slot, still of its name: its data rewritten where it stands.
    for (const std::size_t i : bySlot) {
        // An entry of slot 7 whose offset went from 100 to 900 fails the first pass and is found
        // here, unless another entry took that slot. One renamed meanwhile stays at -1.
        const EntryRef& wanted = entries[i];
        if (found[i] < 0 && wanted.slot < entries_.size() && !taken[wanted.slot] &&
            entries_[wanted.slot].name == wanted.name)
            take(i, wanted.slot);
    }
    return found;
}

// A -1 means either that the entry is gone or that the filter hides it; callers cannot tell which.
std::vector<int> EntriesModel::rowsOf(const std::vector<EntryRef>& entries) const {
    const std::vector<std::int64_t> found = slotsOf(entries);
    const std::vector<int> rowOfEntry = rowOfEachEntry(); // entries_ is in slot order
    std::vector<int> rows(entries.size(), -1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (found[i] >= 0) rows[i] = rowOfEntry[static_cast<std::size_t>(found[i])];
    return rows;
}

std::vector<int> EntriesModel::rowsOfSlots(const std::vector<std::uint32_t>& ofSlots) const {
    const std::vector<int> rowOfEntry = rowOfEachEntry(); // entries_ is in slot order
    std::vector<int> rows(ofSlots.size(), -1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (ofSlots[i] < rowOfEntry.size()) rows[i] = rowOfEntry[ofSlots[i]];
    return rows;
}

// Turns shown_ round: with rows showing entries 4 and 0, entry 4 gets row 0, entry 0 gets row 1,
// and the hidden ones keep -1.
std::vector<int> EntriesModel::rowOfEachEntry() const {
    std::vector<int> rowOfEntry(entries_.size(), -1);
    for (std::size_t row = 0; row < shown_.size(); ++row) rowOfEntry[shown_[row]] = static_cast<int>(row);
    return rowOfEntry;
}

// Made only when the table is sorted by name, and kept for later sorts until setEntries clears
// them.
void EntriesModel::makeNaturalKeys() {
    if (naturalKeys_.size() == entries_.size()) return;
    naturalKeys_.clear();
    naturalKeys_.reserve(entries_.size());
    for (const Entry& e : entries_) naturalKeys_.push_back(naturalKey(e.shown));
}

void EntriesModel::orderEntries() {
    order_.resize(entries_.size());
    // Starts from slot order each time, so that ties fall back to it and not to the order of the
    // previous sort.
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    const int column = sortColumn_;
    if (column == ColumnName) makeNaturalKeys();
    // The type column's text before it is upper-cased: what follows the last dot of the file name.
    const auto typeOf = [](const std::string& shown) {
        std::size_t start = shown.size();
        while (start > 0 && !platform::isFolderSeparator(shown[start - 1])) --start;
        // In "a.b/readme" the last dot is in the folder's part, before the file name starts, so
        // the type is empty.
        const std::size_t dot = shown.rfind('.');
        return dot == std::string::npos || dot < start ? std::string_view()
                                                       : std::string_view(shown).substr(dot + 1);
    };
    const auto compare = [&](std::uint32_t ia, std::uint32_t ib) {
        const Entry& a = entries_[ia];
        const Entry& b = entries_[ib];
        switch (column) {
        case ColumnName: {
            // Names that differ only in leading zeros or in case have equal keys, and the second
            // comparison decides between them.
            const int natural = naturalKeys_[ia].compare(naturalKeys_[ib]);
            return natural != 0 ? natural : compareFolded(a.shown, b.shown);
        }
        case ColumnSize: return compareNumbers(a.bytes, b.bytes);
        case ColumnOffset: return compareNumbers(a.offset, b.offset);
        case ColumnType: return compareFolded(typeOf(a.shown), typeOf(b.shown));
        default: return 0;
        }
    };
    // Ties keep slot order in both directions, so that a second click only turns the order.
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return column == ColumnSlot ? a < b : compare(a, b) < 0; });
    else
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return column == ColumnSlot ? a > b : compare(a, b) > 0; });
}

// Takes its rows from order_, so orderEntries must have run since the entries or the sort last
// changed.
void EntriesModel::applyFilter() {
    shown_.clear();
    if (filter_.empty()) {
        shown_ = order_;
        return;
    }
    shown_.reserve(order_.size());
    for (std::uint32_t i : order_)
        if (nameMatches(entries_[i].folded, filter_, pattern_)) shown_.push_back(i);
}

void EntriesModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    // What the view holds on to (the selection, the current row, an open editor) names entries:
    // each index goes to the row its entry moves to.
    const QModelIndexList before = persistentIndexList();
    // Read before the rows are rebuilt, because the old row numbers mean something only with the
    // old shown_.
    std::vector<std::uint32_t> entryOf;
    entryOf.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before) entryOf.push_back(shown_[static_cast<std::size_t>(i.row())]);
    sortColumn_ = column;
    sortOrder_ = order;
    orderEntries();
    applyFilter();
    // The filter is the same as before, so each entry that had a row has one again, and no index
    // kept by the view gets a row of -1.
    const std::vector<int> rowOfEntry = rowOfEachEntry();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.push_back(index(rowOfEntry[entryOf[static_cast<std::size_t>(k)]], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, VerticalSortHint);
}

// The table is flat: a valid parent is a cell, and cells have no children.
int EntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int EntriesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
    const Entry& e = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnSlot: return QString::number(e.slot);
        case ColumnName: return pathText(e.shown);
        case ColumnSize: return QString::fromStdString(texts::bytesText(e.bytes));
        case ColumnOffset: return QString::number(e.offset);
        case ColumnType: return typeText(pathText(e.shown));
        }
        break;
    case Qt::EditRole:
        // The editor starts from the name shown, the same text setData compares the answer with.
        if (index.column() == ColumnName) return pathText(e.shown);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() != ColumnName && index.column() != ColumnType)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::FontRole:
        if (isChanged(e.slot)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    case Qt::ToolTipRole:
        // On a marked row the size and offset cells keep their own tips; the other three columns
        // tell of the change.
        if (isChanged(e.slot) && (index.column() == ColumnName || index.column() == ColumnSlot ||
                                  index.column() == ColumnType))
            return QString::fromUtf8(texts::kChangedTip.shown());
        if (index.column() == ColumnSize)
            return QString::fromStdString(texts::kSizeTip.with(
                {texts::groupedNumber(e.bytes), texts::groupedNumber(e.bytes / engine::kBlockSize)}));
        if (index.column() == ColumnOffset)
            return QString::fromStdString(texts::kOffsetTip.with(
                {texts::groupedNumber(e.offset), texts::groupedNumber(std::uint64_t{e.offset} * engine::kBlockSize)}));
        break;
    default: break;
    }
    return {};
}

EntriesModel::EntriesModel(QObject* parent) : QAbstractTableModel(parent) {
    const commands::texts::Text* titles[ColumnCount] = {&texts::kColumnSlot, &texts::kColumnName, &texts::kColumnSize,
                                                        &texts::kColumnOffset, &texts::kColumnType};
    // Titles are looked up by section number, so the list above must follow the order of the
    // columns.
    for (std::size_t i = 0; i < titles_.size(); ++i) titles_[i] = messageText(std::string(titles[i]->shown()));
}

QVariant EntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && section != ColumnName && section != ColumnType)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return section >= 0 && section < ColumnCount ? titles_[static_cast<std::size_t>(section)] : QVariant();
}

Qt::ItemFlags EntriesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid()) return f;
    f |= Qt::ItemIsDragEnabled; // dragged out as files
    // Names can be edited only once a rename callback is set; without one setData refuses them as
    // well.
    if (index.column() == ColumnName && renameRequested) f |= Qt::ItemIsEditable;
    return f;
}

QMimeData* EntriesModel::mimeData(const QModelIndexList& indexes) const {
    // Without a callback, or with no valid row among the indexes, the answer is null and there is
    // nothing to drag.
    if (!dragData) return nullptr;
    // A row's cells come one by one: each entry once, in slot order.
    std::vector<std::uint32_t> slotsDragged;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.row() < rowCount()) slotsDragged.push_back(entryAt(i.row()).slot);
    std::sort(slotsDragged.begin(), slotsDragged.end());
    slotsDragged.erase(std::unique(slotsDragged.begin(), slotsDragged.end()), slotsDragged.end());
    std::vector<EntryRef> entries;
    for (const std::uint32_t slot : slotsDragged) entries.push_back(refOf(entries_[slot]));
    return entries.empty() ? nullptr : dragData(entries);
}

// Returns false even when it has asked for a rename, because nothing in the model has changed at
// that point.
bool EntriesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != ColumnName || !renameRequested) return false;
    const Entry& e = entryAt(index.row());
    const std::string name = pathBytes(value.toString());
    if (name == e.shown) return false;
    // The table is read again from the archive once the rename has run, whatever it gave.
    renameRequested(e.slot, name);
    return false;
}

EntriesView::EntriesView(QWidget* parent) : QTableView(parent) {
    // Tab goes on to the next control; the arrows move between rows.
    setTabKeyNavigation(false);
}

} // namespace korvex::window
