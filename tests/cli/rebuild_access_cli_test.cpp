// korvex-cli rebuild and who may do what with the archive: what the user may not write is refused
// as the other writing commands refuse it, the rebuilt files keep the archive's mode, owner and
// group, a linked archive is rebuilt where it lies, and what a killed swap left is cleaned up.
// POSIX only: modes, owners and links.

#include "platform/error.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvex;
using namespace korvex::test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65533;


// Entries with holes between them, so that a rebuild changes the bytes.
ArchiveBuilder holey() {
    ArchiveBuilder b;
    b.add("a.dff", test::pattern(3000, 1), 10).add("b.txd", test::pattern(100, 2), 20);
    return b;
}

// The bytes a rebuild of the archive gives, made on a plain copy elsewhere.
std::string rebuiltBytes(const ArchiveBuilder& b, bool pair, std::string* dirBytes = nullptr) {
    TempDir ref;
    writeArchive(b, ref.file("a.img"), pair);
    EXPECT_EQ(test::runCli(ref, "rebuild -y a.img").status, 0);
    if (dirBytes != nullptr && pair) *dirBytes = test::readFile(ref.file("a.dir"));
    return test::readFile(ref.file("a.img"));
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name != "stdout" && name != "stderr") names.insert(name);
    }
    return names;
}

} // namespace

// The rebuilt files take the old files' permission bits, owner and group.
TEST(CliRebuildAccess, TheRebuiltFilesKeepModeOwnerAndGroup) {
    struct Row {
        const char* what;
        mode_t mode;
        bool otherOwner; // the archive belongs to another user and group (root rebuilds it)
    };
    const Row rows[] = {
        {"private", 0600, false},
        {"readable by the group", 0640, false},
        {"writable by the group", 0664, false},
        {"another user's, rebuilt by root", 0640, true},
        {"read-only, rebuilt by root", 0444, false},
    };
    for (const Row& row : rows)
        for (const bool pair : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (pair ? ", pair" : ", VER2"));
            const bool root = ::geteuid() == 0;
            if ((row.otherOwner || row.mode == 0444) && !root) {
                std::cout << "skipped without root: " << row.what << "\n";
                continue;
            }
            TempDir tmp;
            writeArchive(holey(), tmp.file("a.img"), pair);
            std::vector<std::string> files = {tmp.file("a.img")};
            if (pair) files.push_back(tmp.file("a.dir"));
            for (const std::string& f : files) {
                if (row.otherOwner) {
                    ASSERT_EQ(::chown(f.c_str(), kUser, kGroup), 0);
                }
                ASSERT_EQ(::chmod(f.c_str(), row.mode), 0);
            }
            std::vector<struct stat> before;
            for (const std::string& f : files) before.push_back(statOf(f));
            const CliRun r = test::runCli(tmp, "rebuild -y a.img");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(test::readFile(tmp.file("a.img")), rebuiltBytes(holey(), pair));
            for (std::size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(files[i]);
                const struct stat after = statOf(files[i]);
                EXPECT_NE(after.st_ino, before[i].st_ino); // a new file took the place
                EXPECT_EQ(after.st_mode & 07777, row.mode);
                EXPECT_EQ(after.st_uid, before[i].st_uid);
                EXPECT_EQ(after.st_gid, before[i].st_gid);
            }
        }
}

// An archive the user may not write is refused by rebuild as by replace, delete and rename:
// error 5 at the open, and nothing written.
TEST(CliRebuildAccess, AnArchiveTheUserMayNotWriteIsRefusedByEveryWritingCommand) {
    // As root every file may be written; the user of the case is then another one.
    const uid_t user = ::geteuid() == 0 ? kUser : ::geteuid();
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "pair" : "VER2");
        TempDir tmp;
        writeArchive(holey(), tmp.file("a.img"), pair);
        test::writeFile(tmp.file("new.dff"), "new");
        std::vector<std::string> files = {tmp.file("a.img")};
        if (pair) files.push_back(tmp.file("a.dir"));
        ASSERT_EQ(::chown(tmp.path().c_str(), user, user), 0); // the folder is the user's to write
        for (const std::string& f : files) {
            ASSERT_EQ(::chown(f.c_str(), user, user), 0);
            ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
        }
        const std::string data = test::readFile(tmp.file("a.img"));
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"rebuild", "-y", "a.img"},
                                                   {"replace", "-y", "a.img", "new.dff"},
                                                   {"delete", "-y", "a.img", "a.dff"},
                                                   {"rename", "a.img", "a.dff", "c.dff"}}) {
            SCOPED_TRACE(command.front());
            const CliRun r = test::runCliAs(user, tmp, command);
            EXPECT_EQ(r.status, 3) << r.err;
            EXPECT_TRUE(contains(r.err, "Не удалось открыть IMG архив\na.img\n\nОшибка при работе с файлом\na.img\n"
                                        "Error 5: " + platform::systemMessage(5)))
                << r.err;
            EXPECT_EQ(test::readFile(tmp.file("a.img")), data);
            EXPECT_EQ(filesIn(tmp.path()), (pair ? std::set<std::string>{"a.img", "a.dir", "new.dff"}
                                                 : std::set<std::string>{"a.img", "new.dff"}));
        }
    }
}

