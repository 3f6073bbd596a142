#include "window/file_list.h"

#include "window/file_list_rows.h"
#include "window/qt_text.h"

#include "platform/fs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <string>

namespace korvex::window {

// A row that sorts by the rule of the column last clicked, and leaves the handle table when it
// goes, however it goes (removeRow, Delete, clear()).
class FileList::Item : public QTreeWidgetItem {
public:
    // Its own item type, so that a comparison knows a row by type() instead of a dynamic_cast,
    // which cost a third of a sort.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    Item(FileList* list, RowId id) : QTreeWidgetItem(kType), list_(list), id_(id) {}
    ~Item() override {
        if (list_ == nullptr) return;
        list_->rows_.erase(id_);
        ++list_->removedSinceRenumber_;
        if (pending_) std::erase(list_->pendingRemovals_, this); // taken by clear() or Delete first
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        if (other.type() != kType) return QTreeWidgetItem::operator<(other);
        const auto* o = static_cast<const Item*>(&other);
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        if (column == ColumnSize) return size_ < o->size_;
        // The texts' bytes with a-z folded to A-Z, compared as unsigned bytes: compareFolded's order.
        return key(column) < o->key(column);
    }

    // The sort keys, made once when the row is filled: a row keeps its texts, and a sort looks at
    // each row many times.
    void keepSortKeys() {
        const auto folded = [](std::string bytes) {
            for (char& c : bytes)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            return bytes;
        };
        size_ = data(0, SizeRole).toULongLong();
        nameKey_ = folded(data(0, NameBytesRole).toByteArray().toStdString());
        typeKey_ = folded(pathBytes(text(ColumnType)));
        folderKey_ = folded(data(0, FolderBytesRole).toByteArray().toStdString());
    }

    FileList* list_;
    RowId id_;
    int position_ = 0; // the row's index when last written down
    bool pending_ = false; // removed, waiting for the view to let it go

private:
    const std::string& key(int column) const {
        switch (column) {
        case ColumnPath: return folderKey_;
        case ColumnType: return typeKey_;
        default: return nameKey_;
        }
    }

    std::uint64_t size_ = 0;
    std::string nameKey_, typeKey_, folderKey_;
};

FileList::FileList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                     QStringLiteral("Path")});
    setColumnWidth(ColumnFileName, 128);
    setColumnWidth(ColumnSize, 60);
    setColumnWidth(ColumnType, 40);
    header()->setStretchLastSection(true);
    // The list sorts itself only when a header is clicked. Turning Qt's own sorting off makes the
    // sections unclickable, so they are made clickable after it.
    setSortingEnabled(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The selection stays visible when the list loses the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

FileList::~FileList() {
    // The rows go with the view; the table goes first.
    for (auto& [id, item] : rows_) item->list_ = nullptr;
    for (Item* item : pendingRemovals_) item->list_ = nullptr;
    rows_.clear();
    pendingRemovals_.clear();
}

FileList::RowId FileList::addRow(const QString& name, const QString& folder, std::uint64_t size,
                                 const QString& type) {
    const RowId id = ++lastRowId_;
    auto* item = new Item(this, id);
    item->setText(ColumnFileName, name);
    item->setText(ColumnSize, QString::fromStdString(sizeText(size)));
    item->setText(ColumnType, type);
    item->setText(ColumnPath, folder);
    item->setData(0, RowIdRole, QVariant::fromValue<qulonglong>(id));
    item->setData(0, SizeRole, QVariant::fromValue<qulonglong>(size));
    item->setData(0, FolderBytesRole, QFile::encodeName(folder));
    item->setData(0, NameBytesRole, QFile::encodeName(name));
    item->keepSortKeys();
    item->position_ = topLevelItemCount();
    rows_.emplace(id, item);
    addTopLevelItem(item);
    return id;
}

FileList::RowId FileList::addFile(const QString& path) {
    const QString name = fileNameOf(path);
    platform::FileAttributes attributes;
    // A path that names nothing (let in by the user) shows a size of 0.
    const std::uint64_t size = platform::fileAttributes(pathBytes(path), attributes) ? attributes.size : 0;
    return addRow(name, folderOf(path), size, typeText(name));
}

QTreeWidgetItem* FileList::row(RowId id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

FileList::RowId FileList::rowId(const QTreeWidgetItem* item) {
    return item == nullptr ? 0 : item->data(0, RowIdRole).toULongLong();
}

int FileList::rowIndex(const Item* item) {
    // Rows only move towards the front between renumberings, by at most the rows gone since.
    const int count = topLevelItemCount();
    const int last = std::min(item->position_, count - 1);
    for (int i = std::max(0, item->position_ - removedSinceRenumber_); i <= last; ++i)
        if (topLevelItem(i) == item) return i;
    renumber(); // the list was reordered some other way
    return item->position_;
}

void FileList::renumber() {
    for (int i = 0, n = topLevelItemCount(); i < n; ++i)
        if (QTreeWidgetItem* item = topLevelItem(i); item->type() == Item::kType)
            static_cast<Item*>(item)->position_ = i;
    removedSinceRenumber_ = 0;
}

void FileList::removeRow(RowId id) {
    const auto it = rows_.find(id);
    if (it == rows_.end()) return;
    Item* item = it->second;
    rows_.erase(it);
    item->pending_ = true;
    pendingRemovals_.push_back(item);
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // The view lays all its rows out again after a removal and repaints every visible row, which
    // costs more than several files: the rows removed within a tenth of a second from the first
    // are handed to it together, so that it follows a running command ten times a second (the
    // progress bar follows it at every frame) and a short command empties it in one step.
    constexpr std::chrono::milliseconds kPeriod{100};
    QTimer::singleShot(kPeriod, this, [this] {
        flushScheduled_ = false;
        flushRemovals();
    });
}

void FileList::flushRemovals() {
    if (pendingRemovals_.empty()) return;
    // Taken first: the view's signals reach handlers that read the list again.
    std::vector<Item*> gone;
    gone.swap(pendingRemovals_);
    for (Item* item : gone) {
        item->pending_ = false;
        delete takeTopLevelItem(rowIndex(item));
    }
}

int FileList::rowCount() {
    flushRemovals();
    return topLevelItemCount();
}

QTreeWidgetItem* FileList::rowAtIndex(int index) {
    flushRemovals();
    return topLevelItem(index);
}

void FileList::sortByColumnRule(int column) {
    flushRemovals();
    // sortItems would then sort each row's children too, one empty sort per row at a fifth of
    // the whole cost: the rows have none.
    header()->setSortIndicator(column, Qt::AscendingOrder);
    invisibleRootItem()->sortChildren(column, Qt::AscendingOrder);
    renumber();
}

namespace {

bool hasLocalFiles(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

} // namespace

void acceptLocalFiles(QDragMoveEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

QStringList takeDrop(QDropEvent* event) {
    QStringList paths;
    if (const QMimeData* mime = event->mimeData())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) paths << nativePath(url.toLocalFile()); // whole, however long
    if (paths.isEmpty()) event->ignore();
    else event->acceptProposedAction();
    return paths;
}

void FileList::keyPressEvent(QKeyEvent* event) {
    if (keyDown && keyDown(event)) return;
    QTreeWidget::keyPressEvent(event);
}

void FileList::dragEnterEvent(QDragEnterEvent* event) { acceptLocalFiles(event); }

void FileList::dragMoveEvent(QDragMoveEvent* event) { acceptLocalFiles(event); }

void FileList::dropEvent(QDropEvent* event) {
    const QStringList paths = takeDrop(event);
    if (!paths.isEmpty() && filesDropped) filesDropped(paths);
}

} // namespace korvex::window
