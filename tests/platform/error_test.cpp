/*
 * Checks how errno values become Windows-style error codes and how the last error is kept and put
 * into words. The code is stored per thread, optionally with a sentence of its own, and
 * lastErrorText joins it with that sentence or the one systemMessage gives in the current message
 * language. The language outlives a test, so tests that change it set the user's language again at
 * the end.
 */
#include "platform/error.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

using namespace korvex::platform;

// The mapping is many to one: EACCES, EPERM and EISDIR all become 5. An errno value without a
// counterpart, here EDOM, keeps its number with 0x20000000 set.
TEST(ErrorCodes, ErrnoTranslatesToWindowsNumbering) {
    const struct {
        int err;
        std::uint32_t code;
    } cases[] = {
        {0, 0},        {ENOENT, 2},  {ENOTDIR, 3},       {EMFILE, 4},  {EACCES, 5},   {EPERM, 5},
        {EISDIR, 5},   {EBADF, 6},   {ENOMEM, 8},        {EROFS, 19},  {EBUSY, 32},   {ETXTBSY, 32},
        {EXDEV, 17},   {EEXIST, 80}, {EINVAL, 87},       {ENOSPC, 112}, {ENAMETOOLONG, 206},
        {EFBIG, 223},  {EIO, 1117},  {ELOOP, 1921},      {EDOM, 0x20000000u | EDOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(errorFromErrno(c.err), c.code);
    }
}

TEST(ErrorCodes, LastErrorTextNamesCodeAndSentence) {
    setMessageLanguage(Language::English);
    setLastError(38);
    EXPECT_EQ(lastErrorText(), "Error 38: The end of the file was reached.");
    // The sentence speaks the run's language, the code stays.
    setMessageLanguage(Language::Russian);
    EXPECT_EQ(lastErrorText(), "Error 38: Достигнут конец файла.");
    setMessageLanguage(userLanguage().language);
    setLastError(2);
    EXPECT_EQ(lastErrorText(), "Error 2: " + systemMessage(2));
    // Unmapped errno values keep the system's own sentence.
    setLastError(0x20000000u | EDOM);
    // With EDOM at 33, 536870912 + 33 gives 536870945. Only the start is compared, as the sentence
    // after it is the system's.
    EXPECT_EQ(lastErrorText().rfind("Error 536870945: ", 0), 0u);
    EXPECT_FALSE(systemMessage().empty());
}

TEST(ErrorCodes, ARefusalMaySayWhyInASentenceOfItsOwn) {
    setLastError(123, "The name is one the test made up.");
    EXPECT_EQ(lastError(), 123u);
    EXPECT_EQ(lastErrorText(), "Error 123: The name is one the test made up.");
    setLastError(123); // the next error, with the code's own sentence again
    EXPECT_EQ(lastErrorText(), "Error 123: " + systemMessage(123));
}

TEST(ErrorCodes, EveryProducibleCodeHasASentence) {
    for (const Language language : {Language::Russian, Language::English}) {
        setMessageLanguage(language);
        for (std::uint32_t code : {0u, 2u, 3u, 4u, 5u, 6u, 8u, 17u, 19u, 32u, 38u, 80u, 87u, 112u,
                                   123u, 206u, 223u, 1117u, 1921u})
            EXPECT_FALSE(systemMessage(code).empty()) << code;
        // An unknown code gives an empty text, not a placeholder.
        EXPECT_TRUE(systemMessage(99999).empty());
    }
    setMessageLanguage(userLanguage().language);
}

TEST(ErrorCodes, LastErrorIsPerThread) {
    setLastError(5);
    std::thread([] {
        // A new thread starts at 0, not at the 5 its creator set.
        EXPECT_EQ(lastError(), 0u);
        setLastError(2);
    }).join();
    EXPECT_EQ(lastError(), 5u);
}
