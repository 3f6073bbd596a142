/*
 * Searches a folder tree for archives holding a matching entry and lets the user open a hit. The
 * search itself is a free function without widgets; the dialog passes it the two texts, fills the
 * table from its result and keeps the hits in found_. Table rows and found_ run in parallel, which
 * is how the chosen row leads back to its hit. The search runs on the calling thread, so the
 * dialog handles pending events between archives to stay painted.
 */
#include "window/find_dialog.h"

#include "commands/texts.h"
#include "engine/archive.h"
#include "engine/layout.h"
#include "engine/names.h"
#include "platform/path.h"
#include "window/entries_model.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace korvex::window {

namespace {

// Whether the file was meant to be an archive: it begins with VER2, or has its .dir beside it.
bool looksLikeArchive(const std::string& path) {
    if (QFileInfo::exists(pathText(engine::directoryPathFor(path)))) return true;
    QFile file(pathText(path));
    // A file shorter than four bytes yields fewer bytes and so compares unequal.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("VER2");
}

} // namespace

// Gathers the paths first, then opens them one at a time. A file that does not open is listed as
// unread only if it looks like an archive; other *.img files are passed over silently. The
// callback may be empty, and it runs only after an archive that was read, once that archive is
// closed.
FindResult findInArchives(const std::string& folder, const std::string& name, const std::function<void()>& between) {
    FindResult result;
    std::vector<std::string> paths;
    QDirIterator files(pathText(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral(".img"), Qt::CaseInsensitive)) paths.push_back(pathBytes(nativePath(path)));
    }
    // The directory iterator promises no order; sorting makes the hits come out the same way each
    // time. The comparison is by bytes, so "B.img" precedes "a.img".
    std::sort(paths.begin(), paths.end());
    // The wanted name is folded once here, and each entry's name goes through the same folding
    // below, so both sides are compared in the same form.
    const std::string folded = foldedName(name);
    const bool pattern = isNamePattern(name);
    for (const std::string& path : paths) {
        engine::Archive archive;
        if (!archive.open(path, false)) {
            if (looksLikeArchive(path)) result.unread.push_back(path);
            continue;
        }
        ++result.archives;
        const engine::RecordList& records = archive.records();
        for (std::size_t slot = 0; slot < records.size(); ++slot) {
            // Copied into a string of its own, because the hit outlives the archive, which is
            // closed after this loop.
            const std::string entry(engine::recordNameView(records[slot]));
            // As the table shows and filters names.
            if (nameMatches(foldedName(platform::fileNameForEntry(entry)), folded, pattern))
                result.found.push_back({path, static_cast<std::uint32_t>(slot), entry,
                                        std::uint64_t{records[slot].size} * engine::kBlockSize});
        }
        archive.close();
        if (between) between();
    }
    return result;
}

