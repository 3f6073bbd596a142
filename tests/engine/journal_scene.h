#pragma once
// An archive's two files as the journal sees them (bytes only, no layout), and a command on them
// made of writes and cuts, each announced to the journal first as the engine's writers do.

#include "engine/journal.h"
#include "platform/error.h"
#include "platform/file_time.h"
#include "tests/support/archive_builder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace korvex::test {

// One write (or cut) of a command.
struct JournalOp {
    engine::ArchiveFile file = engine::ArchiveFile::Data;
    std::uint64_t offset = 0; // a cut: the new length
    std::string bytes;
    bool cut = false;
};

inline void applyOp(std::string& contents, const JournalOp& op) {
    if (op.cut) {
        contents.resize(static_cast<std::size_t>(op.offset));
        return;
    }
    const auto end = static_cast<std::size_t>(op.offset) + op.bytes.size();
    if (contents.size() < end) contents.resize(end);
    contents.replace(static_cast<std::size_t>(op.offset), op.bytes.size(), op.bytes);
}

// Old bytes with stretches of zeros in them (which the journal keeps as lengths alone).
inline std::string oldBytes(std::size_t n, unsigned seed) {
    std::string s = pattern(n, seed);
    for (std::size_t at = n / 5; at < n; at += n / 3)
        for (std::size_t i = at; i < std::min(n, at + n / 10); ++i) s[i] = '\0';
    return s;
}

struct JournalScene {
    TempDir tmp;
    engine::ArchivePaths paths;
    std::string before[2];
    platform::FileTime time[2] = {0, 0};

    explicit JournalScene(bool pair, std::size_t dataBytes = 40000, std::size_t dirBytes = 3200,
                          unsigned seed = 1) {
        paths.data = tmp.file("a.img");
        if (pair) paths.directory = tmp.file("a.dir");
        before[0] = oldBytes(dataBytes, seed);
        writeFile(paths.data, before[0]);
        if (pair) {
            before[1] = oldBytes(dirBytes, seed + 7);
            writeFile(paths.directory, before[1]);
        }
        // A time of its own, well before the command's, to see it put back.
        for (int i = 0; i < (pair ? 2 : 1); ++i) {
            // Whole 100 ns steps, which Windows keeps; apart by one such step.
            time[i] = 1'600'000'000'123'456'700LL + 100 * i;
            EXPECT_TRUE(platform::setLastWriteTime(i == 0 ? paths.data : paths.directory, time[i]));
        }
    }
    bool pair() const { return engine::journalsDirectory(paths); }
    int files() const { return pair() ? 2 : 1; }
    const std::string& pathOf(int i) const { return i == 0 ? paths.data : paths.directory; }

