#include "cli/apply_command.h"

#include "cli/batch_commands.h"
#include "cli/cli_texts.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "cli/json_document.h"
#include "cli/report_commands.h"
#include "cli/terminal_port.h"
#include "commands/texts.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvex::cli {

namespace {

using nlohmann::ordered_json;

std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isArchiveFolderName(std::string_view name) {
    return name.size() > 4 && folded(name.substr(name.size() - 4)) == ".img";
}

struct ModArchive {
    std::string folder;   // in MOD_DIR
    std::string relative; // its path below MOD_DIR, "/"-separated
    std::string archive;  // the game's archive it goes into
};

// The folders of MOD_DIR named like archives, at any depth, in byte order of their paths, and the
// files that lie in no such folder (left out), and the links met, not followed. False at a folder
// that cannot be read.
bool modFolders(const std::string& folder, const std::string& relative,
                std::vector<ModArchive>& out, std::vector<std::string>& leftOut,
                std::vector<std::string>& links, std::string& failedAt) {
    std::vector<std::string> names;
    if (!platform::folderEntries(folder, names)) {
        failedAt = folder;
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = platform::joinPath(folder, name);
        const std::string below = relative.empty() ? name : relative + "/" + name;
        platform::FileAttributes self;
        if (!platform::linkAttributes(path, self)) continue; // gone meanwhile
        // A link is not followed (a mod comes from anyone): a link in it could bring any file of
        // the user's into an archive.
        if (self.isLink) {
            links.push_back(path);
        } else if (!self.isFolder) {
            leftOut.push_back(path);
        } else if (isArchiveFolderName(name)) {
            out.push_back({path, below, ""});
        } else if (!modFolders(path, below, out, leftOut, links, failedAt)) {
            return false;
        }
    }
    return true;
}

// The regular files named `name` (A-Z folded) anywhere under the folder, never through a link to
// a folder.
void findArchives(const std::string& folder, const std::string& name,
                  std::vector<std::string>& out) {
    std::vector<std::string> names;
    if (!platform::folderEntries(folder, names)) return;
    std::sort(names.begin(), names.end());
    for (const std::string& entry : names) {
        const std::string path = platform::joinPath(folder, entry);
        platform::FileAttributes self;
        if (!platform::linkAttributes(path, self)) continue;
        if (self.isFolder && !self.isLink)
            findArchives(path, name, out);
        else if (!self.isFolder && folded(entry) == name)
            out.push_back(path);
    }
}

// The path below the folder, each component as the folder spells it where only A-Z case differs
// (a mod made on Windows, where "Models" is "models"); empty when a component is not there or
// several fit it.
std::string spelledAsThere(const std::string& folder, const std::string& relative) {
    std::string at = folder;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        platform::FileAttributes a;
        std::string next = platform::joinPath(at, part);
        if (!platform::linkAttributes(next, a)) {
            std::vector<std::string> names;
            if (!platform::folderEntries(at, names)) return {};
            std::vector<std::string> fits;
            for (const std::string& name : names)
                if (folded(name) == folded(part)) fits.push_back(name);
            if (fits.size() != 1) return {};
            next = platform::joinPath(at, fits.front());
        }
        at = next;
        start = end + 1;
    }
    return at;
}

bool isFile(const std::string& path) {
    platform::FileAttributes a;
    return platform::fileAttributes(path, a) && !a.isFolder;
}

} // namespace

int runApply(const Given& given) {
    TerminalUserPort user(TerminalAnswers{});
    std::vector<ModArchive> mods;
    std::vector<std::string> leftOut, links;
    std::string failedAt;
    if (!modFolders(given.modDir, "", mods, leftOut, links, failedAt)) {
        user.note(
            texts::note(texts::kListUnreadable, {user.shown(failedAt), platform::lastErrorText()}));
        return kExitFailed;
    }
    for (const std::string& path : leftOut)
        user.note(texts::note(texts::kApplyLeftOut, {user.shown(path)}));
    for (const std::string& path : links)
        user.note(texts::note(texts::kLinkLeftOut, {user.shown(path)}));
    if (mods.empty()) {
        user.note(texts::note(texts::kApplyNothing, {user.shown(given.modDir)}));
        return kExitUsage;
    }

    // Every archive found before anything is written.
    bool allFound = true;
    for (ModArchive& mod : mods) {
        const std::string there = platform::joinPath(given.gameDir, mod.relative);
        if (const std::string spelled = spelledAsThere(given.gameDir, mod.relative);
            !spelled.empty() && isFile(spelled)) {
            mod.archive = spelled;
            continue;
        }
        std::vector<std::string> found;
        if (mod.relative.find('/') == std::string::npos)
            findArchives(given.gameDir, folded(mod.relative), found);
        if (found.size() == 1) {
            mod.archive = found.front();
            continue;
        }
        allFound = false;
        std::vector<std::string> shown;
        for (const std::string& path : found)
            shown.push_back(user.shown(path));
        user.note(
            found.empty()
                ? texts::note(texts::kApplyNoArchive, {user.shown(mod.folder), user.shown(there)})
                : texts::note(texts::kApplyManyArchives,
                              {user.shown(mod.folder), commands::texts::nameLines(shown)}));
    }
    if (!allFound) return kExitFailed;

    int status = kExitOk;
    // --dry-run --json: each archive's replace document gathered into one.
    std::optional<DryRunDocuments> gathered;
    if (given.dryRun && given.json) gathered.emplace();
    ordered_json archives = ordered_json::array();
    for (const ModArchive& mod : mods) {
        Given one = given;
        one.archive = mod.archive;
        one.names.clear();
        one.from = mod.folder;
        one.recursive = true;
        one.include.clear();
        one.filesFrom.clear();
        user.note(
            texts::note(texts::kApplyInto, {user.shown(mod.archive), user.shown(mod.folder)}));
        const int s = runReplace(one);
        status = worseStatus(status, s);
        if (gathered) {
            ordered_json j;
            putBytes(j, "archive", mod.archive);
            putBytes(j, "folder", mod.folder);
            ordered_json documents = gathered->take();
            j["replace"] = documents.empty() ? ordered_json(nullptr) : std::move(documents.front());
            j["status"] = s;
            archives.push_back(std::move(j));
        }
        // A question nothing can answer would meet every archive after it alike.
        if (s == kExitUsage || (s == kExitFailed && !given.keepGoing)) break;
    }
    if (gathered) {
        ordered_json doc = newDocument();
        doc["command"] = "apply";
        doc["dryRun"] = true;
        doc["archives"] = std::move(archives);
        doc["status"] = status;
        const std::string out = doc.dump(2) + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kExitFailed;
    }
    return status;
}

} // namespace korvex::cli
