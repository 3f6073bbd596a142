#include "window/contents_window.h"

#include "commands/commands.h"
#include "commands/open_archive.h"
#include "engine/archive.h"
#include "engine/names.h"
#include "platform/error.h"
#include "window/contents_texts.h"
#include "window/file_list_rows.h"
#include "window/main_window.h"
#include "window/qt_text.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace korvex::window {

namespace {

std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

template <typename T> int compareNumbers(T a, T b) { return a < b ? -1 : a > b ? 1 : 0; }

// A file list port over entry names or file paths, for the commands that work through one.
class NameFileListPort : public commands::FileListPort {
public:
    // Each path's last component is the "File Name", the rest its folder.
    explicit NameFileListPort(const std::vector<std::string>& paths) {
        for (const std::string& p : paths) {
            const std::size_t slash = p.rfind('/');
            const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
            rows_.push_back({p.substr(0, cut), p.substr(cut), true});
        }
        live_ = rows_.size();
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

// The main window's user port, with the progress shown in the contents window too.
class MirroredProgress : public commands::UserPort {
public:
    MirroredProgress(commands::UserPort& inner, ContentsWindow& window)
        : inner_(inner), window_(window) {}
    commands::Button message(const std::string& text, commands::Icon icon,
                             commands::Buttons buttons) override {
        return inner_.message(text, icon, buttons);
    }
    bool browseForFolder(std::string& folder, const std::string& title) override {
        return inner_.browseForFolder(folder, title);
    }
    void setProgressMaximum(int maximum) override {
        inner_.setProgressMaximum(maximum);
        maximum_ = maximum;
        window_.setProgress(maximum_, inner_.progressPosition());
    }
    void setProgressPosition(int position) override {
        inner_.setProgressPosition(position);
        window_.setProgress(maximum_, position);
    }
    int progressPosition() const override { return inner_.progressPosition(); }
    void processEvents() override { inner_.processEvents(); }
    std::string shown(std::string_view pathOrName) const override { return inner_.shown(pathOrName); }

private:
    commands::UserPort& inner_;
    ContentsWindow& window_;
    int maximum_ = 1;
};

} // namespace

// --- The table ----------------------------------------------------------------------------------

void EntriesModel::setEntries(const engine::RecordList& records) {
    beginResetModel();
    entries_.clear();
    entries_.reserve(records.size());
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const engine::Record& record = records[slot];
        Entry e;
        e.slot = static_cast<std::uint32_t>(slot);
        e.name = engine::recordName(record);
        e.folded = foldedName(e.name);
        e.shownName = pathText(e.name);
        e.type = extensionOf(e.shownName).toUpper();
        e.bytes = std::uint64_t{record.size} * engine::kBlockSize;
        e.offset = record.offset;
        entries_.push_back(std::move(e));
    }
    orderEntries();
    applyFilter();
    endResetModel();
}

void EntriesModel::setFilter(const std::string& text) {
    const std::string folded = foldedName(text);
    if (folded == filter_) return;
    beginResetModel();
    filter_ = folded;
    applyFilter();
    endResetModel();
}

int EntriesModel::rowOfSlot(std::uint32_t slot) const {
    for (std::size_t row = 0; row < shown_.size(); ++row)
        if (entries_[shown_[row]].slot == slot) return static_cast<int>(row);
    return -1;
}

std::vector<int> EntriesModel::rowsOf(const std::vector<EntryRef>& entries) const {
    std::vector<int> rowOfEntry(entries_.size(), -1); // entries_ is in slot order
    for (std::size_t row = 0; row < shown_.size(); ++row) rowOfEntry[shown_[row]] = static_cast<int>(row);
    // The slots of each name asked for, ascending.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> slotsOfName;
    for (const EntryRef& e : entries) slotsOfName.try_emplace(e.name);
    for (const Entry& e : entries_)
        if (const auto it = slotsOfName.find(e.name); it != slotsOfName.end()) it->second.push_back(e.slot);

    std::vector<std::size_t> bySlot(entries.size());
    for (std::size_t i = 0; i < bySlot.size(); ++i) bySlot[i] = i;
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].slot < entries[b].slot; });
    std::vector<bool> taken(entries_.size(), false);
    std::vector<std::optional<std::uint32_t>> found(entries.size());
    const auto take = [&](std::size_t i, std::uint32_t slot) {
        taken[slot] = true;
        found[i] = slot;
    };
    // A record of its name and place: its own slot, else the nearest one (below on a tie). For
    // every entry first, so that none takes another's record by its slot.
    for (const std::size_t i : bySlot) {
        const EntryRef& wanted = entries[i];
        const std::vector<std::uint32_t>& ofName = slotsOfName[wanted.name];
        const auto fits = [&](std::uint32_t slot) {
            const Entry& e = entries_[slot];
            return !taken[slot] && e.offset == wanted.offset && e.bytes == wanted.bytes;
        };
        const auto from = std::lower_bound(ofName.begin(), ofName.end(), wanted.slot);
        if (from != ofName.end() && *from == wanted.slot && fits(*from)) {
            take(i, *from);
            continue;
        }
        std::optional<std::uint32_t> below;
        std::optional<std::uint32_t> above;
        for (auto up = from; up != ofName.end(); ++up)
            if (*up != wanted.slot && fits(*up)) {
                above = *up;
                break;
            }
        for (auto down = from; down != ofName.begin();)
            if (fits(*--down)) {
                below = *down;
                break;
            }
        if (below && (!above || wanted.slot - *below <= *above - wanted.slot)) take(i, *below);
        else if (above) take(i, *above);
    }
    // Else the record of its slot, still of its name: its data rewritten where it stands.
    for (const std::size_t i : bySlot) {
        const EntryRef& wanted = entries[i];
        if (!found[i] && wanted.slot < entries_.size() && !taken[wanted.slot] &&
            entries_[wanted.slot].name == wanted.name)
            take(i, wanted.slot);
    }
    std::vector<int> rows(entries.size(), -1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (found[i]) rows[i] = rowOfEntry[*found[i]];
    return rows;
}

