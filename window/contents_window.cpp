// The contents window: its table of actions and what each runs, how it is built, and how it reads
// the archive again and keeps the selection on the entries.

#include "window/contents_window.h"

#include "commands/commands.h"
#include "commands/folder_files.h"
#include "commands/open_archive.h"
#include "commands/undo_command.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "platform/path.h"
#include "window/contents_port.h"
#include "window/entry_drag.h"
#include "window/job_progress.h"
#include "window/name_editor.h"
#include "window/preview_pane.h"
#include "window/qt_text.h"
#include "window/tab_drag.h"
#include "window/window_texts.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <tuple>

namespace korvex::window {

namespace {

// A file list port over entries or file paths, for the commands that work through one.
class NameFileListPort : public commands::FileListPort {
public:
    // Each path's last component is the "File Name", the rest its folder.
    static NameFileListPort ofPaths(const std::vector<std::string>& paths) {
        NameFileListPort list;
        for (const std::string& p : paths)
            list.rows_.push_back(
                {std::string(platform::folderPart(p)), std::string(platform::fileNamePart(p)), true});
        list.live_ = list.rows_.size();
        return list;
    }
    int rowCount() const override { return static_cast<int>(live_); }
    RowId rowAt(int index) const override {
        int seen = -1;
        for (std::size_t i = next_; i < rows_.size(); ++i)
            if (rows_[i].present && ++seen == index) return i;
        return rows_.size();
    }
    std::string fileName(RowId row) const override { return rows_.at(row).name; }
    std::string folder(RowId row) const override { return rows_.at(row).folder; }
    // The names of the files written (their rows removed), folded.
    std::vector<std::string> writtenNames() const {
        std::vector<std::string> names;
        for (const Row& r : rows_)
            if (!r.present) names.push_back(foldedName(platform::fileNameForEntry(r.name)));
        return names;
    }
    void removeRow(RowId row) override {
        Row& r = rows_.at(row);
        if (!r.present) return;
        r.present = false;
        --live_;
        // Rows leave from the front as Replace writes them, so the next look-up starts there.
        while (next_ < rows_.size() && !rows_[next_].present) ++next_;
    }

private:
    struct Row {
        std::string folder;
        std::string name;
        bool present;
    };
    std::vector<Row> rows_;
    std::size_t live_ = 0;
    std::size_t next_ = 0;
};

} // namespace

// --- The table of actions -----------------------------------------------------------------------

// In the order of the buttons. A menu or a tool bar would be made from the same rows.
const ContentsWindow::Action ContentsWindow::kActions[] = {
    {"extract", &texts::kActionExtract, Needs::Selection, {Qt::Key_Return, Qt::Key_Enter},
     KeyScope::Table, &ContentsWindow::extractSelected},
    {"extractAll", &texts::kActionExtractAll, Needs::Entries, {},
     KeyScope::Table, &ContentsWindow::extractAll},
    {"add", &texts::kActionAdd, Needs::Archive, {},
     KeyScope::Table, &ContentsWindow::addChosenFiles},
    // In the Archive menu and on the tool bar: no button of its own (no room beside the table).
    {"addFolder", &texts::kActionAddFolder, Needs::Archive, {},
     KeyScope::Table, &ContentsWindow::addChosenFolder, true},
    {"delete", &texts::kActionDelete, Needs::Selection, {Qt::Key_Delete},
     KeyScope::Table, &ContentsWindow::deleteSelected},
    // F2 anywhere: on the table it would otherwise edit the current row, selected or not.
    {"rename", &texts::kActionRename, Needs::Selection, {Qt::Key_F2},
     KeyScope::Window, &ContentsWindow::renameSelected},
    {"check", &texts::kActionCheck, Needs::Archive, {},
     KeyScope::Table, &ContentsWindow::check},
    {"rebuild", &texts::kActionRebuild, Needs::Archive, {},
     KeyScope::Table, &ContentsWindow::rebuild},
    // Reads the archive again, also after it could not be read.
    {"refresh", &texts::kActionRefresh, Needs::Nothing, {Qt::Key_F5},
     KeyScope::Window, &ContentsWindow::reload},
    {"selectChanged", &texts::kActionSelectChanged, Needs::Changed, {},
     KeyScope::Table, &ContentsWindow::selectChanged},
    // In the Edit menu only, its caption naming what it takes back (undoCaption).
    {"undo", &texts::kActionUndo, Needs::UndoRecord, {Qt::CTRL | Qt::Key_Z},
     KeyScope::Window, &ContentsWindow::undoLast, true},
};

std::span<const ContentsWindow::Action> ContentsWindow::actions() { return kActions; }

// The tooltips of the actions' controls, by the rows' names.
QString ContentsWindow::tipOf(std::string_view action) {
    const std::pair<std::string_view, const commands::texts::Text*> tips[] = {
        {"extract", &texts::kTipExtract}, {"extractAll", &texts::kTipExtractAll}, {"add", &texts::kTipAdd},
        {"addFolder", &texts::kTipAddFolder},
        {"delete", &texts::kTipDelete},   {"rename", &texts::kTipRename},         {"check", &texts::kTipCheck},
        {"rebuild", &texts::kTipRebuild}, {"refresh", &texts::kTipRefresh}, {"selectChanged", &texts::kTipSelectChanged},
    };
    for (const auto& [name, tip] : tips)
        if (name == action) return messageText(std::string(tip->shown()));
    return {};
}

// A menu item's caption: the key after a tab, as menus show keys; the keys themselves stay the
// window's (triggerByKey).
QString withKey(const QString& caption, const QString& key) {
    return key.isEmpty() ? caption : caption + QLatin1Char('\t') + key;
}

QString keyText(QKeyCombination key) {
    if (key.key() == Qt::Key_Return) return QStringLiteral("Enter");
    return key.key() == Qt::Key_unknown ? QString() : QKeySequence(key).toString(QKeySequence::NativeText);
}

bool ContentsWindow::canRun(const Action& action) const {
    if (!allowed_) return false;
    if (action.needs == Needs::Nothing) return true;
    if (!loaded_) return false;
    switch (action.needs) {
    case Needs::Nothing:
    case Needs::Archive: return true;
    case Needs::Entries: return model_->entryCount() > 0;
    case Needs::Selection:
        return model_->entryCount() > 0 && entriesTable_->selectionModel()->hasSelection();
    case Needs::Changed: return !changed_.empty();
    case Needs::UndoRecord: return !undoWhat_.empty();
    }
    return false;
}

void ContentsWindow::trigger(const Action& action) {
    if (canRun(action)) (this->*action.run)();
}

bool ContentsWindow::triggerByKey(const QKeyEvent* key, KeyScope here) {
    // 0 is what Qt says for a key it has no code for.
    if (key->key() == 0 || entriesTable_->editing()) return false;
    // With exactly the row's modifiers: Shift+Del is no Del.
    const QKeyCombination pressed = key->keyCombination();
    for (const Action& action : kActions) {
        if (here == KeyScope::Window && action.keyScope != KeyScope::Window) continue;
        if (std::find(action.keys.begin(), action.keys.end(), pressed) == action.keys.end()) continue;
        trigger(action);
        return true;
    }
    return false;
}

void ContentsWindow::updateActions() {
    for (const auto& [action, button] : actionButtons_) button->setEnabled(canRun(*action));
    if (actionsChanged) actionsChanged();
}

QString ContentsWindow::undoCaption() const {
    // In the language of the messages, as the question that follows: it names a command of theirs.
    // An entry's '&' doubled, so that it is shown and marks no key.
    const QString caption = QString::fromStdString(
        undoWhat_.empty() ? std::string(commands::texts::kUndoNothing.shown())
                          : commands::texts::kUndoAction.with({undoWhat_}));
    return QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ContentsWindow::enableCommands(bool allowed) {
    allowed_ = allowed;
    updateActions();
}

// --- The actions --------------------------------------------------------------------------------

void ContentsWindow::runOnArchive(const ArchiveCommand& command, const ContentsPort::Options& options,
                                  const commands::texts::Text* job) {
    // The archive the table shows when the command starts, whatever the path field says meanwhile.
    const std::string path = archive_;
    host_.runCommand([&] {
        ContentsPort user(host_.userPort(), this, progressBar_, options);
        // Until the frame has read the archive again, however the command ends.
        runsCommand_ = true;
        if (job == nullptr) {
            command(user, path);
            return;
        }
        JobPort running(user, this, *job);
        job_ = &running;
        command(running, path);
        job_ = nullptr;
    });
    runsCommand_ = false;
}

void ContentsWindow::extractSelected() {
    const std::vector<commands::ShownEntry> chosen = selectedEntries();
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        commands::extractSlots(
            user, [&] { return path; }, chosen, host_.extractionFolder(), host_.writeOptions());
    }, {.toAll = true}, &texts::kJobExtract);
}

