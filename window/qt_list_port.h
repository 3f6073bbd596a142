#pragma once
// The list port over the window's list view. A row's handle is kept in the row itself, so it
// stays valid while other rows come and go or the list is sorted.

#include "commands/user_port.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace korvex::app {

class FilesListPort : public ListPort {
public:
    explicit FilesListPort(QTreeWidget* list) : list_(list) {}

    int rowCount() const override;
    RowId rowAt(int index) const override;
    std::string fileName(RowId row) const override;
    std::string folder(RowId row) const override;
    void removeRow(RowId row) override;

    QTreeWidgetItem* item(RowId row) const;

private:
    QTreeWidget* list_;
};

} // namespace korvex::app
