#pragma once
// Paths are byte strings everywhere below the window; Qt shows them as text. The program's own
// texts are UTF-8 in the sources.

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace korvex::window {

// On Windows the platform layer takes and gives paths in UTF-8 (UTF-16 at the system's calls),
// not in the ANSI code page of Qt's local 8-bit names, which loses what the code page lacks.
inline QString pathText(const std::string& bytes) {
#ifdef _WIN32
    return QString::fromStdString(bytes);
#else
    return QFile::decodeName(QByteArray::fromStdString(bytes));
#endif
}

inline std::string pathBytes(const QString& text) {
#ifdef _WIN32
    return text.toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}

// A path as Qt hands it over (a drop, a file dialog, the folder picker) in the system's own
// spelling: Qt separates folders with '/' everywhere, Windows shows and stores '\'.
inline QString nativePath(const QString& qtPath) { return QDir::toNativeSeparators(qtPath); }

// A message that mixes the program's UTF-8 texts with paths (UTF-8 on this system).
inline QString messageText(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace korvex::window