void ContentsWindow::dragSelectedOut() {
    if (!allowed_ || !loaded_) return;
    const std::vector<commands::ShownEntry> chosen = selectedEntries();
    if (chosen.empty()) return;
    dragEntriesOut(entriesTable_, dragDataOf(chosen));
}

EntryMimeData* ContentsWindow::dragDataOf(const std::vector<commands::ShownEntry>& chosen) {
    // Made when the drop target asks, which may be after the drag has returned: all by value.
    const std::string path = archive_;
    const engine::WriteOptions options = host_.writeOptions();
    const QPointer<ContentsWindow> self(this);
    auto* carried = new EntryMimeData([self, chosen, path, options] {
        if (!self || !self->allowed_) return QList<QUrl>();
        Exported out = exportEntries(*self->exports_, [&](commands::UserPort& user, const std::string& folder) {
            std::string into = folder;
            commands::extractSlots(user, [&] { return path; }, chosen, into, options);
        });
        // After the files have gone to the drop target, which waits for them.
        if (!out.problems.empty())
            QMetaObject::invokeMethod(
                self, [self, problems = out.problems] { self->showExportProblems(problems); }, Qt::QueuedConnection);
        return fileUrls(out.files);
    });
    // Onto another archive's tab they are copied in (copyEntries) without becoming files first.
    setDraggedEntries(*carried, DraggedEntries{path, chosen});
    return carried;
}

void ContentsWindow::openEntry(const QModelIndex& index) {
    if (!allowed_ || !loaded_ || !index.isValid()) return;
    const std::vector<commands::ShownEntry> chosen{shownEntry(model_->refAt(index.row()))};
    const std::string path = archive_;
    const Exported out = exportEntries(*exports_, [&](commands::UserPort& user, const std::string& folder) {
        std::string into = folder;
        commands::extractSlots(user, [&] { return path; }, chosen, into, host_.writeOptions());
    });
    showExportProblems(out.problems);
    if (out.files.size() != 1) return;
    if (!openWithDesktop(QUrl::fromLocalFile(out.files.front()))) {
        ContentsPort user(host_.userPort(), this, progressBar_, {});
        user.message(texts::kNoProgramToOpen.with({user.shown(pathBytes(nativePath(out.files.front())))}),
                     commands::Icon::Warning, commands::Buttons::Ok);
    }
}

