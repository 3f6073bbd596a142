#pragma once
// Entries leaving the contents window as files: dragged out to a file manager or the desktop, or
// opened with the desktop's program for their type. Either way they are extracted, by extraction's
// own code, into a private folder of their own under the user's cache, and handed over from there.
//
// A drag extracts nothing until the drop target asks for the files: its data is made in
// retrieveData, not when the drag begins.

#include "commands/user_port.h"

#include <QList>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;
class QWidget;

namespace korvex::window {

// The folders entries were extracted into to leave the window. Each is the user's alone and stays
// until this is destroyed: the program a file was handed to may read it long after the drop. What
// a program that ended abruptly left is removed by the next one, a day later.
class EntryExports {
public:
    EntryExports();
    ~EntryExports();
    EntryExports(const EntryExports&) = delete;
    EntryExports& operator=(const EntryExports&) = delete;

    // Where the folders are made: "korvex-out" in the user's cache.
    static QString base();
    // A new empty folder; empty when none can be made.
    QString newFolder();

private:
    std::vector<std::unique_ptr<QTemporaryDir>> folders_;
    bool swept_ = false;
};

// What the entries leave through: the extraction into the folder, done with the port given.
using ExtractInto = std::function<void(commands::UserPort& user, const std::string& folder)>;

struct Exported {
    QStringList files;                 // the files written, by name
    std::vector<std::string> problems; // what stopped an entry, as its box would have said it
};

// Extracts into a new folder of `exports` without a box: the folder is the new one, the report
// is not shown, an entry that cannot be written is passed over (its failure kept in `problems`),
// and of two entries of one name the first is kept. Nothing waits for the user: a drop target
// waits for the files meanwhile.
Exported exportEntries(EntryExports& exports, const ExtractInto& extract);

// A drag of entries out of the window: text/uri-list, the files of one export, made the first
// time anyone asks for it, beside whatever else is set on it (the entries for another tab).
class EntryMimeData : public QMimeData {
public:
    explicit EntryMimeData(std::function<QList<QUrl>()> produce) : produce_(std::move(produce)) {}
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // Whether the files were asked for (and so extracted).
    bool produced() const { return produced_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::function<QList<QUrl>()> produce_;
    mutable bool produced_ = false;
    mutable QList<QUrl> urls_;
};

// Whether the drag is one of entries out of a contents window.
bool isEntryDrag(const QMimeData* data);

// Drags entries out of the source widget as a copy, until the user drops or gives up. The data
// (the drag owns it) extracts them when the drop target asks for the files.
void dragEntriesOut(QWidget* source, EntryMimeData* data);

// The local files as URLs, in their order.
QList<QUrl> fileUrls(const QStringList& paths);

} // namespace korvex::window
