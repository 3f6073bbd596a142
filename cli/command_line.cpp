#include "cli/command_line.h"

#include "cli/cli_texts.h"
#include "cli/exit_status.h"
#include "platform/fs.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex::cli {
namespace {

// A folder that exists, with CLI::ExistingDirectory's words and name ("DIR", which the bash
// completion reads from the help). That one asks the C library, which on Windows reads the path
// through the ANSI code page, so that a folder named in other letters never existed; this one
// asks the platform layer (UTF-16 there).
CLI::Validator existingFolder() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            platform::FileAttributes attributes;
            if (!platform::fileAttributes(path, attributes))
                return texts::note(texts::kNoSuchFolder, {path});
            if (!attributes.isFolder) return texts::note(texts::kFolderIsAFile, {path});
            return {};
        },
        "DIR");
}

// CLI11's usage errors that a Russian run says in Russian: the kind of error, and its sentence.
// By the error's class: CLI11 names some errors by the subcommand they came from.
template <class Kind> bool isA(const CLI::Error& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}
struct UsageError {
    bool (*is)(const CLI::Error&);
    const texts::Text* text;
};
const UsageError kUsageErrors[] = {
    {isA<CLI::RequiredError>, &texts::kUsageSubcommand},
    {isA<CLI::RequiredError>, &texts::kUsageRequired},
    {isA<CLI::RequiresError>, &texts::kUsageRequires},
    {isA<CLI::ExcludesError>, &texts::kUsageExcludes},
    {isA<CLI::ExtrasError>, &texts::kUsageExtra},
    {isA<CLI::ExtrasError>, &texts::kUsageExtras},
    {isA<CLI::ArgumentMismatch>, &texts::kUsageValueMissing},
    {isA<CLI::ArgumentMismatch>, &texts::kUsageArgumentCount},
    {isA<CLI::ConversionError>, &texts::kUsageFlagValue},
    {isA<CLI::ConversionError>, &texts::kUsageNotAllowed},
    {isA<CLI::ConversionError>, &texts::kUsageNotConverted},
};

bool isPlaceholder(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && text[at] == '%' && text[at + 1] >= '1' && text[at + 1] <= '9';
}

// The values CLI11 put into its sentence, by the placeholders of its English (%1 ... %9, each
// standing for at least one character), when the sentence is that one. Compared piece by piece,
// not by a regular expression, which would recurse once a character over an argument of any
// length.
std::optional<std::vector<std::string>> filledIn(std::string_view english, std::string_view said) {
    std::vector<std::string> values(9);
    std::size_t at = 0;
    std::size_t i = 0;
    while (i < english.size()) {
        const bool placeholder = isPlaceholder(english, i);
        const std::size_t n = placeholder ? static_cast<std::size_t>(english[i + 1] - '1') : 0;
        if (placeholder) i += 2;
        std::size_t end = i;
        while (end < english.size() && !isPlaceholder(english, end))
            ++end;
        const std::string_view literal = english.substr(i, end - i);
        if (!placeholder) {
            if (said.substr(at, literal.size()) != literal) return std::nullopt;
            at += literal.size();
            i = end;
            continue;
        }
        std::size_t found;
        if (end == english.size()) { // the sentence ends with this literal
            if (said.size() < at + 1 + literal.size() ||
                said.substr(said.size() - literal.size()) != literal)
                return std::nullopt;
            found = said.size() - literal.size();
        } else {
            found = literal.empty() ? std::string_view::npos : said.find(literal, at + 1);
            if (found == std::string_view::npos) return std::nullopt;
        }
        values[n] = said.substr(at, found - at);
        at = found; // the literal after it (from i on) is matched next
    }
    if (at != said.size()) return std::nullopt;
    return values;
}

// A usage error in the run's language. CLI11 composes its sentences in English: in a Russian run
// those it is known to say are said again in Russian; one it is not known to say stays as it is.
std::string usageError(const CLI::Error& error) {
    const std::string said = error.what();
    if (commands::texts::shownLanguage() == platform::Language::Russian) {
        for (const UsageError& row : kUsageErrors) {
            if (!row.is(error)) continue;
            const std::string_view english = row.text->in(platform::Language::English);
            if (const auto values = filledIn(english, said)) {
                const auto& v = *values;
                return row.text->with(platform::Language::Russian,
                                      {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
            }
        }
    }
    return said;
}

void describeProgram(CLI::App& app) {
    app.require_subcommand(1);
    // On Windows CLI11 takes "/x" for an option, as some Windows programs do; here it is a path
    // (a rooted one there). Set before the subcommands are added: they take it from here.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", kVersion);
    app.footer(kHelpFooter);
    // CLI11's own way of saying a usage error, in the run's language (the subcommands take it
    // from here too).
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return usageError(error) + "\n" + texts::note(texts::kUsageMoreHelp) + "\n";
    });
}