void EntriesModel::orderEntries() {
    order_.resize(entries_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
    const int column = sortColumn_;
    const auto compare = [this, column](std::uint32_t ia, std::uint32_t ib) {
        const Entry& a = entries_[ia];
        const Entry& b = entries_[ib];
        switch (column) {
        case ColumnName: return compareFolded(a.name, b.name);
        case ColumnSize: return compareNumbers(a.bytes, b.bytes);
        case ColumnOffset: return compareNumbers(a.offset, b.offset);
        case ColumnType: return compareFolded(pathBytes(a.type), pathBytes(b.type));
        default: return 0;
        }
    };
    // Ties keep slot order in both directions, so that a second click only turns the order.
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return column == ColumnSlot ? a < b : compare(a, b) < 0; });
    else
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return column == ColumnSlot ? a > b : compare(a, b) > 0; });
}

void EntriesModel::applyFilter() {
    shown_.clear();
    shown_.reserve(order_.size());
    if (filter_.empty()) {
        shown_ = order_;
        return;
    }
    for (std::uint32_t i : order_)
        if (entries_[i].folded.find(filter_) != std::string::npos) shown_.push_back(i);
}

void EntriesModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount) return;
    emit layoutAboutToBeChanged({}, VerticalSortHint);
    // What the view holds on to (the selection, the current row, an open editor) names entries:
    // each index goes to the row its entry moves to.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> entryOf;
    entryOf.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before) entryOf.push_back(shown_[static_cast<std::size_t>(i.row())]);
    sortColumn_ = column;
    sortOrder_ = order;
    orderEntries();
    applyFilter();
    std::vector<int> rowOfEntry(entries_.size(), -1);
    for (std::size_t row = 0; row < shown_.size(); ++row) rowOfEntry[shown_[row]] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.push_back(index(rowOfEntry[entryOf[static_cast<std::size_t>(k)]], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, VerticalSortHint);
}

int EntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int EntriesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant EntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
    const Entry& e = entryAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColumnSlot: return QString::number(e.slot);
        case ColumnName: return e.shownName;
        case ColumnSize: return QString::fromStdString(sizeText(e.bytes));
        case ColumnOffset: return QString::number(e.offset);
        case ColumnType: return e.type;
        }
    }
    if (role == Qt::EditRole && index.column() == ColumnName) return e.shownName;
    if (role == Qt::TextAlignmentRole && index.column() != ColumnName && index.column() != ColumnType)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant EntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColumnSlot: return QString::fromUtf8(texts::kColumnSlot);
    case ColumnName: return QString::fromUtf8(texts::kColumnName);
    case ColumnSize: return QString::fromUtf8(texts::kColumnSize);
    case ColumnOffset: return QString::fromUtf8(texts::kColumnOffset);
    case ColumnType: return QString::fromUtf8(texts::kColumnType);
    }
    return {};
}

Qt::ItemFlags EntriesModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColumnName && renameRequested) f |= Qt::ItemIsEditable;
    return f;
}

bool EntriesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != ColumnName || !renameRequested) return false;
    const Entry& e = entryAt(index.row());
    const std::string name = pathBytes(value.toString());
    if (name == e.name) return false;
    // The table is read again from the archive once the rename has run, whatever it gave.
    renameRequested(e.slot, name);
    return false;
}

// --- The window ---------------------------------------------------------------------------------

ContentsWindow::ContentsWindow(MainWindow& form) : QWidget(&form, Qt::Window), form_(form) {
    setWindowTitle(QString::fromUtf8(texts::kTitle));
    setAcceptDrops(true);
    const auto button = [this](const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setAutoDefault(false);
        return b;
    };

    FilterE = new QLineEdit(this);
    FilterE->setPlaceholderText(QString::fromUtf8(texts::kFilterPlaceholder));
    FilterE->setClearButtonEnabled(true);

    model_ = new EntriesModel(this);
    model_->renameRequested = [this](std::uint32_t slot, const std::string& name) { renameSlot(slot, name); };
    EntriesTV = new EntriesView(this);
    EntriesTV->setModel(model_);
    EntriesTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    EntriesTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EntriesTV->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    EntriesTV->setSortingEnabled(true);
    EntriesTV->sortByColumn(EntriesModel::ColumnSlot, Qt::AscendingOrder);
    EntriesTV->verticalHeader()->hide();
    EntriesTV->verticalHeader()->setDefaultSectionSize(EntriesTV->fontMetrics().height() + 4);
    EntriesTV->setWordWrap(false);
    EntriesTV->horizontalHeader()->setSectionResizeMode(EntriesModel::ColumnName, QHeaderView::Stretch);
    EntriesTV->setColumnWidth(EntriesModel::ColumnSlot, 60);
    EntriesTV->setColumnWidth(EntriesModel::ColumnSize, 90);
    EntriesTV->setColumnWidth(EntriesModel::ColumnOffset, 80);
    EntriesTV->setColumnWidth(EntriesModel::ColumnType, 60);
    EntriesTV->viewport()->setAcceptDrops(true);
    EntriesTV->viewport()->installEventFilter(this);
    EntriesTV->installEventFilter(this);

    FindingsLW = new QListWidget(this);
    FindingsLW->setWordWrap(true);
    FindingsLW->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FindingsLW->hide();

    StatusL = new QLabel(this);
    StatusL->setTextFormat(Qt::PlainText); // a path in it is never markup
    StatusL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(9);

    ButtonExtract = button(texts::kButtonExtract);
    ButtonExtractAll = button(texts::kButtonExtractAll);
    ButtonAdd = button(texts::kButtonAdd);
    ButtonDelete = button(texts::kButtonDelete);
    ButtonRename = button(texts::kButtonRename);
    ButtonCheck = button(texts::kButtonCheck);
    ButtonRebuild = button(texts::kButtonRebuild);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ButtonExtract, ButtonExtractAll, ButtonAdd, ButtonDelete, ButtonRename,
                           ButtonCheck, ButtonRebuild})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* table = new QVBoxLayout;
    table->addWidget(FilterE);
    table->addWidget(EntriesTV, 3);
    table->addWidget(FindingsLW, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(table, 1);
    body->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(body, 1);
    all->addWidget(ProgressBar);
    all->addWidget(StatusL);

    setTabOrder(FilterE, EntriesTV);
    connect(FilterE, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Selected entries the filter hides leave the selection: a command acts on what is shown.
        KeptSelection kept = keepSelection();
        model_->setFilter(pathBytes(text));
        restoreSelection(std::move(kept));
        updateStatus();
    });
    connect(EntriesTV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    connect(ButtonExtract, &QPushButton::clicked, this, [this] { ButtonExtractClick(); });
    connect(ButtonExtractAll, &QPushButton::clicked, this, [this] { ButtonExtractAllClick(); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonRename, &QPushButton::clicked, this, [this] { ButtonRenameClick(); });
    connect(ButtonCheck, &QPushButton::clicked, this, [this] { ButtonCheckClick(); });
    connect(ButtonRebuild, &QPushButton::clicked, this, [this] { ButtonRebuildClick(); });
    connect(FindingsLW, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = model_->rowOfSlot(item->data(Qt::UserRole).toUInt());
        if (row < 0) return;
        EntriesTV->selectRow(row);
        EntriesTV->scrollTo(model_->index(row, EntriesModel::ColumnName));
    });

    chooseFilesToAdd = [this](const QString& folder) {
        return QFileDialog::getOpenFileNames(this, QString(), folder);
    };
    resize(640, 480);
    updateButtons();
}

