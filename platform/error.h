#pragma once
// Error codes in the Windows numbering on every system, so that the texts read the same everywhere
// and 38 always means end of file. Each thread keeps its own last error code.

#include "platform/language.h"

#include <cstdint>
#include <string>

namespace korvex::platform {

enum ErrorCode : std::uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,
    kErrorWriteProtect = 19,
    kErrorSharingViolation = 32,
    kErrorHandleEof = 38,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorOpenFailed = 110,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
    kErrorFileTooLarge = 223,
    kErrorNotSameDevice = 17,
    kErrorIoDevice = 1117,
    kErrorCantResolveFilename = 1921,
};

// Codes for errno values without a Windows counterpart: this bit plus the errno.
inline constexpr std::uint32_t kErrnoCodeBit = 0x20000000u;

std::uint32_t lastError();
void setLastError(std::uint32_t code);
// The same with a sentence of its own in place of the code's, for a refusal that the code's
// sentence does not explain; the next setLastError drops it.
void setLastError(std::uint32_t code, std::string sentence);

// Causes the code's own sentence would hide, said in a sentence of their own (in the run's
// language) under the same code.
enum class Cause {
    IsFolder, // a folder where a file was asked for: code 5, as the system numbers it
};
void setLastError(std::uint32_t code, Cause cause);

// The last error with its sentence, kept across a clean-up that may fail in turn, then made the
// last error again.
struct KeptError {
    std::uint32_t code = 0;
    std::string sentence; // empty: the code's own
};
KeptError keepLastError();
void restoreLastError(const KeptError& kept);

// The program's code for an errno value.
std::uint32_t errorFromErrno(int err);
// Translates errno at the point of a failing call and makes it the last error.
void setLastErrorFromErrno();

// A short sentence for the code in the language the run speaks (the user's, unless
// setMessageLanguage chose another); empty when the program knows no text for it.
std::string systemMessage(std::uint32_t code);
void setMessageLanguage(Language language);
// The sentence for the calling thread's last error (its own, when it was set with one).
std::string systemMessage();
// "Error %d: " with the last error code, followed by its sentence.
std::string lastErrorText();

} // namespace korvex::platform
