// Every --json document of korvex-cli matches the JSON Schema the package installs
// (packaging/korvex-cli.schema.json), checked by python3-jsonschema (tools/deps.sh installs it;
// POSIX only): list, check and info on both layouts, with every kind of finding check reports
// here. And the schema documents every kind of finding.

#include "cli/report_commands.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace korvex;
using namespace korvex::test;

namespace {

// The archives, each showing some of the findings.
struct Fixture {
    const char* name;
    bool pair;
    ArchiveBuilder builder;
    std::string dirTail; // bytes appended to a pair's .dir
};

// Used where the validator runs (not on Windows).
[[maybe_unused]] std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    out.push_back({"clean.img", false, ArchiveBuilder().add("car.dff", pattern(3000, 1)), ""});
    out.push_back({"cleanpair.img", true, ArchiveBuilder().add("car.dff", pattern(3000, 1)), ""});
    out.push_back({"odd.img", false,
                   ArchiveBuilder()
                       .add("car.dff", pattern(5000, 1), 10)
                       .add("CAR.DFF", pattern(100, 2), 11)        // overlap, equalKeys
                       .addRecord(0, 1, "header.dff")              // overDirectory
                       .addRecord(900, 1, "far.dff")               // pastEnd
                       .addRecord(12, 40, "partly.dff")            // partlyPastEnd
                       .add(std::string("\0e", 2), "empty", 20)    // emptyName
                       .add("a/b.dff", "slash", 21)                // notPlainName
                       .addRecord(22, 0x10001, "halves.dff")       // sizeHalves, tooLarge
                       .add("\xD4\xC0\xC9\xCB.txd", "cp1251", 23), // a name that is no UTF-8
                   ""});
    out.push_back({"oddpair.img", true,
                   ArchiveBuilder().add("big.dff", "b", 5).addRecord(5, 70000, "huge.dff"),
                   std::string(5, 'x')}); // directoryTail, tooLargeToStream
    out.push_back({"count.img", false, ArchiveBuilder().addRecord(0, 0, "a.dff").count(9), ""});
    return out;
}

std::string schemaPath() {
    return KORVEX_JSON_SCHEMA;
}

} // namespace

#ifndef _WIN32 // the validator runs where the package does
TEST(CliJson, EveryDocumentMatchesTheSchema) {
    TempDir tmp;
    std::vector<std::string> documents;
    std::set<std::string> kinds;
    for (Fixture& f : fixtures()) {
        const std::string img = tmp.file(f.name);
        if (f.pair) {
            const std::string dir = img.substr(0, img.size() - 4) + ".dir";
            f.builder.writePair(img, dir);
            writeFile(dir, readFile(dir) + f.dirTail);
        } else {
            f.builder.writeSingleFile(img);
        }
        for (const char* command : {"list", "check", "info"}) {
            SCOPED_TRACE(std::string(command) + " " + f.name);
            const CliRun r = runCli(tmp, {command, "--json", f.name});
            // A count past the end is refused by every command but check.
            if (r.out.empty()) {
                EXPECT_EQ(r.status, 3) << r.err;
                EXPECT_STREQ(f.name, "count.img");
                continue;
            }
            EXPECT_LE(r.status, 1) << r.err;
            const auto doc = nlohmann::json::parse(r.out);
            if (doc.contains("findings") && doc["findings"].is_array())
                for (const auto& finding : doc["findings"])
                    kinds.insert(finding["kind"]);
            const std::string saved = tmp.file(std::string(command) + "-" + f.name + ".json");
            writeFile(saved, r.out);
            documents.push_back(saved);
        }
    }
    // The documents show every kind check reports on this system.
    for (int k = 0; k <= static_cast<int>(engine::FindingKind::CountPastEnd); ++k) {
        const auto kind = static_cast<engine::FindingKind>(k);
        if (kind == engine::FindingKind::NotWindowsName) continue; // Windows only
        EXPECT_TRUE(kinds.count(cli::findingKindName(kind))) << cli::findingKindName(kind);
    }

    std::vector<std::string> argv{"/usr/bin/env", "python3", KORVEX_JSON_VALIDATOR, schemaPath()};
    argv.insert(argv.end(), documents.begin(), documents.end());
    const int status =
        runProgram(tmp.path(), argv, {}, tmp.file("validator.out"), tmp.file("validator.err"));
    EXPECT_EQ(status, 0) << "the validator (python3-jsonschema, tools/deps.sh) said:\n"
                         << readFile(tmp.file("validator.err"));
}
#endif

