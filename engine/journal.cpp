#include "engine/journal.h"

#include "platform/error.h"
#include "platform/path.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

// The checksums: xxHash's XXH3, compiled in here (Debian's libxxhash-dev header), so that no build
// needs the library itself.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace korvex::engine {

using platform::BinaryFile;

namespace {

// The journal's layout. Numbers are little-endian. Every part ends in an XXH3-64 checksum of its
// other bytes, seeded with the header's checksum XOR the part's own position in the journal, so
// that a part copied from another journal, or to another place, does not check out.
//
// Header: "KVXJOURN", version, header length, sequence, created, flags (1: a pair), owner, the
// identities of the data and the directory file, their old lengths and times, the directory's
// checksum, then the description (entries, the command's and the detail's lengths and bytes),
// and the header's checksum (seed 0). Flag 2: a rebuild's record, whose header names the rebuilt
// files and whose KEEP part follows the header at once; it holds no old bytes, only its seal.
// Then entries, each a four-byte tag first:
//   SAVE file(1) 0(3) offset(8) length(8) bytes(length) checksum  old bytes
//   ZERO file(1) 0(3) offset(8) length(8) checksum                old bytes that were all zeros
//   CHCK 0(4) durable(8) checksum     the journal up to `durable` was on the device when this
//                                     was written (after each flush)
//   DONE 0(4) ranges(8) saved(8) lengths(16) times(16) directory checksum(8) completed(8) checksum
//   UNDO 0(4) time(8) checksum        an undo of the command has begun
//   KEEP 0(4) identities(32) checksum  a rebuild's: the identities of the files it replaced,
//                                     kept under keptPathFor's names
constexpr char kMagic[8] = {'K', 'V', 'X', 'J', 'O', 'U', 'R', 'N'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderFixed = 124;
constexpr std::size_t kMaxCommand = 64;
constexpr std::size_t kMaxDetail = 1024;
constexpr std::size_t kMaxHeader = kHeaderFixed + kMaxCommand + kMaxDetail + 8;

constexpr std::uint32_t tag(const char (&t)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}
constexpr std::uint32_t kSave = tag("SAVE");
constexpr std::uint32_t kZero = tag("ZERO");
constexpr std::uint32_t kCheck = tag("CHCK");
constexpr std::uint32_t kDone = tag("DONE");
constexpr std::uint32_t kUndo = tag("UNDO");
constexpr std::uint32_t kKeep = tag("KEEP");
constexpr std::uint32_t kFlagPair = 1;
constexpr std::uint32_t kFlagRebuild = 2;

constexpr std::size_t kRangeHead = 24;
constexpr std::size_t kCheckBytes = 24;
constexpr std::size_t kDoneBytes = 80;
constexpr std::size_t kUndoBytes = 24;
constexpr std::size_t kKeepBytes = 48;
// Old bytes go into entries of at most this much, and entries to the file in requests of about
// this much: memory stays bounded whatever a command saves.
constexpr std::uint64_t kMaxPiece = 1u << 20;
constexpr std::size_t kWriteOutAt = 1u << 20;
// Directories at least this large are hashed through a mapping (readArchiveState).
constexpr std::uint64_t kMapToHashFrom = 1u << 20;

constexpr std::string_view kJournalInfix = ".journal.";
constexpr std::string_view kUndoInfix = ".undo.";
constexpr std::string_view kNewInfix = ".journal-new.";

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

std::uint64_t checksum(const unsigned char* bytes, std::size_t n, std::uint64_t seed) {
    return XXH3_64bits_withSeed(bytes, n, seed);
}

platform::FileTime now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool allZeros(const unsigned char* p, std::size_t n) {
    static const unsigned char zeros[4096] = {};
    while (n > 0) {
        const std::size_t k = std::min(n, sizeof zeros);
        if (std::memcmp(p, zeros, k) != 0) return false;
        p += k;
        n -= k;
    }
    return true;
}

int index(ArchiveFile f) { return static_cast<int>(f); }

// Whether the process may act on files of this owner: its own, or anyone's as root.
bool mayActFor(std::uint32_t owner) {
    return !platform::kFilesHaveOwners || platform::actsForEveryUser() ||
           owner == platform::currentUser();
}

std::string folderOf(const std::string& path) { return std::string(platform::folderPart(path)); }

// The sequence number in a journal's file name after the archive's name and the infix; 0 when
// the name is no such name. Decimal, without leading zeros.
std::uint64_t sequenceIn(std::string_view name, std::string_view base, std::string_view infix) {
    if (name.size() <= base.size() + infix.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), infix.size()) != infix)
        return 0;
    const std::string_view digits = name.substr(base.size() + infix.size());
    if (digits.size() > 18 || digits[0] == '0') return 0;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

bool isPartialName(std::string_view name, std::string_view base) {
    const std::size_t prefix = base.size() + kNewInfix.size();
    if (name.size() != prefix + 8 || name.substr(0, base.size()) != base ||
        name.substr(base.size(), kNewInfix.size()) != kNewInfix)
        return false;
    for (const char c : name.substr(prefix))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string randomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    std::string s;
    for (int i = 0; i < 8; ++i) s += kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

// Journals that a kill left before their first flush (their command wrote nothing), and rebuild
// records cut short before their name: regular files of the user or of the archive's owner. Of
// the names given, when the folder was listed already.
void removePartialJournals(const std::string& data, std::uint32_t owner,
                           const std::vector<std::string>* listed = nullptr) {
    const std::string folder = folderOf(data);
    const std::string_view base = platform::fileNamePart(data);
    std::vector<std::string> entries;
    if (listed == nullptr && !platform::folderEntries(folder, entries)) return;
    for (const std::string& n : listed != nullptr ? *listed : entries) {
        if (!isPartialName(n, base)) continue;
        platform::FileAttributes a;
        if (!platform::linkAttributes(folder + n, a) || !a.isRegular) continue;
        if (platform::kFilesHaveOwners && a.owner != platform::currentUser() && a.owner != owner) continue;
        platform::removeFile(folder + n);
    }
}

bool refuse(std::string& errorPath, const std::string& path) {
    platform::setLastError(platform::kErrorInvalidData);
    errorPath = path;
    return false;
}

// Reads exactly n bytes at position; false on a short read or an error.
bool readAt(BinaryFile& f, std::uint64_t position, void* buffer, std::size_t n) {
    return f.seek(position) && f.read(buffer, n) == n;
}

void putState(unsigned char* p, const ArchiveState& s) {
    put64(p, s.length[0]);
    put64(p + 8, s.length[1]);
    put64(p + 16, static_cast<std::uint64_t>(s.time[0]));
    put64(p + 24, static_cast<std::uint64_t>(s.time[1]));
    put64(p + 32, s.directoryChecksum);
}

ArchiveState getState(const unsigned char* p) {
    ArchiveState s;
    s.length[0] = get64(p);
    s.length[1] = get64(p + 8);
    s.time[0] = static_cast<platform::FileTime>(get64(p + 16));
    s.time[1] = static_cast<platform::FileTime>(get64(p + 24));
    s.directoryChecksum = get64(p + 32);
    return s;
}

// The sealed parts at the journal's tail: DONE, or DONE then UNDO.
struct Seal {
    bool done = false;
    bool undo = false;
    std::uint64_t ranges = 0, saved = 0;
    ArchiveState after;
    platform::FileTime completed = 0;
};

bool parseDone(const unsigned char* p, std::uint64_t at, std::uint64_t seed, Seal& seal) {
    if (get32(p) != kDone || get32(p + 4) != 0 ||
        get64(p + kDoneBytes - 8) != checksum(p, kDoneBytes - 8, seed ^ at))
        return false;
    seal.done = true;
    seal.ranges = get64(p + 8);
    seal.saved = get64(p + 16);
    seal.after = getState(p + 24);
    seal.completed = static_cast<platform::FileTime>(get64(p + 64));
    return true;
}

bool parseUndo(const unsigned char* p, std::uint64_t at, std::uint64_t seed) {
    return get32(p) == kUndo && get32(p + 4) == 0 &&
           get64(p + kUndoBytes - 8) == checksum(p, kUndoBytes - 8, seed ^ at);
}

bool parseCheck(const unsigned char* p, std::uint64_t at, std::uint64_t seed, std::uint64_t& durable) {
    if (get32(p) != kCheck || get32(p + 4) != 0 ||
        get64(p + kCheckBytes - 8) != checksum(p, kCheckBytes - 8, seed ^ at))
        return false;
    durable = get64(p + 8);
    return true;
}

// After an entry at `bad` that does not check out, in a journal not sealed: whether a later part
// says that it had reached the device (a checkpoint past it) or that the command finished (a
// seal). Then the entry is damage, not the unflushed tail of an interrupted command.
bool laterPartVouchesFor(BinaryFile& f, std::uint64_t bad, std::uint64_t fileBytes, std::uint64_t seed) {
    f.clear();
    std::vector<unsigned char> chunk;
    constexpr std::size_t kOverlap = kDoneBytes;
    for (std::uint64_t from = bad + 1; from < fileBytes;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(fileBytes - from, kMaxPiece + kOverlap));
        chunk.resize(n);
        if (!readAt(f, from, chunk.data(), n)) return false;
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            const std::uint32_t t = get32(chunk.data() + i);
            const std::uint64_t at = from + i;
            std::uint64_t durable = 0;
            Seal seal;
            if (t == kCheck && i + kCheckBytes <= n && parseCheck(chunk.data() + i, at, seed, durable) &&
                durable > bad)
                return true;
            if (t == kDone && i + kDoneBytes <= n && parseDone(chunk.data() + i, at, seed, seal)) return true;
        }
        if (from + n >= fileBytes) break;
        from += n - kOverlap;
    }
    return false;
}