void ContentsWindow::showExportProblems(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string all;
    for (const std::string& p : problems) all += (all.empty() ? "" : "\n\n") + p;
    ContentsPort user(host_.userPort(), this, progressBar_, {});
    user.message(texts::kExportProblems.with({all}), commands::Icon::Warning, commands::Buttons::Ok);
}

void ContentsWindow::extractAll() {
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        commands::extractAll(user, [&] { return path; }, host_.extractionFolder(),
                             host_.writeOptions());
    }, {.toAll = true}, &texts::kJobExtract);
}

void ContentsWindow::addChosenFiles() {
    const QStringList paths =
        chooseFilesToAdd ? chooseFilesToAdd(pathText(host_.addFolder())) : QStringList();
    if (!paths.isEmpty()) writeFiles(paths);
}

void ContentsWindow::addChosenFolder() {
    const QString chosen = chooseFolderToAdd ? chooseFolderToAdd(pathText(host_.addFolder())) : QString();
    if (chosen.isEmpty() || !allowed_ || !loaded_) return;
    // The folder's own files, as korvex-cli's replace --from takes them without --recursive; its
    // links are not followed (a mod's folder could bring in any file of the user's).
    const std::string folder = pathBytes(nativePath(chosen));
    std::vector<std::string> files, links;
    {
        std::string failedAt, failure;
        ContentsPort user(host_.userPort(), this, progressBar_, {});
        if (!commands::folderFiles(folder, false, {}, files, links, failedAt, failure)) {
            user.message(texts::kFolderUnreadable.with({user.shown(failedAt), failure}), commands::Icon::Error,
                         commands::Buttons::Ok);
            return;
        }
        if (!links.empty()) {
            std::vector<std::string> shown;
            for (const std::string& link : links) shown.push_back(user.shown(link));
            user.message(texts::kLinksLeftOut.with({commands::texts::nameLines(shown)}), commands::Icon::Warning,
                         commands::Buttons::Ok);
        }
        if (files.empty()) {
            user.message(texts::kFolderHasNoFiles.with({user.shown(folder)}), commands::Icon::Information,
                         commands::Buttons::Ok);
            return;
        }
    }
    QStringList paths;
    for (const std::string& file : files) paths << pathText(file);
    writeFiles(paths);
}

void ContentsWindow::writeFiles(const QStringList& paths) {
    if (!allowed_ || !loaded_ || paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(pathBytes(p));
    NameFileListPort list = NameFileListPort::ofPaths(files);
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        commands::replaceFiles(user, list, [&] { return path; }, host_.writeOptions());
        // Read for the marks when the command ends.
        written_ = list.writtenNames();
    }, {}, &texts::kJobReplace);
    written_.clear();
}

namespace {

// The port of the extraction a copy between archives begins with: its folder is the temporary one,
// asked of no one, and its report is not shown (Replace's is); its questions and failures are.
class CopyOutPort : public commands::UserPort {
public:
    CopyOutPort(commands::UserPort& user, std::string folder) : user_(user), folder_(std::move(folder)) {}
    commands::Button message(const std::string& text, commands::Icon icon, commands::Buttons buttons) override {
        if (icon == commands::Icon::Information && buttons == commands::Buttons::Ok) return commands::Button::Ok;
        return user_.message(text, icon, buttons);
    }
    bool browseForFolder(std::string& folder, const std::string&) override {
        folder = folder_;
        return true;
    }
    void setProgressMaximum(int maximum) override { user_.setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { user_.setProgressPosition(position); }
    int progressPosition() const override { return user_.progressPosition(); }
    void processEvents() override { user_.processEvents(); }
    std::string shown(std::string_view pathOrName) const override { return user_.shown(pathOrName); }
    bool answersAtOnce(commands::Buttons buttons) const override { return user_.answersAtOnce(buttons); }
    bool stopRequested() override { return user_.stopRequested(); }

private:
    commands::UserPort& user_;
    std::string folder_;
};

} // namespace

bool ContentsWindow::fromAnotherArchive(const QMimeData& carried) const {
    DraggedEntries dragged;
    if (!readDraggedEntries(carried, dragged)) return false;
    const auto key = [](const std::string& path) {
        const QFileInfo info(pathText(path));
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    };
    return key(dragged.archive) != key(archive_);
}

void ContentsWindow::copyEntries(const DraggedEntries& dragged) {
    if (!allowed_ || !loaded_ || dragged.entries.empty()) return;
    // Written out from their archive into a folder of their own, then into this one as Replace
    // writes files: one command, with Replace's question and report. The folder goes after.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ContentsPort(host_.userPort(), this, progressBar_, {})
            .message(texts::kNoTemporaryFolder.with({folder.errorString().toStdString()}), commands::Icon::Error,
                     commands::Buttons::Ok);
        return;
    }
    const std::string out = pathBytes(nativePath(folder.path()));
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        CopyOutPort copyOut(user, out);
        std::string into = out;
        const commands::CommandResult got = commands::extractSlots(
            copyOut, [&] { return dragged.archive; }, dragged.entries, into, host_.writeOptions());
        // Cancelled while they were written out: nothing goes in.
        if (got.extracted == 0 || user.stopRequested()) return;
        std::vector<std::string> files;
        for (const commands::ShownEntry& e : dragged.entries) {
            const std::string file = platform::joinPath(out, platform::fileNameForEntry(e.name));
            if (QFileInfo::exists(pathText(file)) && std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
        }
        NameFileListPort list = NameFileListPort::ofPaths(files);
        commands::replaceFiles(user, list, [&] { return path; }, host_.writeOptions());
        written_ = list.writtenNames();
    }, {}, &texts::kJobReplace);
    written_.clear();
}

