/*
 * Forwards each list request to the window's file list: a position becomes a row handle once, in
 * rowAt, and the later calls look their row up by that handle.
 */
#include "window/qt_file_list_port.h"

#include "window/file_list.h"

namespace korvex::window {

int QtFileListPort::rowCount() const { return list_->rowCount(); }

commands::FileListPort::RowId QtFileListPort::rowAt(int index) const {
    return FileList::rowId(list_->rowAtIndex(index));
}

std::string QtFileListPort::fileName(RowId row) const {
    const QTreeWidgetItem* it = list_->row(row);
    // A handle without a row gives an empty string, so callers can't tell it from an empty name.
    return it == nullptr ? std::string() : it->data(0, FileList::NameBytesRole).toByteArray().toStdString();
}

std::string QtFileListPort::folder(RowId row) const {
    const QTreeWidgetItem* it = list_->row(row);
    return it == nullptr ? std::string() : it->data(0, FileList::FolderBytesRole).toByteArray().toStdString();
}

void QtFileListPort::removeRow(RowId row) { list_->removeRow(row); }

} // namespace korvex::window