// A journal's header: as the layout above says.
std::vector<unsigned char> journalHeader(std::uint64_t sequence, std::uint32_t flags,
                                         const ArchiveIdentity& identity, const ArchiveState& before,
                                         const CommandDescription& description, std::uint64_t& headerChecksum) {
    unsigned char head[kMaxHeader] = {};
    std::memcpy(head, kMagic, sizeof kMagic);
    const std::size_t headerBytes = kHeaderFixed + description.command.size() + description.detail.size() + 8;
    put32(head + 8, kVersion);
    put32(head + 12, static_cast<std::uint32_t>(headerBytes));
    put64(head + 16, sequence);
    put64(head + 24, static_cast<std::uint64_t>(now()));
    put32(head + 32, flags);
    put32(head + 36, identity.owner);
    put64(head + 40, identity.data.device);
    put64(head + 48, identity.data.file);
    put64(head + 56, identity.directory.device);
    put64(head + 64, identity.directory.file);
    putState(head + 72, before);
    put64(head + 112, description.entries);
    head[120] = static_cast<unsigned char>(description.command.size());
    head[121] = 0;
    head[122] = static_cast<unsigned char>(description.detail.size() & 0xFF);
    head[123] = static_cast<unsigned char>(description.detail.size() >> 8);
    std::memcpy(head + kHeaderFixed, description.command.data(), description.command.size());
    std::memcpy(head + kHeaderFixed + description.command.size(), description.detail.data(),
                description.detail.size());
    headerChecksum = checksum(head, headerBytes - 8, 0);
    put64(head + headerBytes - 8, headerChecksum);
    return {head, head + headerBytes};
}

void putDone(unsigned char* done, std::uint64_t at, std::uint64_t seed, std::uint64_t ranges,
             std::uint64_t saved, const ArchiveState& after) {
    put32(done, kDone);
    put32(done + 4, 0);
    put64(done + 8, ranges);
    put64(done + 16, saved);
    putState(done + 24, after);
    put64(done + 64, static_cast<std::uint64_t>(now()));
    put64(done + 72, checksum(done, 72, seed ^ at));
}

} // namespace

std::string journalPathFor(const std::string& dataPath, std::uint64_t sequence) {
    return dataPath + std::string(kJournalInfix) + std::to_string(sequence);
}

std::string undoPathFor(const std::string& dataPath, std::uint64_t sequence) {
    return dataPath + std::string(kUndoInfix) + std::to_string(sequence);
}

bool identityOf(const BinaryFile& data, const BinaryFile* directory, ArchiveIdentity& out) {
    platform::FileAttributes a;
    if (!data.attributes(a)) return false;
    out = ArchiveIdentity{};
    out.data = a.identity;
    out.owner = a.owner;
    if (directory != nullptr) {
        platform::FileAttributes d;
        if (!directory->attributes(d)) return false;
        out.directory = d.identity;
        out.pair = true;
    }
    return true;
}

namespace {

// The archive's state, its directory hashed from `resume` on (the start of the area, or a mark of
// `resumeFrom`, whose hash state then starts it); with `record`, marks are taken on the way.
bool archiveState(const ArchivePaths& paths, const DirectoryArea& area, ArchiveState& out,
                  DirectoryHashMarks* record, const DirectoryHashMarks* resumeFrom, std::uint64_t unchangedBelow) {
    out = ArchiveState{};
    const std::string* names[2] = {&paths.data, &paths.directory};
    BinaryFile files[2];
    for (int i = 0; i < (journalsDirectory(paths) ? 2 : 1); ++i) {
        if (!files[i].open(*names[i], BinaryFile::Mode::Read) || !files[i].length(out.length[i]) ||
            !platform::lastWriteTime(*names[i], out.time[i]))
            return false;
    }
    const int d = index(area.file);
    if (d == 1 && !journalsDirectory(paths)) {
        platform::setLastError(platform::kErrorInvalidParameter);
        return false;
    }
    const std::uint64_t end =
        area.length == DirectoryArea::kToTheEnd ? out.length[d] : std::min(out.length[d], area.offset + area.length);
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    std::uint64_t start = area.offset;
    if (resumeFrom != nullptr && resumeFrom->file == area.file && resumeFrom->offset == area.offset &&
        resumeFrom->states.size() == resumeFrom->at.size() * sizeof state) {
        // The last mark at or below the first byte that may have changed, and within the area.
        const std::uint64_t limit = std::min(unchangedBelow, end);
        for (std::size_t k = resumeFrom->at.size(); k-- > 0;) {
            if (resumeFrom->at[k] > limit) continue;
            std::memcpy(&state, resumeFrom->states.data() + k * sizeof state, sizeof state);
            start = resumeFrom->at[k];
            break;
        }
    }
    if (record != nullptr) {
        *record = DirectoryHashMarks{};
        record->file = area.file;
        record->offset = area.offset;
    }
    const auto mark = [&](std::uint64_t at) {
        if (record == nullptr) return;
        record->at.push_back(at);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&state);
        record->states.insert(record->states.end(), bytes, bytes + sizeof state);
    };
    // Each piece ends at a multiple of kMaxPiece in the file, where the marks stand.
    const auto pieceEnd = [&](std::uint64_t at) { return std::min(end, (at / kMaxPiece + 1) * kMaxPiece); };
    // A large directory is hashed where the system holds its bytes, through a mapping of the
    // file, rather than copied piece by piece first: a command hashes it twice, before and after.
    // Each piece's pages are given back once hashed, so that the process's memory grows by one
    // piece, not by the directory.
    if (end > start && end - area.offset >= kMapToHashFrom) {
        if (void* mapped = files[d].mapPrivately(end)) {
            const auto* const bytes = static_cast<const unsigned char*>(mapped);
            for (std::uint64_t from = start; from < end;) {
                const std::uint64_t to = pieceEnd(from);
                mark(from);
                XXH3_64bits_update(&state, bytes + from, static_cast<std::size_t>(to - from));
                const std::uint64_t piece = from / kMaxPiece * kMaxPiece;
                BinaryFile::releasePages(mapped, piece, to - piece);
                from = to;
            }
            BinaryFile::unmap(mapped, end);
            out.directoryChecksum = XXH3_64bits_digest(&state);
            return true;
        }
    }
    std::vector<unsigned char> chunk;
    for (std::uint64_t at = start; at < end;) {
        const auto n = static_cast<std::size_t>(pieceEnd(at) - at);
        chunk.resize(n);
        if (!readAt(files[d], at, chunk.data(), n)) return false;
        mark(at);
        XXH3_64bits_update(&state, chunk.data(), n);
        at += n;
    }
    out.directoryChecksum = XXH3_64bits_digest(&state);
    return true;
}

} // namespace

