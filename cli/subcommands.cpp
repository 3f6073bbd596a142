/*
 * Declares the command line as data: a table with one row for each subcommand, holding its name,
 * its help, the arguments it takes and the handler that runs it. An argument says where its value
 * goes, as a pointer to a member of Given or, through TurnsOff, to a member of WriteOptions, so
 * handlers work from fields and not from the words typed. Rows copy the argument constants or
 * spell an argument out in place. main parses the command line, asks which row was given and calls
 * that row's handler with the parsed arguments.
 */
#include "cli/subcommands.h"

#include "cli/apply_command.h"
#include "cli/batch_commands.h"
#include "cli/batch_file.h"
#include "cli/diff_command.h"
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
// For list, check, info and show, where it stands alone. diff and apply spell out a --json of
// their own, and the other commands with a dry run take kDryRunJson. All of them set Given::json,
// so a handler reads the same field whichever its row lists.
const Argument kJson{.name = "--json",
                     .help = "One JSON document instead of text; each name as \"name\" (text when "
                             "its bytes are UTF-8, else null) and \"nameHex\" (its bytes in hex)",
                     .into = &Given::json};
const char* const kNamesHelp = "Entry names (compared without regard to A-Z case)";
// show and textures take exactly one entry: each spells out a required NAME that fills
// Given::name, where kNames fills Given::names. Both are NAME on the command line, so a handler
// must read the field that its own row fills.
const char* const kNameHelp = "An entry name (compared without regard to A-Z case)";
// Both spellings stand in one string, parted by a comma, and set one field. A command has the
// option only if its row lists it: extract, replace, rebuild, delete, undo, textures and apply do,
// rename does not.
const Argument kYes{.name = "-y,--yes",
                    .help =
                        "Answer every question Yes (needed when there is no terminal to ask on)",
                    .into = &Given::yes};
// Serves extract, replace and textures, where one file is skipped. apply and batch set the same
// field through entries of their own, since there it also carries the command past a failed
// archive or a failed line.
const Argument kKeepGoing{
    .name = "--keep-going",
    .help = "Skip a file that fails and go on (otherwise the command stops there)",
    .into = &Given::keepGoing};
// The write options, each turned off by its flag (replace and apply).
const Argument kNoGaps{.name = "--no-gaps",
                       .help = "Do not reuse free stretches; put new data at the end",
                       .into = TurnsOff{&WriteOptions::reuseGaps}};
// Sizes count in blocks of 2048 bytes. A file of 3000 bytes needs 2 of them; replacing an entry of
// 5 blocks, it brings the entry down to 2, or with this flag leaves it at 5.
const Argument kNoShrink{.name = "--no-shrink",
                         .help = "Keep an entry's block count when its file is smaller",
                         .into = TurnsOff{&WriteOptions::shrink}};
// Concerns the tail of the last block alone: 3000 bytes in 2 blocks of 2048 leave 4096 - 3000 =
// 1096 bytes over, and those are the ones that get no zeros.
const Argument kNoZeroPad{.name = "--no-zero-pad",
                          .help = "Do not write zeros after the data in its last block",
                          .into = TurnsOff{&WriteOptions::zeroPad}};
// Not to be confused with kNoZeroPad: that one is about the blocks an entry has, this one about
// those it gives up. The fields are separate, so either can be off while the other stays on.
const Argument kNoZeroFill{.name = "--no-zero-fill",
                           .help = "Do not zero the stretch an entry leaves",
                           .into = TurnsOff{&WriteOptions::zeroFill}};
// The flag has no "no" in its name, yet it too turns a field off. Names are matched without regard
// to A-Z case, so a file player.txd can replace the entry PLAYER.TXD; with this flag the entry
// stays PLAYER.TXD instead of taking the file's spelling.
const Argument kKeepNames{.name = "--keep-names",
                          .help = "Keep the archive's spelling of a replaced entry's name",
                          .into = TurnsOff{&WriteOptions::rewriteNames}};
