/*
 * Runs korvex-cli and a node script as child processes, parses the tab-separated lines they print
 * into structs, and compares the two views of one archive slot by slot. The main path is
 * expectReaderAgreesWithCli: the listing supplies the names, the names drive an extract into a
 * fresh folder, and the independent reader's records are then held against both. Paths and names
 * go into commands between single quotes, so they must not contain one.
 */
#include "tests/interop/interop_support.h"

#include "tests/cli/cli_run.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace korvex::test {

namespace fs = std::filesystem;

void copyThirdParty(const TempDir& tmp, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const fs::path to = tmp.file(name);
        fs::copy_file(fs::path(KORVEX_THIRD_PARTY_DIR) / name, to,
                      fs::copy_options::overwrite_existing);
        // The copy takes over the mode of its source, so a read-only fixture would give a copy
        // that tests could not edit.
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
}

namespace {

// Keeps empty fields: n separators give n + 1 fields, and an empty line gives one empty field, so
// f[0] exists for callers.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> fields;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = line.find(sep, from);
        fields.push_back(line.substr(from, at - from));
        if (at == std::string::npos) return fields;
        from = at + 1;
    }
}

// Text ending in a newline splits into one empty field too many, which is dropped here; empty text
// gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out = split(text, '\n');
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::uint32_t number(const std::string& field) {
    return static_cast<std::uint32_t>(std::stoul(field));
}

// Two digits make one byte: "4a00" becomes 'J' and a zero byte. Hex keeps tabs and newlines in
// names or data from breaking the line format.
std::string unhex(const std::string& hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

} // namespace

std::vector<Listed> cliList(const TempDir& tmp, const std::string& archive) {
    const CliRun r = runCli(tmp, "list '" + archive + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Listed> listed;
    for (const std::string& line : lines(r.out)) {
        // The name is the rest of the line: it may hold anything but a zero byte or a newline.
        std::vector<std::string> f = split(line, '\t');
        // Slots must count up from 0, so the number of entries read so far is the slot expected
        // next.
        if (f.size() < 4 || number(f[0]) != listed.size()) {
            ADD_FAILURE() << "unexpected list line: " << line;
            break;
        }
        // The 3 counts the tabs before the name. For "1\t2\t65537\tsplit.dff" the name starts at 1
        // + 1 + 5 + 3 = 10, and a tab inside it survives.
        std::string name = line.substr(f[0].size() + f[1].size() + f[2].size() + 3);
        listed.push_back({number(f[1]), number(f[2]), name});
    }
    return listed;
}

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string(ci) != "false" && std::string(ci) != "0";
}

std::string independentReaderMissing() {
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        return "the independent IMG reader needs node, which is not installed (tools/deps.sh "
               "installs it)";
    if (!fs::exists(fs::path(KORVEX_IMG_READER_MODULES) /
                    "@majesticfudgie/img-reader/package.json"))
        return std::string("the independent IMG reader is not installed in ") +
               KORVEX_IMG_READER_MODULES + " (tools/test installs it from the npm registry)";
    return {};
}

// An "archive" or "error" line opens a view and a six-field line adds a record to the view opened
// last, so the order of the output matters.
std::vector<ReaderView> readIndependently(const TempDir& tmp,
                                          const std::vector<std::string>& archives) {
    std::string cmd = "cd '" + tmp.path() + "' && node '" KORVEX_IMG_READER_SCRIPT "' '" +
                      KORVEX_IMG_READER_MODULES + "'";
    for (const std::string& a : archives)
        cmd += " '" + a + "'";
    cmd += " >'" + tmp.file("reader.out") + "' 2>'" + tmp.file("reader.err") + "'";
    const int rc = std::system(cmd.c_str());
    std::vector<ReaderView> views;
    // std::system returns a wait status, not an exit code: the exit code may be read only once
    // WIFEXITED holds.
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
        ADD_FAILURE() << "the independent reader failed: " << readFile(tmp.file("reader.err"));
        return views;
    }
    for (const std::string& line : lines(readFile(tmp.file("reader.out")))) {
        const std::vector<std::string> f = split(line, '\t');
        if (f[0] == "archive") {
            views.emplace_back();
        } else if (f[0] == "error" && f.size() == 2) {
            views.push_back({f[1], {}});
        } else if (f.size() == 6 && !views.empty()) {
            // A lone "-" means no data came back for the name; an empty field means data of zero
            // bytes.
            views.back().records.push_back(
                {number(f[1]), number(f[2]), number(f[3]), unhex(f[4]),
                 f[5] == "-" ? std::nullopt : std::optional<std::string>(unhex(f[5]))});
        } else {
            ADD_FAILURE() << "unexpected line from the independent reader: " << line.substr(0, 200);
        }
    }
    EXPECT_EQ(views.size(), archives.size());
    return views;
}

void expectReaderAgreesWithCli(const TempDir& tmp, const std::string& archive) {
    SCOPED_TRACE("independent reader against korvex-cli on " + archive);
    const std::vector<Listed> listed = cliList(tmp, archive);

    // Every entry through korvex-cli extract, into a folder of its own.
    static int round = 0;
    // A test may call this several times on one folder; a new number each time keeps files of an
    // earlier round from passing as this round's.
    const std::string folder = "agree-" + std::to_string(++round);
    fs::create_directory(tmp.file(folder));
    std::string names;
    std::map<std::string, int> keys;
    for (const Listed& e : listed) {
        names += " '" + e.name + "'";
        // Lookups by name ignore ASCII case, so A.dff and a.dff count as duplicates here.
        std::string key = e.name;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        ASSERT_EQ(++keys[key], 1) << "names must be unique here: " << e.name;
    }
    if (!listed.empty()) {
        const CliRun r = runCli(tmp, "extract -y '" + archive + "' --to " + folder + names);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    const std::vector<ReaderView> views = readIndependently(tmp, {archive});
    ASSERT_EQ(views.size(), 1u);
    ASSERT_EQ(views[0].error, "");
    const std::vector<ReaderRecord>& records = views[0].records;
    ASSERT_EQ(records.size(), listed.size());
    for (std::size_t slot = 0; slot < listed.size(); ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot) + " " + listed[slot].name);
        const ReaderRecord& r = records[slot];
        EXPECT_EQ(r.name, listed[slot].name);
        EXPECT_EQ(r.offset, listed[slot].offset);
        // Korvex writes sizes the games can stream: the upper half stays zero.
        EXPECT_EQ(r.streamingSize, listed[slot].size);
        EXPECT_EQ(r.storedSize, 0u);
        ASSERT_TRUE(r.data.has_value());
        EXPECT_EQ(*r.data, readFile(tmp.file(folder + "/" + listed[slot].name)));
    }
}

} // namespace korvex::test
