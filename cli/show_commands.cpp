/*
 * Reports what one archive entry holds, and has a texture dictionary's textures written out as PNG
 * files. runShow has the entry read into a FoundEntry, then formats it either as a JSON document,
 * which showDocument builds from the helpers above it, or as the text of
 * commands::texts::showText. Printing starts after the reading has ended, so a failed lookup puts
 * no part of a document on standard output. runTextures sets up the user port and passes the work
 * on; finished makes the exit status from its result.
 */
#include "cli/show_commands.h"

#include "cli/batch_commands.h"
#include "cli/exit_status.h"
#include "cli/json_document.h"
#include "cli/report_commands.h"
#include "cli/terminal_port.h"
#include "commands/show_command.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace korvex::cli {

namespace {

using nlohmann::ordered_json;

ordered_json problemJson(const formats::Problem& p) {
    ordered_json j;
    j["fault"] = formats::faultName(p.fault);
    j["part"] = formats::partName(p.part);
    j["offset"] = p.offset;
    j["value"] = p.value;
    return j;
}

// No problem gives an explicit null, so the member is there either way. The nullptr is wrapped
// because both arms of the conditional need one type.
ordered_json optionalProblem(const std::optional<formats::Problem>& p) {
    return p ? problemJson(*p) : ordered_json(nullptr);
}

ordered_json pointJson(const formats::Vec3& v) { return ordered_json::array({v.x, v.y, v.z}); }

// Serves two callers: a model's clump nests the whole result as its "collision", while an entry
// that is itself a collision file has the two members moved up into its document. A member added
// here reaches the first by itself, the second only when showDocument moves it too.
ordered_json collisionJson(const formats::CollisionFile& file) {
    // Made an array outright, as the other lists here are: a default ordered_json is null, and a
    // file without models would then give null instead of [].
    ordered_json models = ordered_json::array();
    for (const formats::CollisionModel& m : file.models) {
        ordered_json j;
        // dump throws on a string that is not UTF-8; putBytes gives such a name as null and keeps
        // its bytes in the hex member.
        putBytes(j, "name", m.name);
        j["version"] = m.version;
        j["modelId"] = m.modelId;
        j["spheres"] = m.spheres;
        j["boxes"] = m.boxes;
        j["lines"] = m.lines;
        j["vertices"] = m.vertices;
        j["faces"] = m.faces;
        j["faceGroups"] = m.faceGroups;
        j["shadowVertices"] = m.shadowVertices;
        j["shadowFaces"] = m.shadowFaces;
        // nlohmann/json makes an object of a braced list whose elements are all pairs starting
        // with a string, so this is {"min": [x, y, z], ..., "radius": r}.
        j["bounds"] = {{"min", pointJson(m.bounds.min)},
                       {"max", pointJson(m.bounds.max)},
                       {"centre", pointJson(m.bounds.centre)},
                       {"radius", m.bounds.radius}};
        j["problem"] = optionalProblem(m.problem);
        models.push_back(std::move(j));
    }
    ordered_json doc;
    doc["models"] = std::move(models);
    doc["trailingBytes"] = file.trailingBytes;
    return doc;
}

// The first model's version speaks for the whole file: versions 3 and 1, in that order, give "sa".
// The empty check has to come first, since there is no front() to read without models.
const char* collisionGame(const formats::CollisionFile& file) {
    if (file.models.empty()) return "unknown";
    const unsigned v = file.models.front().version;
    return v == 1 ? "gta3-or-vc" : v == 2 || v == 3 ? "sa" : "unknown";
}

// Members come out in the order they are assigned here. Those up to "game" and the two on problems
// are in every document; the ones between depend on which of dictionary, model and collision the
// content has.
ordered_json showDocument(const commands::FoundEntry& entry) {
    const commands::EntryContent& c = entry.content;
    ordered_json doc = newDocument();
    putBytes(doc, "name", entry.name);
    doc["slot"] = entry.slot;
    doc["bytes"] = entry.bytes;
    doc["kind"] = formats::kindName(c.kind);
    if (const auto version = c.version()) {
        doc["version"] = formats::versionText(version->number);
        doc["build"] = version->build;
        doc["game"] = formats::gameName(formats::gameOf(version->number));
    } else {
        doc["version"] = nullptr;
        doc["build"] = nullptr;
        doc["game"] = c.collision ? collisionGame(*c.collision) : "unknown";
    }
    if (c.dictionary) {
        const formats::TextureDictionary& d = *c.dictionary;
        doc["deviceId"] = d.deviceId;
        doc["declaredCount"] = d.declaredCount;
        ordered_json textures = ordered_json::array();
        for (const formats::Texture& t : d.textures) {
            ordered_json j;
            putBytes(j, "name", t.name);
            putBytes(j, "mask", t.maskName);
            j["width"] = t.width;
            j["height"] = t.height;
            j["format"] = formats::formatName(t.format);
            j["platform"] = formats::platformName(t.platform);
            j["depth"] = t.depth;
            j["mipLevels"] = t.mipCount;
            j["alpha"] = t.alpha;
            j["problem"] = optionalProblem(t.problem);
            textures.push_back(std::move(j));
        }
        doc["textures"] = std::move(textures);
    }
    if (c.model) {
        ordered_json clumps = ordered_json::array();
        for (const formats::Clump& clump : c.model->clumps) {
            ordered_json j;
            ordered_json frames = ordered_json::array();
            for (const formats::Frame& f : clump.frames) {
                ordered_json fj;
                putBytes(fj, "name", f.name);
                fj["parent"] = f.parent;
                frames.push_back(std::move(fj));
            }
            j["frames"] = std::move(frames);
            ordered_json geometries = ordered_json::array();
            for (const formats::Geometry& g : clump.geometries) {
                ordered_json gj;
                gj["vertices"] = g.vertices;
                gj["triangles"] = g.triangles;
                gj["morphTargets"] = g.morphTargets;
                gj["uvSets"] = g.uvSets;
                gj["native"] = g.native;
                ordered_json materials = ordered_json::array();
                // Goes through the slots, not the material list, so a material that several slots
                // name is repeated: slots 0, 0, 1 give three elements, the first two alike.
                for (const std::uint32_t slot : g.materialSlots) {
                    const formats::Material& m = g.materials.at(slot);
                    ordered_json mj;
                    mj["colour"] = m.colour;
                    if (m.textured) {
                        ordered_json tj;
                        putBytes(tj, "name", m.texture);
                        putBytes(tj, "mask", m.mask);
                        mj["texture"] = std::move(tj);
                    } else {
                        mj["texture"] = nullptr;
                    }
                    materials.push_back(std::move(mj));
                }
                gj["materials"] = std::move(materials);
                geometries.push_back(std::move(gj));
            }
            j["geometries"] = std::move(geometries);
            ordered_json atomics = ordered_json::array();
            for (const formats::Atomic& a : clump.atomics)
                atomics.push_back({{"frame", a.frame}, {"geometry", a.geometry}});
            j["atomics"] = std::move(atomics);
            j["lights"] = clump.lights;
            j["cameras"] = clump.cameras;
            j["collision"] = clump.collision ? collisionJson(*clump.collision) : ordered_json(nullptr);
            clumps.push_back(std::move(j));
        }
        doc["clumps"] = std::move(clumps);
        ordered_json names = ordered_json::array();
        for (const std::string& name : c.model->textureNames()) {
            ordered_json n;
            putBytes(n, "name", name);
            names.push_back(std::move(n));
        }
        doc["textureNames"] = std::move(names);
    }
    if (c.collision) {
        ordered_json col = collisionJson(*c.collision);
        doc["models"] = std::move(col["models"]);
        doc["trailingBytes"] = std::move(col["trailingBytes"]);
    }
    ordered_json problems = ordered_json::array();
    std::uint64_t more = 0;
    if (const formats::Problems* p = c.problems()) {
        for (const formats::Problem& each : p->list) problems.push_back(problemJson(each));
        more = p->more;
    }
    doc["problems"] = std::move(problems);
    doc["moreProblems"] = more;
    return doc;
}

} // namespace

