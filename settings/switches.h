#pragma once
// The seven process-wide switches: the five write options and the two window-restore switches.
// The settings file stores them, the settings dialog edits them, each command hands the write
// options to its archive as they are.

#include "engine/write_options.h"

namespace korvex::settings {

struct Switches {
    engine::WriteOptions options;
    bool saveWindowPosition = true;
    bool saveWindowSize = true;

    bool operator==(const Switches&) const = default;
};

} // namespace korvex::settings
