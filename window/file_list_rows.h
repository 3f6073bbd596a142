#pragma once
// The rules of one row of the file list that need no window: the size text, the game-file types
// and the comparison the list sorts by.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::window {

// Below 1024 bytes the byte count; from 1024 on the kilobytes rounded up, with " kb".
std::string sizeText(std::uint64_t bytes);
// The type as both windows show it: the name's extension without its dot, upper-cased ("DFF");
// empty when the name has none.
QString typeText(const QString& name);

// The path's extension, lower-cased, is one of the game's file types (.dff, .txd, .col, ...).
bool isGtaFile(const QString& path);

// The path's last component: the text after its last folder separator.
QString fileNameOf(const QString& path);
// Everything up to and including the last folder separator; empty when there is none.
QString folderOf(const QString& path);
// The extension of the path's last component, dot included; empty when it has none.
QString extensionOf(const QString& path);

// Byte by byte after turning a-z into A-Z; the difference of the first bytes that differ, taken
// as unsigned (a shorter text that is the other's beginning comes first); 0 when equal.
int compareFolded(std::string_view a, std::string_view b);

} // namespace korvex::window
