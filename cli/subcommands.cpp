#include "cli/subcommands.h"

#include "cli/batch_commands.h"
#include "cli/report_commands.h"
#include "cli/show_commands.h"

namespace korvex::cli {

namespace {

using engine::WriteOptions;

// The arguments several subcommands share.
const Argument kArchive{.name = "ARCHIVE",
                        .help = "The archive (.img; a pair archive's .dir is found beside it)",
                        .into = &Given::archive,
                        .required = true};
const Argument kJson{.name = "--json",
                     .help = "One JSON document instead of text; each name as \"name\" (text when "
                             "its bytes are UTF-8, else null) and \"nameHex\" (its bytes in hex)",
                     .into = &Given::json};
const char* const kNamesHelp = "Entry names (compared without regard to A-Z case)";
const char* const kNameHelp = "An entry name (compared without regard to A-Z case)";
const Argument kYes{.name = "-y,--yes",
                    .help =
                        "Answer every question Yes (needed when there is no terminal to ask on)",
                    .into = &Given::yes};
const Argument kKeepGoing{
    .name = "--keep-going",
    .help = "Skip a file that fails and go on (otherwise the command stops there)",
    .into = &Given::keepGoing};

} // namespace

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> rows = {
        {"list",
         "List the archive's entries: slot, offset and size in 2048-byte blocks, and name, "
         "separated by tabs, one entry a line in directory order. Piped, names are their raw "
         "bytes; on a terminal, control bytes and bytes that are not UTF-8 are shown escaped as "
         "ls -b shows them (\\033, \\t, \\324).",
         {kArchive, kJson},
         runList},
        {"extract",
         "Copy the entries named NAME (or --all of them) out of the archive into a folder. Only a "
         "NAME's last path component counts; the file written bears the archive's spelling.",
         {kArchive,
          {.name = "--to",
           .help = "The folder to write into",
           .into = &Given::folder,
           .required = true,
           .existingFolder = true},
          {.name = "NAME", .help = kNamesHelp, .into = &Given::names, .orElse = "--all"},
          {.name = "--all",
           .help = "Every entry, in directory order; of entries sharing a name only the one a "
                   "lookup finds is written, the others are listed as not extracted",
           .into = &Given::all},
          kYes,
          kKeepGoing},
         runExtract},
        {"replace",
         "Write each FILE into the archive under its file name, replacing the entry of that name "
         "or adding a new one.",
         {kArchive,
          {.name = "FILE", .help = "Files to write", .into = &Given::names, .required = true},
          {.name = "--no-gaps",
           .help = "Do not reuse free stretches; put new data at the end",
           .into = TurnsOff{&WriteOptions::reuseGaps}},
          {.name = "--no-shrink",
           .help = "Keep an entry's block count when its file is smaller",
           .into = TurnsOff{&WriteOptions::shrink}},
          {.name = "--no-zero-pad",
           .help = "Do not write zeros after the data in its last block",
           .into = TurnsOff{&WriteOptions::zeroPad}},
          {.name = "--no-zero-fill",
           .help = "Do not zero the stretch an entry leaves",
           .into = TurnsOff{&WriteOptions::zeroFill}},
          {.name = "--keep-names",
           .help = "Keep the archive's spelling of a replaced entry's name",
           .into = TurnsOff{&WriteOptions::rewriteNames}},
          kYes,
          kKeepGoing},
         runReplace},
        {"rebuild",
         "Rewrite the archive without holes, through temporary files beside it (NAME.temp.img, "
         "and NAME.temp.dir for a pair archive).",
         {kArchive, kYes},
         runRebuild},
        {"delete",
         "Remove the entries named NAME from the archive, every entry of that name where several "
         "share it, after one question. The others keep their order.",
         {kArchive,
          {.name = "NAME", .help = kNamesHelp, .into = &Given::names, .required = true},
          kYes},
         runDelete},
        {"rename",
         "Give the entry named OLD the name NEW: at most 24 bytes, a plain file name, and no "
         "other entry's name (a change of letter case is allowed).",
         {kArchive,
          {.name = "OLD",
           .help = "The entry's name now",
           .into = &Given::oldName,
           .required = true},
          {.name = "NEW", .help = "Its new name", .into = &Given::newName, .required = true}},
         runRename},
        {"undo",
         "Take back the last command that changed the archive (replace, delete, rename), from the "
         "undo record it left beside the archive (ARCHIVE.undo.N), after one question; run again, "
         "the one before it, newest first, as far as the records go (they keep 64 MiB together). "
         "Refused when the archive was changed since by something that kept no journal.",
         {kArchive,
          kYes,
          {.name = "--forget",
           .help = "Remove every undo record instead, which gives their space back",
           .into = &Given::forget}},
         runUndo},
        {"history",
         "List what undo can take back, newest first, one a line: its number, when the command "
         "finished (UTC), the bytes its undo record takes, and what it did, separated by tabs.",
         {kArchive},
         runHistory},
        {"check",
         "Report what is wrong with the archive, one finding a line, and where its bytes go. "
         "Changes nothing. Exit status 0 when nothing was found, 1 when something was.",
         {kArchive, kJson},
         runCheck},
        {"info",
         "Show the archive's layout, its files, its entry count and where its bytes go.",
         {kArchive, kJson},
         runInfo},
        // What one entry holds, and a texture dictionary's textures as PNG files.
        {"show",
         "Tell what the entry named NAME holds: its kind (texture dictionary, model, collision "
         "file), the RenderWare version and the game it points to; a dictionary's textures (name, "
         "size, format, platform, mip levels), a model's frames, geometries (vertices, triangles), "
         "atomics and the texture names it uses, a collision file's models (spheres, boxes, faces, "
         "bounds); and any damage found.",
         {kArchive,
          {.name = "NAME", .help = kNameHelp, .into = &Given::name, .required = true},
          kJson},
         runShow},
        {"textures",
         "Write each texture of the texture dictionary named NAME into a folder as a PNG file "
         "named after the texture, with .png added; a texture name that is no plain file name is "
         "refused, as extract refuses such entries.",
         {kArchive,
          {.name = "NAME", .help = kNameHelp, .into = &Given::name, .required = true},
          {.name = "--to",
           .help = "The folder to write into",
           .into = &Given::folder,
           .required = true,
           .existingFolder = true},
          kYes,
          kKeepGoing},
         runTextures},
    };
    return rows;
}

} // namespace korvex::cli