void ContentsWindow::deleteSelected() {
    const std::vector<commands::ShownEntry> chosen = selectedEntries();
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        const commands::CommandResult result =
            commands::deleteSlots(user, [&] { return path; }, chosen, host_.writeOptions());
        // Read for the table's refresh when the command ends.
        if (result.deleted > 0)
            for (const commands::ShownEntry& e : chosen) deleted_.push_back(e.slot);
    });
    deleted_.clear();
}

void ContentsWindow::renameSelected() {
    const QItemSelectionModel* selection = entriesTable_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    const QModelIndexList rows = selection->selectedRows(EntriesModel::ColumnName);
    const QModelIndex target = current.isValid() && selection->isRowSelected(current.row())
                                   ? model_->index(current.row(), EntriesModel::ColumnName)
                                   : (rows.isEmpty() ? QModelIndex() : rows.front());
    if (!target.isValid()) return;
    entriesTable_->setCurrentIndex(target);
    entriesTable_->edit(target);
}

void ContentsWindow::renameEntry(std::uint32_t slot, const std::string& name) {
    if (!allowed_) return;
    const int row = model_->rowOfSlot(slot);
    if (row < 0) return;
    const EntriesModel::EntryRef entry = model_->refAt(row);
    // After the editor has closed: the command's boxes must not open inside the edit.
    QMetaObject::invokeMethod(this, [this, entry, name] {
        bool refused = false;
        runOnArchive([&](commands::UserPort& user, const std::string& path) {
            const commands::CommandResult result = commands::renameSlot(
                user, [&] { return path; }, shownEntry(entry), name, host_.writeOptions());
            // Read for the table's refresh when the command ends.
            if (result.renamed == 1) renamed_ = entry;
            refused = result.outcome == commands::Outcome::Failed;
        }, {.quietRenameReport = true});
        renamed_.reset();
        if (refused) editAgain(entry, name);
    }, Qt::QueuedConnection);
}

void ContentsWindow::editAgain(const EntriesModel::EntryRef& entry, const std::string& typed) {
    // The entry still as it was: the name typed comes back into its editor, to be mended.
    const int row = model_->rowOfSlot(entry.slot);
    const EntriesModel::Entry* now = model_->entryOfSlot(entry.slot);
    if (row < 0 || now == nullptr || EntriesModel::refOf(*now) != entry || !allowed_) return;
    const QModelIndex index = model_->index(row, EntriesModel::ColumnName);
    entriesTable_->setCurrentIndex(index);
    nameEditor_->openNextWith(pathText(typed));
    entriesTable_->edit(index);
}

void ContentsWindow::check() {
    commands::ArchiveReport report;
    bool read = false;
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        read = commands::inspectArchive(user, path, report);
    });
    if (read) showFindings(report);
}

void ContentsWindow::showFindings(const commands::ArchiveReport& report) {
    const auto shownName = [&report](std::uint32_t slot) {
        const std::string name =
            slot < report.records.size() ? engine::recordName(report.records[slot]) : std::string();
        return commands::texts::shownInMessage(name);
    };
    findingsList_->clear();
    for (const engine::Finding& finding : report.check.findings) {
        auto* item = new QListWidgetItem(messageText(commands::texts::finding(finding, shownName)),
                                         findingsList_);
        if (!finding.entrySlots.empty()) item->setData(Qt::UserRole, finding.entrySlots.front());
    }
    if (report.check.findings.empty())
        new QListWidgetItem(messageText(commands::texts::checkClean()), findingsList_);
    findingsList_->show();
}

void ContentsWindow::selectChanged() {
    KeptSelection kept{changed_, {}};
    if (!changed_.empty()) kept.current = changed_.front();
    // Those the filter hides too.
    const std::vector<int> rows = model_->rowsOf(changed_);
    if (std::find(rows.begin(), rows.end(), -1) != rows.end()) filterEdit_->clear();
    restoreSelection(std::move(kept));
    entriesTable_->setFocus();
    const QModelIndex current = entriesTable_->selectionModel()->currentIndex();
    if (current.isValid()) entriesTable_->scrollTo(current);
}

void ContentsWindow::commandEnded() {
    // The entries as the table showed them before the command: their names, places and sizes.
    struct Was {
        std::string folded;
        std::uint32_t offset;
        std::uint64_t bytes;
        bool operator<(const Was& o) const {
            return std::tie(folded, offset, bytes) < std::tie(o.folded, o.offset, o.bytes);
        }
    };
    const bool wasRead = loaded_ && archive() == archive_;
    std::vector<Was> before;
    if (wasRead) {
        before.reserve(model_->entryCount());
        for (std::uint32_t slot = 0; slot < model_->entryCount(); ++slot) {
            const EntriesModel::Entry& e = *model_->entryOfSlot(slot);
            before.push_back({e.folded, e.offset, e.bytes});
        }
        std::sort(before.begin(), before.end());
    }
    std::vector<std::string> written = written_;
    std::sort(written.begin(), written.end());
    changed_.clear();
    reload();
    if (!wasRead || !loaded_) return;
    std::vector<EntriesModel::EntryRef> changed;
    for (std::uint32_t slot = 0; slot < model_->entryCount(); ++slot) {
        const EntriesModel::Entry& e = *model_->entryOfSlot(slot);
        // New by its name (added, renamed), by its place or size (replaced, relocated, moved), or
        // written where it was.
        if (!std::binary_search(before.begin(), before.end(), Was{e.folded, e.offset, e.bytes}) ||
            std::binary_search(written.begin(), written.end(), e.folded))
            changed.push_back(EntriesModel::refOf(e));
    }
    changed_ = std::move(changed);
    model_->setChanged(model_->slotsOf(changed_));
    updateActions();
}

