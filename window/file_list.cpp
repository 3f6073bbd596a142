#include "window/file_list.h"

#include "window/file_rows.h"
#include "window/qt_text.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <string>

namespace korvex::app {

// A row that sorts by the rule of the column last clicked, and leaves the handle table when it
// goes, however it goes (removeRow, Delete, clear()).
class FileList::Item : public QTreeWidgetItem {
public:
    Item(FileList* list, RowId id) : list_(list), id_(id) {}
    ~Item() override {
        if (list_ == nullptr) return;
        list_->rows_.erase(id_);
        ++list_->removedSinceRenumber_;
    }

    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        return compare(*this, other, column) < 0;
    }

    FileList* list_;
    RowId id_;
    int position_ = 0; // the row's index when last written down

private:
    static int compare(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) {
        if (column == ColumnSize) {
            const auto sa = a.data(0, SizeRole).toULongLong();
            const auto sb = b.data(0, SizeRole).toULongLong();
            return sa < sb ? -1 : sa > sb ? 1 : 0;
        }
        return compareFolded(sortBytes(a, column), sortBytes(b, column));
    }

    static std::string sortBytes(const QTreeWidgetItem& item, int column) {
        switch (column) {
        case ColumnPath: return item.data(0, FolderBytesRole).toByteArray().toStdString();
        case ColumnType: return pathBytes(item.text(ColumnType));
        default: return item.data(0, NameBytesRole).toByteArray().toStdString();
        }
    }
};

FileList::FileList(QWidget* parent) : QTreeWidget(parent) {}

FileList::~FileList() {
    // The rows go with the view; the table goes first.
    for (auto& [id, item] : rows_) item->list_ = nullptr;
    rows_.clear();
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
    item->position_ = topLevelItemCount();
    rows_.emplace(id, item);
    addTopLevelItem(item);
    return id;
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
        if (auto* item = dynamic_cast<Item*>(topLevelItem(i))) item->position_ = i;
    removedSinceRenumber_ = 0;
}

void FileList::removeRow(RowId id) {
    const auto it = rows_.find(id);
    if (it == rows_.end()) return;
    delete takeTopLevelItem(rowIndex(it->second));
}

void FileList::sortByColumnRule(int column) {
    sortItems(column, Qt::AscendingOrder);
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
            if (url.isLocalFile()) paths << url.toLocalFile(); // whole, however long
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

} // namespace korvex::app
