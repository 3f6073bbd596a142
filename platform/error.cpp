#include "platform/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvex::platform {

namespace {
thread_local std::uint32_t tlsLastError = 0;
thread_local std::string tlsLastSentence;
} // namespace

std::uint32_t lastError() { return tlsLastError; }
void setLastError(std::uint32_t code) {
    tlsLastError = code;
    tlsLastSentence.clear();
}
void setLastError(std::uint32_t code, std::string sentence) {
    tlsLastError = code;
    tlsLastSentence = std::move(sentence);
}

std::uint32_t errorFromErrno(int err) {
    switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case ENOSPC: return kErrorDiskFull;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EFBIG: return kErrorFileTooLarge;
    case EIO: return kErrorIoDevice;
    case ELOOP: return kErrorCantResolveFilename;
    case EXDEV: return kErrorNotSameDevice;
    default: return kErrnoCodeBit | static_cast<std::uint32_t>(err);
    }
}

void setLastErrorFromErrno() { setLastError(errorFromErrno(errno)); }

std::string systemMessage(std::uint32_t code) {
    switch (code) {
    case kErrorSuccess: return "The operation completed successfully.";
    case kErrorFileNotFound: return "The file cannot be found.";
    case kErrorPathNotFound: return "The path cannot be found.";
    case kErrorTooManyOpenFiles: return "Too many files are open.";
    case kErrorAccessDenied: return "Access is denied.";
    case kErrorInvalidHandle: return "The file handle is invalid.";
    case kErrorNotEnoughMemory: return "Not enough memory is available.";
    case kErrorInvalidData: return "The data is invalid.";
    case kErrorWriteProtect: return "The medium is write-protected.";
    case kErrorSharingViolation: return "The file is in use by another process.";
    case kErrorHandleEof: return "The end of the file was reached.";
    case kErrorFileExists: return "The file exists.";
    case kErrorInvalidParameter: return "The parameter is incorrect.";
    case kErrorOpenFailed: return "The file is not a regular file (a pipe, device or socket).";
    case kErrorDiskFull: return "There is not enough space on the disk.";
    case kErrorInvalidName: return "The file name is not a plain file name.";
    case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
    case kErrorFilenameTooLong: return "The file name is too long.";
    case kErrorFileTooLarge: return "The file is too large.";
    case kErrorNotSameDevice: return "The file cannot be moved to a different disk.";
    case kErrorIoDevice: return "An input/output error occurred on the device.";
    case kErrorCantResolveFilename: return "The name of the file cannot be resolved.";
    default: break;
    }
    if ((code & kErrnoCodeBit) != 0) {
        const int err = static_cast<int>(code & ~kErrnoCodeBit);
        std::string text = std::strerror(err);
        if (!text.empty()) text += '.';
        return text;
    }
    return {};
}

std::string systemMessage() {
    return tlsLastSentence.empty() ? systemMessage(lastError()) : tlsLastSentence;
}

std::string lastErrorText() {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Error %d: ", static_cast<int>(lastError()));
    return prefix + systemMessage();
}

} // namespace korvex::platform