// The schema names every kind of finding, and no other: a kind added to check must be documented.
TEST(CliJson, TheSchemaDocumentsEveryKindOfFinding) {
    const auto schema = nlohmann::json::parse(readFile(schemaPath()));
    std::set<std::string> documented;
    for (const auto& branch : schema["$defs"]["finding"]["oneOf"]) {
        documented.insert(branch["properties"]["kind"]["const"].get<std::string>());
        EXPECT_TRUE(branch.contains("description"));
    }
    std::set<std::string> reported;
    for (int k = 0; k <= static_cast<int>(engine::FindingKind::CountPastEnd); ++k)
        reported.insert(cli::findingKindName(static_cast<engine::FindingKind>(k)));
    EXPECT_EQ(documented, reported);
}

// Every document of every command begins with schemaVersion, the schema's own version, which the
// schema documents as the one it takes.
TEST(CliJson, EveryDocumentBeginsWithTheSchemaVersion) {
    const auto schema = nlohmann::json::parse(readFile(schemaPath()));
    ASSERT_TRUE(schema.contains("schemaVersion"));
    EXPECT_EQ(schema["$defs"]["schemaVersion"]["const"], schema["schemaVersion"]);
    EXPECT_EQ(schema["required"], nlohmann::json::array({"schemaVersion"}));
    for (const auto& branch : schema["oneOf"]) {
        const std::string ref = branch["$ref"];
        const auto& document = schema["$defs"][ref.substr(ref.rfind('/') + 1)];
        EXPECT_TRUE(document["properties"].contains("schemaVersion")) << ref;
    }

    TempDir tmp;
    ArchiveBuilder().add("car.dff", pattern(3000, 1)).writeSingleFile(tmp.file("a.img"));
    writeArchive(ArchiveBuilder().add("car.dff", pattern(30, 2)), tmp.file("b.img"), true);
    for (const char* folder : {"game", "mod/a.img"})
        std::filesystem::create_directories(tmp.file(folder));
    std::filesystem::copy_file(tmp.file("a.img"), tmp.file("game/a.img"));
    writeFile(tmp.file("mod/a.img/car.dff"), "c");
    writeFile(tmp.file("car.dff"), "c");
    for (const char* args :
         {"list --json a.img", "check --json b.img", "info --json a.img", "show --json a.img car.dff",
          "diff --json a.img b.img", "replace --dry-run --json a.img car.dff",
          "delete --dry-run --json a.img car.dff", "rename --dry-run --json a.img car.dff x.dff",
          "extract --dry-run --json a.img --to . car.dff", "rebuild --dry-run --json b.img",
          "apply --dry-run --json game mod"}) {
        SCOPED_TRACE(args);
        const CliRun r = runCli(tmp, args);
        EXPECT_LE(r.status, 1) << r.err;
        const auto doc = nlohmann::ordered_json::parse(r.out);
        ASSERT_FALSE(doc.empty());
        EXPECT_EQ(doc.begin().key(), "schemaVersion");
        EXPECT_EQ(doc["schemaVersion"].get<int>(), schema["schemaVersion"].get<int>());
        if (doc.contains("archives")) {
            // A document within one has none of its own.
            EXPECT_FALSE(doc["archives"][0]["replace"].contains("schemaVersion"));
        }
    }
}
