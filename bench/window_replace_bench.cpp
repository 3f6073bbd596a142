// Replace of N listed files in the window against korvex-cli replace of the same files, and the
// file list's own growth: adding N files and sorting them by each column.
//
// The window runs offscreen with its own user port: the progress bar and the event handling after
// each file are live, as a user sees them; only the message boxes are answered by a script. Both
// sides start from a copy of the same archive and must leave byte-identical archives.
//
// Usage: bench_window_replace [KORVEX-CLI] [N...]   (default: cli/korvex-cli beside it, 1000 16000)

#include "bench/bench_archive.h"
#include "engine/layout.h"
#include "engine/record.h"
#include "tests/window/controls.h"
#include "window/file_list.h"
#include "window/main_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// For each N, one generated fixture feeds every measurement: the window and the command-line
// program take turns replacing in copies of its archive, then its file paths are added to fresh
// windows to time the list. Setup stays outside the clocks, and each timing function hands seconds
// back to main. A replace that fails or stops short ends the process, so no time from a broken run
// reaches the table. The application object must exist before the first window is built, and the
// last pair of archives is compared before a row is printed.
extern char** environ;

namespace {

using namespace korvex;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Odd, so median() picks a true middle sample, index 7 / 2 = 3 of the sorted seven. The list
// timings repeat this often too.
constexpr int kRuns = 7;

// Answers the boxes as a user who confirms and reads the report would; everything else is the
// window's own port.
class ScriptedBoxes : public commands::UserPort {
public:
    // Holds only a reference, so the wrapped port must outlive this object.
    explicit ScriptedBoxes(commands::UserPort& own) : own_(own) {}
    commands::Button message(const std::string& text, commands::Icon,
                             commands::Buttons buttons) override {
        // Kept for the failure message in timeWindowReplace, which also checks the number of boxes
        // shown.
        last = text;
        ++boxes;
        return buttons == commands::Buttons::Ok ? commands::Button::Ok : commands::Button::Yes;
    }
    bool browseForFolder(std::string&, const std::string&) override { return false; }
    void setProgressMaximum(int maximum) override { own_.setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { own_.setProgressPosition(position); }
    int progressPosition() const override { return own_.progressPosition(); }
    void processEvents() override { own_.processEvents(); }
    std::string shown(std::string_view s) const override { return own_.shown(s); }

    std::string last;
    int boxes = 0;

private:
    commands::UserPort& own_;
};

// A xorshift step that updates the caller's state in place. The state must not be zero, since zero
// would stay zero forever. A fixed start value gives the same sequence in each process.
std::uint64_t nextRandom(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A single-file archive of n entries of 2 to 8 KiB, and n files bearing their names with fresh
// data of 1 to 8 KiB, so that some replacements fit in place and others move.
struct Fixture {
    std::string archive;
    std::vector<std::string> files;
};

Fixture makeFixture(const test::TempDir& folder, std::size_t n) {
    Fixture f;
    f.archive = folder.file("fixture.img");
    fs::create_directories(folder.file("files"));
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    // The 8-byte header and 32 bytes per entry, rounded up to whole blocks. With 2 KiB blocks,
    // 1000 entries need 32008 bytes, which gives 16 blocks.
    const std::size_t dirBlocks = (8 + 32 * n + engine::kBlockSize - 1) / engine::kBlockSize;
    std::vector<char> image(dirBlocks * engine::kBlockSize, 0);
    const std::uint32_t header[2] = {engine::kMagicVer2, static_cast<std::uint32_t>(n)};
    std::memcpy(image.data(), header, sizeof header);
    for (std::size_t i = 0; i < n; ++i) {
        char name[24] = {};
        // The remainder holds the number to six digits, so the name is 11 characters and the rest
        // of the buffer stays zero. Names are distinct up to a million entries; beyond that they
        // repeat and files would overwrite each other.
        std::snprintf(name, sizeof name, "m%06u.dff", static_cast<unsigned>(i % 1000000));
        const auto blocks = static_cast<std::uint32_t>(1 + nextRandom(seed) % 4);
        engine::Record record{};
        // Offsets count blocks, not bytes. This must be taken before the image grows below, while
        // its end is still where this entry's data will start; the first entry therefore lands
        // right after the directory.
        record.offset = static_cast<std::uint32_t>(image.size() / engine::kBlockSize);
        record.size = blocks;
        std::memcpy(record.name, name, sizeof record.name);
        std::memcpy(image.data() + 8 + 32 * i, &record, sizeof record);
        image.resize(image.size() + blocks * engine::kBlockSize, static_cast<char>(i));

        // 1024 to 8191 bytes, drawn independently of the entry's 1 to 4 blocks. A 5000-byte file
        // needs 3 blocks, so it fits an entry of 3 but not one of 2.
        std::vector<char> data(1024 + nextRandom(seed) % (7 * 1024));
        for (char& c : data) c = static_cast<char>(nextRandom(seed));
        f.files.push_back(folder.file(std::string("files/") + name));
        writeBytes(f.files.back(), data);
    }
    writeBytes(f.archive, image);
    return f;
}

// Runs a program with its output thrown away; true when it exited 0.
bool runQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the caller's strings, which stay alive until the child has been waited
    // for.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: waitpid runs only if a child was started, and the exit code is read only
    // after a normal exit. A child killed by a signal counts as failed.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Needs at least one sample, as does median().
double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
// Takes a copy, because sorting the caller's vector would lose its run order.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fresh window offscreen, shown, its boxes answered by the script.
struct Window {
    window::MainWindow mainWindow;
    // Must be declared after mainWindow, whose port it asks for during construction. That happens
    // before setUserPort installs the script, so calls are forwarded to the window's own port and
    // not back to this object.
    ScriptedBoxes boxes{mainWindow.userPort()};
    Window() {
        mainWindow.setSettingsPath(fs::temp_directory_path() / "korvex-bench-unused.ini");
        mainWindow.setUserPort(&boxes);
        mainWindow.show();
        // Handles the events that showing the window queued, so they do not fall into a later
        // measurement.
        QCoreApplication::processEvents();
    }
    void add(const std::vector<std::string>& files) {
        for (const std::string& file : files) mainWindow.addPath(QString::fromStdString(file));
    }
    window::FileList* list() const { return test::control<window::FileList>(mainWindow, "fileList"); }
    // A click on the list's header, as a user sorts it.
    void clickHeader(int column) const {
        QHeaderView* header = list()->header();
        // The middle of the section in viewport coordinates: a column starting at 100 and 80 wide
        // is clicked at x = 140.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

double timeWindowReplace(const Fixture& f, const std::string& copy) {
    // Replace changes the archive, so each run needs an untouched copy; the same path is reused,
    // hence the overwrite.
    fs::copy_file(f.archive, copy, fs::copy_options::overwrite_existing);
    Window w;
    w.add(f.files);
    w.mainWindow.setArchivePath(copy);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    // click() runs the connected slots before it returns, so the clock covers the replace itself,
    // including the event handling after each file.
    test::control<QPushButton>(w.mainWindow, "replaceButton")->click();
    const double s = bench::seconds(Clock::now() - start);
    // A finished replace leaves the list empty and has shown exactly two boxes. A different count
    // means that it stopped early or asked something unexpected, and its time would mean nothing.
    if (w.list()->topLevelItemCount() != 0 || w.boxes.boxes != 2) {
        std::fprintf(stderr, "the window's Replace did not finish: %s\n", w.boxes.last.c_str());
        std::exit(1);
    }
    return s;
}

double timeCliReplace(const std::string& cli, const Fixture& f, const std::string& copy) {
    fs::copy_file(f.archive, copy, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv = {cli, "replace", "--yes", copy};
    argv.insert(argv.end(), f.files.begin(), f.files.end());
    // Unlike the window's time, this one includes starting the process and waiting for its exit.
    const auto start = Clock::now();
    if (!runQuietly(argv)) {
        std::fprintf(stderr, "korvex-cli replace failed\n");
        std::exit(1);
    }
    return bench::seconds(Clock::now() - start);
}

struct ListFigures {
    double add = 0;
    double sort[4] = {};
};

ListFigures timeList(const Fixture& f) {
    // Starting values far above any real time in seconds, so the first run replaces them all.
    ListFigures best{1e9, {1e9, 1e9, 1e9, 1e9}};
    for (int run = 0; run < kRuns; ++run) {
        // A new window per run, so adding starts from an empty list. Within a run, each column is
        // sorted from the order the previous click left.
        Window w;
        auto start = Clock::now();
        w.add(f.files);
        best.add = std::min(best.add, bench::seconds(Clock::now() - start));
        for (int column = 0; column < 4; ++column) {
            start = Clock::now();
            w.clickHeader(column);
            best.sort[column] = std::min(best.sort[column], bench::seconds(Clock::now() - start));
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which is when the platform is chosen. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Resolved from the running binary, so the default path does not depend on the working
    // directory.
    const fs::path self = fs::canonical("/proc/self/exe");
    const std::string cli = argc > 1 ? argv[1] : (self.parent_path() / "cli/korvex-cli").string();
    std::vector<std::size_t> sizes;
    // Sizes start at the second argument, so giving them requires naming the program first.
    for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty()) sizes = {1000, 16000};

    std::printf("Replace of N listed files, %d runs of each in turn (window offscreen, its own user port):\n"
                "the best times, and the median of the ratios run by run\n", kRuns);
    std::printf("%8s %10s %12s %7s %13s\n", "N", "window", "korvex-cli", "ratio", "median ratio");
    std::vector<std::pair<std::size_t, ListFigures>> lists;
    for (const std::size_t n : sizes) {
        test::TempDir folder("korvex-bench");
        const Fixture f = makeFixture(folder, n);
        std::vector<double> window, cliTimes;
        // Alternating the two sides lets slow drift in the machine's load affect both, and pairs
        // each window time with the program time beside it.
        for (int run = 0; run < kRuns; ++run) {
            window.push_back(timeWindowReplace(f, folder.file("window.img")));
            cliTimes.push_back(timeCliReplace(cli, f, folder.file("cli.img")));
        }
        // Each run overwrites the copies, so this compares the archives of the last run.
        if (readBytes(folder.file("window.img")) != readBytes(folder.file("cli.img"))) {
            std::fprintf(stderr, "the window and korvex-cli wrote different archives\n");
            return 1;
        }
        std::vector<double> ratios;
        for (std::size_t run = 0; run < window.size(); ++run) ratios.push_back(window[run] / cliTimes[run]);
        std::printf("%8zu %9.3fs %11.3fs %6.2fx %12.2fx\n", n, best(window), best(cliTimes),
                    best(window) / best(cliTimes), median(ratios));
        // Shows the row before the list timings begin, even when the output is buffered.
        std::fflush(stdout);
        lists.emplace_back(n, timeList(f));
    }

    std::printf("\nThe file list, best of %d: adding N files, then sorting by each column\n", kRuns);
    std::printf("%8s %10s %10s %10s %10s %10s   (ms)\n", "N", "add", "File Name", "Size", "Type", "Path");
    for (const auto& [n, l] : lists)
        std::printf("%8zu %10.2f %10.2f %10.2f %10.2f %10.2f\n", n, 1e3 * l.add, 1e3 * l.sort[0], 1e3 * l.sort[1],
                    1e3 * l.sort[2], 1e3 * l.sort[3]);
    // Growth needs two sizes. The first and last given are compared, so the defaults yield 16
    // times the rows, against which n log n predicts 16 * ln 16000 / ln 1000, about 22.4.
    if (lists.size() >= 2) {
        const auto& [n0, a] = lists.front();
        const auto& [n1, b] = lists.back();
        const double rows = static_cast<double>(n1) / static_cast<double>(n0);
        std::printf("%zu rows against %zu (%.0fx the rows): add %.1fx", n1, n0, rows, b.add / a.add);
        for (int c = 0; c < 4; ++c) std::printf(", sort by column %d %.1fx", c, b.sort[c] / a.sort[c]);
        std::printf("\n(linear would be %.0fx, n log n %.1fx)\n", rows,
                    rows * std::log(static_cast<double>(n1)) / std::log(static_cast<double>(n0)));
    }
    return 0;
}
