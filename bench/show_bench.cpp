// show on every entry of the benchmark archive (16,000 entries, about 1 GiB, bench_archive.h)
// against extract --all of them: each entry found by name, read whole and told what it holds
// (korvex-cli show's work: the archive opened, the entry read and read as what it is, the text
// made), against the one extraction that writes every entry as a new file. In-process, through
// the commands themselves, alternating, the page cache warm; medians and their ratio.
//
//   bench_show [entries] [runs]

#include "bench/bench_archive.h"
#include "commands/commands.h"
#include "engine/names.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace korvex;
using Clock = std::chrono::steady_clock;

namespace {

// Answers every box at once: Ok, and Yes to the replace questions.
class QuietUser : public commands::UserPort {
public:
    commands::Button message(const std::string&, commands::Icon, commands::Buttons b) override {
        return b == commands::Buttons::Ok ? commands::Button::Ok : commands::Button::Yes;
    }
    bool browseForFolder(std::string&, const std::string&) override { return true; }
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    int progressPosition() const override { return 0; }
    void processEvents() override {}
    bool answersAtOnce(commands::Buttons) const override { return true; }
};

} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 16000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    test::TempDir tmp("korvex-bench-show");
    const std::string archive = tmp.file("big.img");
    const bench::GeneratedArchive generated = bench::generateArchive(archive, entries, 27);
    std::vector<std::string> names;
    for (const engine::Record& r : generated.records) names.push_back(engine::recordName(r));
    std::printf("%zu entries, %.1f MiB\n", generated.entries,
                static_cast<double>(generated.bytes) / (1024.0 * 1024.0));

    QuietUser user;
    const commands::ArchivePath path = [&] { return archive; };
    std::vector<double> shows, extracts, readings;
    std::size_t checksum = 0;
    for (int run = 0; run < runs + 1; ++run) { // the first pair warms the page cache
        const auto t0 = Clock::now();
        for (const std::string& name : names) {
            commands::FoundEntry entry;
            commands::readNamedEntry(user, path, name, entry);
            checksum += commands::texts::showText(entry, [](std::string_view n) {
                            return std::string(n);
                        }).size();
        }
        const auto t1 = Clock::now();
        // What of that is the entries' own: the archive opened once, each entry read and read as
        // what it is, its text made.
        {
            engine::Archive opened;
            if (!opened.open(archive, false)) return 1;
            for (const engine::Record& record : opened.records()) {
                commands::FoundEntry entry;
                if (!opened.readEntry(record, entry.data)) return 1;
                entry.name = engine::recordName(record);
                entry.content = commands::readContent(formats::Bytes(entry.data.data(), entry.data.size()));
                checksum += commands::texts::showText(entry, [](std::string_view n) {
                                return std::string(n);
                            }).size();
            }
        }
        const auto tRead = Clock::now();
        const std::string out = tmp.file("out" + std::to_string(run));
        std::filesystem::create_directory(out);
        std::string folder = out;
        const commands::CommandResult r = commands::extractAll(user, path, folder, {});
        const auto t2 = Clock::now();
        std::filesystem::remove_all(out);
        if (r.extracted <= 0) return 1;
        if (run == 0) continue;
        shows.push_back(bench::seconds(t1 - t0));
        readings.push_back(bench::seconds(tRead - t1));
        extracts.push_back(bench::seconds(t2 - tRead));
        std::printf("run %d: show of every entry %.3f s, extract --all %.3f s\n", run, shows.back(),
                    extracts.back());
    }
    const double show = bench::median(shows), extract = bench::median(extracts);
    std::printf("show of every entry   median %.3f s (%.1f us an entry)\n", show,
                show * 1e6 / static_cast<double>(names.size()));
    std::printf("  of which the entries' own (archive opened once) median %.3f s\n",
                bench::median(readings));
    std::printf("extract --all         median %.3f s\n", extract);
    std::printf("ratio                 %.2fx   (checksum %zu)\n", show / extract, checksum);
    return 0;
}
