/*
 * Adapts the list widget to the port the commands use, passing handles instead of widget items and
 * giving names and folders as byte strings.
 */
#include "window/qt_list_port.h"

#include "window/file_list.h"

namespace korvex::app {

int FilesListPort::rowCount() const { return list_->rowCount(); }

ListPort::RowId FilesListPort::rowAt(int index) const { return FileList::rowId(list_->rowAtIndex(index)); }

std::string FilesListPort::fileName(RowId row) const {
    const QTreeWidgetItem* it = list_->row(row);
    return it == nullptr ? std::string() : it->data(0, FileList::NameBytesRole).toByteArray().toStdString();
}

std::string FilesListPort::folder(RowId row) const {
    const QTreeWidgetItem* it = list_->row(row);
    // The bytes come from a data role of column 0, not from displayed text; a missing row gives an
    // empty folder.
    return it == nullptr ? std::string() : it->data(0, FileList::FolderBytesRole).toByteArray().toStdString();
}

void FilesListPort::removeRow(RowId row) { list_->removeRow(row); }

} // namespace korvex::app