bool readArchiveState(const ArchivePaths& paths, const DirectoryArea& area, ArchiveState& out,
                      DirectoryHashMarks* marks) {
    return archiveState(paths, area, out, marks, nullptr, 0);
}

bool readArchiveStateSince(const ArchivePaths& paths, const DirectoryArea& area, ArchiveState& out,
                           const DirectoryHashMarks& marks, std::uint64_t unchangedBelow) {
    return archiveState(paths, area, out, nullptr, &marks, unchangedBelow);
}

namespace {
// journalsBeside, and with partials the names of the journals being started that it met: a
// folder of many files is listed once for both.
std::vector<JournalName> journalsAndPartialsBeside(const std::string& dataPath, std::vector<std::string>* partials) {
    const std::string data = platform::followLinks(dataPath);
    const std::string folder = folderOf(data);
    const std::string_view base = platform::fileNamePart(data);
    std::vector<std::string> names;
    std::vector<JournalName> out;
    if (!platform::folderEntries(folder, names)) return out;
    for (const std::string& name : names) {
        JournalName j;
        if ((j.sequence = sequenceIn(name, base, kJournalInfix)) == 0) {
            j.sequence = sequenceIn(name, base, kUndoInfix);
            j.sealed = true;
        }
        if (j.sequence == 0) {
            if (partials != nullptr && isPartialName(name, base)) partials->push_back(name);
            continue;
        }
        j.path = folder + name;
        platform::FileAttributes a;
        if (platform::linkAttributes(j.path, a)) {
            j.bytes = a.size;
            j.owner = a.owner;
            j.isRegular = a.isRegular;
        }
        out.push_back(std::move(j));
    }
    // Newest first; of one number (which only a lost rename leaves), the sealed one first.
    std::sort(out.begin(), out.end(), [](const JournalName& a, const JournalName& b) {
        return a.sequence != b.sequence ? a.sequence > b.sequence : a.sealed > b.sealed;
    });
    return out;
}
} // namespace

std::vector<JournalName> journalsBeside(const std::string& dataPath) {
    return journalsAndPartialsBeside(dataPath, nullptr);
}

// ---- reading ----

