#pragma once
// The handlers of korvex-cli's show and textures: what one entry holds, on standard output as
// text or (--json) one JSON document; and a texture dictionary's textures as PNG files.

#include "cli/given.h"

namespace korvex::cli {

// show: 0, 1 when no entry bears the NAME, 3 when the archive or the entry cannot be read or the
// output cannot be written.
int runShow(const Given& given);
// textures: 0, 1 when a texture was left out (not decodable, its name written already, a failure
// skipped) or no entry bears the NAME, 3 when the entry is no texture dictionary or cannot be read.
int runTextures(const Given& given);

} // namespace korvex::cli
