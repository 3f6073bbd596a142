// The journal's rules that need owners, permission bits and links.

#include "engine/journal.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "tests/engine/journal_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvex;
using engine::ArchiveFile;
using engine::Journal;
using engine::JournalProblem;
using engine::JournalWriter;
using test::JournalScene;

namespace {
// The user that files are given to, which has to differ from the root user running the test.
constexpr uid_t kNobody = 65534;

// Writes "changed" at byte 10 of the scene's data file under a journal and returns the journal's
// path. With seal false the journal is left unsealed. The writer is gone on return, so callers
// work with the file it left.
std::string sealedJournal(JournalScene& scene, bool seal = true) {
    JournalWriter journal;
    EXPECT_TRUE(test::runJournaled(scene, {{ArchiveFile::Data, 10, "changed"}}, journal, seal));
    return journal.path();
}
} // namespace

// Each row spoils the ownership or the kind of one file after a real journal was written, so the
// refusal cannot come from its contents. Sealed and unsealed journals must be refused alike.
TEST(JournalPosix, AJournalOfAnotherOwnerOrALinkIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    struct Row {
        const char* what;
        // The assertions inside end only the row's own function, not the test, so a failed setup
        // step is reported and the checks after it still run.
        std::function<void(const JournalScene&, const std::string& journal)> change;
        JournalProblem expected;
    };
    const std::vector<Row> rows = {
        {"the journal another user's", [](const JournalScene&, const std::string& j) {
             ASSERT_EQ(::lchown(j.c_str(), kNobody, kNobody), 0);
         }, JournalProblem::OtherOwner},
        {"the archive another user's, the journal root's", [](const JournalScene& s, const std::string&) {
             // The journal still belongs to root, who is running the test, yet it is refused: its
             // owner is compared with the archive's, not with the caller.
             ASSERT_EQ(::chown(s.paths.data.c_str(), kNobody, kNobody), 0);
         }, JournalProblem::OtherOwner},
        {"a link to the real journal in its place", [](const JournalScene& s, const std::string& j) {
             // The link leads to the genuine journal, so following it would find nothing wrong.
             // The link itself has to be noticed.
             const std::string real = s.tmp.file("elsewhere");
             ASSERT_EQ(::rename(j.c_str(), real.c_str()), 0);
             ASSERT_EQ(::symlink(real.c_str(), j.c_str()), 0);
         }, JournalProblem::NotAFile},
        {"a folder in its place", [](const JournalScene&, const std::string& j) {
             ASSERT_EQ(::unlink(j.c_str()), 0);
             ASSERT_EQ(::mkdir(j.c_str(), 0700), 0);
         }, JournalProblem::NotAFile},
    };
    for (const bool sealed : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << (sealed ? "" : ", not sealed"));
            JournalScene scene(true);
            const std::string path = sealedJournal(scene, sealed);
            row.change(scene, path);
            Journal j;
            EXPECT_EQ(engine::readJournal(path, scene.paths.data, scene.identity(), j), row.expected);
            // Whichever problem is returned, the thread's last error is the same invalid-data
            // code.
            EXPECT_EQ(platform::lastError(), platform::kErrorInvalidData);
            if (!sealed) {
                // Nothing rolled back from it, and the next command refuses to start, naming it.
                JournalWriter next;
                EXPECT_FALSE(next.begin(scene.paths, scene.identity(), scene.state(), {"x", 0, ""}));
                EXPECT_EQ(next.errorPath, path);
                // Position 10 and length 7 match the write made by sealedJournal, so finding its
                // text shows that begin left the data as it was.
                EXPECT_EQ(test::readFile(scene.paths.data).substr(10, 7), "changed");
            }
        }
    }
}

TEST(JournalPosix, TheJournalIsAsPrivateAsTheArchiveAndItsOwners) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        // The mode is printed in decimal, so 0640 appears as 416.
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        JournalScene scene(false);
        // Mode and owner are set before the journal is written, because the journal takes both
        // from the archive as it finds it.
        ASSERT_EQ(::chmod(scene.paths.data.c_str(), mode), 0);
        const bool giveAway = ::geteuid() == 0;
        if (giveAway) {
            ASSERT_EQ(::chown(scene.paths.data.c_str(), kNobody, kNobody), 0);
        }
        const std::string path = sealedJournal(scene);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask removes the file type and keeps all permission bits. The match is exact, so a
        // journal more open or more closed than the archive fails.
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (giveAway) {
            // Root acting for the archive's owner leaves that owner's journal, which it accepts.
            EXPECT_EQ(st.st_uid, kNobody);
            Journal j;
            EXPECT_EQ(engine::readJournal(path, scene.paths.data, scene.identity(), j), JournalProblem::None);
        }
    }
}

// The writer, journalsBeside and readJournal are all given the link's path, and each must arrive
// at the journal named after the real data file. If one of them used the link's own name, a
// journal left through one path would be missed through the other.
TEST(JournalPosix, ALinkedArchiveKeepsItsJournalsBesideTheFileItLeadsTo) {
    JournalScene scene(false);
    const std::string link = scene.tmp.file("link.img");
    ASSERT_EQ(::symlink(scene.paths.data.c_str(), link.c_str()), 0);
    JournalScene& s = scene;
    engine::ArchivePaths viaLink;
    viaLink.data = link;
    JournalWriter journal;
    ASSERT_TRUE(journal.begin(viaLink, s.identity(), s.state(), {"x", 0, ""}));
    ASSERT_TRUE(journal.beforeWrite(ArchiveFile::Data, 0, 10));
    // The first journal's name is built from the target, not from link.img.
    EXPECT_EQ(journal.path(), engine::journalPathFor(scene.paths.data, 1));
    ASSERT_EQ(engine::journalsBeside(link).size(), 1u);
    Journal j;
    // Read while its writer still exists and without a seal having been asked for; neither counts
    // as a problem.
    EXPECT_EQ(engine::readJournal(journal.path(), link, s.identity(), j), JournalProblem::None);
}
