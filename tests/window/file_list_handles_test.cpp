// Row handles of the file list: they follow their rows through sorting and removals.

#include "window/file_list.h"
#include "window/qt_list_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvex;
using app::FileList;
using app::FilesListPort;

namespace {

std::vector<std::string> names(const FilesListPort& port) {
    std::vector<std::string> result;
    for (int i = 0; i < port.rowCount(); ++i) result.push_back(port.fileName(port.rowAt(i)));
    return result;
}

} // namespace

TEST(FileListHandles, FollowTheirRowsThroughSortingAndRemovals) {
    FileList list;
    FilesListPort port(&list);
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