void ContentsWindow::rebuild() {
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        commands::rebuildArchive(user, [&] { return path; }, host_.writeOptions(), {},
                                 host_.keepUndoOnRebuild());
    }, {.questionNote = rebuildNote_}, &texts::kJobRebuild);
}

void ContentsWindow::undoLast() {
    commands::UndoResult result;
    runOnArchive([&](commands::UserPort& user, const std::string& path) {
        result = commands::undoLast(user, [&] { return path; }, false);
    }, {.quietUndoneReport = true});
    // After the table was read again: said until the next reading.
    if (result.undone == 1) {
        commandNotice_ = commands::texts::kUndone.with({result.what});
        updateStatus();
    }
}

// --- Building -----------------------------------------------------------------------------------

ContentsWindow::ContentsWindow(CommandHost& host, QWidget* parent, std::string archive)
    : ContentsWindow(host, parent) {
    followsHost_ = false;
    own_ = std::move(archive);
}

std::string ContentsWindow::archive() const { return followsHost_ ? host_.archivePath() : own_; }

ContentsWindow::ContentsWindow(CommandHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
    setWindowTitle(QString::fromUtf8(texts::kProgramName));
    setAcceptDrops(true);
    // Created in keyboard order: Tab goes from the table to the buttons, then into the preview.
    buildFilter();
    buildTable();
    buildFindings();
    buildStatusLine();
    QVBoxLayout* buttons = buildActionButtons();
    buildPreview();
    layOut(buttons);
    connectControls();
    buildWatcher();
    chooseFilesToAdd = [this](const QString& folder) {
        QStringList chosen = QFileDialog::getOpenFileNames(this, QString(), folder);
        for (QString& path : chosen) path = nativePath(path);
        return chosen;
    };
    chooseFolderToAdd = [this](const QString& folder) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, messageText(std::string(texts::kAddFolderTitle.shown())), folder);
        return chosen.isEmpty() ? chosen : nativePath(chosen);
    };
    openWithDesktop = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
    exports_ = std::make_unique<EntryExports>();
    updateActions();
}

ContentsWindow::~ContentsWindow() = default;

void ContentsWindow::buildPreview() {
    preview_ = new PreviewPane(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->selectSlot = [this](std::uint32_t slot) { selectSlot(slot); };
}

bool ContentsWindow::selectSlot(std::uint32_t slot) {
    int row = model_->rowOfSlot(slot);
    if (row < 0 && !filterEdit_->text().isEmpty()) {
        filterEdit_->clear(); // the filter hid it
        row = model_->rowOfSlot(slot);
    }
    if (row < 0) return false;
    entriesTable_->selectRow(row);
    entriesTable_->scrollTo(model_->index(row, EntriesModel::ColumnName));
    return true;
}

void ContentsWindow::selectAll() {
    entriesTable_->setFocus();
    entriesTable_->selectAll();
}

void ContentsWindow::buildFilter() {
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(messageText(std::string(texts::kFilterPlaceholder.shown())));
    filterEdit_->setClearButtonEnabled(true);
}

void ContentsWindow::buildTable() {
    model_ = new EntriesModel(this);
    model_->renameRequested = [this](std::uint32_t slot, const std::string& name) {
        renameEntry(slot, name);
    };
    entriesTable_ = new EntriesView(this);
    entriesTable_->setObjectName(QStringLiteral("entriesTable"));
    entriesTable_->setModel(model_);
    nameEditor_ = new NameEditorDelegate(entriesTable_);
    entriesTable_->setItemDelegateForColumn(EntriesModel::ColumnName, nameEditor_);
    entriesTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    entriesTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click opens the entry, as in a file manager; F2 edits its name.
    entriesTable_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    entriesTable_->setDragEnabled(true);
    entriesTable_->dragStarted = [this] { dragSelectedOut(); };
    entriesTable_->setSortingEnabled(true);
    entriesTable_->sortByColumn(EntriesModel::ColumnSlot, Qt::AscendingOrder);
    entriesTable_->verticalHeader()->hide();
    entriesTable_->verticalHeader()->setDefaultSectionSize(entriesTable_->fontMetrics().height() + 4);
    entriesTable_->setWordWrap(false);
    entriesTable_->horizontalHeader()->setSectionResizeMode(EntriesModel::ColumnName, QHeaderView::Stretch);
    // The header keeps out of the table's selection: to paint a section it asks whether the whole
    // column is selected, row by row, which with 200,000 rows selected took longer than a
    // keystroke may. Rows are what is selected here; no column lights up.
    entriesTable_->horizontalHeader()->setHighlightSections(false);
    entriesTable_->horizontalHeader()->setSelectionModel(new QItemSelectionModel(model_, entriesTable_->horizontalHeader()));
    // Wider where a title needs it ("Смещение"), so that no title is cut.
    const std::pair<EntriesModel::Column, int> widths[] = {{EntriesModel::ColumnSlot, 60}, {EntriesModel::ColumnSize, 90},
                                                           {EntriesModel::ColumnOffset, 80}, {EntriesModel::ColumnType, 60}};
    for (const auto& [column, width] : widths)
        entriesTable_->setColumnWidth(column, std::max(width, entriesTable_->horizontalHeader()->sectionSizeHint(column)));
    entriesTable_->viewport()->setAcceptDrops(true);
    // Entries dragged onto another archive's tab are copied into it (copyEntries).
    model_->dragData = [this](const std::vector<EntriesModel::EntryRef>& entries) {
        std::vector<commands::ShownEntry> chosen;
        for (const EntriesModel::EntryRef& e : entries) chosen.push_back(shownEntry(e));
        return dragDataOf(chosen);
    };
    entriesTable_->setDragEnabled(true);
    entriesTable_->setDragDropMode(QAbstractItemView::DragOnly);
    entriesTable_->setDefaultDropAction(Qt::CopyAction);
    entriesTable_->viewport()->installEventFilter(this);
    entriesTable_->installEventFilter(this);
}

void ContentsWindow::buildFindings() {
    findingsList_ = new QListWidget(this);
    findingsList_->setObjectName(QStringLiteral("findingsList"));
    findingsList_->setWordWrap(true);
    findingsList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    findingsList_->hide();
}

void ContentsWindow::buildStatusLine() {
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setTextFormat(Qt::PlainText); // a path in it is never markup
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumHeight(9);
}

QVBoxLayout* ContentsWindow::buildActionButtons() {
    auto* column = new QVBoxLayout;
    for (const Action& action : kActions) {
        if (action.menuOnly) continue;
        auto* button = new QPushButton(messageText(std::string(action.caption->shown())), this);
        button->setObjectName(QString::fromLatin1(action.name) + QStringLiteral("Button"));
        button->setToolTip(tipOf(action.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, &action] { trigger(action); });
        actionButtons_.emplace_back(&action, button);
        column->addWidget(button);
    }
    column->addStretch(1);
    return column;
}

void ContentsWindow::layOut(QVBoxLayout* buttons) {
    auto* table = new QVBoxLayout;
    table->addWidget(filterEdit_);
    table->addWidget(entriesTable_, 3);
    table->addWidget(findingsList_, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(table, 3);
    body->addWidget(preview_, 2);
    body->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(body, 1);
    all->addWidget(progressBar_);
    all->addWidget(statusLabel_);
    setTabOrder(filterEdit_, entriesTable_);
}

void ContentsWindow::connectControls() {
    connect(filterEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { filterChanged(text); });
    connect(entriesTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateActions();
        updateStatus();
        updatePreview();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        updateActions();
        // Read again: the entry may have changed with the archive.
        preview_->clear();
        updatePreview();
    });
    connect(entriesTable_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openEntry(index); });
    connect(findingsList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = model_->rowOfSlot(item->data(Qt::UserRole).toUInt());
        if (row < 0) return;
        entriesTable_->selectRow(row);
        entriesTable_->scrollTo(model_->index(row, EntriesModel::ColumnName));
    });
}

