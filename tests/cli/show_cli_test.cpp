// korvex-cli show and textures, run as a user runs them, on archives of files the tests build to
// the layouts' rules.

#include "formats/pixels.h"
#include "formats/png.h"
#include "tests/cli/cli_run.h"
#include "tests/support/archive_builder.h"
#include "tests/support/game_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace korvex;
using namespace korvex::test;

namespace {

// Builds small archives in a temporary folder, runs korvex-cli on them as a child program, and
// checks its exit status, its two output streams and the files it leaves. The texture, model and
// collision builders feed Fixture, which packs their bytes into a.img; a test then passes that
// folder to runCli and reads the CliRun it returns. Each test builds its own folder, so none
// depends on another's files. Messages are expected in Russian unless the test passes LANGUAGE=en.
// Written PNGs are compared byte for byte with ones encoded here from the same colour.
const Rgba kRed{255, 0, 0, 255};
// Blue at half alpha: swapping red with blue, or dropping alpha, would change the expected PNG.
const Rgba kSeeThrough{0, 0, 255, 128};

// Pure red survives DXT1's 5-6-5 bit colours exactly (255 packs to 31 and unpacks to 255), so the
// decoded texture can be compared without a tolerance.
TextureFixture body() { return solidTexture("body", TexFormat::Dxt1, 9, 4, 4, 1, {kRed}); }
// Uses an uncompressed format because DXT1 could not hold an alpha of 128. The two levels are 8x8
// and 4x4; textures is expected to write just the 8x8 one.
TextureFixture glass() {
    return solidTexture("glass", TexFormat::Argb8888, 9, 8, 8, 2, {kSeeThrough});
}

// The third material has no texture: it counts among the 3 materials but adds nothing to the list
// of texture names. "Glass" is spelt unlike the dictionary's "glass", so the tests see that show
// keeps the model's own spelling.
std::string oneTriangleModel() {
    ClumpFixture c;
    c.frames = {{"root", -1}, {"wheel", 0}};
    GeometryFixture g;
    g.materials = {{.texture = "body", .mask = ""}, {.texture = "Glass", .mask = ""}, {}};
    c.geometries = {g};
    c.atomics = {{}};
    return clumpChunk(c);
}

// Only the name, id and box are set here. The COL3 version and the bounds with radius 2 that the
// tests expect come from the fixture support, so a change of its defaults shows up in these tests.
std::string oneBoxCollision() {
    ColModelFixture m;
    m.name = "box";
    m.modelId = 7;
    m.boxes = {{{-1, -1, -1}, {1, 1, 1}}};
    return collisionModel(m);
}

// An archive of one of each kind and a file of no kind the readers know.
struct Fixture {
    TempDir tmp;
    explicit Fixture(std::vector<TextureFixture> textures = {body(), glass()}) {
        // The textures tests write to this folder, and it has to exist first: --to with a missing
        // folder ends with status 2.
        std::filesystem::create_directory(tmp.file("out"));
        // The order of the add calls fixes the slots the tests expect: car.txd is slot 0 and
        // car.dff slot 1.
        ArchiveBuilder()
            .add("car.txd", textureDictionary(textures))
            .add("car.dff", oneTriangleModel())
            .add("box.col", oneBoxCollision())
            .add("notes.dat", "hello")
            .writeSingleFile(tmp.file("a.img"));
    }
};

// Appends four bytes for each pixel, so a side of 4 gives 16 pixels and 64 bytes. As all pixels
// are equal, their order does not matter.
std::vector<std::uint8_t> solidPng(std::uint32_t side, const Rgba& colour) {
    formats::Image image{side, side, {}};
    for (std::uint32_t i = 0; i < side * side; ++i)
        image.rgba.insert(image.rgba.end(), colour.begin(), colour.end());
    // Comparing whole files means the program's PNG must match this encoder's output in every
    // byte, not only in its pixels.
    return formats::encodePng(image);
}

// readFile gives a string, so the encoded bytes are turned into one to be compared with it.
std::string asString(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(CliShow, TellsWhatEachKindOfEntryHolds) {
    Fixture f;
    // Lists the lines that must appear, not the whole output: neither their order nor extra lines
    // are checked. "CAR.DFF" is asked for in capitals and found as car.dff, so the lookup ignores
    // case while the output keeps the archive's spelling.
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"car.txd",
         {"Entry: car.txd (slot 0, 2048 bytes)", "Kind: texture dictionary (.txd)",
          "RenderWare: 3.6.0.3 (build ffff), San Andreas", "Textures: 2 (the header says 2)",
          "  body: 4x4, DXT1, D3D9, levels: 1", "  glass: 8x8, 8888, D3D9, levels: 2, with alpha"}},
        {"CAR.DFF",
         {"Entry: car.dff (slot 1, 2048 bytes)", "Kind: model (.dff)",
          "Clump 0: 2 frames, 1 geometries, 1 atomics, 0 lights, 0 cameras",
          "  frame 1: wheel (parent 0)",
          "  geometry 0: 3 vertices, 1 triangles, 1 UV sets, 3 materials",
          "  atomic 0: frame 0, geometry 0", "Textures: body, Glass"}},
        {"box.col",
         {"Kind: collision file (.col)", "Game by the COL version: San Andreas", "Models: 1",
          "  box (COL3, id 7): 0 spheres, 1 boxes, 0 lines, 0 vertices, 0 faces",
          "    bounds: from (-1, -1, -1) to (1, 1, 1), centre (0, 0, 0), radius 2"}},
        {"notes.dat", {"Kind: unknown (no texture dictionary, model or collision file)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(f.tmp, {"show", "a.img", c.name}, {"LANGUAGE=en"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The added newline pins the end of the line: without it "levels: 1" would also match
        // "levels: 12".
        for (const std::string& l : c.lines) EXPECT_TRUE(contains(r.out, l + "\n")) << l << "\n" << r.out;
        EXPECT_FALSE(contains(r.out, "damage")) << r.out;
    }
    // Russian where no language is asked for.
    const CliRun r = runCli(f.tmp, "show a.img car.dff");
    EXPECT_TRUE(contains(r.out, "Вид: модель (.dff)\n")) << r.out;
}

#ifndef _WIN32 // the validator runs where the package does
// show --json for each kind of entry, a damaged one too, matches the schema.
TEST(CliShow, JsonMatchesTheSchema) {
    Fixture f;
    // Keeps only the first 60 bytes of a dictionary, so its texture is cut short while the archive
    // around it can still be read.
    writeArchive(ArchiveBuilder().add("cut.txd", textureDictionary({body()}).substr(0, 60)),
                 f.tmp.file("b.img"), false);
    // The validator's command line; each saved output is appended below, so one Python run checks
    // them all.
    std::vector<std::string> argv{"/usr/bin/env", "python3", KORVEX_JSON_VALIDATOR,
                                  KORVEX_JSON_SCHEMA};
    for (const char* args : {"a.img car.txd", "a.img car.dff", "a.img box.col", "a.img notes.dat",
                             "b.img cut.txd"}) {
        SCOPED_TRACE(args);
        const CliRun r = runCli(f.tmp, std::string("show --json ") + args);
        EXPECT_EQ(r.status, 0) << r.err;
        // argv grows by one on each pass, which makes the names differ: show4.json for the first,
        // show8.json for the last.
        const std::string saved = f.tmp.file("show" + std::to_string(argv.size()) + ".json");
        writeFile(saved, r.out);
        argv.push_back(saved);
    }
    const int status = runProgram(f.tmp.path(), argv, {}, f.tmp.file("v.out"), f.tmp.file("v.err"));
    EXPECT_EQ(status, 0) << readFile(f.tmp.file("v.err"));
}
#endif

TEST(CliShow, JsonGivesTheSameFacts) {
    Fixture f;
    using nlohmann::json;
    json txd = json::parse(runCli(f.tmp, "show --json a.img car.txd").out);
    EXPECT_EQ(txd["kind"], "txd");
    EXPECT_EQ(txd["version"], "3.6.0.3");
    EXPECT_EQ(txd["game"], "sa");
    // ASSERT, not EXPECT: indexing a non-const json array past its end would grow it with nulls,
    // and the checks below would then report those instead of the wrong size.
    ASSERT_EQ(txd["textures"].size(), 2u);
    EXPECT_EQ(txd["textures"][1]["name"], "glass");
    // The name's bytes in hex: g is 67, l 6c, a 61 and s 73.
    EXPECT_EQ(txd["textures"][1]["nameHex"], "676c617373");
    EXPECT_EQ(txd["textures"][1]["format"], "8888");
    EXPECT_EQ(txd["textures"][1]["width"], 8);
    EXPECT_EQ(txd["textures"][1]["mipLevels"], 2);
    // A sound file gives an empty array, not a missing key, which would read as null here.
    EXPECT_EQ(txd["problems"], json::array());

    json dff = json::parse(runCli(f.tmp, "show --json a.img car.dff").out);
    EXPECT_EQ(dff["kind"], "dff");
    EXPECT_EQ(dff["clumps"][0]["geometries"][0]["triangles"], 1);
    EXPECT_EQ(dff["clumps"][0]["frames"][1]["name"], "wheel");
    EXPECT_EQ(dff["clumps"][0]["geometries"][0]["materials"][2]["texture"], nullptr);
    ASSERT_EQ(dff["textureNames"].size(), 2u);
    EXPECT_EQ(dff["textureNames"][1]["name"], "Glass");

    json col = json::parse(runCli(f.tmp, "show --json a.img box.col").out);
    EXPECT_EQ(col["kind"], "col");
    // The version field is null for a collision file, yet the game is still given, from the COL
    // version.
    EXPECT_EQ(col["version"], nullptr);
    EXPECT_EQ(col["game"], "sa");
    EXPECT_EQ(col["models"][0]["boxes"], 1);
    EXPECT_EQ(col["models"][0]["modelId"], 7);
    EXPECT_EQ(col["models"][0]["bounds"]["max"], json::array({1.0, 1.0, 1.0}));

    EXPECT_EQ(json::parse(runCli(f.tmp, "show --json a.img notes.dat").out)["kind"], "unknown");
}

// Status 1 is for a name the archive lacks, 3 for an archive that cannot be opened, and 2 for a
// command line with too few or too many names.
TEST(CliShow, ExitStatuses) {
    Fixture f;
    CliRun r = runCli(f.tmp, "show a.img nothere.txd");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "нет в архиве: nothere.txd")) << r.err;
    EXPECT_EQ(runCli(f.tmp, "show missing.img car.txd").status, 3);
    EXPECT_EQ(runCli(f.tmp, "show a.img").status, 2);
    EXPECT_EQ(runCli(f.tmp, "show a.img car.txd car.dff").status, 2);
}

