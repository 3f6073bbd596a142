#pragma once
// A failure as a value: the error code, the file at fault and which file that is, taken at the
// moment of the failure. A report built later, after other system calls or in another layer,
// still says what happened; nobody has to read the thread's last error "before any other call".

#include <cstdint>
#include <string>

namespace korvex::engine {

// Which file a failure is about.
enum class ErrorFile {
    None,               // nothing failed
    Data,               // the archive's data file
    Directory,          // a pair's directory file
    TemporaryData,      // the data file a rebuild writes beside the archive
    TemporaryDirectory, // the directory file a rebuild writes beside the archive's
    SwapMarker,         // the marker of a pair's swap
    Folder,             // the archive's folder, flushed after a swap
    Outside,            // a file of the command's own: one being added, one extracted to
    Journal,            // the rollback journal beside the archive (engine/journal.h)
};

struct Error {
    std::uint32_t code = 0; // in the Windows numbering, as platform/error.h keeps it
    std::string path;       // the file at fault
    ErrorFile file = ErrorFile::None;
    std::string sentence;   // the system's sentence for the code, or a refusal's own

    // "Error %d: " with the code, then the sentence: the line every failure report ends with.
    std::string text() const;

    // The calling thread's last error, taken now, about the file at path.
    static Error last(std::string path, ErrorFile file);
    // A refusal with this code about the file at path; it becomes the thread's last error too,
    // as every failure's code does.
    static Error refusal(std::uint32_t code, std::string path, ErrorFile file);
};

} // namespace korvex::engine