// Builds the widgets, then connects them, and ends with updateButtons() so that both buttons start
// disabled while the fields and the table are empty.
FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(messageText(std::string(texts::kFindTitle.shown())));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("folderEdit"));
    browseButton_ = new QPushButton(messageText(std::string(texts::kFindBrowse.shown())), this);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    // Push buttons in a dialog are auto-default unless told otherwise; with this off here and on
    // the open button, Enter in a text field goes to the find button.
    browseButton_->setAutoDefault(false);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    nameEdit_->setPlaceholderText(messageText(std::string(texts::kFilterPlaceholder.shown())));
    findButton_ = new QPushButton(messageText(std::string(texts::kFindButton.shown())), this);
    findButton_->setObjectName(QStringLiteral("findButton"));
    findButton_->setDefault(true);
    results_ = new QTreeWidget(this);
    results_->setObjectName(QStringLiteral("results"));
    results_->setRootIsDecorated(false);
    results_->setUniformRowHeights(true);
    results_->setHeaderLabels({messageText(std::string(texts::kFindArchiveColumn.shown())), messageText(std::string(texts::kColumnName.shown())),
                               messageText(std::string(texts::kColumnSlot.shown())), messageText(std::string(texts::kColumnSize.shown()))});
    results_->header()->setStretchLastSection(false);
    // The archive column takes whatever width is left; the others are fitted to their contents
    // after each search.
    results_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    // Folder and file names appear in this label, so characters such as "<" must not be read as
    // markup.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    openButton_ = new QPushButton(messageText(std::string(texts::kFindOpen.shown())), this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    openButton_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(messageText(std::string(texts::kFindFolderLabel.shown())), this), 0, 0);
    grid->addWidget(folderEdit_, 0, 1);
    grid->addWidget(browseButton_, 0, 2);
    grid->addWidget(new QLabel(messageText(std::string(texts::kFindNameLabel.shown())), this), 1, 0);
    grid->addWidget(nameEdit_, 1, 1);
    grid->addWidget(findButton_, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(openButton_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addWidget(results_, 1);
    all->addLayout(bottom);
    resize(640, 420);

    // A default that can be replaced from outside. A cancelled dialog gives an empty string, which
    // is handed back unconverted for the caller to recognise.
    chooseFolder = [this](const QString& folder) {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), folder);
        return chosen.isEmpty() ? chosen : nativePath(chosen);
    };
    connect(browseButton_, &QPushButton::clicked, this, [this] {
        // The function is looked up at each click, so one assigned after construction is used; an
        // empty answer leaves the field as it was.
        const QString chosen = chooseFolder ? chooseFolder(folderEdit_->text()) : QString();
        if (!chosen.isEmpty()) folderEdit_->setText(chosen);
    });
    connect(findButton_, &QPushButton::clicked, this, [this] { find(); });
    connect(folderEdit_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(nameEdit_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(results_, &QTreeWidget::itemActivated, this, [this] { openCurrent(); });
    connect(results_, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(openButton_, &QPushButton::clicked, this, [this] { openCurrent(); });
    updateButtons();
}

// Setting the text emits textChanged when it differs, which also brings the buttons up to date.
void FindDialog::setFolder(const QString& folder) { folderEdit_->setText(folder); }

void FindDialog::updateButtons() {
    findButton_->setEnabled(!folderEdit_->text().isEmpty() && !nameEdit_->text().isEmpty());
    openButton_->setEnabled(results_->currentItem() != nullptr);
}

// Runs a whole search before returning: clears the old hits, checks the folder, searches, then
// fills the table and the summary. Every path past the clearing ends in updateButtons().
void FindDialog::find() {
    if (folderEdit_->text().isEmpty() || nameEdit_->text().isEmpty()) return;
    const std::string folder = pathBytes(folderEdit_->text());
    // Rows and hits are emptied together, since openCurrent() uses a row's index to pick from
    // found_.
    results_->clear();
    found_.clear();
    if (!QFileInfo(folderEdit_->text()).isDir()) {
        summary_->setText(messageText(texts::kFindNoFolder.with({commands::texts::shownInMessage(folder)})));
        updateButtons();
        return;
    }
    // Stays disabled while the search handles events; updateButtons() enables it again afterwards.
    findButton_->setEnabled(false);
    summary_->setText(QString());
    const FindResult result = findInArchives(folder, pathBytes(nameEdit_->text()), [] {
        // Repaints get through, while key presses and clicks are held back until the search is
        // over, so the user cannot edit the fields or start another action halfway.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    found_ = result.found;
    const QDir base(folderEdit_->text());
    for (const FoundEntry& hit : found_) {
        // Constructing the item with the tree as parent appends it, so row n shows found_[n].
        auto* item = new QTreeWidgetItem(results_);
        // The path is shown relative to the searched folder: under "/games", "/games/models/a.img"
        // reads "models/a.img". The tooltip carries the full path.
        item->setText(0, QDir::toNativeSeparators(base.relativeFilePath(pathText(hit.archive))));
        item->setToolTip(0, pathText(hit.archive));
        item->setText(1, pathText(platform::fileNameForEntry(hit.name)));
        item->setText(2, QString::number(hit.slot));
        item->setText(3, QString::fromStdString(texts::bytesText(hit.bytes)));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    std::string summary = texts::kFindSummary.with({std::to_string(result.archives), std::to_string(found_.size())});
    if (!result.unread.empty()) {
        std::vector<std::string> names;
        for (const std::string& path : result.unread) names.push_back(commands::texts::shownInMessage(path));
        summary += "\n" + texts::kFindUnread.with({std::to_string(names.size()), commands::texts::nameLines(names, 3)});
    }
    summary_->setText(messageText(summary));
    // Starts at 1 because column 0 stretches.
    for (int column = 1; column < results_->columnCount(); ++column) results_->resizeColumnToContents(column);
    // Selecting the first hit lets the open button work at once; with no hits there is no current
    // item and it stays disabled.
    if (results_->topLevelItemCount() > 0) results_->setCurrentItem(results_->topLevelItem(0));
    updateButtons();
}

void FindDialog::openCurrent() {
    // Without a current item the index is -1, which the next line turns away along with an unset
    // openHit. The lookup by index holds only while the table keeps the order of found_, so
    // sorting the rows would open the wrong hit.
    const int row = results_->indexOfTopLevelItem(results_->currentItem());
    if (row < 0 || static_cast<std::size_t>(row) >= found_.size() || !openHit) return;
    openHit(found_[static_cast<std::size_t>(row)]);
}

} // namespace korvex::window
