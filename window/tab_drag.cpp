/*
 * Packs dragged entries into one block of bytes under Korvex's own MIME type, and unpacks it at
 * the drop. Writer and reader must agree on the field order: version, archive, count, then each
 * entry's slot, name, offset and size. A change to that order needs both functions and a new
 * kVersion.
 */
#include "window/tab_drag.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace korvex::window {

namespace {

QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

constexpr quint32 kVersion = 1;
// More than any archive's directory holds: what claims more is no drag of ours.
constexpr quint32 kMostEntries = 1u << 24;

} // namespace

void setDraggedEntries(QMimeData& data, const DraggedEntries& dragged) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kVersion << bytesOf(dragged.archive) << static_cast<quint32>(dragged.entries.size());
    for (const commands::ShownEntry& e : dragged.entries) out << e.slot << bytesOf(e.name) << e.offset << e.size;
    data.setData(QString::fromLatin1(kEntriesMimeType), bytes);
}

bool readDraggedEntries(const QMimeData& data, DraggedEntries& dragged) {
    if (!data.hasFormat(QString::fromLatin1(kEntriesMimeType))) return false;
    QDataStream in(data.data(QString::fromLatin1(kEntriesMimeType)));
    quint32 version = 0;
    quint32 count = 0;
    QByteArray archive;
    in >> version >> archive >> count;
    // A count of zero passes and gives an empty list.
    if (in.status() != QDataStream::Ok || version != kVersion || archive.isEmpty() || count > kMostEntries) return false;
    DraggedEntries read{archive.toStdString(), {}};
    for (quint32 i = 0; i < count; ++i) {
        commands::ShownEntry e;
        QByteArray name;
        in >> e.slot >> name >> e.offset >> e.size;
        // Checked per entry: a count of 1000 over data for three fails at the fourth.
        if (in.status() != QDataStream::Ok) return false;
        e.name = name.toStdString();
        read.entries.push_back(std::move(e));
    }
    // Assigned last, so every false return leaves the caller's value untouched.
    dragged = std::move(read);
    return true;
}

} // namespace korvex::window
