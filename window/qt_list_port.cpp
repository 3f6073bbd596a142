#include "window/qt_list_port.h"

#include "window/form1.h"

#include <QTreeWidget>

namespace korvex::app {

int FilesListPort::rowCount() const { return list_->topLevelItemCount(); }

ListPort::RowId FilesListPort::rowAt(int index) const {
    const QTreeWidgetItem* it = list_->topLevelItem(index);
    return it == nullptr ? 0 : it->data(0, Form1::RowIdRole).toULongLong();
}

QTreeWidgetItem* FilesListPort::item(RowId row) const {
    for (int i = 0, n = list_->topLevelItemCount(); i < n; ++i) {
        QTreeWidgetItem* it = list_->topLevelItem(i);
        if (it->data(0, Form1::RowIdRole).toULongLong() == row) return it;
    }
    return nullptr;
}

std::string FilesListPort::fileName(RowId row) const {
    const QTreeWidgetItem* it = item(row);
    return it == nullptr ? std::string() : it->data(0, Form1::NameBytesRole).toByteArray().toStdString();
}

std::string FilesListPort::folder(RowId row) const {
    const QTreeWidgetItem* it = item(row);
    return it == nullptr ? std::string() : it->data(0, Form1::FolderBytesRole).toByteArray().toStdString();
}

void FilesListPort::removeRow(RowId row) { delete item(row); }

} // namespace korvex::app
