#pragma once
// The terminal that korvex-cli talks to: whether a standard stream is one, reading one key from
// the user, the width of the screen line, writing text to it, and the program's arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::platform {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool isTerminal(StandardStream stream);
// Whether writing to the stream never waits for a reader: a regular file, or a device that is no
// terminal (the null device). A pipe, a socket or a terminal can hold a writer up for as long as
// its reader likes. False where it cannot be told.
bool writesWithoutWaiting(StandardStream stream);

// Whether a key can be read from the user: standard input when it is a terminal, otherwise the
// process's controlling terminal.
bool canReadKey();

// One key from that terminal, taken without waiting for Enter and without echo; the terminal's
// settings are restored before it returns. Ctrl+C arrives as the byte 3, not as a signal, so the
// terminal is never left in this mode. Nothing at the end of input or without a terminal.
std::optional<unsigned char> readKey();

// What standard input is: the terminal, a stream of lines (a pipe or a file), or nothing to read
// (the null device, another device, or closed).
enum class InputKind { Terminal, Stream, Nothing };
InputKind standardInputKind();

// One line of standard input, without its line break (nor a "\r" before it); nothing at the end of
// input with no byte read. Read byte by byte, so that nothing after the line is taken.
std::optional<std::string> readInputLine();

// All of standard input, as bytes. False when it cannot be read.
bool readAllInput(std::string& out);

// Writes UTF-8 text to the terminal itself (the controlling terminal; on Windows the console),
// whatever standard error is redirected to. False when there is none.
bool writeToTerminal(std::string_view utf8);

// The width of the terminal on standard error in columns; 0 when it is not known.
int terminalColumns();

// Writes UTF-8 text to standard output or standard error. On a Windows console it is written as
// UTF-16, so it reads right whatever the console's code page; everywhere else the bytes go out as
// they are. Flushed at once.
void writeText(StandardStream stream, std::string_view utf8);

// Makes standard input, output and error carry bytes unchanged: on Windows they would otherwise
// turn "\n" into "\r\n", and the same command would not write the same bytes on both systems.
void useBinaryStandardStreams();

// The program's arguments in UTF-8: on POSIX argv as it came, on Windows the UTF-16 command line
// the program was started with (the ANSI argv would have lost what the code page cannot hold).
std::vector<std::string> commandLineArguments(int argc, char** argv);

} // namespace korvex::platform