JournalProblem readJournal(const std::string& path, const std::string& dataPath,
                           const ArchiveIdentity& archive, Journal& out, JournalRead read) {
    out = Journal{};
    out.path = path;
    const auto problem = [](JournalProblem p) {
        platform::setLastError(platform::kErrorInvalidData);
        return p;
    };
    platform::FileAttributes seen;
    if (!platform::linkAttributes(path, seen))
        return platform::lastError() == platform::kErrorFileNotFound ? JournalProblem::Missing
                                                                      : JournalProblem::Unreadable;
    if (!seen.isRegular) return problem(JournalProblem::NotAFile);

    const std::string data = platform::followLinks(dataPath);
    const std::string_view base = platform::fileNamePart(data);
    const std::string_view name = platform::fileNamePart(path);
    std::uint64_t sequence = sequenceIn(name, base, kJournalInfix);
    const bool sealedName = sequence == 0;
    if (sealedName) sequence = sequenceIn(name, base, kUndoInfix);
    platform::FileAttributes dataFolder, journalFolder;
    if (sequence == 0 || !platform::fileAttributes(folderOf(data) + ".", dataFolder) ||
        !platform::fileAttributes(folderOf(path) + ".", journalFolder) ||
        dataFolder.identity != journalFolder.identity)
        return problem(JournalProblem::NotOurName);
    if (platform::kFilesHaveOwners && (seen.owner != archive.owner || !mayActFor(seen.owner)))
        return problem(JournalProblem::OtherOwner);
    if (seen.identity.device != archive.data.device) return problem(JournalProblem::OtherDevice);

    BinaryFile f;
    if (!f.open(path, BinaryFile::Mode::Read)) return JournalProblem::Unreadable;
    platform::FileAttributes opened;
    if (!f.attributes(opened) || !f.length(out.fileBytes)) return JournalProblem::Unreadable;
    if (opened.identity != seen.identity) return problem(JournalProblem::NotAFile); // replaced meanwhile

    // The header.
    unsigned char head[kMaxHeader];
    const std::size_t got = f.read(head, std::min<std::uint64_t>(out.fileBytes, kMaxHeader));
    if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
    if (got < sizeof kMagic || std::memcmp(head, kMagic, sizeof kMagic) != 0)
        return problem(JournalProblem::NotAJournal);
    if (got < kHeaderFixed) return problem(JournalProblem::DamagedHeader);
    if (get32(head + 8) != kVersion) return problem(JournalProblem::OtherVersion);
    const std::size_t headerBytes = get32(head + 12);
    const std::size_t commandBytes = static_cast<std::size_t>(head[120]) | static_cast<std::size_t>(head[121]) << 8;
    const std::size_t detailBytes = static_cast<std::size_t>(head[122]) | static_cast<std::size_t>(head[123]) << 8;
    if (commandBytes > kMaxCommand || detailBytes > kMaxDetail ||
        headerBytes != kHeaderFixed + commandBytes + detailBytes + 8 || got < headerBytes ||
        get64(head + headerBytes - 8) != checksum(head, headerBytes - 8, 0))
        return problem(JournalProblem::DamagedHeader);
    out.headerChecksum = get64(head + headerBytes - 8);
    out.sequence = get64(head + 16);
    out.created = static_cast<platform::FileTime>(get64(head + 24));
    const std::uint32_t flags = get32(head + 32);
    out.identity.pair = (flags & 1u) != 0;
    out.identity.owner = get32(head + 36);
    out.identity.data = {get64(head + 40), get64(head + 48)};
    out.identity.directory = {get64(head + 56), get64(head + 64)};
    out.before = getState(head + 72);
    out.description.entries = get64(head + 112);
    out.description.command.assign(reinterpret_cast<const char*>(head + kHeaderFixed), commandBytes);
    out.description.detail.assign(reinterpret_cast<const char*>(head + kHeaderFixed + commandBytes), detailBytes);
    if ((flags & ~(kFlagPair | kFlagRebuild)) != 0) return problem(JournalProblem::DamagedHeader);
    if (out.sequence != sequence) return problem(JournalProblem::NotOurName);
    const std::uint64_t seed = out.headerChecksum;
    std::uint64_t entriesAt = headerBytes;
    out.rebuild = (flags & kFlagRebuild) != 0;
    if (out.rebuild) {
        // Written whole before it took its undo name: under any other name, or without its
        // KEEP part, it is damage.
        unsigned char keep[kKeepBytes];
        if (!sealedName) return problem(JournalProblem::DamagedRecord);
        if (!readAt(f, headerBytes, keep, kKeepBytes)) {
            if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
            return problem(JournalProblem::DamagedRecord);
        }
        if (get32(keep) != kKeep || get32(keep + 4) != 0 ||
            get64(keep + kKeepBytes - 8) != checksum(keep, kKeepBytes - 8, seed ^ headerBytes))
            return problem(JournalProblem::DamagedRecord);
        out.kept = out.identity;
        out.kept.data = {get64(keep + 8), get64(keep + 16)};
        out.kept.directory = {get64(keep + 24), get64(keep + 32)};
        entriesAt += kKeepBytes;
        // The archive is the kept files again: nothing is left to take back.
        if (!(out.identity == archive) && out.kept == archive) {
            out.state = JournalState::Undone;
            out.validBytes = entriesAt;
            return JournalProblem::None;
        }
    }
    if (!(out.identity == archive)) return problem(JournalProblem::OtherArchive);

    // An undo record's seal, at its very end, says all an open needs of it.
    if (read == JournalRead::SealOnly && sealedName && out.fileBytes >= headerBytes + kDoneBytes) {
        unsigned char done[kDoneBytes];
        const std::uint64_t at = out.fileBytes - kDoneBytes;
        Seal seal;
        if (!readAt(f, at, done, kDoneBytes)) {
            if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
            f.clear();
        } else if (parseDone(done, at, seed, seal)) {
            out.after = seal.after;
            out.completed = seal.completed;
            out.state = JournalState::Complete;
            out.validBytes = out.fileBytes;
            return JournalProblem::None;
        }
    }

    // The entries, each checked; the old bytes only read, not kept.
    std::vector<unsigned char> buffer(kRangeHead + kMaxPiece + 8);
    std::uint64_t at = entriesAt;
    std::uint64_t savedBytes = 0;
    Seal seal;
    bool bad = false;
    while (at < out.fileBytes) {
        const std::uint64_t left = out.fileBytes - at;
        unsigned char* p = buffer.data();
        if (left < 8 || !readAt(f, at, p, 8)) {
            if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
            bad = true;
            break;
        }
        const std::uint32_t t = get32(p);
        if (t == kSave || t == kZero) {
            if (left < kRangeHead + 8 || !readAt(f, at + 8, p + 8, kRangeHead - 8)) {
                bad = true;
                break;
            }
            const std::uint64_t length = get64(p + 16);
            const std::uint8_t file = p[4];
            const std::uint64_t payload = t == kSave ? length : 0;
            if (length == 0 || length > kMaxPiece || file > 1 || (file == 1 && !out.identity.pair) ||
                p[5] != 0 || p[6] != 0 || p[7] != 0 || left < kRangeHead + payload + 8 ||
                !readAt(f, at + kRangeHead, p + kRangeHead, static_cast<std::size_t>(payload + 8))) {
                if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
                bad = true;
                break;
            }
            const auto n = static_cast<std::size_t>(kRangeHead + payload);
            if (get64(p + n) != checksum(p, n, seed ^ at)) {
                bad = true;
                break;
            }
            SavedRange r;
            r.file = static_cast<ArchiveFile>(file);
            r.offset = get64(p + 8);
            r.length = length;
            r.zeros = t == kZero;
            r.entryAt = at;
            out.ranges.push_back(r);
            savedBytes += length;
            at += n + 8;
        } else if (t == kCheck) {
            std::uint64_t durable = 0;
            if (left < kCheckBytes || !readAt(f, at + 8, p + 8, kCheckBytes - 8) ||
                !parseCheck(p, at, seed, durable) || durable > at) {
                bad = true;
                break;
            }
            at += kCheckBytes;
        } else if (t == kDone) {
            if (left < kDoneBytes || !readAt(f, at + 8, p + 8, kDoneBytes - 8) || !parseDone(p, at, seed, seal)) {
                bad = true;
                break;
            }
            at += kDoneBytes;
            break;
        } else {
            bad = true;
            break;
        }
    }
    out.validBytes = at;
    // A read that failed is no end of what reached the device: nothing may be judged from it.
    if (!f.good() && !f.eof()) return JournalProblem::Unreadable;

    if (!seal.done) {
        // Not sealed: an entry that does not check out ends what the command flushed, unless a
        // later part vouches for it.
        if (sealedName || (bad && laterPartVouchesFor(f, at, out.fileBytes, seed)))
            return problem(JournalProblem::DamagedRecord);
        if (!f.good() && !f.eof()) return JournalProblem::Unreadable;
        out.state = JournalState::Incomplete;
        return JournalProblem::None;
    }
    if (seal.ranges != out.ranges.size() || seal.saved != savedBytes ||
        (out.rebuild && (!out.ranges.empty() || at != out.fileBytes)))
        return problem(JournalProblem::DamagedRecord);
    out.after = seal.after;
    out.completed = seal.completed;
    out.state = JournalState::Complete;
    // After the seal only an undo mark, or what is left of one cut short while it was written
    // (before anything was undone).
    const std::uint64_t tail = out.fileBytes - at;
    if (tail > kUndoBytes) return problem(JournalProblem::DamagedRecord);
    if (tail == kUndoBytes) {
        unsigned char u[kUndoBytes];
        f.clear();
        if (!readAt(f, at, u, kUndoBytes)) return JournalProblem::Unreadable;
        if (parseUndo(u, at, seed)) {
            out.state = JournalState::Undoing;
            out.validBytes = out.fileBytes;
        }
    }
    return JournalProblem::None;
}

// ---- writing ----

JournalWriter::~JournalWriter() {
    file_.close();
    if (!placed_ && !sealed_ && !path_.empty()) platform::removeFile(path_);
}

bool JournalWriter::fail(const std::string& path) {
    errorPath = path;
    return false;
}

