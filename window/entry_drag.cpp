// Entries out of the contents window as files: the private folders they are extracted into, the
// port that extracts them without a box, and the drag whose files are made on the drop.

#include "window/entry_drag.h"

#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace korvex::window {

namespace {

constexpr char kFolderPrefix[] = "out-";

// The port of an export: the folder is the one made for it, nothing is asked and nothing is
// shown; what would have been shown as a failure is kept.
class ExportPort : public commands::UserPort {
public:
    ExportPort(std::string folder, std::vector<std::string>& problems)
        : folder_(std::move(folder)), problems_(problems) {}

    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override {
        using commands::Button;
        switch (buttons) {
        case commands::Buttons::Ok:
            // The count extracted is what the files dropped show.
            if (icon != commands::Icon::Information) problems_.push_back(text);
            return Button::Ok;
        case commands::Buttons::CancelTryContinue:
            problems_.push_back(text);
            return Button::Continue;
        case commands::Buttons::YesNo:
        case commands::Buttons::YesNoCancel:
            // Only the folder's own files can be there: two entries of one name. The first stays.
            return Button::No;
        }
        return Button::Closed;
    }
    bool browseForFolder(std::string& folder, const std::string&) override {
        folder = folder_;
        return true;
    }
    void setProgressMaximum(int) override {}
    void setProgressPosition(int position) override { position_ = position; }
    int progressPosition() const override { return position_; }
    // Never: the drop target is waiting, and no other command may start meanwhile.
    void processEvents() override {}
    bool answersAtOnce(commands::Buttons) const override { return true; }

private:
    std::string folder_;
    std::vector<std::string>& problems_;
    int position_ = 0;
};

} // namespace

EntryExports::EntryExports() = default;
EntryExports::~EntryExports() = default;

QString EntryExports::base() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QDir::tempPath();
    return QDir(cache).filePath(QStringLiteral("korvex-out"));
}

QString EntryExports::newFolder() {
    const QString root = base();
    if (!QDir().mkpath(root)) return {};
    if (!swept_) {
        swept_ = true;
        const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
        const QFileInfoList left =
            QDir(root).entryInfoList({QString::fromLatin1(kFolderPrefix) + QLatin1Char('*')},
                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& f : left)
            if (!f.isSymLink() && f.lastModified().toUTC() < dayAgo) QDir(f.filePath()).removeRecursively();
    }
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(root).filePath(QString::fromLatin1(kFolderPrefix) + QStringLiteral("XXXXXX")));
    if (!folder->isValid()) return {};
    const QString path = folder->path();
    folders_.push_back(std::move(folder));
    return path;
}

Exported exportEntries(EntryExports& exports, const ExtractInto& extract) {
    Exported out;
    const QString folder = exports.newFolder();
    if (folder.isEmpty()) {
        out.problems.push_back(texts::kExportFolderFailure.with({commands::texts::shownInMessage(pathBytes(EntryExports::base()))}));
        return out;
    }
    ExportPort port(pathBytes(folder), out.problems);
    extract(port, pathBytes(folder));
    // What is in the folder is what was written: a failed write leaves nothing of its own.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        out.files.push_back(dir.filePath(name));
    return out;
}

QStringList EntryMimeData::formats() const {
    QStringList all = QMimeData::formats();
    all.removeAll(QStringLiteral("text/uri-list"));
    all.prepend(QStringLiteral("text/uri-list"));
    return all;
}

bool EntryMimeData::hasFormat(const QString& mimeType) const {
    return mimeType == QLatin1String("text/uri-list") || QMimeData::hasFormat(mimeType);
}

QVariant EntryMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String("text/uri-list")) return QMimeData::retrieveData(mimeType, type);
    if (!produced_) {
        produced_ = true;
        urls_ = produce_();
    }
    QVariantList list;
    for (const QUrl& url : urls_) list.push_back(url);
    return list;
}

bool isEntryDrag(const QMimeData* data) { return dynamic_cast<const EntryMimeData*>(data) != nullptr; }

void dragEntriesOut(QWidget* source, EntryMimeData* data) {
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

QList<QUrl> fileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& p : paths) urls.push_back(QUrl::fromLocalFile(p));
    return urls;
}

} // namespace korvex::window