    engine::DirectoryArea area() const {
        return pair() ? engine::DirectoryArea{engine::ArchiveFile::Directory, 0, engine::DirectoryArea::kToTheEnd}
                      : engine::DirectoryArea{engine::ArchiveFile::Data, 0, 4096};
    }
    // The archive's identity and state as a command reads them (false when that fails, as under
    // the fault seam), and the same for a test that expects them to be read.
    bool readIdentity(engine::ArchiveIdentity& id) const {
        platform::BinaryFile d, r;
        return d.open(paths.data, platform::BinaryFile::Mode::Read) &&
               (!pair() || r.open(paths.directory, platform::BinaryFile::Mode::Read)) &&
               engine::identityOf(d, pair() ? &r : nullptr, id);
    }
    bool readState(engine::ArchiveState& s) const { return engine::readArchiveState(paths, area(), s); }
    engine::ArchiveIdentity identity() const {
        engine::ArchiveIdentity id;
        EXPECT_TRUE(readIdentity(id)) << platform::lastErrorText();
        return id;
    }
    engine::ArchiveState state() const {
        engine::ArchiveState s;
        EXPECT_TRUE(readState(s)) << platform::lastErrorText();
        return s;
    }
    // The files' bytes after the ops, starting from `from` (the old bytes by default).
    std::vector<std::string> after(const std::vector<JournalOp>& ops) const {
        std::vector<std::string> out(before, before + 2);
        for (const JournalOp& op : ops) applyOp(out[static_cast<std::size_t>(op.file)], op);
        return out;
    }
    // The files are exactly these bytes (and, with times, as old as they were).
    testing::AssertionResult holds(const std::vector<std::string>& expected, bool withTimes) const {
        for (int i = 0; i < files(); ++i) {
            const std::string now = readFile(pathOf(i));
            if (now != expected[static_cast<std::size_t>(i)]) {
                std::size_t k = 0;
                while (k < now.size() && k < expected[static_cast<std::size_t>(i)].size() &&
                       now[k] == expected[static_cast<std::size_t>(i)][k])
                    ++k;
                return testing::AssertionFailure() << pathOf(i) << ": length " << now.size() << " expected "
                                                   << expected[static_cast<std::size_t>(i)].size()
                                                   << ", first difference at " << k;
            }
            platform::FileTime t = 0;
            if (withTimes && (!platform::lastWriteTime(pathOf(i), t) || t != time[i]))
                return testing::AssertionFailure() << pathOf(i) << ": time " << t << " expected " << time[i];
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult holdsTheOldArchive() const {
        return holds(std::vector<std::string>(before, before + 2), true);
    }
};

// A command's writes and cuts over both files: overwrites inside the old lengths (some over
// zeros, some overlapping earlier ones), writes running past the end, appends, a cut and writes
// over what it cut.
inline std::vector<JournalOp> randomOps(const JournalScene& scene, unsigned seed, int count = 14) {
    std::mt19937 rng(seed);
    std::vector<JournalOp> ops;
    std::uint64_t length[2] = {scene.before[0].size(), scene.before[1].size()};
    for (int k = 0; k < count; ++k) {
        JournalOp op;
        op.file = scene.pair() && rng() % 3 == 0 ? engine::ArchiveFile::Directory : engine::ArchiveFile::Data;
        const int f = static_cast<int>(op.file);
        const unsigned kind = rng() % 8;
        if (kind == 0 && length[f] > 100) {
            op.cut = true;
            op.offset = length[f] - 1 - rng() % (length[f] / 2);
            length[f] = op.offset;
        } else {
            const std::size_t n = 1 + rng() % 5000;
            op.offset = kind == 1 ? length[f] + rng() % 300 : rng() % (length[f] + 1);
            op.bytes = pattern(n, 100 + seed * 31 + static_cast<unsigned>(k));
            length[f] = std::max<std::uint64_t>(length[f], op.offset + n);
        }
        ops.push_back(op);
    }
    return ops;
}

// Runs the command: begin, then each op announced and made, the archive flushed, sealed when
// asked. Stops at the first failure, as a command does; false then.
// With `plan`, the old bytes of every write are saved first and flushed once, as a command that
// knows what it will overwrite does; otherwise each write whose old bytes were not yet saved
// waits for a flush of its own.
inline bool runJournaled(const JournalScene& scene, const std::vector<JournalOp>& ops, engine::JournalWriter& journal,
                         bool seal = true, const engine::CommandDescription& what = {"replace", 3, "a.dff"},
                         bool plan = false) {
    using platform::BinaryFile;
    engine::ArchiveIdentity identity;
    engine::ArchiveState before;
    if (!scene.readIdentity(identity) || !scene.readState(before) ||
        !journal.begin(scene.paths, identity, before, what))
        return false;
    if (plan) {
        for (const JournalOp& op : ops)
            if (!op.cut && !journal.save(op.file, op.offset, op.bytes.size())) return false;
        if (!journal.flush()) return false;
    }
    BinaryFile files[2];
    for (int i = 0; i < scene.files(); ++i)
        if (!files[i].open(scene.pathOf(i), BinaryFile::Mode::ReadWrite)) return false;
    for (const JournalOp& op : ops) {
        BinaryFile& f = files[static_cast<int>(op.file)];
        if (op.cut) {
            if (!journal.beforeCut(op.file, op.offset) || !f.truncate(op.offset)) return false;
        } else if (!journal.beforeWrite(op.file, op.offset, op.bytes.size()) || !f.seek(op.offset) ||
                   !f.write(op.bytes.data(), op.bytes.size())) {
            return false;
        }
    }
    for (int i = 0; i < scene.files(); ++i)
        if (!files[i].sync()) return false;
    if (!seal) return true;
    engine::ArchiveState after;
    return scene.readState(after) && journal.seal(after);
}

// The state of the archive a next open finds: the newest journal read, and rolled back when it
// needs it. "none", "rolled back", "complete", or what went wrong.
inline std::string openAfterCrash(const JournalScene& scene) {
    const auto names = engine::journalsBeside(scene.paths.data);
    if (names.empty()) return "none";
    engine::ArchiveIdentity identity;
    if (!scene.readIdentity(identity)) return "identity unread: " + platform::lastErrorText();
    engine::Journal j;
    const engine::JournalProblem p = engine::readJournal(names.front().path, scene.paths.data, identity, j);
    if (p != engine::JournalProblem::None) return "problem " + std::to_string(static_cast<int>(p));
    if (j.state == engine::JournalState::Complete) return "complete";
    std::string errorPath;
    if (!engine::rollBack(j, scene.paths, errorPath)) return "rollback failed: " + platform::lastErrorText();
    return "rolled back";
}

} // namespace korvex::test