void ContentsWindow::reload() {
    const bool again = loaded_ && form_.imgPath() == archive_;
    KeptSelection kept;
    int scrolled = 0;
    if (again) {
        kept = keepSelection();
        scrolled = EntriesTV->verticalScrollBar()->value();
    }
    archive_ = form_.imgPath();
    loaded_ = false;
    archiveBytes_ = freeBytes_ = reclaimable_ = 0;
    swapNotice_.clear();
    engine::Archive archive;
    if (archive_.empty()) {
        model_->setEntries({});
        StatusL->clear();
    } else if (!archive.open(archive_, false)) {
        const engine::Error& error = archive.error();
        model_->setEntries({});
        StatusL->setText(messageText(
            commands::openFailureText(archive, commands::texts::shownInMessage(archive_),
                                      commands::texts::shownInMessage(error.path), error.text())));
    } else {
        if (archive.swapRecovery() == engine::SwapRecovery::Finished) {
            // One line, as the status line is.
            swapNotice_ = commands::texts::swapFinished(archive_);
            std::replace(swapNotice_.begin(), swapNotice_.end(), '\n', ' ');
        }
        model_->setEntries(archive.records());
        loaded_ = true;
        if (again) {
            // Deleted entries are gone, whichever record of their name now stands in their slot.
            // (Both lists are of the table before the refresh, where a slot names one entry.)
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
            restoreSelection(std::move(kept));
            EntriesTV->verticalScrollBar()->setValue(scrolled);
        }
        engine::CheckReport report;
        if (archive.check(report)) {
            archiveBytes_ = report.summary.archiveBytes;
            freeBytes_ = report.summary.freeBytes;
            reclaimable_ = report.summary.reclaimable > 0
                               ? static_cast<std::uint64_t>(report.summary.reclaimable)
                               : 0;
        }
    }
    FindingsLW->clear();
    FindingsLW->hide();
    updateStatus();
    updateButtons();
}

void ContentsWindow::updateStatus() {
    if (!loaded_) return;
    std::string text = texts::status(static_cast<std::size_t>(model_->rowCount()),
                                              model_->entryCount(), archiveBytes_, freeBytes_,
                                              reclaimable_);
    if (!swapNotice_.empty()) text += "\n" + swapNotice_;
    StatusL->setText(QString::fromStdString(text));
}

void ContentsWindow::enableCommands(bool allowed) {
    allowed_ = allowed;
    updateButtons();
}

void ContentsWindow::updateButtons() {
    const bool entries = loaded_ && model_->entryCount() > 0;
    const bool selected = entries && EntriesTV->selectionModel()->hasSelection();
    ButtonExtract->setEnabled(allowed_ && selected);
    ButtonExtractAll->setEnabled(allowed_ && entries);
    ButtonAdd->setEnabled(allowed_ && loaded_);
    ButtonDelete->setEnabled(allowed_ && selected);
    ButtonRename->setEnabled(allowed_ && selected);
    ButtonCheck->setEnabled(allowed_ && loaded_);
    ButtonRebuild->setEnabled(allowed_ && loaded_);
}

