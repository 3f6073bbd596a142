// Row handles of the file list: they follow their rows through sorting and removals.

#include "window/file_list.h"
#include "window/qt_file_list_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace korvex;
using window::FileList;
using window::QtFileListPort;

namespace {

std::vector<std::string> names(const QtFileListPort& port) {
    std::vector<std::string> result;
    for (int i = 0; i < port.rowCount(); ++i) result.push_back(port.fileName(port.rowAt(i)));
    return result;
}

} // namespace

TEST(FileListHandles, FollowTheirRowsThroughSortingAndRemovals) {
    FileList list;
    QtFileListPort port(&list);
    std::vector<FileList::RowId> ids;
    for (const char* name : {"f.dff", "e.dff", "d.dff", "c.dff", "b.dff", "a.dff"})
        ids.push_back(list.addRow(QString::fromLatin1(name), QStringLiteral("/in/"), 1, QStringLiteral("DFF")));
    list.sortByColumnRule(FileList::ColumnFileName);
    ASSERT_EQ(names(port), (std::vector<std::string>{"a.dff", "b.dff", "c.dff", "d.dff", "e.dff", "f.dff"}));

    // As Replace goes: in list order, with one row kept in front.
    for (int i : {4, 3, 1}) port.removeRow(ids[static_cast<std::size_t>(i)]); // b, c, e
    EXPECT_EQ(names(port), (std::vector<std::string>{"a.dff", "d.dff", "f.dff"}));
    // Out of order, and twice.
    port.removeRow(ids[0]); // f
    port.removeRow(ids[0]);
    EXPECT_EQ(names(port), (std::vector<std::string>{"a.dff", "d.dff"}));
    EXPECT_EQ(port.fileName(ids[1]), "");
    EXPECT_EQ(port.folder(ids[2]), "/in/");

    // A row deleted by the view itself (Delete, clear) leaves its handle dead, not dangling.
    delete list.row(ids[5]);
    EXPECT_EQ(port.fileName(ids[5]), "");
    list.clear();
    EXPECT_EQ(port.rowCount(), 0);
    EXPECT_EQ(port.fileName(ids[2]), "");
    port.removeRow(ids[2]);
}

// Removed rows leave the view a frame later, with the others of that frame; until then the
// handle is gone and every reader of the rows sees them without it. However the rows waiting to
// leave go otherwise (Delete, clear, the list itself going), nothing is left dangling.
TEST(FileListHandles, RowsWaitingToLeaveTheView) {
    for (const char* ending : {"read", "cleared", "deleted", "list destroyed"}) {
        SCOPED_TRACE(ending);
        auto list = std::make_unique<FileList>();
        QtFileListPort port(list.get());
        std::vector<FileList::RowId> ids;
        for (const char* name : {"a.dff", "b.dff", "c.dff"})
            ids.push_back(list->addRow(QString::fromLatin1(name), QStringLiteral("/in/"), 1, QStringLiteral("DFF")));
        QTreeWidgetItem* b = list->row(ids[1]);
        port.removeRow(ids[0]);
        port.removeRow(ids[1]);
        EXPECT_EQ(list->row(ids[0]), nullptr);
        EXPECT_EQ(port.fileName(ids[1]), "");
        const std::string e = ending;
        if (e == "read") {
            EXPECT_EQ(names(port), std::vector<std::string>{"c.dff"});
            EXPECT_EQ(list->topLevelItemCount(), 1);
        } else if (e == "cleared") {
            list->clear();
            EXPECT_EQ(port.rowCount(), 0);
        } else if (e == "deleted") {
            delete b; // as Delete does with a selected row
            EXPECT_EQ(names(port), std::vector<std::string>{"c.dff"});
        } else {
            list.reset();
        }
    }
}
