#pragma once
// The main window's file list: one row per file to extract or write, with its texts, its size and
// its path's bytes, under the columns "File Name", "Size", "Type" and "Path". Every row has a
// handle that stays valid while other rows come and go or the list is sorted; a handle finds its
// row in constant time.

#include "commands/user_port.h"

#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QDragMoveEvent;
class QDropEvent;

namespace korvex::window {

class FileList : public QTreeWidget {
public:
    using RowId = commands::FileListPort::RowId;
    // The columns.
    enum Column { ColumnFileName = 0, ColumnSize = 1, ColumnType = 2, ColumnPath = 3 };
    // What a row keeps besides its texts.
    enum Role {
        RowIdRole = Qt::UserRole, // the row's handle
        SizeRole,                 // the file's size in bytes, 64-bit, for sorting by Size
        FolderBytesRole,          // the "Path" column as the path's bytes
        NameBytesRole,            // the "File Name" column as the path's bytes
    };

    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    std::function<bool(QKeyEvent*)> keyDown; // true: handled
    std::function<void(const QStringList&)> filesDropped;

    // Appends the row of a file on disk: its name, size, type and folder.
    RowId addFile(const QString& path);
    // Appends a row; name and folder as shown (the folder ends in a separator), type without dot.
    RowId addRow(const QString& name, const QString& folder, std::uint64_t size, const QString& type);
    // The row of a handle; nullptr once it is gone.
    QTreeWidgetItem* row(RowId id) const;
    static RowId rowId(const QTreeWidgetItem* item);
    // Takes the row out of the list; nothing when it is gone already. The handle is gone at once;
    // the view lets the row go with the others removed within the same frame, so that a command
    // removing a row per file does not lay the list out again for each (rowCount() and the
    // other readers below see the rows as they are).
    void removeRow(RowId id);
    // Lets the rows removed since the last frame go from the view now.
    void flushRemovals();
    // The rows and the row at a position, removals done.
    int rowCount();
    QTreeWidgetItem* rowAtIndex(int index);
    // Sorts by the column's rule, ascending.
    void sortByColumnRule(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Item;
    friend class Item;
    int rowIndex(const Item* item);
    void renumber();

    std::unordered_map<RowId, Item*> rows_;
    RowId lastRowId_ = 0;
    // Rows gone since the positions were last written down: a row now sits at most that many
    // places before its written-down position, as long as rows are only appended or removed.
    int removedSinceRenumber_ = 0;
    std::vector<Item*> pendingRemovals_; // gone from the table, still in the view
    bool flushScheduled_ = false;
};

// For the list and the window alike: a drag is welcome when it carries a local file.
void acceptLocalFiles(QDragMoveEvent* event);
// Accepts a drop and hands back its local files, whole, in order; refuses a drop without any.
QStringList takeDrop(QDropEvent* event);

} // namespace korvex::window