void ContentsWindow::setProgress(int maximum, int position) {
    ProgressBar->setRange(0, std::max(maximum, 1));
    ProgressBar->setValue(std::clamp(position, 0, std::max(maximum, 1)));
}

ContentsWindow::KeptSelection ContentsWindow::keepSelection() const {
    KeptSelection kept;
    const QItemSelectionModel* selection = EntriesTV->selectionModel();
    for (const QModelIndex& index : selection->selectedRows()) kept.selected.push_back(model_->refAt(index.row()));
    const QModelIndex current = selection->currentIndex();
    if (current.isValid()) kept.current = model_->refAt(current.row());
    return kept;
}

void ContentsWindow::restoreSelection(KeptSelection kept) {
    if (kept.current) kept.selected.push_back(*kept.current);
    std::vector<int> rows = model_->rowsOf(kept.selected);
    const int currentRow = kept.current ? rows.back() : -1;
    if (kept.current) rows.pop_back();
    std::sort(rows.begin(), rows.end());
    // One range per run of rows, one change of the selection for all of them.
    QItemSelection selection;
    const int lastColumn = EntriesModel::ColumnCount - 1;
    for (std::size_t i = 0; i < rows.size();) {
        if (rows[i] < 0) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
        selection.append(QItemSelectionRange(model_->index(rows[i], 0), model_->index(rows[end - 1], lastColumn)));
        i = end;
    }
    QItemSelectionModel* model = EntriesTV->selectionModel();
    if (currentRow >= 0) model->setCurrentIndex(model_->index(currentRow, EntriesModel::ColumnName), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<std::uint32_t> ContentsWindow::selectedSlots() const {
    std::vector<std::uint32_t> chosen;
    for (const QModelIndex& index : EntriesTV->selectionModel()->selectedRows())
        chosen.push_back(model_->entryAt(index.row()).slot);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

std::vector<std::string> ContentsWindow::selectedNames() const {
    std::vector<std::string> names;
    for (const QModelIndex& index : EntriesTV->selectionModel()->selectedRows())
        names.push_back(model_->entryAt(index.row()).name);
    return names;
}

void ContentsWindow::ButtonExtractClick() {
    if (!allowed_ || !EntriesTV->selectionModel()->hasSelection()) return;
    const NameFileListPort list(selectedNames());
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        commands::extractFiles(
            user, list, [&] { return path; }, form_.extractionFolder(), form_.writeOptions());
    });
}

void ContentsWindow::ButtonExtractAllClick() {
    if (!allowed_) return;
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        commands::extractAll(
            user, [&] { return path; }, form_.extractionFolder(), form_.writeOptions());
    });
}

void ContentsWindow::ButtonAddClick() {
    if (!allowed_ || !loaded_) return;
    const QStringList paths = chooseFilesToAdd ? chooseFilesToAdd(pathText(form_.addFolder())) : QStringList();
    if (!paths.isEmpty()) addFiles(paths);
}

void ContentsWindow::addFiles(const QStringList& paths) {
    if (!allowed_ || !loaded_ || paths.isEmpty()) return;
    std::vector<std::string> files;
    for (const QString& p : paths) files.push_back(pathBytes(p));
    NameFileListPort list(files);
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        commands::replaceFiles(user, list, [&] { return path; }, form_.writeOptions());
    });
}

void ContentsWindow::ButtonDeleteClick() {
    if (!allowed_ || !EntriesTV->selectionModel()->hasSelection()) return;
    const std::vector<std::uint32_t> chosen = selectedSlots();
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        const commands::CommandResult result =
            commands::deleteSlots(user, [&] { return path; }, chosen, form_.writeOptions());
        // Read for the table's refresh when the command ends.
        if (result.deleted > 0) deleted_ = chosen;
    });
    deleted_.clear();
}

void ContentsWindow::ButtonRenameClick() {
    if (!allowed_) return;
    const QModelIndex current = EntriesTV->selectionModel()->currentIndex();
    const QModelIndexList rows = EntriesTV->selectionModel()->selectedRows(EntriesModel::ColumnName);
    const QModelIndex target = current.isValid() && EntriesTV->selectionModel()->isRowSelected(current.row())
                                   ? model_->index(current.row(), EntriesModel::ColumnName)
                                   : (rows.isEmpty() ? QModelIndex() : rows.front());
    if (!target.isValid()) return;
    EntriesTV->setCurrentIndex(target);
    EntriesTV->edit(target);
}