// One visitor made of several lambdas, one for each kind of argument.
template <class... Each> struct Overloaded : Each... { using Each::operator()...; };
template <class... Each> Overloaded(Each...) -> Overloaded<Each...>;

CLI::Option* addArgument(CLI::App& command, const Argument& argument, Given& given) {
    CLI::Option* option = std::visit(
        Overloaded{
            [&](Value value) {
                return command.add_option(argument.name, given.*value, argument.help);
            },
            [&](Values values) {
                return command.add_option(argument.name, given.*values, argument.help);
            },
            [&](Flag flag) { return command.add_flag(argument.name, given.*flag, argument.help); },
            [&](TurnsOff off) {
                return command.add_flag_callback(
                    argument.name, [&given, off] { given.writeOptions.*off.option = false; },
                    argument.help);
            },
        },
        argument.into);
    if (argument.required) option->required();
    if (argument.existingFolder) option->check(existingFolder());
    if (argument.valueName) option->type_name(argument.valueName);
    // An option of several values takes one each time it is given: "--include '*.dff' car.dff"
    // leaves car.dff a FILE. A positional of several takes every word that is left.
    if (std::holds_alternative<Values>(argument.into) && !option->get_lnames().empty())
        option->allow_extra_args(false);
    return option;
}

// Whether the argument came: its value or values not empty, its flag set.
bool isGiven(const Argument& argument, const Given& given) {
    return std::visit(Overloaded{
                          [&](Value value) { return !(given.*value).empty(); },
                          [&](Values values) { return !(given.*values).empty(); },
                          [&](Flag flag) { return given.*flag; },
                          [](TurnsOff) { return false; },
                      },
                      argument.into);
}

// Of the arguments of the row that share a `oneOf` label, at least one must have come.
void requireOneOfEach(const Subcommand& row, const Given& given) {
    for (const Argument& argument : row.arguments) {
        if (!argument.oneOf) continue;
        std::string names;
        bool any = false;
        for (const Argument& other : row.arguments) {
            if (!other.oneOf || std::string_view(other.oneOf) != argument.oneOf) continue;
            any = any || isGiven(other, given);
            names += (names.empty() ? "" : texts::note(texts::kOr)) + std::string(other.name);
        }
        if (!any)
            throw CLI::RequiredError(texts::note(texts::kOneOfRequired, {names}),
                                     CLI::ExitCodes::RequiredError);
    }
}

CLI::App* addSubcommand(CLI::App& app, const Subcommand& row, Given& given) {
    CLI::App* command = app.add_subcommand(row.name, row.help);
    std::vector<CLI::Option*> options;
    for (const Argument& argument : row.arguments)
        options.push_back(addArgument(*command, argument, given));
    for (std::size_t i = 0; i < row.arguments.size(); ++i) {
        for (const char* other : row.arguments[i].excludes)
            options[i]->excludes(other);
        if (row.arguments[i].needs) options[i]->needs(row.arguments[i].needs);
    }
    // CLI11 requires one of several only through an option group, which would change the help:
    // the subcommand checks it when the whole line has been read.
    command->callback([&row, &given] { requireOneOfEach(row, given); });
    return command;
}

} // namespace

CommandLine::CommandLine() : app_{kProgramHelp, "korvex-cli"} {
    describeProgram(app_);
    for (const Subcommand& row : subcommands())
        commands_.push_back(addSubcommand(app_, row, given_));
}

std::optional<int> CommandLine::parse(const std::vector<std::string>& args) {
    std::vector<const char*> argPointers;
    for (const std::string& a : args)
        argPointers.push_back(a.c_str());
    if (args.size() > 1 && !args[1].empty() && args[1].front() != '-') {
        try {
            app_.get_subcommand(args[1]);
        } catch (const CLI::OptionNotFound&) {
            std::cerr << texts::note(texts::kUsageNoSuchCommand, {args[1]}) << "\n"
                      << texts::note(texts::kUsageMoreHelp) << "\n";
            return kExitUsage;
        }
    }
    try {
        app_.parse(static_cast<int>(argPointers.size()), argPointers.data());
    } catch (const CLI::CallForHelp& e) {
        return app_.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app_.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app_.exit(e);
    } catch (const CLI::ParseError& e) {
        app_.exit(e);
        return kExitUsage;
    }
    return std::nullopt;
}

const Subcommand* CommandLine::given() const {
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i]->parsed()) return &subcommands()[i];
    return nullptr;
}

} // namespace korvex::cli
