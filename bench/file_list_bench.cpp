// The window's file list as Replace uses it: read every row's name and folder through the list
// port, then remove every row in list order. The time per row should not grow with the rows; a
// lookup that scans every row (the yardstick) grows with them.
//   bench_file_list [ROWS...]   (default 1000 4000 16000)

#include "window/file_list.h"
#include "window/qt_file_list_port.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace korvex;
using namespace korvex::window;
using Clock = std::chrono::steady_clock;

namespace {

void fill(FileList& list, int rows) {
    for (int i = 0; i < rows; ++i)
        list.addRow(QStringLiteral("file%1.dff").arg(i), QStringLiteral("/models/"), 2048, QStringLiteral("DFF"));
}

// What a port without the handle table does: finds the row by looking at every row.
QTreeWidgetItem* scan(const FileList& list, commands::FileListPort::RowId id) {
    for (int i = 0, n = list.topLevelItemCount(); i < n; ++i)
        if (FileList::rowId(list.topLevelItem(i)) == id) return list.topLevelItem(i);
    return nullptr;
}

template <typename F>
double microsPerRow(int rows, F&& sweep) {
    const auto t0 = Clock::now();
    sweep();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rows;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 4000, 16000};

    std::printf("%8s  %22s  %22s\n", "rows", "port, us per row", "scanning, us per row");
    for (const int rows : sizes) {
        FileList list;
        QtFileListPort port(&list);
        fill(list, rows);
        const double viaPort = microsPerRow(rows, [&] {
            std::vector<commands::FileListPort::RowId> ids;
            std::size_t bytes = 0;
            for (int i = 0; i < port.rowCount(); ++i) {
                ids.push_back(port.rowAt(i));
                bytes += port.folder(ids.back()).size() + port.fileName(ids.back()).size();
            }
            for (const commands::FileListPort::RowId id : ids) port.removeRow(id);
            if (bytes == 0 || port.rowCount() != 0) std::abort();
        });

        FileList other;
        fill(other, rows);
        const double scanning = microsPerRow(rows, [&] {
            std::vector<commands::FileListPort::RowId> ids;
            std::size_t bytes = 0;
            for (int i = 0; i < other.topLevelItemCount(); ++i) {
                ids.push_back(FileList::rowId(other.topLevelItem(i)));
                bytes += static_cast<std::size_t>(scan(other, ids.back())->data(0, FileList::FolderBytesRole).toByteArray().size() +
                                                  scan(other, ids.back())->data(0, FileList::NameBytesRole).toByteArray().size());
            }
            for (const commands::FileListPort::RowId id : ids) delete scan(other, id);
            if (bytes == 0 || other.topLevelItemCount() != 0) std::abort();
        });
        std::printf("%8d  %22.2f  %22.2f\n", rows, viaPort, scanning);
    }
    return 0;
}