void ContentsWindow::renameSlot(std::uint32_t slot, const std::string& name) {
    if (!allowed_) return;
    const int row = model_->rowOfSlot(slot);
    if (row < 0) return;
    const EntriesModel::EntryRef entry = model_->refAt(row);
    const std::string oldName = entry.name;
    const std::string path = archive_;
    // After the editor has closed: the command's boxes must not open inside the edit.
    QMetaObject::invokeMethod(this, [this, slot, entry, oldName, name, path] {
        form_.runCommand([&] {
            MirroredProgress user(form_.userPort(), *this);
            const commands::CommandResult result = commands::renameSlot(
                user, [&] { return path; }, slot, oldName, name, form_.writeOptions());
            // Read for the table's refresh when the command ends.
            if (result.renamed == 1) renamed_ = entry;
        });
        renamed_.reset();
    }, Qt::QueuedConnection);
}

void ContentsWindow::ButtonCheckClick() {
    if (!allowed_ || !loaded_) return;
    commands::ArchiveReport report;
    bool read = false;
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        read = commands::inspectArchive(user, path, report);
    });
    if (!read) return;
    const auto shownName = [&report](std::uint32_t slot) {
        const std::string name =
            slot < report.records.size() ? engine::recordName(report.records[slot]) : std::string();
        return commands::texts::shownInMessage(name);
    };
    FindingsLW->clear();
    for (const engine::Finding& finding : report.check.findings) {
        auto* item = new QListWidgetItem(messageText(commands::texts::finding(finding, shownName)),
                                         FindingsLW);
        if (!finding.entrySlots.empty()) item->setData(Qt::UserRole, finding.entrySlots.front());
    }
    if (report.check.findings.empty())
        new QListWidgetItem(messageText(commands::texts::checkClean()), FindingsLW);
    FindingsLW->show();
}

void ContentsWindow::ButtonRebuildClick() {
    if (!allowed_ || !loaded_) return;
    const std::string path = archive_;
    form_.runCommand([&] {
        MirroredProgress user(form_.userPort(), *this);
        commands::rebuildArchive(user, [&] { return path; }, form_.writeOptions());
    });
}

bool ContentsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EntriesTV->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls() && allowed_ && loaded_) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) paths.push_back(url.toLocalFile());
            drop->acceptProposedAction();
            // After the drop returns, so the file manager is not kept waiting on a question.
            QMetaObject::invokeMethod(this, [this, paths] { addFiles(paths); }, Qt::QueuedConnection);
            return true;
        }
    }
    // Keys of the table itself; while a name is edited they go to the editor instead.
    if (watched == EntriesTV && event->type() == QEvent::KeyPress && !EntriesTV->editing()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            ButtonRenameClick();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            ButtonDeleteClick();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            ButtonExtractClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentsWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && !EntriesTV->editing()) {
        ButtonRenameClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentsWindow::showEvent(QShowEvent* event) {
    if (kept_.isValid()) setGeometry(kept_);
    QWidget::showEvent(event);
}

void ContentsWindow::hideEvent(QHideEvent* event) {
    kept_ = geometry();
    QWidget::hideEvent(event);
}

// --- Texts --------------------------------------------------------------------------------------

std::string texts::bytesText(std::uint64_t bytes) {
    if (bytes < 1024) return kBytes.with({std::to_string(bytes)});
    const texts::Text* const units[] = {&kKiB, &kMiB, &kGiB, &kTiB};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    // Tenths in integers: printf would take the decimal separator from the user's locale.
    const auto tenths = static_cast<std::uint64_t>(value * 10.0 + 0.5);
    return units[unit]->with({std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)});
}

std::string texts::status(std::size_t shown, std::size_t all, std::uint64_t archiveBytes,
                                   std::uint64_t freeBytes, std::uint64_t reclaimable) {
    return kStatus.with({std::to_string(shown), std::to_string(all), bytesText(archiveBytes),
                         bytesText(freeBytes), bytesText(reclaimable)});
}

} // namespace korvex::window
