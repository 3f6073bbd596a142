/*
 * Keeps the calling thread's last error as a code with an optional sentence, and turns it into
 * Russian or English text. An errno value is first mapped to a code in the Windows numbering, and
 * a code's sentence is looked up only when a message is asked for. A sentence stored with the code
 * wins over the table. The error belongs to one thread, while the chosen message language holds
 * for the whole process.
 */
#include "platform/error.h"

#include "platform/language.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvex::platform {

namespace {
thread_local std::uint32_t tlsLastError = 0;
// Empty means that the code's own sentence applies. Both variables must change together, or a
// sentence from an earlier failure would be shown for a new code.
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

KeptError keepLastError() { return {tlsLastError, tlsLastSentence}; }
// Writes both parts back; setLastError(code) alone would drop the kept sentence.
void restoreLastError(const KeptError& kept) {
    tlsLastError = kept.code;
    tlsLastSentence = kept.sentence;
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
    // The errno survives inside the code: 5000 becomes 0x20001388, and systemMessage clears the
    // bit again before asking strerror.
    default: return kErrnoCodeBit | static_cast<std::uint32_t>(err);
    }
}

void setLastErrorFromErrno() {
    // errno is read before anything else runs here, since a later library call may overwrite it.
    // EISDIR and EACCES share code 5, so the folder case needs its own sentence to be told apart.
    if (errno == EISDIR)
        setLastError(kErrorAccessDenied, Cause::IsFolder);
    else
        setLastError(errorFromErrno(errno));
}

namespace {

// Atomic because one thread may choose the language while others build messages.
std::atomic<int> messageLanguageSet{-1}; // -1: the user's; else a Language

struct Sentence {
    std::uint32_t code;
    const char* russian;
    const char* english;
};

// Korvex's own sentence for each code it produces, in both languages it speaks.
constexpr Sentence kSentences[] = {
    {kErrorSuccess, "Операция успешно завершена.", "The operation completed successfully."},
    {kErrorFileNotFound, "Файл не найден.", "The file cannot be found."},
    {kErrorPathNotFound, "Путь не найден.", "The path cannot be found."},
    {kErrorTooManyOpenFiles, "Открыто слишком много файлов.", "Too many files are open."},
    {kErrorAccessDenied, "Отказано в доступе.", "Access is denied."},
    {kErrorInvalidHandle, "Неверный дескриптор файла.", "The file handle is invalid."},
    {kErrorNotEnoughMemory, "Недостаточно памяти.", "Not enough memory is available."},
    {kErrorInvalidData, "Данные неверны.", "The data is invalid."},
    {kErrorWriteProtect, "Носитель защищён от записи.", "The medium is write-protected."},
    {kErrorSharingViolation, "Файл занят другим процессом.", "The file is in use by another process."},
    {kErrorHandleEof, "Достигнут конец файла.", "The end of the file was reached."},
    {kErrorFileExists, "Файл существует.", "The file exists."},
    {kErrorInvalidParameter, "Параметр задан неверно.", "The parameter is incorrect."},
    {kErrorOpenFailed, "Это не обычный файл (канал, устройство или сокет).",
     "The file is not a regular file (a pipe, device or socket)."},
    {kErrorDiskFull, "Недостаточно места на диске.", "There is not enough space on the disk."},
    {kErrorInvalidName, "Имя файла - не простое имя файла.", "The file name is not a plain file name."},
    {kErrorAlreadyExists, "Невозможно создать файл, так как он уже существует.",
     "Cannot create a file when that file already exists."},
    {kErrorFilenameTooLong, "Имя файла слишком длинное.", "The file name is too long."},
    {kErrorFileTooLarge, "Файл слишком велик.", "The file is too large."},
    {kErrorNotSameDevice, "Файл нельзя переместить на другой диск.",
     "The file cannot be moved to a different disk."},
    {kErrorIoDevice, "Ошибка ввода-вывода на устройстве.", "An input/output error occurred on the device."},
    {kErrorCantResolveFilename, "Имя файла не удаётся разрешить.", "The name of the file cannot be resolved."},
};

Language messageLanguageNow() {
    // Loaded once, so that the test and the cast see the same value even if another thread stores
    // a new one in between.
    const int set = messageLanguageSet.load();
    return set < 0 ? userLanguage().language : static_cast<Language>(set);
}

} // namespace

void setLastError(std::uint32_t code, Cause cause) {
    const bool english = messageLanguageNow() == Language::English;
    switch (cause) {
    case Cause::IsFolder:
        // The language of this sentence is fixed now, when the error is set; a table sentence is
        // chosen later, when systemMessage runs.
        setLastError(code, english ? "It is a folder, not a file." : "Это папка, а не файл.");
        return;
    }
    setLastError(code);
}

void setMessageLanguage(Language language) { messageLanguageSet.store(static_cast<int>(language)); }

std::string systemMessage(std::uint32_t code) {
    const bool english = messageLanguageNow() == Language::English;
    for (const Sentence& s : kSentences)
        if (s.code == code) return english ? s.english : s.russian;
    // Reached only for codes without a table entry. One without the errno bit either gives an
    // empty string.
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
    // The longest prefix, "Error -2147483648: ", takes 19 characters and a terminator, so 32 bytes
    // hold it. Codes with the errno bit print whole: errno 110 without an entry shows as
    // 536871022.
    std::snprintf(prefix, sizeof prefix, "Error %d: ", static_cast<int>(lastError()));
    return prefix + systemMessage();
}

} // namespace korvex::platform
