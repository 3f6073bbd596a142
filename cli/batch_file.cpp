#include "cli/batch_file.h"

#include "cli/cli_texts.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/inputs.h"
#include "cli/terminal_port.h"
#include "engine/layout.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace korvex::cli {

std::optional<std::vector<std::string>> lineWords(std::string_view line, std::string& error) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // a word has begun, empty quotes make one too
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size()) {
        const char c = line[i];
        if (blank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            ++i;
        } else if (c == '#' && !inWord) {
            break; // a comment to the end of the line
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                error = texts::note(texts::kBatchBackslash);
                return std::nullopt;
            }
            word += line[i + 1];
            inWord = true;
            i += 2;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                error = texts::note(texts::kBatchQuote);
                return std::nullopt;
            }
            word.append(line.substr(i + 1, end - i - 1));
            inWord = true;
            i = end + 1;
        } else if (c == '"') {
            // Inside double quotes a backslash keeps only these as they are; before anything else
            // it is itself.
            std::size_t k = i + 1;
            for (;;) {
                if (k >= line.size()) {
                    error = texts::note(texts::kBatchQuote);
                    return std::nullopt;
                }
                if (line[k] == '"') break;
                if (line[k] == '\\' && k + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[k + 1]) != std::string_view::npos) {
                    word += line[k + 1];
                    k += 2;
                    continue;
                }
                word += line[k++];
            }
            inWord = true;
            i = k + 1;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

namespace {

// The subcommands that change their ARCHIVE (but for a dry run).
bool writes(const Subcommand& row, const Given& given) {
    const std::string_view name = row.name;
    return !given.dryRun &&
           (name == "replace" || name == "delete" || name == "rename" || name == "rebuild");
}

bool isRebuild(const Subcommand& row, const Given& given) {
    return std::string_view(row.name) == "rebuild" && !given.dryRun;
}

struct Line {
    std::size_t number; // 1-based, in the file
    std::string text;   // as written, for the report
    std::unique_ptr<CommandLine> command;
};

// One archive the batch holds: the paths of its files and their locks.
struct Held {
    std::string path; // ARCHIVE as a line names it
    bool exclusive = false;
    std::vector<platform::FileIdentity> ids;
    std::vector<std::unique_ptr<platform::HeldLock>> locks;
};

// The archive's files as they stand: its data file, and the directory file beside it when there
// is one.
std::vector<std::string> archiveFiles(const std::string& path) {
    std::vector<std::string> out{path};
    const std::string directory = engine::directoryPathFor(path);
    platform::FileAttributes a;
    if (directory != path && platform::fileAttributes(directory, a) && !a.isFolder)
        out.push_back(directory);
    return out;
}

// Locks the archive's files; false with the last error set at the first that cannot be locked.
bool lock(Held& held) {
    held.locks.clear();
    const auto kind =
        held.exclusive ? platform::BinaryFile::Lock::Exclusive : platform::BinaryFile::Lock::Shared;
    for (const std::string& file : archiveFiles(held.path)) {
        auto one = std::make_unique<platform::HeldLock>();
        platform::FileAttributes a;
        if (!platform::fileAttributes(file, a)) continue; // the line says what is missing
        if (!one->take(file, kind)) return false;
        held.locks.push_back(std::move(one));
    }
    // A rebuild leaves other files at the paths: those are the archive from then on.
    platform::FileIdentity id;
    if (platform::fileIdentity(held.path, true, id) &&
        std::find(held.ids.begin(), held.ids.end(), id) == held.ids.end())
        held.ids.push_back(id);
    return true;
}

} // namespace

int runBatch(const Given& given) {
    TerminalUserPort user(TerminalAnswers{});
    std::vector<std::string> texts;
    std::string reason;
    if (!readLines(given.list, texts, reason)) {
        user.note(texts::note(texts::kListUnreadable, {user.shown(given.list), reason}));
        return kExitFailed;
    }

    // Every line read first: a line that cannot run is found before any other has run.
    std::vector<Line> lines;
    bool refused = false;
    const auto refuse = [&](std::size_t number, const std::string& why) {
        user.note(texts::note(texts::kBatchLineRefused, {std::to_string(number), why}));
        refused = true;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t number = i + 1;
        std::string error;
        std::optional<std::vector<std::string>> words = lineWords(texts[i], error);
        if (!words) {
            refuse(number, error);
            continue;
        }
        if (!words->empty() && words->front() == "korvex-cli") words->erase(words->begin());
        if (words->empty()) continue;
        if (words->front() == "batch") {
            refuse(number, texts::note(texts::kBatchNested));
            continue;
        }
        words->insert(words->begin(), "korvex-cli");
        auto command = std::make_unique<CommandLine>();
        if (command->parse(*words) || !command->given()) {
            refuse(number, texts::note(texts::kBatchUsage));
            continue;
        }
        const Given& its = command->arguments();
        if (given.list == "-" && (its.namesFrom == "-" || its.filesFrom == "-")) {
            refuse(number, texts::note(texts::kBatchStandardInput));
            continue;
        }
        lines.push_back({number, texts[i], std::move(command)});
    }
    if (refused) {
        user.note(texts::note(texts::kBatchNothingRun));
        return kExitUsage;
    }

    // The archives, each once however many paths lead to it, locked before the first line runs.
    std::vector<Held> held;
    for (const Line& line : lines) {
        const Given& its = line.command->arguments();
        for (const std::string* path : {&its.archive, &its.other}) {
            platform::FileIdentity id;
            if (path->empty() || !platform::fileIdentity(*path, true, id)) continue;
            auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) {
                return std::find(h.ids.begin(), h.ids.end(), id) != h.ids.end();
            });
            if (it == held.end()) {
                held.push_back({*path, false, {id}, {}});
                it = std::prev(held.end());
            }
            if (path == &its.archive && writes(*line.command->given(), its)) it->exclusive = true;
        }
    }
    for (Held& h : held)
        if (!lock(h)) {
            user.note(texts::note(texts::kBatchLockFailed,
                                  {user.shown(h.path), platform::lastErrorText()}));
            return kExitFailed;
        }

    int status = kExitOk;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        const Subcommand& row = *line.command->given();
        const Given& its = line.command->arguments();
        // A rebuild puts new files in the archive's place: it holds the archive itself meanwhile,
        // and the batch locks the new files after it.
        Held* rebuilt = nullptr;
        if (isRebuild(row, its)) {
            platform::FileIdentity id;
            if (platform::fileIdentity(its.archive, true, id))
                for (Held& h : held)
                    if (std::find(h.ids.begin(), h.ids.end(), id) != h.ids.end()) rebuilt = &h;
            if (rebuilt) rebuilt->locks.clear();
        }
        const int s = row.run(its);
        std::fflush(stdout);
        if (rebuilt) lock(*rebuilt); // lost to another process meanwhile: each line locks anyway
        user.note(texts::note(texts::kBatchLineDone, {std::to_string(line.number),
                                                      user.shown(line.text), std::to_string(s)}));
        status = worseStatus(status, s);
        if ((s == kExitUsage || s == kExitFailed || s == kExitCancelled) && !given.keepGoing) {
            user.note(texts::note(texts::kBatchStopped, {std::to_string(line.number),
                                                         std::to_string(lines.size() - k - 1)}));
            break;
        }
    }
    return status;
}

} // namespace korvex::cli
