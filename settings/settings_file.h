#pragma once
// The settings file korvex14.ini: name=value lines for the seven switches, the paths last used,
// the On Top state and the main window's colour, position, size and state. Read once when the
// main window is created, written once when it closes. Plain C++: the window turns the values
// into its controls and back.

#include "settings/switches.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::settings {

inline constexpr std::string_view kFileName = "korvex14.ini";
inline constexpr std::size_t kMostRecent = 6;

// A colour with the top bit set names a system colour by its low byte; this one (index 10, the
// active window border) is the window's colour unless the file says otherwise.
inline constexpr std::int32_t kDefaultColour = static_cast<std::int32_t>(0x8000000Au);
// Where the window stands when the file places it but gives no position.
inline constexpr std::int32_t kDesignedLeft = 389;
inline constexpr std::int32_t kDesignedTop = 138;

enum WindowStateValue : std::int32_t { kStateNormal = 0, kStateMinimised = 1, kStateMaximised = 2 };

// The window's outer rectangle in screen pixels, as last seen in the normal state.
struct Bounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const Bounds&) const = default;
};

// Everything the file holds. A default-constructed Values carries the built-in defaults.
struct Values {
    Values();

    Switches switches;
    std::string imgPath;
    std::string addPath;
    std::string extPath;
    bool topMost;
    std::int32_t colour;
    // Outer position and size; none when the file gave no valid value (and, for writing, when
    // the window was never seen in the normal state).
    std::optional<std::int32_t> left, top, width, height;
    std::int32_t windowState;
    // The contents window's recent archives, most recent first, at most kMostRecent; written after
    // the keys above as Recent1, Recent2, ..., none when there are none.
    std::vector<std::string> recentArchives;
    // Rebuild, in both windows, keeps the previous archive for undo (the contents window's
    // Archive menu). Written last as KeepUndo=1, and only when on, so that a file written without
    // it stays as it was; on only for "1" after trimming.
    bool keepUndoOnRebuild = false;

    bool operator==(const Values&) const = default;
};

// Applies the lines of a file's text to `values`: a text key takes its value (a missing key
// empties it), TopMost is on only for "1" after trimming, and every switch or number whose line
// is missing or invalid keeps the value it had.
void parse(std::string_view text, Values& values);
// The file's text: the keys in their order, CR LF after every line, empty texts left out, Left
// and Top only with SaveWindowPosition, Width and Height only with SaveWindowSize.
std::string format(const Values& values);

// A number as the file reads it: leading blanks, an optional sign, decimal digits or hexadecimal
// ones after "$", "x" or "0x", nothing after them, within signed 32 bits.
std::optional<std::int32_t> parseNumber(std::string_view text);

// Sets left/top/width/height from the remembered normal bounds: all four when the bounds are
// wider than zero, none otherwise.
void setNormalBounds(Values& values, const Bounds& bounds);

// Where and how the window comes up after the file was read.
struct Placement {
    bool centred = true; // centred on the screen; otherwise at left/top
    std::int32_t left = kDesignedLeft;
    std::int32_t top = kDesignedTop;
    std::optional<std::int32_t> width, height; // outer size; none: the size it has
    std::int32_t windowState = kStateNormal;
    bool operator==(const Placement&) const = default;
};
// `fileRead` false (no file, or one that could not be read): centred, designed size, normal.
Placement placementFor(const Values& values, bool fileRead);

enum class ReadResult { NoFile, Read, Failed };
// Reads and applies the file at `path`. NoFile leaves the values untouched; Failed leaves them
// untouched too and puts the reason into `error`.
ReadResult readFile(const std::string& path, Values& values, std::string& error);
// Writes the values to `path`, creating its folder when it is missing, replacing the old file.
// False with the reason in `error`.
bool writeFile(const std::string& path, const Values& values, std::string& error);

// Whether a program in this folder is installed rather than portable: the folder is under /usr,
// or is a folder for programs (bin, sbin, games, libexec) wherever it stands, so ~/.local/bin and
// an unpacked package count as installed, whoever may write there.
bool installedFolder(std::string_view programFolder);

// The settings file's path on Linux: in the program's own folder when that folder is not an
// installed one and the file is already there or the folder takes new files (a portable install);
// otherwise in $XDG_CONFIG_HOME/korvex/ (by default ~/.config/korvex/), since an installed
// program never writes beside itself.
std::string filePath(const std::string& programFolder, const std::string& xdgConfigHome,
                     const std::string& home);
// The settings file's path on Windows: in the program's own folder when new files can be made
// there (a zip unpacked anywhere); otherwise, as under Program Files, in Korvex's folder of the
// user's application data folder (%APPDATA%\Korvex), where the file can be written. Beside the
// program when there is no application data folder.
std::string windowsFilePath(const std::string& programFolder, const std::string& applicationData);
// The folder Korvex keeps in the application data folder on Windows.
inline constexpr std::string_view kApplicationDataFolder = "Korvex";
// The rule of this system for the running program and its environment.
std::string filePath();

} // namespace korvex::settings
