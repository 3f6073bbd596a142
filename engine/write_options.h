#pragma once
// The five options that decide how an archive is written. Declared once: the settings keep one,
// each open archive holds one, the command line builds one from its flags.

namespace korvex::engine {

struct WriteOptions {
    bool reuseGaps = true;    // place data in the first free stretch, not past every entry
    bool shrink = true;       // a replacement in place takes the file's own size
    bool zeroPad = true;      // the tail of a written stretch is zeroed
    bool zeroFill = true;     // a stretch an entry leaves is zeroed
    bool rewriteNames = true; // a replacement rewrites the stored name

    bool operator==(const WriteOptions&) const = default;
};

} // namespace korvex::engine
