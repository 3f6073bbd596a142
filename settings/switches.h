#pragma once
// The seven process-wide switches: the five write options and the two window-restore switches.
// The settings file stores them, the settings dialog edits them, each command copies the five
// write options into its archive.

namespace korvex::settings {

struct Switches {
    bool usingGaps = true;
    bool shrinkFiles = true;
    bool zeroAddition = true;
    bool writeZeros = true;
    bool overwriteNames = true;
    bool saveWindowPosition = true;
    bool saveWindowSize = true;

    bool operator==(const Switches&) const = default;
};

} // namespace korvex::settings
