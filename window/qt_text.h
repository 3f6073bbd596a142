#pragma once
// Paths are byte strings everywhere below the window; Qt shows them as text. The program's own
// texts are UTF-8 in the sources.

#include <QFile>
#include <QString>

#include <string>

namespace korvex::window {

inline QString pathText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::string pathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// A message that mixes the program's UTF-8 texts with paths (UTF-8 on this system).
inline QString messageText(const std::string& utf8) { return QString::fromStdString(utf8); }

} // namespace korvex::window
