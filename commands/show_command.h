#pragma once
// Show and textures: what an entry holds (a texture dictionary's textures, a model's frames,
// geometries and texture names, a collision file's models, and the RenderWare version with the
// game it points to), and a dictionary's textures written out as PNG files; with their texts.

#include "commands/command.h"
#include "commands/texts.h"
#include "commands/user_port.h"
#include "engine/record.h"
#include "formats/collision.h"
#include "formats/kind.h"
#include "formats/model.h"
#include "formats/renderware.h"
#include "formats/texture_dictionary.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex::commands {

// An entry's bytes and what the readers made of them: at most one of the three is set, by kind.
struct EntryContent {
    formats::Kind kind = formats::Kind::Unknown;
    std::optional<formats::TextureDictionary> dictionary;
    std::optional<formats::Model> model;
    std::optional<formats::CollisionFile> collision;
    // The version of the first chunk (texture dictionaries and models), or none.
    std::optional<formats::Version> version() const;
    const formats::Problems* problems() const;
};
// Reads the bytes as what they are; a dictionary in full, every level found and checked.
EntryContent readContent(formats::Bytes bytes);

// An entry found by name and read whole.
struct FoundEntry {
    std::uint32_t slot = 0;
    std::string name;        // the archive's spelling
    std::uint64_t bytes = 0; // its blocks, in bytes
    engine::ByteBuffer data;
    EntryContent content;
};

// Opens the archive read-only, finds the entry `name` names (an entry name, looked up as lookups
// look names up), reads it and closes the archive. Done with `out` filled; Failed after the box
// that says why (the archive does not open, the entry cannot be read); Done with `name` in
// notFound when no entry bears it.
CommandResult readNamedEntry(UserPort& user, const ArchivePath& archivePath,
                             const std::string& name, FoundEntry& out);

// Textures: the texture dictionary `name` names, each of its textures (full size) as a PNG file
// in `folder`, named after the texture with ".png" added. A name that is no plain file name is
// refused (error 123) through the failure prompt, as extraction refuses such entries; a file that
// exists is asked about as extraction asks; a texture of a name (A-Z folded) already written, and
// one that cannot be decoded, is left out and named in the report. The archive is closed before
// anything is written or asked.
CommandResult exportTextures(UserPort& user, const ArchivePath& archivePath,
                             const std::string& name, const std::string& folder);

