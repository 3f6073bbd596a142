// Folders a script hands over (replace --from, apply's mod) come from anyone: a link in them is
// never followed, so no file outside them reaches the archive.

#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::test;

namespace {

namespace fs = std::filesystem;

// Both ways of handing over a folder are tried on the same tree. Each link must be named in a
// warning and passed over, while the ordinary car.dff beside it still goes into the archive.
TEST(CliFolderLinks, ALinkInAModIsNamedAndNotFollowed) {
    TempDir tmp;
    fs::create_directories(tmp.file("game/models"));
    fs::create_directories(tmp.file("mod/models/gta3.img"));
    fs::create_directories(tmp.file("secret/gta3.img"));
    writeArchive(ArchiveBuilder().add("seed.dff", "s", 1), tmp.file("game/models/gta3.img"), false);
    // Both files outside the mod contain the word private, which the last check looks for in the
    // archive's raw bytes.
    writeFile(tmp.file("secret/id_rsa.dff"), "private key");
    writeFile(tmp.file("secret/gta3.img/hidden.dff"), "private too");
    writeFile(tmp.file("mod/models/gta3.img/car.dff"), "car");
    // Three kinds of link: to a file, to a folder inside an archive's folder, and to a folder that
    // itself bears an archive's name.
    fs::create_symlink(tmp.file("secret/id_rsa.dff"), tmp.file("mod/models/gta3.img/key.dff"));
    fs::create_symlink(tmp.file("secret"), tmp.file("mod/models/gta3.img/more"));
    fs::create_symlink(tmp.file("secret/gta3.img"), tmp.file("mod/gta3.img"));

    // replace is given only mod/models/gta3.img and meets two links. apply walks all of mod and
    // meets mod/gta3.img as well.
    struct Case {
        const char* what;
        const char* args;
        std::vector<const char*> linksNamed;
    } cases[] = {
        {"replace --from",
         "replace -y --from mod/models/gta3.img --recursive game/models/gta3.img",
         {"mod/models/gta3.img/key.dff", "mod/models/gta3.img/more"}},
        {"apply", "apply -y game mod",
         {"mod/gta3.img", "mod/models/gta3.img/key.dff", "mod/models/gta3.img/more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is written anew for each case; otherwise the car.dff added by the first
        // would satisfy the check of the second.
        writeArchive(ArchiveBuilder().add("seed.dff", "s", 1), tmp.file("game/models/gta3.img"),
                     false);
        const CliRun r = runCli(tmp, c.args);
        // Links passed over are no failure, so the status is 0 and not 1.
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* link : c.linksNamed)
            EXPECT_TRUE(contains(r.err, std::string("ссылка не читается, пропущено: ") + link))
                << r.err;
        const std::string listed = runCli(tmp, "list game/models/gta3.img").out;
        EXPECT_TRUE(contains(listed, "\tcar.dff\n")) << listed;
        EXPECT_FALSE(contains(listed, "key.dff") || contains(listed, "id_rsa") ||
                     contains(listed, "hidden"))
            << listed;
        // Searching the bytes catches outside data that got in under some other name, which the
        // listing would not show.
        EXPECT_FALSE(contains(readFile(tmp.file("game/models/gta3.img")), "private")) << c.what;
    }
}

} // namespace