bool JournalWriter::begin(const ArchivePaths& paths, const ArchiveIdentity& identity, const ArchiveState& before,
                          const CommandDescription& description) {
    if (description.command.size() > kMaxCommand || description.detail.size() > kMaxDetail ||
        identity.pair != journalsDirectory(paths)) {
        platform::setLastError(platform::kErrorInvalidParameter);
        return fail(paths.data);
    }
    paths_ = paths;
    identity_ = identity;
    const std::string data = platform::followLinks(paths.data);
    const std::string folder = folderOf(data);

    // The archive's files, read for their old bytes: the very files named, at the lengths given.
    const std::string* names[2] = {&paths.data, &paths.directory};
    const platform::FileIdentity* ids[2] = {&identity.data, &identity.directory};
    for (int i = 0; i < (journalsDirectory(paths) ? 2 : 1); ++i) {
        platform::FileIdentity id;
        if (!source_[i].open(*names[i], BinaryFile::Mode::Read) || !source_[i].identity(id) ||
            !source_[i].length(oldLength_[i]))
            return fail(*names[i]);
        if (id != *ids[i]) return refuse(errorPath, *names[i]);
        if (oldLength_[i] != before.length[i]) {
            platform::setLastError(platform::kErrorInvalidParameter);
            return fail(*names[i]);
        }
    }

    // What lies beside the archive: a journal that needs rolling back stops everything; undo
    // records the archive has moved away from are forgotten.
    std::vector<std::string> partials;
    std::vector<JournalName> existing = journalsAndPartialsBeside(data, &partials);
    std::uint64_t highest = 0;
    for (const JournalName& j : existing) highest = std::max(highest, j.sequence);
    if (!existing.empty()) {
        Journal newest;
        JournalProblem problem =
            readJournal(existing.front().path, data, identity, newest, JournalRead::SealOnly);
        // What a rebuild that was undone, or never swapped, left: gone before anything is judged
        // (an open removes it first; this is when that failed).
        while (problem == JournalProblem::None && newest.state == JournalState::Undone) {
            std::string at;
            if (!removeRebuildRecord(newest, at)) return fail(at);
            existing = journalsBeside(data);
            if (existing.empty()) break;
            problem = readJournal(existing.front().path, data, identity, newest, JournalRead::SealOnly);
        }
    }
    if (!existing.empty()) {
        Journal newest;
        const JournalProblem problem =
            readJournal(existing.front().path, data, identity, newest, JournalRead::SealOnly);
        // An undo record that is damaged or not this archive's can never be taken back, nor
        // any older one.
        const bool sealedProblem = existing.front().sealed && problem != JournalProblem::None &&
                                   problem != JournalProblem::Unreadable && problem != JournalProblem::Missing;
        if (problem == JournalProblem::None && newest.state != JournalState::Complete)
            return refuse(errorPath, newest.path);
        if (problem != JournalProblem::None && problem != JournalProblem::Missing && !sealedProblem)
            return refuse(errorPath, existing.front().path);
        if (sealedProblem || (problem == JournalProblem::None && !(newest.after == before))) {
            if (!forgetUndo(data, identity, forgotten_)) return fail(folder);
        }
    }
    removePartialJournals(data, identity.owner, &partials);

    sequence_ = highest + 1;
    finalPath_ = journalPathFor(data, sequence_);
    platform::FileAttributes archive;
    if (!source_[0].attributes(archive)) return fail(paths.data);
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        path_ = data + std::string(kNewInfix) + randomLetters();
        created = file_.open(path_, BinaryFile::Mode::CreatePrivate);
        if (!created && platform::lastError() != platform::kErrorFileExists) break;
    }
    if (!created) {
        const std::string at = path_;
        path_.clear();
        return fail(at);
    }
    // As private as the archive, and the archive owner's (root acting for its owner).
    if (!file_.takeAccessOf(archive)) return fail(path_);

    buffer_ = journalHeader(sequence_, identity.pair ? kFlagPair : 0u, identity, before, description,
                            headerChecksum_);
    return true;
}

std::uint64_t JournalWriter::unchangedBelow(ArchiveFile file) const {
    const int i = index(file);
    return saved_[i].empty() ? oldLength_[i] : std::min(oldLength_[i], saved_[i].begin()->first);
}