// rebuild LINK: the file the link leads to is rebuilt beside it and replaced; the link stays.
TEST(CliRebuildAccess, ALinkedArchiveIsRebuiltWhereItLiesAndTheLinkStays) {
    struct Row {
        const char* what;
        bool pair;
        const char* dataTarget; // as the link spells it; "real" is a folder beside it
        const char* dirTarget;
    };
    const Row rows[] = {
        {"VER2, an absolute link", false, "", ""},
        {"VER2, a relative link", false, "real/a.img", ""},
        {"a pair, both files linked", true, "real/a.img", "real/a.dir"},
        {"a pair, linked through a second link", true, "more.img", "real/a.dir"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir tmp;
        fs::create_directory(tmp.file("real"));
        writeArchive(holey(), tmp.file("real/a.img"), row.pair);
        const std::string dataTarget = *row.dataTarget ? row.dataTarget : tmp.file("real/a.img");
        ASSERT_EQ(::symlink(dataTarget.c_str(), tmp.file("link.img").c_str()), 0);
        if (std::string(row.dataTarget) == "more.img") {
            ASSERT_EQ(::symlink("real/a.img", tmp.file("more.img").c_str()), 0);
        }
        if (row.pair) {
            ASSERT_EQ(::symlink(row.dirTarget, tmp.file("link.dir").c_str()), 0);
        }
        const std::set<std::string> beside = filesIn(tmp.path());

        const CliRun r = test::runCli(tmp, "rebuild -y link.img");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(tmp.file("link.img")));
        EXPECT_EQ(fs::read_symlink(tmp.file("link.img")).string(), dataTarget);
        if (row.pair) {
            EXPECT_EQ(fs::read_symlink(tmp.file("link.dir")).string(), row.dirTarget);
        }
        std::string dir;
        EXPECT_EQ(test::readFile(tmp.file("real/a.img")), rebuiltBytes(holey(), row.pair, &dir));
        if (row.pair) {
            EXPECT_EQ(test::readFile(tmp.file("real/a.dir")), dir);
        }
        EXPECT_EQ(filesIn(tmp.path()), beside);
        EXPECT_EQ(filesIn(tmp.file("real")),
                  (row.pair ? std::set<std::string>{"a.img", "a.dir"} : std::set<std::string>{"a.img"}));
    }
}

// A pair whose two links lead to different folders cannot be swapped in one folder: refused,
// nothing changed.
TEST(CliRebuildAccess, APairWhoseLinksLeadApartIsNotRebuilt) {
    TempDir tmp;
    fs::create_directory(tmp.file("x"));
    fs::create_directory(tmp.file("y"));
    holey().writePair(tmp.file("x/a.img"), tmp.file("y/a.dir"));
    ASSERT_EQ(::symlink("x/a.img", tmp.file("link.img").c_str()), 0);
    ASSERT_EQ(::symlink("y/a.dir", tmp.file("link.dir").c_str()), 0);
    const std::string data = test::readFile(tmp.file("x/a.img")), dir = test::readFile(tmp.file("y/a.dir"));
    const CliRun r = test::runCli(tmp, "rebuild -y link.img");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "Архив\n\"link.img\"\nне пересобран: его файл данных\n\"x/a.img\"\nи каталог\n"
                                "\"y/a.dir\"\nлежат не рядом под одним именем (ссылки ведут в разные места)."))
        << r.err;
    EXPECT_EQ(test::readFile(tmp.file("x/a.img")), data);
    EXPECT_EQ(test::readFile(tmp.file("y/a.dir")), dir);
    EXPECT_EQ(filesIn(tmp.file("x")), std::set<std::string>{"a.img"});
    EXPECT_TRUE(fs::is_symlink(tmp.file("link.img")));
}

// A swap killed while it wrote its marker leaves the marker's temporary file
// (ARCHIVE.img.swap.XXXXXXXX); the next rebuild removes it, and nothing else.
TEST(CliRebuildAccess, TheNextRebuildRemovesPartialMarkers) {
    TempDir tmp;
    writeArchive(holey(), tmp.file("a.img"), true);
    for (const char* name : {"a.img.swap.Ab3dEf9Z", "a.img.swap.short", "a.img.swap.Ab3dEf9Z.x", "b.img.swap.Ab3dEf9Z"})
        test::writeFile(tmp.file(name), "partial");
    const CliRun r = test::runCli(tmp, "rebuild -y a.img");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(tmp.path()), (std::set<std::string>{"a.img", "a.dir", "a.img.swap.short",
                                                           "a.img.swap.Ab3dEf9Z.x", "b.img.swap.Ab3dEf9Z"}));
}