// --- Reading the archive ------------------------------------------------------------------------

void ContentsWindow::reload() {
    const bool again = loaded_ && archive() == archive_;
    KeptSelection kept;
    int scrolled = 0;
    if (again) {
        kept = keepSelection();
        scrolled = entriesTable_->verticalScrollBar()->value();
    }
    if (archive() != archive_) changed_.clear(); // marks of another archive
    archive_ = archive();
    loaded_ = false;
    archiveBytes_ = freeBytes_ = reclaimable_ = 0;
    rebuildNote_.clear();
    swapNotice_.clear();
    commandNotice_.clear();
    undoWhat_.clear();
    engine::Archive archive;
    std::vector<std::string> watched;
    bool inUse = false;
    if (archive_.empty()) {
        model_->setEntries({});
        statusLabel_->clear();
    } else if (!archive.open(archive_, false)) {
        showOpenFailure(archive, archive.error().text());
        inUse = archive.error().code == platform::kErrorSharingViolation;
        watched = {archive_};
    } else {
        watched = {archive.dataPath()};
        if (archive.layout().kind() == engine::LayoutKind::Pair) watched.push_back(archive.directoryPath());
        if (archive.swapRecovery() == engine::SwapRecovery::Finished)
            swapNotice_ = commands::texts::swapFinished(archive_);
        else if (archive.journalRecovery() == engine::JournalRecovery::RolledBack)
            swapNotice_ = commands::texts::journalRolledBack(archive_);
        // One line, as the status line is.
        std::replace(swapNotice_.begin(), swapNotice_.end(), '\n', ' ');
        model_->setEntries(archive.records());
        // The caption names the newest alone: its header and seal say all of that.
        std::vector<engine::Journal> undoRecords;
        archive.undoRecords(undoRecords, engine::JournalRead::SealOnly, 1);
        if (!undoRecords.empty())
            undoWhat_ = host_.userPort().shown(commands::describedCommand(undoRecords.front().description));
        singleFile_ = archive.layout().kind() == engine::LayoutKind::SingleFile;
        loaded_ = true;
        // The marks stay on their entries until the next command ends.
        model_->setChanged(model_->slotsOf(changed_));
        changed_ = model_->changedEntries();
        if (again) {
            restoreSelection(afterLastCommand(std::move(kept)));
            entriesTable_->verticalScrollBar()->setValue(scrolled);
        }
        readSummary(archive);
    }
    archive.close();
    watch(watched, inUse);
    findingsList_->clear();
    findingsList_->hide();
    updateTitle();
    updateStatus();
    updateActions();
}

void ContentsWindow::updateTitle() {
    if (archive_.empty()) {
        setWindowTitle(QString::fromUtf8(texts::kProgramName));
        return;
    }
    const std::string_view folder = platform::folderPart(archive_);
    setWindowTitle(pathText(archive_.substr(folder.size())) + QString::fromUtf8(texts::kContentsTitleSuffix));
}