bool JournalWriter::writeOut() {
    if (buffer_.empty()) return true;
    if (!file_.seek(written_) || !file_.write(buffer_.data(), buffer_.size())) return fail(path_);
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool JournalWriter::saveRange(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    BinaryFile& source = source_[index(file)];
    while (length > 0) {
        const auto n = static_cast<std::size_t>(std::min(length, kMaxPiece));
        // Read straight into the entry's place in the buffer; old bytes that are all zeros are
        // then kept as their length alone.
        const std::uint64_t at = written_ + buffer_.size();
        const std::size_t start = buffer_.size();
        buffer_.resize(start + kRangeHead + n + 8);
        unsigned char* p = buffer_.data() + start;
        if (!readAt(source, offset, p + kRangeHead, n)) {
            buffer_.resize(start);
            return fail(source.path());
        }
        const bool zeros = allZeros(p + kRangeHead, n);
        const std::size_t stored = zeros ? 0 : n;
        if (zeros) buffer_.resize(start + kRangeHead + 8);
        p = buffer_.data() + start;
        put32(p, zeros ? kZero : kSave);
        p[4] = static_cast<unsigned char>(file);
        p[5] = p[6] = p[7] = 0;
        put64(p + 8, offset);
        put64(p + 16, n);
        put64(p + kRangeHead + stored, checksum(p, kRangeHead + stored, headerChecksum_ ^ at));
        ++records_;
        pieces_[index(file)][offset] = Piece{n, zeros, at};
        savedBytes_ += n;
        if (zeros) savedZeroBytes_ += n;
        if (buffer_.size() >= kWriteOutAt && !writeOut()) return false;
        offset += n;
        length -= n;
    }
    return true;
}

namespace {
// Adds [from, to) to a set of disjoint ranges, merging neighbours.
void addRange(std::map<std::uint64_t, std::uint64_t>& set, std::uint64_t from, std::uint64_t to) {
    auto it = set.upper_bound(from);
    if (it != set.begin() && std::prev(it)->second >= from) {
        --it;
        from = it->first;
        to = std::max(to, it->second);
        it = set.erase(it);
    }
    while (it != set.end() && it->first <= to) {
        to = std::max(to, it->second);
        it = set.erase(it);
    }
    set.emplace(from, to);
}
} // namespace

bool JournalWriter::save(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    if (!file_.isOpen() || (file == ArchiveFile::Directory && !identity_.pair)) {
        platform::setLastError(file_.isOpen() ? platform::kErrorInvalidParameter : platform::kErrorInvalidHandle);
        return fail(path_);
    }
    const int i = index(file);
    const std::uint64_t end = std::min(oldLength_[i], offset > ~length ? ~std::uint64_t{0} : offset + length);
    std::uint64_t cursor = offset;
    if (cursor >= end) return true;
    auto& set = saved_[i];
    // The parts of [cursor, end) that no saved range covers, in order.
    auto it = set.upper_bound(cursor);
    if (it != set.begin() && std::prev(it)->second > cursor) --it;
    while (cursor < end) {
        if (it != set.end() && it->first <= cursor) {
            cursor = std::max(cursor, it->second);
            ++it;
            continue;
        }
        const std::uint64_t gapEnd = it == set.end() ? end : std::min(end, it->first);
        if (!saveRange(file, cursor, gapEnd - cursor)) return false;
        addRange(pending_[i], cursor, gapEnd);
        addRange(set, cursor, gapEnd);
        it = set.upper_bound(gapEnd);
        if (it != set.begin() && std::prev(it)->second > gapEnd) --it;
        cursor = gapEnd;
    }
    return true;
}

bool JournalWriter::pendingWithin(ArchiveFile file, std::uint64_t from, std::uint64_t to) const {
    const auto& set = pending_[index(file)];
    auto it = set.upper_bound(from);
    if (it != set.begin() && std::prev(it)->second > from) return true;
    return it != set.end() && it->first < to;
}

bool JournalWriter::beforeWrite(ArchiveFile file, std::uint64_t offset, std::uint64_t length) {
    if (!save(file, offset, length)) return false;
    const std::uint64_t end = offset > ~length ? ~std::uint64_t{0} : offset + length;
    if (!placed_ || pendingWithin(file, offset, end)) return flush();
    return true;
}

bool JournalWriter::beforeCut(ArchiveFile file, std::uint64_t newLength) {
    const std::uint64_t old = oldLength_[index(file)];
    return beforeWrite(file, newLength, newLength < old ? old - newLength : 0);
}

bool JournalWriter::flush() {
    if (!file_.isOpen()) {
        platform::setLastError(platform::kErrorInvalidHandle);
        return fail(path_);
    }
    // A flush that failed may have lost what it was to put on the device, and a second one
    // would not say so: none is trusted again.
    if (syncFailure_ != 0) {
        platform::setLastError(syncFailure_);
        return fail(path_);
    }
    if (!writeOut()) return false;
    if (!file_.sync()) {
        syncFailure_ = platform::lastError() != 0 ? platform::lastError() : platform::kErrorIoDevice;
        return fail(path_);
    }
    ++flushes_;
    if (!placed_) {
        // Under its name only once all it holds is on the device; the name on the device before
        // anything of the archive is written.
        if (!platform::renameFile(path_, finalPath_)) return fail(path_);
        path_ = finalPath_;
        placed_ = true;
        if (!platform::syncFolder(folderOf(path_))) {
            syncFailure_ = platform::lastError() != 0 ? platform::lastError() : platform::kErrorIoDevice;
            return fail(path_);
        }
        ++flushes_;
    }
    flushedEnd_ = written_;
    pending_[0].clear();
    pending_[1].clear();
    // Says, once it is on the device with what follows, that all before it was already there.
    unsigned char mark[kCheckBytes] = {};
    put32(mark, kCheck);
    put64(mark + 8, flushedEnd_);
    put64(mark + 16, checksum(mark, 16, headerChecksum_ ^ written_));
    buffer_.insert(buffer_.end(), mark, mark + kCheckBytes);
    return true;
}

bool JournalWriter::seal(const ArchiveState& after) {
    if (!file_.isOpen()) {
        platform::setLastError(platform::kErrorInvalidHandle);
        return fail(path_);
    }
    unsigned char done[kDoneBytes] = {};
    const std::uint64_t at = written_ + buffer_.size();
    putDone(done, at, headerChecksum_, records_, savedBytes_, after);
    buffer_.insert(buffer_.end(), done, done + kDoneBytes);
    if (!flush()) return false;
    // The check mark flush() added is not written: the journal ends with its seal.
    buffer_.clear();
    file_.close();
    // Sealed by its contents already; the new name says it must check out whole. Losing the
    // rename in a power cut leaves a sealed NAME.journal.N, read the same.
    const std::string sealedPath = undoPathFor(platform::followLinks(paths_.data), sequence_);
    if (!platform::renameFile(path_, sealedPath)) return fail(path_);
    path_ = sealedPath;
    sealed_ = true;
    for (BinaryFile& s : source_) s.close();
    return true;
}

void JournalWriter::clearErrors() {
    if (syncFailure_ == 0) file_.clear();
    for (BinaryFile& s : source_) s.clear();
}

bool JournalWriter::putBack(ArchiveFile file, std::uint64_t from, std::uint64_t to, BinaryFile& target) {
    const auto& pieces = pieces_[index(file)];
    auto it = pieces.upper_bound(from);
    if (it != pieces.begin() && std::prev(it)->first + std::prev(it)->second.length > from) --it;
    BinaryFile source;
    std::vector<unsigned char> read;
    for (; it != pieces.end() && it->first < to; ++it) {
        const Piece& piece = it->second;
        const std::uint64_t a = std::max(from, it->first);
        const std::uint64_t b = std::min(to, it->first + piece.length);
        if (a >= b) continue;
        if (piece.zeros) {
            if (!target.seek(a) || !target.writeZeroBytes(b - a)) return fail(target.path());
            continue;
        }
        // The entry whole, from the buffer while it is not written out yet.
        const auto n = static_cast<std::size_t>(kRangeHead + piece.length);
        const unsigned char* entry = nullptr;
        if (piece.entryAt >= written_) {
            entry = buffer_.data() + (piece.entryAt - written_);
        } else {
            if (!source.isOpen() && !source.open(path_, BinaryFile::Mode::Read)) return fail(path_);
            read.resize(n + 8);
            if (!readAt(source, piece.entryAt, read.data(), n + 8)) return fail(path_);
            entry = read.data();
        }
        if (get32(entry) != kSave || get64(entry + 8) != it->first || get64(entry + 16) != piece.length ||
            get64(entry + n) != checksum(entry, n, headerChecksum_ ^ piece.entryAt))
            return refuse(errorPath, path_);
        if (!target.seek(a) ||
            !target.write(entry + kRangeHead + (a - it->first), static_cast<std::size_t>(b - a)))
            return fail(target.path());
    }
    return true;
}

bool JournalWriter::discard() {
    file_.close();
    for (BinaryFile& s : source_) s.close();
    if (path_.empty()) return true;
    if (!platform::removeFile(path_) && platform::lastError() != platform::kErrorFileNotFound)
        return fail(path_);
    const bool wasPlaced = placed_;
    placed_ = false;
    const std::string at = path_;
    path_.clear();
    if (wasPlaced && !platform::syncFolder(folderOf(at))) return fail(at);
    return true;
}

// ---- rolling back and undoing ----

bool rollBack(const Journal& journal, const ArchivePaths& paths, std::string& errorPath) {
    // A rebuild's record holds no old bytes: its undo is a swap (Archive::undo).
    if (journal.rebuild || journal.identity.pair != journalsDirectory(paths)) return refuse(errorPath, journal.path);
    const std::string* names[2] = {&paths.data, &paths.directory};
    const platform::FileIdentity* ids[2] = {&journal.identity.data, &journal.identity.directory};
    const int files = journalsDirectory(paths) ? 2 : 1;
    BinaryFile archive[2];
    for (int i = 0; i < files; ++i) {
        platform::FileIdentity id;
        if (!archive[i].open(*names[i], BinaryFile::Mode::ReadWrite) || !archive[i].identity(id)) {
            errorPath = *names[i];
            return false;
        }
        if (id != *ids[i]) return refuse(errorPath, *names[i]);
    }
    BinaryFile source;
    if (!source.open(journal.path, BinaryFile::Mode::Read)) {
        errorPath = journal.path;
        return false;
    }
    std::vector<unsigned char> entry(kRangeHead + kMaxPiece + 8);
    // The last saved first: should two ranges ever overlap, the older bytes are the ones left.
    for (auto r = journal.ranges.rbegin(); r != journal.ranges.rend(); ++r) {
        BinaryFile& target = archive[index(r->file)];
        bool ok;
        if (r->zeros) {
            ok = target.seek(r->offset) && target.writeZeroBytes(r->length);
        } else {
            // Checked again as it is read: the journal is a file anyone of its owner may change.
            const auto n = static_cast<std::size_t>(kRangeHead + r->length);
            if (!readAt(source, r->entryAt, entry.data(), n + 8)) {
                errorPath = journal.path;
                return false;
            }
            if (get32(entry.data()) != kSave || get64(entry.data() + 8) != r->offset ||
                get64(entry.data() + 16) != r->length ||
                get64(entry.data() + n) != checksum(entry.data(), n, journal.headerChecksum ^ r->entryAt))
                return refuse(errorPath, journal.path);
            ok = target.seek(r->offset) && target.write(entry.data() + kRangeHead, static_cast<std::size_t>(r->length));
        }
        if (!ok) {
            errorPath = target.path();
            return false;
        }
    }
    source.close();
    for (int i = 0; i < files; ++i) {
        if (!archive[i].truncate(journal.before.length[i]) || !archive[i].sync() || !archive[i].close()) {
            errorPath = *names[i];
            return false;
        }
    }
    // The times last: nothing writes into the files after them.
    for (int i = 0; i < files; ++i) {
        if (!platform::setLastWriteTime(*names[i], journal.before.time[i])) {
            errorPath = *names[i];
            return false;
        }
    }
    if (!platform::removeFile(journal.path) && platform::lastError() != platform::kErrorFileNotFound) {
        errorPath = journal.path;
        return false;
    }
    if (!platform::syncFolder(folderOf(journal.path))) {
        errorPath = journal.path;
        return false;
    }
    return true;
}

JournalRecovery rollBackInterrupted(const std::string& archivePath, std::string& journalPath,
                                    std::uint32_t& errorCode, std::string& errorPath) {
    const std::string data = platform::followLinks(archivePath);
    const std::vector<JournalName> names = journalsBeside(data);
    // Only the newest can be unfinished: no command starts while one needs rolling back.
    if (names.empty()) return JournalRecovery::None;
    const JournalName& newest = names.front();
    journalPath = newest.path;
    const auto failed = [&](const std::string& at) {
        errorCode = platform::lastError();
        errorPath = at;
        return JournalRecovery::Failed;
    };
    // The data file locked first, as a writing command locks it: a journal is read only when no
    // command is writing it. Locked by one, the archive is left to the open, which meets the
    // lock; one that cannot be opened is left to the open to report.
    BinaryFile files[2];
    ArchivePaths paths;
    paths.data = data;
    if (!files[0].open(data, BinaryFile::Mode::Read)) return JournalRecovery::None;
    if (!files[0].tryLock(BinaryFile::Lock::Exclusive)) return JournalRecovery::None;
    std::uint32_t magic = 0;
    if (!Layout::readMagic(files[0], magic)) return JournalRecovery::None;
    const bool pair = Layout::of(magic).kind() == LayoutKind::Pair;
    if (pair) {
        paths.directory = directoryPathFor(data);
        if (auto found = platform::findFileIgnoringCase(paths.directory)) paths.directory = *found;
        if (!files[1].open(paths.directory, BinaryFile::Mode::Read)) return JournalRecovery::None;
    }
    ArchiveIdentity identity;
    if (!identityOf(files[0], pair ? &files[1] : nullptr, identity)) return failed(data);
    Journal journal;
    const JournalProblem problem = readJournal(newest.path, data, identity, journal, JournalRead::SealOnly);
    if (problem == JournalProblem::Missing) return JournalRecovery::None;
    if (newest.sealed && problem != JournalProblem::None && problem != JournalProblem::Unreadable)
        return JournalRecovery::None;
    if (problem == JournalProblem::Unreadable) return failed(newest.path);
    if (problem != JournalProblem::None) {
        errorCode = platform::kErrorInvalidData;
        platform::setLastError(errorCode);
        errorPath = newest.path;
        return JournalRecovery::Refused;
    }
    if (journal.state == JournalState::Complete) return JournalRecovery::None;
    if (journal.state == JournalState::Undone) {
        // The archive is whole as it is; what is left of the rebuild's record goes. Failing
        // that, it is only met again.
        std::string ignored;
        removeRebuildRecord(journal, ignored);
        return JournalRecovery::None;
    }
    if (pair && !files[1].tryLock(BinaryFile::Lock::Exclusive)) return failed(paths.directory);
    if (!rollBack(journal, paths, errorPath)) {
        errorCode = platform::lastError();
        return errorCode == platform::kErrorInvalidData ? JournalRecovery::Refused
                                                        : JournalRecovery::Failed;
    }
    return JournalRecovery::RolledBack;
}

bool unchangedSince(const Journal& journal, const ArchiveState& now) {
    return journal.state == JournalState::Complete && journal.after == now;
}

bool beginUndo(Journal& journal, std::string& errorPath) {
    if (journal.state != JournalState::Complete) return refuse(errorPath, journal.path);
    BinaryFile f;
    unsigned char mark[kUndoBytes] = {};
    put32(mark, kUndo);
    put64(mark + 8, static_cast<std::uint64_t>(now()));
    put64(mark + 16, checksum(mark, 16, journal.headerChecksum ^ journal.validBytes));
    // A mark cut short by a crash before (anything after the seal) goes first.
    if (!f.open(journal.path, BinaryFile::Mode::ReadWrite) ||
        (journal.fileBytes > journal.validBytes && !f.truncate(journal.validBytes)) ||
        !f.seek(journal.validBytes) || !f.write(mark, kUndoBytes) || !f.sync() || !f.close()) {
        errorPath = journal.path;
        return false;
    }
    journal.fileBytes = journal.validBytes + kUndoBytes;
    journal.validBytes = journal.fileBytes;
    journal.state = JournalState::Undoing;
    return true;
}

// ---- the undo records ----

namespace {
// Whether the file is one of ours to remove: a regular file of the archive's owner, whom the
// process acts for.
bool removable(const JournalName& j, const ArchiveIdentity& archive) {
    return j.isRegular && (!platform::kFilesHaveOwners || (j.owner == archive.owner && mayActFor(j.owner)));
}

bool removableAt(const std::string& path, std::uint32_t owner) {
    platform::FileAttributes a;
    return platform::linkAttributes(path, a) && a.isRegular &&
           (!platform::kFilesHaveOwners || (a.owner == owner && mayActFor(a.owner)));
}

// Removes the kept names of the record at recordPath that are there and ours. False when one
// could not be removed.
bool removeKeptNames(const std::string& recordPath, std::uint32_t owner) {
    bool ok = true;
    for (const ArchiveFile f : {ArchiveFile::Data, ArchiveFile::Directory}) {
        const std::string kept = keptPathFor(recordPath, f);
        if (!removableAt(kept, owner)) continue;
        if (!platform::removeFile(kept) && platform::lastError() != platform::kErrorFileNotFound) ok = false;
    }
    return ok;
}

// The kept names beside the archive whose record is gone (a crash between the removal of the
// record and of its kept files): removed.
bool removeOrphanKeptNames(const std::string& data, std::uint32_t owner) {
    const std::string folder = folderOf(data);
    const std::string base = std::string(platform::fileNamePart(data));
    std::vector<std::string> names;
    if (!platform::folderEntries(folder, names)) return true;
    bool ok = true;
    for (const std::string& name : names) {
        if (name.size() < 4 || (name.substr(name.size() - 4) != ".img" && name.substr(name.size() - 4) != ".dir"))
            continue;
        const std::string record = name.substr(0, name.size() - 4);
        if (sequenceIn(record, base, kUndoInfix) == 0) continue;
        platform::FileAttributes a;
        if (platform::linkAttributes(folder + record, a)) continue; // its record is there
        if (!removableAt(folder + name, owner)) continue;
        if (!platform::removeFile(folder + name) && platform::lastError() != platform::kErrorFileNotFound) ok = false;
    }
    return ok;
}
} // namespace

std::string keptPathFor(const std::string& record, ArchiveFile file) {
    return record + (file == ArchiveFile::Data ? ".img" : ".dir");
}

bool keepForRebuildUndo(const ArchivePaths& paths, const ArchiveIdentity& archive,
                        const ArchiveState& before, const ArchivePaths& rebuilt,
                        const ArchiveState& after, const CommandDescription& description,
                        std::string& recordPath, std::string& errorPath) {
    recordPath.clear();
    const std::string data = platform::followLinks(paths.data);
    const std::string folder = folderOf(data);
    if (description.command.size() > kMaxCommand || description.detail.size() > kMaxDetail ||
        archive.pair != journalsDirectory(paths)) {
        platform::setLastError(platform::kErrorInvalidParameter);
        errorPath = data;
        return false;
    }
    // The rebuilt files' identities: what the archive will be after the swap.
    ArchiveIdentity made = archive;
    {
        platform::FileAttributes a;
        if (!platform::linkAttributes(rebuilt.tempData, a)) {
            errorPath = rebuilt.tempData;
            return false;
        }
        made.data = a.identity;
        made.owner = a.owner;
        if (archive.pair) {
            if (!platform::linkAttributes(rebuilt.tempDirectory, a)) {
                errorPath = rebuilt.tempDirectory;
                return false;
            }
            made.directory = a.identity;
        }
    }
    removeOrphanKeptNames(data, archive.owner);
    removePartialJournals(data, archive.owner);
    std::uint64_t highest = 0;
    for (const JournalName& j : journalsBeside(data)) highest = std::max(highest, j.sequence);
    const std::uint64_t sequence = highest + 1;
    const std::string finalPath = undoPathFor(data, sequence);

    std::uint64_t seed = 0;
    std::vector<unsigned char> bytes =
        journalHeader(sequence, (archive.pair ? kFlagPair : 0u) | kFlagRebuild, made, before, description, seed);
    unsigned char keep[kKeepBytes] = {};
    put32(keep, kKeep);
    put64(keep + 8, archive.data.device);
    put64(keep + 16, archive.data.file);
    put64(keep + 24, archive.directory.device);
    put64(keep + 32, archive.directory.file);
    put64(keep + 40, checksum(keep, 40, seed ^ bytes.size()));
    bytes.insert(bytes.end(), keep, keep + kKeepBytes);
    unsigned char done[kDoneBytes] = {};
    putDone(done, bytes.size(), seed, 0, 0, after);
    bytes.insert(bytes.end(), done, done + kDoneBytes);

    platform::FileAttributes owner;
    if (!platform::fileAttributes(data, owner)) {
        errorPath = data;
        return false;
    }
    BinaryFile file;
    std::string temporary;
    bool created = false;
    for (int attempt = 0; attempt < 100 && !created; ++attempt) {
        temporary = data + std::string(kNewInfix) + randomLetters();
        created = file.open(temporary, BinaryFile::Mode::CreatePrivate);
        if (!created && platform::lastError() != platform::kErrorFileExists) break;
    }
    if (!created) {
        errorPath = temporary;
        return false;
    }
    const auto undoAll = [&](const std::string& at) {
        const platform::KeptError kept = platform::keepLastError();
        file.close();
        platform::removeFile(temporary);
        if (!recordPath.empty()) {
            removeKeptNames(recordPath, archive.owner);
            platform::removeFile(recordPath);
            platform::syncFolder(folder);
            recordPath.clear();
        }
        platform::restoreLastError(kept);
        errorPath = at;
        return false;
    };
    if (!file.takeAccessOf(owner) || !file.write(bytes.data(), bytes.size()) || !file.sync() || !file.close())
        return undoAll(temporary);
    // Under its name, on the device, before the archive's files get their kept names: an open
    // that finds the kept names then finds their record.
    if (!platform::renameFile(temporary, finalPath)) return undoAll(temporary);
    recordPath = finalPath;
    if (!platform::syncFolder(folder)) return undoAll(folder);
    // Links, never a copy: a GiB archive kept costs no time, and no space until the swap.
    // A failure names the kept name: where the second name could not be made.
    for (const ArchiveFile f : {ArchiveFile::Data, ArchiveFile::Directory}) {
        if (f == ArchiveFile::Directory && !archive.pair) break;
        const std::string kept = keptPathFor(finalPath, f);
        if (!platform::linkFile(paths.of(f), kept)) return undoAll(kept);
    }
    if (!platform::syncFolder(folder)) return undoAll(folder);
    return true;
}

bool removeRebuildRecord(const Journal& record, std::string& errorPath) {
    const std::string folder = folderOf(record.path);
    // The record first: kept names without a record are removed as orphans later, a record
    // without its kept names could only be refused.
    if (!platform::removeFile(record.path) && platform::lastError() != platform::kErrorFileNotFound) {
        errorPath = record.path;
        return false;
    }
    const bool kept = removeKeptNames(record.path, record.identity.owner);
    if (!platform::syncFolder(folder)) {
        errorPath = folder;
        return false;
    }
    if (!kept) errorPath = keptPathFor(record.path, ArchiveFile::Data);
    return kept;
}

bool keepUndoWithin(const std::string& dataPath, const ArchiveIdentity& archive, std::uint64_t capBytes,
                    std::size_t& removed) {
    removed = 0;
    std::uint64_t kept = 0;
    bool over = false;
    bool ok = true;
    for (const JournalName& j : journalsBeside(dataPath)) {
        if (!j.sealed) continue;
        // Once one is left out, every older one goes too: undo takes them newest first.
        over = over || j.bytes > capBytes - kept;
        if (!over) {
            kept += j.bytes;
            continue;
        }
        if (!removable(j, archive)) continue;
        if (platform::removeFile(j.path)) {
            ++removed;
            if (!removeKeptNames(j.path, archive.owner)) ok = false;
        } else if (platform::lastError() != platform::kErrorFileNotFound) {
            ok = false;
        }
    }
    return ok;
}

bool forgetUndo(const std::string& dataPath, const ArchiveIdentity& archive, std::size_t& removed) {
    removed = 0;
    bool ok = true;
    for (const JournalName& j : journalsBeside(dataPath)) {
        if (!removable(j, archive)) continue;
        if (!j.sealed) {
            // A sealed journal whose new name a power cut lost is an undo record too; one that
            // needs rolling back is not.
            Journal read;
            if (readJournal(j.path, dataPath, archive, read) != JournalProblem::None ||
                read.state != JournalState::Complete)
                continue;
        }
        if (platform::removeFile(j.path)) {
            ++removed;
            if (j.sealed && !removeKeptNames(j.path, archive.owner)) ok = false;
        } else if (platform::lastError() != platform::kErrorFileNotFound) {
            ok = false;
        }
    }
    if (!removeOrphanKeptNames(platform::followLinks(dataPath), archive.owner)) ok = false;
    removePartialJournals(platform::followLinks(dataPath), archive.owner);
    return ok;
}

} // namespace korvex::engine