// --dry-run, and its --json, for the commands that write.
const Argument kDryRun{.name = "--dry-run",
                       .help = "Only say what would be done, entry by entry, one a line (slot, "
                               "what, the name stored, where from); write nothing, ask nothing. "
                               "The exit status is the real run's with its question answered Yes",
                       .into = &Given::dryRun};
// The same flag and field as kDryRun, with help in the words of extract, whose results are files
// in a folder. The three dry-run constants share one name, so a row takes just one of them.
const Argument kExtractDryRun{
    .name = "--dry-run",
    .help =
        "Only say what would be done, entry by entry, one a line (slot, what: extracted, "
        "overwritten, skipped, asked, shadowed or refused, the name, the file written); write "
        "nothing, ask nothing. The exit status is the real run's with its question answered Yes",
    .into = &Given::dryRun};
// Tells of places instead of files: a rebuild brings no data in, so what a line has to show is an
// entry's slot and first block before and after.
const Argument kRebuildDryRun{
    .name = "--dry-run",
    .help = "Only say where each entry would go, one a line (slot, moved or kept, the name, its "
            "first block, its slot and first block after), and the archive's bytes before and "
            "after; write nothing, ask nothing",
    .into = &Given::dryRun};
// The needs text must equal the name of another argument in the same row: extract, replace,
// rebuild, delete and rename each list one of the dry-run constants beside this. The link is a
// plain string, so the compiler does not notice a misspelling.
const Argument kDryRunJson{.name = "--json",
                           .help = "With --dry-run: one JSON document instead of the lines",
                           .into = &Given::json,
                           .needs = "--dry-run"};
// NAME and --names-from: the names to look up, on the command line or in a list.
const Argument kNames{.name = "NAME", .help = kNamesHelp, .into = &Given::names, .oneOf = "names"};
// Stores the list's path in namesFrom and leaves names alone, so a handler has two sources to
// join. The group "names" is shared with NAME, and both may be given together; since the group
// does not keep its members apart, --all in extract has to exclude the other two by name.
const Argument kNamesFrom{
    .name = "--names-from",
    .help = "Names from the file, one a line (\"-\": from standard input), besides any NAME",
    .into = &Given::namesFrom,
    .valueName = "FILE",
    .oneOf = "names"};
// One flag for two options: --names-from in extract and delete, --files-from in replace, so it
// names neither as needed. It matters for a name with a line break in it: read by lines, such a
// name would fall into two items, while between NUL bytes it stays one.
const Argument kNul{.name = "-0,--null",
                    .help = "The list of --names-from or --files-from is NUL-separated (find "
                            "-print0), not one a line",
                    .into = &Given::nulSeparated};

} // namespace