void ContentsWindow::showOpenFailure(const engine::Archive& archive, const std::string& error) {
    model_->setEntries({});
    std::string text = commands::openFailureText(archive, commands::texts::shownInMessage(archive_),
                                                 commands::texts::shownInMessage(archive.error().path), error);
    if (archive.error().code == platform::kErrorSharingViolation)
        text += "\n" + std::string(texts::kReadWhenFree.shown());
    statusLabel_->setText(messageText(text));
}

void ContentsWindow::readSummary(engine::Archive& archive) {
    engine::CheckReport report;
    if (!archive.check(report)) return;
    archiveBytes_ = report.summary.archiveBytes;
    freeBytes_ = report.summary.freeBytes;
    reclaimable_ =
        report.summary.reclaimable > 0 ? static_cast<std::uint64_t>(report.summary.reclaimable) : 0;
    if (report.findings.empty()) return;
    const engine::RecordList& records = archive.records();
    const auto shownName = [&records](std::uint32_t slot) {
        return commands::texts::shownInMessage(slot < records.size() ? engine::recordName(records[slot]) : std::string());
    };
    std::vector<std::string> lines;
    for (const engine::Finding& f : report.findings) lines.push_back(commands::texts::finding(f, shownName));
    rebuildNote_ = texts::kRebuildKnown.with({std::to_string(lines.size()), commands::texts::nameLines(lines, 5)});
}

ContentsWindow::KeptSelection ContentsWindow::afterLastCommand(KeptSelection kept) const {
    // Deleted entries are gone, whichever record of their name now stands in their slot. (Both
    // lists are of the table before the refresh, where a slot names one entry.)
    const auto gone = [this](const EntriesModel::EntryRef& e) {
        return std::binary_search(deleted_.begin(), deleted_.end(), e.slot);
    };
    std::erase_if(kept.selected, gone);
    if (kept.current && gone(*kept.current)) kept.current.reset();
    if (const EntriesModel::Entry* now = renamed_ ? model_->entryOfSlot(renamed_->slot) : nullptr) {
        for (EntriesModel::EntryRef& e : kept.selected)
            if (e == *renamed_) e = EntriesModel::refOf(*now);
        if (kept.current == renamed_) kept.current = EntriesModel::refOf(*now);
    }
    return kept;
}

void ContentsWindow::filterChanged(const QString& text) {
    // Selected entries the filter hides leave the selection: a command acts on what is shown.
    // Kept by slot: filtering changes no entry, so a slot names the same one before and after.
    const std::vector<int> selected = selectedRows();
    std::vector<std::uint32_t> kept;
    kept.reserve(selected.size() + 1);
    for (const int row : selected) kept.push_back(model_->entryAt(row).slot);
    const QModelIndex current = entriesTable_->selectionModel()->currentIndex();
    const bool hasCurrent = current.isValid(); // the index itself is gone with the filter
    if (hasCurrent) kept.push_back(model_->entryAt(current.row()).slot);
    // Typed as a file name; compared with the entries' names as extraction turns them into files,
    // as the table shows them. (Not the typed text turned into an entry's bytes: on Windows the
    // code page writes '?' for what it lacks, which the filter would take for a wildcard.)
    model_->setFilter(pathBytes(text));
    std::vector<int> rows = model_->rowsOfSlots(kept);
    const int currentRow = hasCurrent ? rows.back() : -1;
    if (hasCurrent) rows.pop_back();
    selectRows(std::move(rows), currentRow);
    updateStatus();
}

void ContentsWindow::updateStatus() {
    if (!loaded_) return;
    const std::size_t selected = selectedRows().size();
    std::string text = texts::status(static_cast<std::size_t>(model_->rowCount()), model_->entryCount(),
                                     selected, singleFile_, archiveBytes_, freeBytes_, reclaimable_);
    for (const std::string* notice : {&swapNotice_, &commandNotice_})
        if (!notice->empty()) text += "\n" + *notice;
    statusLabel_->setText(QString::fromStdString(text));
}

ContentsWindow::KeptSelection ContentsWindow::keepSelection() const {
    KeptSelection kept;
    const QItemSelectionModel* selection = entriesTable_->selectionModel();
    for (const int row : selectedRows()) kept.selected.push_back(model_->refAt(row));
    const QModelIndex current = selection->currentIndex();
    if (current.isValid()) kept.current = model_->refAt(current.row());
    return kept;
}

void ContentsWindow::restoreSelection(KeptSelection kept) {
    if (kept.current) kept.selected.push_back(*kept.current);
    std::vector<int> rows = model_->rowsOf(kept.selected);
    const int currentRow = kept.current ? rows.back() : -1;
    if (kept.current) rows.pop_back();
    selectRows(std::move(rows), currentRow);
}