TEST(CliShow, ADamagedDictionaryShowsWhatIsSoundAndTheDamage) {
    TempDir tmp;
    TextureFixture cut = glass();
    // The first size is left to the builder. The second claims 1048576 bytes where a 4x4 level of
    // four-byte pixels takes 64.
    cut.levelSizes = {std::nullopt, 1u << 20}; // its second level claims more than there is
    ArchiveBuilder().add("cut.txd", textureDictionary({body(), cut})).writeSingleFile(tmp.file("a.img"));
    const CliRun r = runCli(tmp, {"show", "a.img", "cut.txd"}, {"LANGUAGE=en"});
    // Damage is part of the report, not a failure of the command, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "  body: 4x4, DXT1, D3D9, levels: 1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "damage: ")) << r.out;
}

TEST(CliShow, NamesFromTheFileAreShownEscaped) {
    Fixture f({solidTexture("\x1b[31mred", TexFormat::Dxt1, 9, 4, 4, 1, {kRed})});
    const CliRun r = runCli(f.tmp, {"show", "a.img", "car.txd"}, {"LANGUAGE=en"});
    EXPECT_TRUE(contains(r.out, "  \\033[31mred: 4x4")) << r.out;
    // The output is captured here, not shown on a terminal, and still must not hold the raw escape
    // byte.
    EXPECT_FALSE(contains(r.out, "\x1b")) << r.out;
}