int runShow(const Given& given) {
    TerminalUserPort user;
    noteLongLookups(user, {given.name});
    commands::FoundEntry entry;
    const commands::CommandResult result =
        commands::readNamedEntry(user, [&] { return given.archive; }, given.name, entry);
    // Done alone is not enough: a command can finish with the name in notFound, so both are tested
    // before the entry is used.
    if (result.outcome != commands::Outcome::Done || !result.notFound.empty())
        return finished(user, result);
    // The archive is closed by now: the output may wait for its reader as long as it likes.
    const std::string text =
        given.json ? showDocument(entry).dump(2) + "\n"
                   : commands::texts::showText(entry, [&](std::string_view name) {
                         return user.shown(name);
                     });
    // Written by length, so a NUL byte would not cut the text short. The count fwrite returns can
    // go unread: a failed write sets the stream's error flag, which ferror reads below, after
    // fflush has pushed out what was still buffered.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) != 0 || std::ferror(stdout) ? kExitFailed : kExitOk;
}

// The folder goes in twice: to the port, among its settings, and to exportTextures as the place to
// write.
int runTextures(const Given& given) {
    TerminalUserPort user({.yes = given.yes,
                           .keepGoing = given.keepGoing,
                           .offersKeepGoing = true,
                           .existingFile = std::nullopt,
                           .answersOnInput = true,
                           .folder = given.folder});
    noteLongLookups(user, {given.name});
    return finished(user, commands::exportTextures(user, [&] { return given.archive; }, given.name,
                                                   given.folder));
}

} // namespace korvex::cli