void ContentsWindow::selectRows(std::vector<int> rows, int currentRow) {
    if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
    // One range per run of rows, one change of the selection for all of them.
    QItemSelection selection;
    const int lastColumn = EntriesModel::ColumnCount - 1;
    for (std::size_t i = 0; i < rows.size();) {
        if (rows[i] < 0) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] <= rows[end - 1] + 1) ++end;
        selection.append(QItemSelectionRange(model_->index(rows[i], 0), model_->index(rows[end - 1], lastColumn)));
        i = end;
    }
    QItemSelectionModel* model = entriesTable_->selectionModel();
    if (currentRow >= 0) model->setCurrentIndex(model_->index(currentRow, EntriesModel::ColumnName), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> ContentsWindow::selectedRows() const {
    const QItemSelectionModel* model = entriesTable_->selectionModel();
    const QItemSelection ranges = model->selection();
    std::vector<std::pair<int, int>> spans;
    spans.reserve(static_cast<std::size_t>(ranges.size()));
    for (const QItemSelectionRange& r : ranges) {
        if (r.left() != 0 || r.right() != EntriesModel::ColumnCount - 1) {
            // Not whole rows, which the table never selects: Qt's own count, slow or not.
            std::vector<int> rows;
            for (const QModelIndex& index : model->selectedRows()) rows.push_back(index.row());
            std::sort(rows.begin(), rows.end());
            return rows;
        }
        spans.emplace_back(r.top(), r.bottom());
    }
    std::sort(spans.begin(), spans.end());
    std::vector<int> rows;
    int next = 0; // the first row no span before has taken
    for (const auto& [top, bottom] : spans) {
        for (int row = std::max(top, next); row <= bottom; ++row) rows.push_back(row);
        next = std::max(next, bottom + 1);
    }
    return rows;
}

void ContentsWindow::updatePreview() {
    const std::vector<int> rows = selectedRows();
    if (!loaded_ || rows.size() != 1) {
        preview_->clear();
        return;
    }
    const EntriesModel::Entry& entry = model_->entryAt(rows.front());
    preview_->showEntry(archive_, entry.slot, entry.name);
}

commands::ShownEntry ContentsWindow::shownEntry(const EntriesModel::EntryRef& e) {
    return {e.slot, e.name, e.offset, static_cast<std::uint32_t>(e.bytes / engine::kBlockSize)};
}

std::vector<commands::ShownEntry> ContentsWindow::selectedEntries() const {
    std::vector<commands::ShownEntry> chosen;
    for (const int row : selectedRows()) chosen.push_back(shownEntry(model_->refAt(row)));
    std::sort(chosen.begin(), chosen.end(),
              [](const commands::ShownEntry& a, const commands::ShownEntry& b) {
                  return a.slot < b.slot;
              });
    return chosen;
}

// --- Watching the archive -----------------------------------------------------------------------

void ContentsWindow::buildWatcher() {
    watcher_ = new QFileSystemWatcher(this);
    recheckTimer_ = new QTimer(this);
    recheckTimer_->setSingleShot(true);
    recheckTimer_->setInterval(250);
    retryTimer_ = new QTimer(this);
    retryTimer_->setInterval(1000);
    const auto changed = [this] { recheckTimer_->start(); };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(recheckTimer_, &QTimer::timeout, this, [this] { recheck(); });
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (isVisible() && allowed_) reload();
    });
}

std::vector<ContentsWindow::Stamp> ContentsWindow::stampsOf(const std::vector<std::string>& paths) {
    std::vector<Stamp> stamps;
    for (const std::string& path : paths) {
        const QFileInfo info(pathText(path));
        stamps.push_back({path, info.exists(), info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
    return stamps;
}

void ContentsWindow::watch(const std::vector<std::string>& files, bool inUse) {
    if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    stamps_ = stampsOf(files);
    for (const std::string& f : files)
        if (QFileInfo::exists(pathText(f))) watcher_->addPath(pathText(f));
    // Not read: the folder tells when the archive comes (back).
    if (!loaded_ && !archive_.empty()) {
        const QString folder = QFileInfo(pathText(archive_)).absolutePath();
        if (QFileInfo(folder).isDir()) watcher_->addPath(folder);
    }
    if (inUse)
        retryTimer_->start();
    else
        retryTimer_->stop();
}

void ContentsWindow::recheck() {
    if (!isVisible()) return; // read when it is shown again
    if (!allowed_ || entriesTable_->editing()) {
        recheckTimer_->start();
        return;
    }
    std::vector<std::string> paths;
    for (const Stamp& s : stamps_) paths.push_back(s.path);
    // Our own commands' writes were read already, when the command ended.
    if (stampsOf(paths) != stamps_ || !loaded_) reload();
}

// --- Events -------------------------------------------------------------------------------------

bool ContentsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entriesTable_->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            // Entries dragged from another archive's tab are copied in; entries dragged out of this
            // one are no files to add to it.
            DraggedEntries dragged;
            if (readDraggedEntries(*drag->mimeData(), dragged)) {
                if (fromAnotherArchive(*drag->mimeData()) && allowed_ && loaded_)
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            if (isEntryDrag(drag->mimeData())) {
                drag->ignore();
                return true;
            }
            if (drag->mimeData()->hasUrls() && allowed_ && loaded_) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            DraggedEntries dragged;
            if (readDraggedEntries(*drop->mimeData(), dragged)) {
                if (!fromAnotherArchive(*drop->mimeData())) return true;
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                // After the drop returns: the drag's source is not kept waiting on a question.
                QMetaObject::invokeMethod(this, [this, dragged] { copyEntries(dragged); }, Qt::QueuedConnection);
                return true;
            }
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) paths.push_back(nativePath(url.toLocalFile()));
            drop->acceptProposedAction();
            // After the drop returns, so the file manager is not kept waiting on a question.
            QMetaObject::invokeMethod(this, [this, paths] { writeFiles(paths); }, Qt::QueuedConnection);
            return true;
        }
    }
    // The table's keys for the actions, before the table's own.
    if (watched == entriesTable_ && event->type() == QEvent::KeyPress &&
        triggerByKey(static_cast<QKeyEvent*>(event), KeyScope::Table))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ContentsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // While a job runs, Esc is its Cancel; otherwise it closes the window.
        if (job_ != nullptr)
            job_->cancel();
        else
            window()->close();
        return;
    }
    if (triggerByKey(event, KeyScope::Window)) return;
    QWidget::keyPressEvent(event);
}

} // namespace korvex::window