TEST(CliTextures, WritesEachTextureAsAPng) {
    Fixture f;
    const CliRun r = runCli(f.tmp, "textures a.img CAR.TXD --to out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The summary goes to standard error, which leaves standard output empty.
    EXPECT_EQ(r.err, "Записано текстур: 2\n");
    EXPECT_EQ(readFile(f.tmp.file("out/body.png")), asString(solidPng(4, kRed)));
    EXPECT_EQ(readFile(f.tmp.file("out/glass.png")), asString(solidPng(8, kSeeThrough)));
}

TEST(CliTextures, ATextureNameThatIsNoPlainFileNameIsRefused) {
    for (const std::string name : {"../evil", "a/b", ".", "..", "", "bell\a"}) {
        SCOPED_TRACE(name);
        // The refused texture comes first, so body.png can be written only if the command carries
        // on past it.
        Fixture f({solidTexture(name, TexFormat::Dxt1, 9, 4, 4, 1, {kRed}), body()});
        CliRun r = runCli(f.tmp, "textures a.img car.txd --to out");
        EXPECT_EQ(r.status, 3) << r.err; // a failure without --keep-going: it failed
        EXPECT_TRUE(contains(r.err, "123")) << r.err;
        r = runCli(f.tmp, "textures --keep-going a.img car.txd --to out");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "Записано текстур: 1")) << r.err;
        std::vector<std::string> files;
        // Walks the whole temporary folder, not just out, because "../evil" would land beside out.
        // The two captured streams are skipped.
        for (const auto& e : std::filesystem::recursive_directory_iterator(f.tmp.path()))
            if (e.path().filename() != "stdout" && e.path().filename() != "stderr")
                files.push_back(std::filesystem::relative(e.path(), f.tmp.path()).generic_string());
        // Directory iteration has no fixed order.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"a.img", "out", "out/body.png"}));
    }
}