// The table is built on the first call, and its rows copy the constants above. Those are set up
// before main runs, so a call from main finds them ready; a call from another source file's static
// initialiser would have no such promise. Later calls return the same vector.
const std::vector<Subcommand>& subcommands() {
    // Arguments without dashes stand in the order they are typed, as OLD before NEW in rename. The
    // named members of an argument must follow their order of declaration, as C++ requires, and
    // those left out keep their defaults. needs, excludes and oneOf are matched by text, so
    // renaming "--all" or "NAME" means changing each mention of it in the row. An exclusion is
    // written on one side: --overwrite names --skip-existing, not the reverse. In replace,
    // Given::names holds file paths, not entry names.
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
         "NAME's last path component counts, and a name given twice is one entry; the file "
         "written bears the archive's spelling. When nothing can answer the question whether to "
         "replace a file there, nothing is written.",
         {kArchive,
          {.name = "--to",
           .help = "The folder to write into",
           .into = &Given::folder,
           .required = true,
           .existingFolder = true},
          kNames,
          kNamesFrom,
          kNul,
          {.name = "--all",
           .help = "Every entry, in directory order; of entries sharing a name only the one a "
                   "lookup finds is written, the others are listed as not extracted",
           .into = &Given::all,
           .oneOf = "names",
           .excludes = {"NAME", "--names-from"}},
          {.name = "--duplicates",
           .help = "With --all, MODE \"number\": write the entries another of their name "
                   "shadows too, as NAME~2.EXT, NAME~3.EXT, ... (the report says which is which)",
           .into = &Given::duplicates,
           .valueName = "MODE",
           .needs = "--all"},
          {.name = "--overwrite",
           .help = "Replace a file of the entry's name in the folder without asking",
           .into = &Given::overwrite,
           .excludes = {"--skip-existing"}},
          {.name = "--skip-existing",
           .help = "Keep a file of the entry's name in the folder, and do not extract that entry",
           .into = &Given::skipExisting},
          kExtractDryRun,
          kDryRunJson,
          kYes,
          kKeepGoing},
         runExtract},
        {"replace",
         "Write each FILE into the archive under its file name, replacing the entry of that name "
         "or adding a new one. The files of --from and of --files-from come after the FILEs.",
         {kArchive,
          {.name = "FILE", .help = "Files to write", .into = &Given::names, .oneOf = "files"},
          {.name = "--from",
           .help = "The files in the folder as well (not those in its folders, but for "
                   "--recursive), in byte order of their names",
           .into = &Given::from,
           .existingFolder = true,
           .oneOf = "files"},
          {.name = "--recursive",
           .help = "With --from: the files in its folders too, at any depth, each under its own "
                   "file name",
           .into = &Given::recursive,
           .needs = "--from"},
          {.name = "--include",
           .help = "With --from: only the files whose names match the GLOB (* ? [a-z], A-Z "
                   "matching a-z); given again, those that match any",
           .into = &Given::include,
           .valueName = "GLOB",
           .needs = "--from"},
          {.name = "--files-from",
           .help = "File paths from the file, one a line (\"-\": from standard input)",
           .into = &Given::filesFrom,
           .valueName = "FILE",
           .oneOf = "files"},
          kNul,
          kNoGaps,
          kNoShrink,
          kNoZeroPad,
          kNoZeroFill,
          kKeepNames,
          kDryRun,
          kDryRunJson,
          kYes,
          kKeepGoing},
         runReplace},
        {"rebuild",
         "Rewrite the archive without holes, through temporary files beside it (NAME.temp.img, "
         "and NAME.temp.dir for a pair archive).",
         {kArchive,
          {.name = "--order",
           .help = "The entries' order, directory and data alike: ORDER \"name\" (by name, A-Z "
                   "matching a-z), or \"like:OTHER\" (as in the archive OTHER, e.g. the stock "
                   "one; the entries it lacks after them, in their present order). Each entry's "
                   "bytes stay as they are",
           .into = &Given::order,
           .valueName = "ORDER"},
          {.name = "--keep-undo",
           .help = "Keep the archive's files as they were (hard links ARCHIVE.undo.N.img, and .dir "
                   "for a pair) so that undo can take the rebuild back; they take the old "
                   "archive's space until undo, --forget or a later rebuild without this removes "
                   "them. Without it the undo records are forgotten",
           .into = &Given::keepUndo},
          kRebuildDryRun,
          kDryRunJson,
          kYes},
         runRebuild},
        {"delete",
         "Remove the entries named NAME from the archive, every entry of that name where several "
         "share it, after one question. Only a NAME's last path component counts. The others keep "
         "their order.",
         {kArchive, kNames, kNamesFrom, kNul, kDryRun, kDryRunJson, kYes},
         runDelete},
        {"rename",
         "Give the entry named OLD (its last path component) the name NEW: at most 24 bytes, a "
         "plain file name, and no other entry's name (a change of letter case is allowed).",
         {kArchive,
          {.name = "OLD",
           .help = "The entry's name now",
           .into = &Given::oldName,
           .required = true},
          {.name = "NEW", .help = "Its new name", .into = &Given::newName, .required = true},
          kDryRun,
          kDryRunJson},
         runRename},
        {"undo",
         "Take back the last command that changed the archive (replace, delete, rename, and a "
         "rebuild --keep-undo), from the undo record it left beside the archive (ARCHIVE.undo.N), "
         "after one question; run again, the one before it, newest first, as far as the records "
         "go (they keep 64 MiB together; a rebuild's kept files count apart). Refused when the "
         "archive was changed since by something that kept no journal.",
         {kArchive,
          kYes,
          {.name = "--forget",
           .help = "Remove every undo record instead, which gives their space back",
           .into = &Given::forget}},
         runUndo},
        {"history",
         "List what undo can take back, newest first, one a line: its number, when the command "
         "finished (UTC), the bytes its undo record takes (for a rebuild, with the files it "
         "keeps), and what it did (for a rebuild, the bytes it freed), separated by tabs.",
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
        {"diff",
         "Compare two archives: the entries OTHER adds, those it removes, those both hold with "
         "other contents (by size and a hash of their blocks) and the same, one line each that "
         "differs (added, removed or changed, then the name). An entry is the one a lookup of its "
         "name finds. Exit status 0 when they hold the same, 1 when they differ.",
         {kArchive,
          {.name = "OTHER",
           .help = "The archive to compare it with",
           .into = &Given::other,
           .required = true},
          {.name = "--names-only",
           .help = "Compare the names alone; read no entry",
           .into = &Given::namesOnly},
          {.name = "--json",
           .help = "One JSON document instead of text: the entries added, removed, changed and the "
                   "same, each with its slots and \"name\" and \"nameHex\"",
           .into = &Given::json}},
         runDiff},
        {"apply",
         "Put a mod into the game's archives: each folder of MOD_DIR named like an archive "
         "(MOD_DIR/models/gta3.img/ for GAME_DIR/models/gta3.img; MOD_DIR/gta3.img/ for the one "
         "gta3.img under GAME_DIR) goes into that archive as one replace of its files (its "
         "folders too). Every archive is found before anything is written.",
         {{.name = "GAME_DIR",
           .help = "The game's folder",
           .into = &Given::gameDir,
           .required = true,
           .existingFolder = true},
          {.name = "MOD_DIR",
           .help = "The mod's folder",
           .into = &Given::modDir,
           .required = true,
           .existingFolder = true},
          kNoGaps,
          kNoShrink,
          kNoZeroPad,
          kNoZeroFill,
          kKeepNames,
          kDryRun,
          {.name = "--json",
           .help = "With --dry-run: one JSON document instead of the lines, each archive's "
                   "replace in it",
           .into = &Given::json,
           .needs = "--dry-run"},
          kYes,
          {.name = "--keep-going",
           .help = "Skip a file that fails and go on, and go on to the next archive after one "
                   "that fails",
           .into = &Given::keepGoing}},
         runApply},
        {"batch",
         "Run korvex-cli commands from FILE, one a line, in order: words split as a shell splits "
         "them ('...', \"...\" and \\ keep blanks), with no expansion and no shell run; # "
         "begins a comment; a leading korvex-cli is left out. Every line is read before any runs "
         "(a line in error: nothing runs), the archives the lines name are locked once for the "
         "whole batch, and each line's exit status is said after it. The status is the worst of "
         "the lines'.",
         {{.name = "FILE",
           .help = "The commands, one a line (\"-\": from standard input)",
           .into = &Given::list,
           .required = true},
          {.name = "--keep-going",
           .help = "Run the lines after one that fails too (otherwise the batch stops there)",
           .into = &Given::keepGoing}},
         runBatch},
    };
    // The reference stays valid until the program ends, and the vector is const, so pointers to
    // its rows do not go stale.
    return rows;
}

} // namespace korvex::cli
