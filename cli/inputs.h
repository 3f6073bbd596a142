#pragma once
// The inputs a script gives by the thousand: the names or paths of a list (a file, or standard
// input for "-"), one a line or NUL-separated; the files of a folder are commands/folder_files.h's.
// They only make the list that the commands take, as NAME... and FILE... on the command line make it.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::cli {

// The items of the list at `path` ("-": standard input): its lines, without their line breaks
// (nor a "\r" before one), or with nulSeparated the parts between NUL bytes; empty items left out.
// False with `failure` set to the system's reason when the list cannot be read.
bool readList(const std::string& path, bool nulSeparated, std::vector<std::string>& out,
              std::string& failure);

// The lines of the file at `path` ("-": standard input), every one, empty ones too, without their
// line breaks (nor a "\r" before one): what a batch reads, line numbers and all. False with
// `failure` set to the system's reason when it cannot be read.
bool readLines(const std::string& path, std::vector<std::string>& out, std::string& failure);

// The names each once by the key they are looked up by (their last path component's, A-Z folded,
// first 24 bytes): the first of each in the order given. An entry named twice is one entry.
std::vector<std::string> oncePerKey(const std::vector<std::string>& names);

} // namespace korvex::cli