TEST(CliTextures, ASecondTextureOfTheSameNameIsLeftOutAndNamed) {
    // The names differ only in case, and the second texture is green, so an overwrite would show
    // in the contents of body.png.
    Fixture f({body(), solidTexture("BODY", TexFormat::Dxt1, 9, 4, 4, 1, {{0, 255, 0, 255}})});
    const CliRun r = runCli(f.tmp, "textures a.img car.txd --to out");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Записано текстур: 1\nне записана: out/BODY.png (текстура с тем же "
                                "именем уже записана)"))
        << r.err;
    // One file, the first texture's (a folder on Windows does not tell the two names apart).
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(f.tmp.file("out")))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"body.png"});
    EXPECT_EQ(readFile(f.tmp.file("out/body.png")), asString(solidPng(4, kRed)));
}

TEST(CliTextures, AnExistingFileIsAskedAboutAsExtractAsks) {
    Fixture f;
    writeFile(f.tmp.file("out/body.png"), "mine");
    CliRun r = runCli(f.tmp, "textures a.img car.txd --to out");
    // Without -y nothing agrees to the overwrite, so the command stops and the file keeps its
    // contents; -y below replaces it.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "\"out/body.png\" уже существует.")) << r.err;
    EXPECT_EQ(readFile(f.tmp.file("out/body.png")), "mine");
    r = runCli(f.tmp, "textures -y a.img car.txd --to out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(f.tmp.file("out/body.png")), asString(solidPng(4, kRed)));
}

TEST(CliTextures, NeverWritesOverTheArchive) {
    TempDir tmp;
    // The archive itself is called a.png and its texture "a", so writing into "." would aim at the
    // archive. Neither -y nor --keep-going may lift that refusal.
    ArchiveBuilder()
        .add("t.txd", textureDictionary({solidTexture("a", TexFormat::Dxt1, 9, 4, 4, 1, {kRed})}))
        .writeSingleFile(tmp.file("a.png"));
    const std::string before = readFile(tmp.file("a.png"));
    const CliRun r = runCli(tmp, "textures -y --keep-going a.png t.txd --to .");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Поверх него ничего не записывается")) << r.err;
    EXPECT_EQ(readFile(tmp.file("a.png")), before);
}

TEST(CliTextures, WhatCannotBeWritten) {
    Fixture f;
    // Not a dictionary.
    CliRun r = runCli(f.tmp, "textures a.img car.dff --to out");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "Запись car.dff не словарь текстур.\nВид: модель (.dff)")) << r.err;
    EXPECT_EQ(runCli(f.tmp, "textures a.img nothere.txd --to out").status, 1);
    EXPECT_EQ(runCli(f.tmp, "textures a.img car.txd --to nowhere").status, 2);
    EXPECT_EQ(runCli(f.tmp, "textures a.img car.txd").status, 2);

    // A texture the readers name but do not decode (the PS2's) is left out and named.
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("out"));
    // The local variable hides the function body() from its own initialiser on, hence the leading
    // ::.
    const std::string body = textureNative(::body()) + ps2TextureNative("ps2tex", "");
    // The length of 4 is needed: built from the literal alone, the string would end at its first
    // zero byte.
    const std::string txd = rwChunk(0x16, rwChunk(0x01, std::string("\x02\x00\x02\x00", 4)) + body);
    ArchiveBuilder().add("mixed.txd", txd).writeSingleFile(tmp.file("a.img"));
    r = runCli(tmp, "textures a.img mixed.txd --to out");
    // Unlike a refused name, a texture that cannot be decoded does not stop the command: without
    // --keep-going the status is 1, and body.png is written.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "не записана: out/ps2tex.png (")) << r.err;
    EXPECT_TRUE(std::filesystem::exists(tmp.file("out/body.png")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out/ps2tex.png")));
}
