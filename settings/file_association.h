#pragma once
// Registers Korvex as the program that opens .img files, for the current user alone.
// On Linux the freedesktop way: a desktop entry named "GTA_KorvexFile" that runs the program with
// the file as its argument, our own MIME type for IMG archives (glob *.img, "VER2" at offset 0)
// installed with xdg-mime, and xdg-mime making the entry that type's default. No shell is
// involved anywhere: the program's path goes into the desktop entry quoted by the desktop-entry
// rules, and the helpers get argument vectors.
// On Windows in the user's own part of the registry (HKEY_CURRENT_USER\Software\Classes, which
// the shell lays over the machine's): ".img" names the file type "GTA_KorvexFile", which has the
// program's icon and the open command "PROGRAM" "%1", the program's path quoted so that a blank
// in it cannot start another program. Not ftype and assoc, which change the machine's
// associations, need an administrator and fail unseen for everyone else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::settings {

inline constexpr std::string_view kFileTypeName = "GTA_KorvexFile";
inline constexpr std::string_view kImgMimeType = "application/x-korvex-img";
inline constexpr std::string_view kDesktopFileName = "korvex-gta-file.desktop";
// xdg-mime wants a vendor prefix ("korvex-") in the name of the file it installs.
inline constexpr std::string_view kMimeFileName = "korvex-gta-file.xml";

// One argument of a desktop entry's Exec key: enclosed in double quotes, with '"', '`', '$' and
// '\' escaped by a backslash, when it holds a reserved character; '%' always doubled so it is not
// read as a field code. The result still needs escapeDesktopString to go into the file.
std::string quoteExecArgument(std::string_view argument);

// A value of type string as a desktop entry file stores it: '\' as "\\", line feed as "\n", tab as
// "\t", carriage return as "\r".
std::string escapeDesktopString(std::string_view value);

// The text of the desktop entry that opens one file with the program. nullopt when the path
// cannot be named in a desktop entry: empty, not UTF-8, or holding another control character.
std::optional<std::string> desktopEntryText(std::string_view programPath);

// The shared-mime-info definition of our type.
std::string mimeTypeXml();

// Where the registration keeps its files, for one user.
struct AssociationFiles {
    std::string applicationsFolder; // <data home>/applications
    std::string desktopEntry;       // the desktop entry inside it
    std::string mimeSource;         // <data home>/korvex/<kMimeFileName>, what xdg-mime installs
};

// From XDG_DATA_HOME when it is an absolute path, else from HOME/.local/share. nullopt when
// neither gives an absolute folder.
std::optional<AssociationFiles> associationFiles();

// The helper programs, in the order they run: install the MIME type, make the desktop entry its
// default, refresh the folder's MIME cache for the file managers.
std::vector<std::vector<std::string>> associationCommands(const AssociationFiles& files);

#ifdef _WIN32
// Where the user's file types live, below HKEY_CURRENT_USER.
inline constexpr std::string_view kUserClasses = "Software\\Classes";

// One string value of the registration: the key below the classes' key, the value's name (empty:
// the key's default value) and its text.
struct RegistryValue {
    std::string key;
    std::string name;
    std::string value;
    bool operator==(const RegistryValue&) const = default;
};
// What the registration writes for the program at programPath, in the order it writes it.
std::vector<RegistryValue> registryValues(const std::string& programPath);
// Writes them below HKEY_CURRENT_USER\<classes>, then tells the shell of the change. False when a
// value could not be written.
bool registerImgFiles(const std::string& programPath, const std::string& classes);
#endif

// On Linux: writes the desktop entry and the MIME definition, then starts the helper programs one
// after another in the background, hidden and not waited for. On Windows: registerImgFiles below
// kUserClasses. Repeating it sets the same values again. False when nothing was registered (no
// usable home, a path a desktop entry cannot name, a file or value that could not be written);
// the caller tells nobody either way.
bool associateImgFiles(const std::string& programPath);
// The same for the running executable's real path.
bool associateImgFiles();

} // namespace korvex::settings