namespace texts {

// show's lines. The entry's name, slot and size in bytes.
inline constexpr Text kShowEntry{"Запись: %1 (слот %2, %3 байт)", "Entry: %1 (slot %2, %3 bytes)"};
inline constexpr Text kShowKindTextureDictionary{"Вид: словарь текстур (.txd)",
                                                 "Kind: texture dictionary (.txd)"};
inline constexpr Text kShowKindModel{"Вид: модель (.dff)", "Kind: model (.dff)"};
inline constexpr Text kShowKindCollision{"Вид: файл столкновений (.col)",
                                         "Kind: collision file (.col)"};
inline constexpr Text kShowKindUnknown{"Вид: неизвестен (не словарь текстур, не модель и не файл "
                                       "столкновений)",
                                       "Kind: unknown (no texture dictionary, model or collision "
                                       "file)"};
// The version ("3.6.0.3"), its build in hex, the game.
inline constexpr Text kShowVersion{"RenderWare: %1 (сборка %2), %3",
                                   "RenderWare: %1 (build %2), %3"};
// The games are named by their own names in either language; these are the two that take words.
inline constexpr Text kGameGta3OrViceCity{"GTA III или Vice City", "GTA III or Vice City"};
inline constexpr Text kGameUnknown{"игра неизвестна", "game unknown"};
// A dictionary: how many textures it holds, how many it says it holds.
inline constexpr Text kShowTextureCount{"Текстур: %1 (в заголовке: %2)",
                                        "Textures: %1 (the header says %2)"};
// One texture: its name, width, height, format, platform, mip levels, and kShowAlpha or nothing.
inline constexpr Text kShowTexture{"  %1: %2x%3, %4, %5, уровней: %6%7",
                                   "  %1: %2x%3, %4, %5, levels: %6%7"};
inline constexpr Text kShowAlpha{", с альфой", ", with alpha"};
inline constexpr Text kShowMask{"    маска: %1", "    mask: %1"};
// A model: its clumps, and per clump its counts.
inline constexpr Text kShowClump{
    "Клумп %1: кадров %2, геометрий %3, атомиков %4, источников света %5, камер %6",
    "Clump %1: %2 frames, %3 geometries, %4 atomics, %5 lights, %6 cameras"};
inline constexpr Text kShowFrame{"  кадр %1: %2 (родитель %3)", "  frame %1: %2 (parent %3)"};
// A geometry: its number, vertices, triangles, UV sets, materials, and kShowNative or nothing.
inline constexpr Text kShowGeometry{
    "  геометрия %1: вершин %2, треугольников %3, наборов UV %4, материалов %5%6",
    "  geometry %1: %2 vertices, %3 triangles, %4 UV sets, %5 materials%6"};
inline constexpr Text kShowNative{" (в формате платформы, не прочитана)",
                                  " (in a platform's own layout, not read)"};
inline constexpr Text kShowAtomic{"  атомик %1: кадр %2, геометрия %3",
                                  "  atomic %1: frame %2, geometry %3"};
inline constexpr Text kShowEmbeddedCollision{"  столкновения внутри: моделей %1",
                                             "  collision inside: %1 models"};
// The texture names a model uses, comma-separated (or kShowNone).
inline constexpr Text kShowTextureNames{"Текстуры: %1", "Textures: %1"};
inline constexpr Text kShowNone{"нет", "none"};
// A collision file: how many models.
inline constexpr Text kShowCollisionCount{"Моделей: %1", "Models: %1"};
// One collision model: name, version, model id, spheres, boxes, lines, vertices, faces; then its
// bounds' min, max, centre and radius.
inline constexpr Text kShowCollisionModel{
    "  %1 (COL%2, id %3): сфер %4, боксов %5, линий %6, вершин %7, граней %8",
    "  %1 (COL%2, id %3): %4 spheres, %5 boxes, %6 lines, %7 vertices, %8 faces"};
inline constexpr Text kShowBounds{"    границы: от %1 до %2, центр %3, радиус %4",
                                  "    bounds: from %1 to %2, centre %3, radius %4"};
inline constexpr Text kShowShadow{"    теневая сетка: вершин %1, граней %2",
                                  "    shadow mesh: %1 vertices, %2 faces"};
inline constexpr Text kShowCollisionGame{"Игра по версии COL: %1", "Game by the COL version: %1"};
inline constexpr Text kShowTrailing{"После моделей: %1 байт", "After the models: %1 bytes"};
// What a reader found wrong: the fault, the part, the byte position, the number claimed.
inline constexpr Text kShowProblem{"повреждение: %1 в %2, байт %3, значение %4",
                                   "damage: %1 in %2 at byte %3, value %4"};
// Why a texture cannot be decoded (its problem as kShowProblem gives it).
inline constexpr Text kShowUndecodable{"    не раскодируется: %1", "    not decoded: %1"};
inline constexpr Text kShowMoreProblems{"и ещё повреждений: %1", "and %1 more faults"};

// The entry, the file at fault, the reason.
inline constexpr Text kReadFailure{"Не удалось прочитать запись\n%1\n\nОшибка при работе с файлом\n%2\n%3",
                                   "Could not read the entry\n%1\n\nError while working with the file\n%2\n%3"};
// textures: the entry is no texture dictionary (its name, its kind as kShowKind... says).
inline constexpr Text kNotTextureDictionary{"Запись %1 не словарь текстур.\n%2",
                                            "The entry %1 is no texture dictionary.\n%2"};
// The output path, the reason (kTextureUndecodable...): a texture not written.
inline constexpr Text kTextureNotWritten{"не записана: %1 (%2)", "not written: %1 (%2)"};
inline constexpr Text kTextureSameName{"текстура с тем же именем уже записана",
                                       "a texture of the same name was written"};
inline constexpr Text kTexturesWritten{"Записано текстур: %1", "Textures written: %1"};
// The texts above, one table of the kAll of commands/commands.h.
inline constexpr const Text* kShowTexts[] = {
    &kShowEntry, &kShowKindTextureDictionary, &kShowKindModel, &kShowKindCollision,
    &kShowKindUnknown, &kShowVersion, &kGameGta3OrViceCity, &kGameUnknown, &kShowTextureCount, &kShowTexture, &kShowAlpha, &kShowMask,
    &kShowClump, &kShowFrame, &kShowGeometry, &kShowNative, &kShowAtomic, &kShowEmbeddedCollision,
    &kShowTextureNames, &kShowNone, &kShowCollisionCount, &kShowCollisionModel, &kShowBounds,
    &kShowShadow, &kShowCollisionGame, &kShowTrailing, &kShowProblem, &kShowUndecodable, &kShowMoreProblems,
    &kReadFailure, &kNotTextureDictionary, &kTextureNotWritten, &kTextureSameName, &kTexturesWritten,
};

// The game as the texts name it.
std::string gameText(formats::Game game);
// The "Kind: ..." line.
std::string kindLine(formats::Kind kind);
std::string problemText(const formats::Problem& problem);
std::string readFailure(const std::string& entryName, const std::string& errorPath,
                        const std::string& errorText);
// What show prints: one fact a line, each ending in a line break; `shown` gives a name as it is
// to be shown.
std::string showText(const FoundEntry& entry,
                     const std::function<std::string(std::string_view)>& shown);

} // namespace texts

} // namespace korvex::commands
