// The contents window on a San Andreas-sized archive: opening it from the main window, and the
// filter narrowing the table one keystroke at a time, each keystroke painted as a user sees it.
//   bench_contents [ENTRIES]   (default 16000)

#include "bench/bench_archive.h"
#include "window/contents_window.h"
#include "tests/window/controls.h"
#include "window/main_window.h"
#include "window/qt_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace korvex;
using Clock = std::chrono::steady_clock;

namespace {

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is built, because that is when Qt picks its platform. A value
    // already in the environment wins, so the run can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16000;

    test::TempDir tmp("korvex-bench");
    const std::string archive = tmp.file("gta3.img");
    std::printf("generating %zu entries...\n", entries);
    // The fixed seed gives repeated runs the same entries, so their timings can be compared.
    bench::generateArchive(archive, entries, 42);

    // Declared after tmp and so destroyed before it, while the folder with its archive and
    // settings still exists.
    window::MainWindow mainWindow;
    mainWindow.setSettingsPath(tmp.file("korvex14.ini"));
    mainWindow.setArchivePath(archive);
    mainWindow.show();
    // The main window's first painting is done here, outside the timings.
    QCoreApplication::processEvents();

    std::vector<double> opens;
    // An odd number of runs makes the median one of the measured times, not an average of two.
    for (int run = 0; run < 7; ++run) {
        const auto t0 = Clock::now();
        QTest::mouseClick(test::control<QPushButton>(mainWindow, "contentsButton"), Qt::LeftButton);
        QCoreApplication::processEvents(); // shown and painted
        opens.push_back(millis(Clock::now() - t0));
        // Closing comes after the time is taken, and its events are handled now so that they don't
        // run into the next opening.
        mainWindow.contentsWindow()->close();
        QCoreApplication::processEvents();
    }
    // Opened once more, untimed, and left open for the filter. The pointer is fetched only after
    // this, since the window was closed at the end of each run above.
    QTest::mouseClick(test::control<QPushButton>(mainWindow, "contentsButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    window::ContentsWindow* window = mainWindow.contentsWindow();

    // Narrows from every entry to one, then widens back again.
    const std::string typed = "entry1234";
    // Nine characters typed and nine erased, five times over, make 90 samples.
    std::vector<double> keys;
    for (int run = 0; run < 5; ++run) {
        for (char c : typed) {
            const auto t0 = Clock::now();
            // The events are processed inside the timed span, so that repainting the narrowed
            // table counts as part of the keystroke.
            QTest::keyClick(test::control<QLineEdit>(*window, "filterEdit"), c);
            QCoreApplication::processEvents();
            keys.push_back(millis(Clock::now() - t0));
        }
        // One Backspace for each character leaves the filter empty, so the next run starts from
        // the full table again.
        for (std::size_t i = 0; i < typed.size(); ++i) {
            const auto t0 = Clock::now();
            QTest::keyClick(test::control<QLineEdit>(*window, "filterEdit"), Qt::Key_Backspace);
            QCoreApplication::processEvents();
            keys.push_back(millis(Clock::now() - t0));
        }
    }
    // The same with every entry selected: the selection is kept through each keystroke.
    QTest::keyClick(test::control<QTableView>(*window, "entriesTable"), Qt::Key_A, Qt::ControlModifier);
    // Kept apart from the keys above, so that the cost of carrying a full selection shows as a
    // difference between two medians.
    std::vector<double> selectedKeys;
    for (int run = 0; run < 5; ++run) {
        for (char c : typed) {
            const auto t0 = Clock::now();
            QTest::keyClick(test::control<QLineEdit>(*window, "filterEdit"), c);
            QCoreApplication::processEvents();
            selectedKeys.push_back(millis(Clock::now() - t0));
        }
        for (std::size_t i = 0; i < typed.size(); ++i) {
            const auto t0 = Clock::now();
            QTest::keyClick(test::control<QLineEdit>(*window, "filterEdit"), Qt::Key_Backspace);
            QCoreApplication::processEvents();
            selectedKeys.push_back(millis(Clock::now() - t0));
        }
        // Done outside the timings, so that the next run starts with every entry selected like the
        // first.
        QTest::keyClick(test::control<QTableView>(*window, "entriesTable"), Qt::Key_A, Qt::ControlModifier); // what the filter hid
    }
    // The loops above run a fixed number of times, so the lists are not empty and the minimum and
    // maximum can be dereferenced.
    std::printf("open the contents of %zu entries: median %.1f ms (min %.1f, max %.1f)\n", entries,
                bench::median(opens), *std::min_element(opens.begin(), opens.end()),
                *std::max_element(opens.begin(), opens.end()));
    std::printf("filter, per keystroke (typed and erased): median %.2f ms, max %.2f ms over %zu\n",
                bench::median(keys), *std::max_element(keys.begin(), keys.end()), keys.size());
    std::printf("the same with every entry selected: median %.2f ms, max %.2f ms over %zu\n",
                bench::median(selectedKeys), *std::max_element(selectedKeys.begin(), selectedKeys.end()),
                selectedKeys.size());
    return 0;
}
