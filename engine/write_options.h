#pragma once
// The five options that decide how an archive is written. Declared once: the settings keep one,
// each open archive holds one, the command line builds one from its flags.

namespace korvex::engine {

struct WriteOptions {
    bool usingGaps = true;      // place data in the first free stretch, not past every entry
    bool shrinkFiles = true;    // a replacement in place takes the file's own size
    bool zeroAddition = true;   // the tail of a written stretch is zeroed
    bool writeZeros = true;     // a stretch an entry leaves is zeroed
    bool overwriteNames = true; // a replacement rewrites the stored name

    bool operator==(const WriteOptions&) const = default;
};

} // namespace korvex::engine
