/*
 * Finds one entry of an archive by name, reads its bytes and works out what they hold, then either
 * puts that into lines of text or writes a dictionary's textures out as PNG files. Both commands
 * go through readEntry, which fills a FoundEntry and closes the archive again, so decoding,
 * questions and writing happen without it open. The kind is judged from the bytes and decides
 * which one parsed form is filled; the text follows whichever form is set. Export also collects
 * the archive's own files while the archive is open, so that no PNG lands on them. A name without
 * an entry goes into notFound, while failures are shown to the user and set the outcome.
 */
#include "commands/show_command.h"

#include "commands/extract_command.h"
#include "commands/open_archive.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "formats/pixels.h"
#include "formats/png.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <charconv>
#include <cstdio>
#include <set>

namespace korvex::commands {

// A collision file or an unknown kind gives none, and showText then prints no RenderWare line.
std::optional<formats::Version> EntryContent::version() const {
    if (dictionary) return dictionary->version;
    if (model) return model->version;
    return std::nullopt;
}

// The pointer leads into this object, so it must not outlive the content or be kept across a
// change to it. Null means that no reader ran, which is not the same as an empty list.
const formats::Problems* EntryContent::problems() const {
    if (dictionary) return &dictionary->problems;
    if (model) return &model->problems;
    if (collision) return &collision->problems;
    return nullptr;
}

EntryContent readContent(formats::Bytes bytes) {
    EntryContent content;
    content.kind = formats::sniff(bytes);
    switch (content.kind) {
    case formats::Kind::TextureDictionary:
        content.dictionary = formats::readTextureDictionary(bytes, formats::Detail::Full);
        break;
    case formats::Kind::Model: content.model = formats::readModel(bytes); break;
    case formats::Kind::Collision: content.collision = formats::readCollisions(bytes); break;
    case formats::Kind::Unknown: break;
    }
    return content;
}

namespace texts {

namespace {

std::string n(std::uint64_t v) { return std::to_string(v); }

// A float as the shortest text that reads back as it, whatever the locale.
std::string number(float v) {
    // The shortest form of a float needs at most nine digits, so with sign, point and exponent it
    // takes 15 characters at the longest, as in -1.23456789e-38. The buffer therefore always
    // suffices and the error code is not looked at.
    char text[32];
    // to_chars writes no terminating zero, so the length has to come from r.ptr: 0.1f gives the
    // three characters 0.1, and 1.0f gives just 1.
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string point(const formats::Vec3& v) {
    return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")";
}

void line(std::string& text, const std::string& l) { text += l + "\n"; }

// Null problems, as an unknown kind has them, add nothing. The faults beyond those listed are only
// counted, in one last line.
void problemLines(std::string& text, const formats::Problems* problems) {
    if (!problems) return;
    for (const formats::Problem& p : problems->list) line(text, problemText(p));
    if (problems->more > 0) line(text, kShowMoreProblems.with({n(problems->more)}));
}

// The first model speaks for the whole file: with versions 1 and then 3 the answer is still GTA
// III or Vice City. A file without models gives Unknown, and the check for it must come before
// front(), which is undefined on an empty vector.
formats::Game collisionGame(const formats::CollisionFile& file) {
    if (file.models.empty()) return formats::Game::Unknown;
    switch (file.models.front().version) {
    case 1: return formats::Game::Gta3OrViceCity;
    case 2:
    case 3: return formats::Game::SanAndreas;
    default: return formats::Game::Unknown;
    }
}

void collisionLines(std::string& text, const formats::CollisionFile& file,
                    const std::function<std::string(std::string_view)>& shown) {
    for (const formats::CollisionModel& m : file.models) {
        line(text, kShowCollisionModel.with({shown(m.name), n(m.version), n(m.modelId),
                                             n(m.spheres), n(m.boxes), n(m.lines), n(m.vertices),
                                             n(m.faces)}));
        line(text, kShowBounds.with({point(m.bounds.min), point(m.bounds.max),
                                     point(m.bounds.centre), number(m.bounds.radius)}));
        // The shadow line appears from version 3 on, and only if at least one of the two counts is
        // not zero.
        if (m.version >= 3 && (m.shadowVertices > 0 || m.shadowFaces > 0))
            line(text, kShowShadow.with({n(m.shadowVertices), n(m.shadowFaces)}));
    }
}

} // namespace

// The switch has no default, so a compiler can warn when a new game is added without a case.
// Unknown leaves the switch and takes the text after it.
std::string gameText(formats::Game game) {
    switch (game) {
    case formats::Game::Gta3: return "GTA III";
    case formats::Game::Gta3OrViceCity: return std::string(kGameGta3OrViceCity.shown());
    case formats::Game::ViceCity: return "Vice City";
    case formats::Game::SanAndreas: return "San Andreas";
    case formats::Game::Unknown: break;
    }
    return std::string(kGameUnknown.shown());
}

std::string kindLine(formats::Kind kind) {
    switch (kind) {
    case formats::Kind::TextureDictionary: return std::string(kShowKindTextureDictionary.shown());
    case formats::Kind::Model: return std::string(kShowKindModel.shown());
    case formats::Kind::Collision: return std::string(kShowKindCollision.shown());
    case formats::Kind::Unknown: break;
    }
    return std::string(kShowKindUnknown.shown());
}

std::string problemText(const formats::Problem& problem) {
    return kShowProblem.with({formats::faultName(problem.fault), formats::partName(problem.part),
                              n(problem.offset), n(problem.value)});
}

// The order is fixed: entry, kind, version if there is one, the part for the parsed form, then the
// reader's problems. Names go through `shown` before they enter a line, while numbers and fixed
// texts go in directly.
std::string showText(const FoundEntry& entry,
                     const std::function<std::string(std::string_view)>& shown) {
    std::string text;
    const EntryContent& c = entry.content;
    line(text, kShowEntry.with({shown(entry.name), n(entry.slot), n(entry.bytes)}));
    line(text, kindLine(c.kind));
    if (const auto version = c.version()) {
        // Four hex digits at least, padded with zeros: build 15 becomes 000f. A 32-bit value takes
        // at most eight digits and the terminator, which fits in 16.
        char build[16];
        std::snprintf(build, sizeof build, "%04x", static_cast<unsigned>(version->build));
        line(text, kShowVersion.with({formats::versionText(version->number), build,
                                      gameText(formats::gameOf(version->number))}));
    }
    if (c.dictionary) {
        const formats::TextureDictionary& d = *c.dictionary;
        // The number of textures read stands beside the number the header declares, so a
        // dictionary that gave fewer than it claims can be told at a glance.
        line(text, kShowTextureCount.with({n(d.textures.size()), n(d.declaredCount)}));
        for (const formats::Texture& t : d.textures) {
            line(text, kShowTexture.with({shown(t.name), n(t.width), n(t.height),
                                          formats::formatName(t.format),
                                          formats::platformName(t.platform), n(t.mipCount),
                                          t.alpha ? kShowAlpha.shown() : ""}));
            if (!t.maskName.empty()) line(text, kShowMask.with({shown(t.maskName)}));
            // This is the texture's own problem, shown beneath it; the dictionary's list of
            // problems follows at the end of the text.
            if (t.problem) line(text, kShowUndecodable.with({problemText(*t.problem)}));
        }
    }
    if (c.model) {
        const formats::Model& m = *c.model;
        // Clumps are numbered from 0, and the numbers of frames, geometries and atomics start at 0
        // again in each clump.
        for (std::size_t i = 0; i < m.clumps.size(); ++i) {
            const formats::Clump& clump = m.clumps[i];
            line(text, kShowClump.with({n(i), n(clump.frames.size()), n(clump.geometries.size()),
                                        n(clump.atomics.size()), n(clump.lights),
                                        n(clump.cameras)}));
            for (std::size_t f = 0; f < clump.frames.size(); ++f) {
                const formats::Frame& frame = clump.frames[f];
                // A negative parent means the frame has none and is shown as a dash, not as a
                // number.
                line(text, kShowFrame.with({n(f), shown(frame.name),
                                            frame.parent < 0 ? "-" : std::to_string(frame.parent)}));
            }
            for (std::size_t g = 0; g < clump.geometries.size(); ++g) {
                const formats::Geometry& geometry = clump.geometries[g];
                line(text, kShowGeometry.with({n(g), n(geometry.vertices), n(geometry.triangles),
                                               n(geometry.uvSets), n(geometry.materialSlots.size()),
                                               geometry.native ? kShowNative.shown() : ""}));
            }
            for (std::size_t a = 0; a < clump.atomics.size(); ++a)
                line(text, kShowAtomic.with({n(a), n(clump.atomics[a].frame),
                                             n(clump.atomics[a].geometry)}));
            if (clump.collision)
                line(text, kShowEmbeddedCollision.with({n(clump.collision->models.size())}));
        }
        std::string names;
        for (const std::string& name : m.textureNames())
            names += (names.empty() ? "" : ", ") + shown(name);
        line(text, kShowTextureNames.with({names.empty() ? std::string(kShowNone.shown()) : names}));
    }
    if (c.collision) {
        const formats::CollisionFile& file = *c.collision;
        line(text, kShowCollisionGame.with({gameText(collisionGame(file))}));
        line(text, kShowCollisionCount.with({n(file.models.size())}));
        collisionLines(text, file, shown);
        if (file.trailingBytes > 0) {
            // An archive pads an entry with zeros to whole blocks: that is no content to show.
            bool zeros = true;
            // With 4096 bytes of data and 100 trailing, the check covers bytes 3996 to 4095 and
            // ends at the first that is not zero. The subtraction is unsigned, so entry.data must
            // be the same bytes the collision file was read from, or `from` could wrap round.
            const std::size_t from = entry.data.size() - static_cast<std::size_t>(file.trailingBytes);
            for (std::size_t i = from; i < entry.data.size() && zeros; ++i) zeros = entry.data[i] == 0;
            if (!zeros) line(text, kShowTrailing.with({n(file.trailingBytes)}));
        }
    }
    problemLines(text, c.problems());
    return text;
}

} // namespace texts

namespace {

// Shared by both commands. `files` may be null; a caller that is going to write files passes it to
// learn which paths belong to the archive. `out` is complete only when the outcome is Done and
// notFound is empty.
CommandResult readEntry(UserPort& user, const ArchivePath& archivePath, const std::string& name,
                        FoundEntry& out, ArchiveFiles* files) {
    CommandResult result;
    engine::Archive archive;
    if (!openArchive(user, archive, archivePath(), false, engine::WriteOptions{}, result))
        return result;
    // The name is a file name as the command line gives it; the archive holds entry names (the
    // same bytes except on Windows, where one the code page cannot hold is no entry's).
    const std::string entryName = platform::entryNameForFile(name);
    // A name that cannot be put exactly into entry form, or that comes out empty, is not looked up
    // at all and ends as not found, so an altered spelling cannot match some other entry.
    const auto slot = platform::entryNameIsExact(name) && !entryName.empty()
                          ? archive.find(entryName)
                          : std::nullopt;
    if (!slot) {
        archive.close();
        result.notFound.push_back(name);
        return result;
    }
    // A copy of the record, since its name is still needed after the archive is closed.
    const engine::Record record = archive.records()[*slot];
    // As they were when the entry was read: nothing is written over them (one that cannot say
    // which file it is is left out, as nothing can land on it by that name either).
    if (files) ArchiveFiles::of(archive, *files);
    if (!archive.readEntry(record, out.data)) {
        // The error is copied before close, so that closing cannot change what the message
        // reports.
        const engine::Error error = archive.error();
        archive.close();
        user.message(texts::readFailure(user.shown(engine::recordName(record)),
                                        user.shown(error.path), error.text()),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    archive.close();
    out.slot = *slot;
    out.name = engine::recordName(record);
    out.bytes = out.data.size();
    // The content is read from out.data, not from a temporary, because later steps go back to
    // these bytes: showText for the trailing ones, exportTextures for the pixels.
    out.content = readContent(formats::Bytes(out.data.data(), out.data.size()));
    return result;
}

} // namespace

namespace texts {

std::string readFailure(const std::string& entryName, const std::string& errorPath,
                        const std::string& errorText) {
    return kReadFailure.with({entryName, errorPath, errorText});
}

} // namespace texts

CommandResult readNamedEntry(UserPort& user, const ArchivePath& archivePath,
                             const std::string& name, FoundEntry& out) {
    return readEntry(user, archivePath, name, out, nullptr);
}

CommandResult exportTextures(UserPort& user, const ArchivePath& archivePath,
                             const std::string& name, const std::string& folder) {
    FoundEntry entry;
    ArchiveFiles archiveFiles;
    CommandResult result = readEntry(user, archivePath, name, entry, &archiveFiles);
    // A failure has been shown already, and a missing name is left in notFound for the caller to
    // report. Either way there is nothing to export.
    if (result.outcome != Outcome::Done || !result.notFound.empty()) return result;
    if (!entry.content.dictionary) {
        user.message(texts::kNotTextureDictionary.with(
                         {user.shown(entry.name), texts::kindLine(entry.content.kind)}),
                     Icon::Error, Buttons::Ok);
        result.outcome = Outcome::Failed;
        return result;
    }
    const formats::Bytes bytes(entry.data.data(), entry.data.size());
    const std::vector<formats::Texture>& textures = entry.content.dictionary->textures;
    user.setProgressMaximum(static_cast<int>(textures.size()));
    user.setProgressPosition(0);

    std::vector<std::string> notWritten;
    std::set<std::string> written; // the names written, A-Z folded as the games look them up
    bool stopped = false;
    for (std::size_t i = 0; i < textures.size() && !stopped; ++i) {
        user.setProgressPosition(static_cast<int>(i));
        const formats::Texture& texture = textures[i];
        const std::string outputPath =
            platform::joinPath(folder, platform::fileNameForEntry(texture.name) + ".png");
        // Two textures Wall and WALL would give Wall.png and WALL.png, which are one file where
        // the file system ignores case. Only names really written count, so if the first was
        // declined or failed, the second still gets its turn.
        if (written.contains(platform::asciiLower(texture.name))) {
            notWritten.push_back(texts::kTextureNotWritten.with(
                {user.shown(outputPath), texts::kTextureSameName.shown()}));
            ++result.skipped;
            continue;
        }
        formats::Problem problem{};
        // Level 0 is the full-size image. `problem` is read only when no image comes back.
        const std::optional<formats::Image> image = formats::decode(bytes, texture, 0, &problem);
        if (!image) {
            notWritten.push_back(texts::kTextureNotWritten.with(
                {user.shown(outputPath), texts::problemText(problem)}));
            ++result.skipped;
            continue;
        }
        // Encoded once, ahead of the loop, because the replace question states the new file's size
        // and a retry can use the same bytes.
        const std::vector<std::uint8_t> png = formats::encodePng(*image);
        // Holds for this texture alone. It lies outside the loop so that trying again after a
        // failed write does not repeat the replace question.
        bool agreed = false;
        // Each pass makes all the checks anew, and the loop ends when the file is written, the
        // user declines it, or a failure is passed over.
        for (;;) {
            std::string failure;
            const auto failedOn = [&](const engine::Error& error) {
                failure = texts::extractFailure(user.shown(outputPath), user.shown(error.path),
                                                error.text());
            };
            platform::FileAttributes existing;
            std::string archiveFile;
            // Only a plain name stays inside the folder: anything else is refused before the file
            // system is touched, as extraction refuses such entries.
            if (!engine::isPlainFileName(texture.name)) {
                failedOn(engine::Error::refusal(platform::kErrorInvalidName, outputPath,
                                                engine::ErrorFile::Outside));
            } else if (!(archiveFile = archiveFiles.at(outputPath)).empty()) {
                failure = texts::extractOverArchive(user.shown(outputPath), user.shown(archiveFile));
            } else if (!agreed && platform::linkAttributes(outputPath, existing) &&
                       !existing.isFolder) {
                // Only an existing file is asked about; a folder of that name goes straight on to
                // the write attempt.
                const Button answer = user.message(
                    texts::extractReplaceQuestion(user.shown(outputPath), existing.size,
                                                  existing.lastWriteSeconds, png.size()),
                    Icon::Question, Buttons::YesNoCancel);
                // No keeps the existing file and counts as neither extracted nor skipped, so on
                // its own it leaves the outcome at Done.
                if (answer == Button::No) break;
                if (answer != Button::Yes) {
                    // Cancel, or any answer but Yes and No, ends the export after this texture,
                    // yet the report of what was written is still shown.
                    stopped = true;
                    break;
                }
                agreed = true;
                // Goes round again rather than writing here, so the name and archive checks run
                // once more before the file is replaced.
                continue;
            } else if (!writeWholeFile(outputPath, png)) {
                failedOn(engine::Error::last(outputPath, engine::ErrorFile::Outside));
            } else {
                written.insert(platform::asciiLower(texture.name));
                ++result.extracted;
                break;
            }
            const Button answer = user.message(failure, Icon::Warning, Buttons::CancelTryContinue);
            if (answer == Button::TryAgain) continue;
            // Unlike a cancel at the replace question, this one returns at once, without the
            // closing report. Files already written stay.
            if (answer != Button::Continue) {
                result.outcome = Outcome::Cancelled;
                return result;
            }
            ++result.skipped;
            break;
        }
    }
    // The loop sets the position to the index of the texture in hand, at most one below the
    // maximum, so the last step is made here.
    user.setProgressPosition(static_cast<int>(textures.size()));
    std::string report = texts::kTexturesWritten.with({std::to_string(result.extracted)});
    for (const std::string& l : notWritten) report += "\n" + l;
    user.message(report, Icon::Information, Buttons::Ok);
    // A stop outweighs skipped textures: with one skipped and then a cancel, the outcome is
    // Cancelled, not SomeSkipped.
    if (stopped)
        result.outcome = Outcome::Cancelled;
    else if (result.skipped > 0)
        result.outcome = Outcome::SomeSkipped;
    return result;
}

} // namespace korvex::commands
