// The file list of the main window: how paths enter it, what a row shows, sorting, removing,
// selecting, and the button rule after every change.

#include "window/file_rows.h"
#include "window/form1.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include "platform/fs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace korvex::app {

void Form1::dragEnterEvent(QDragEnterEvent* event) { acceptLocalFiles(event); }

void Form1::dragMoveEvent(QDragMoveEvent* event) { acceptLocalFiles(event); }

void Form1::dropEvent(QDropEvent* event) {
    const QStringList paths = takeDrop(event);
    if (!paths.isEmpty()) filesDropped(paths);
}

void Form1::filesDropped(const QStringList& paths) {
    // The drop is finished first, so the file manager is not kept waiting while a question is
    // open; the paths are then handled in order.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            for (const QString& path : paths)
                if (!addPath(path)) break;
        },
        Qt::QueuedConnection);
}

void Form1::buildList() {
    FilesLV->setColumnCount(4);
    FilesLV->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                              QStringLiteral("Path")});
    FilesLV->setColumnWidth(ColumnFileName, 128);
    FilesLV->setColumnWidth(ColumnSize, 60);
    FilesLV->setColumnWidth(ColumnType, 40);
    FilesLV->header()->setStretchLastSection(true);
    // The list sorts itself only when a header is clicked. Turning Qt's own sorting off makes the
    // sections unclickable, so they are made clickable after it.
    FilesLV->setSortingEnabled(false);
    FilesLV->header()->setSortIndicatorShown(false);
    FilesLV->header()->setSectionsClickable(true);
    FilesLV->setRootIsDecorated(false);
    FilesLV->setItemsExpandable(false);
    FilesLV->setUniformRowHeights(true);
    FilesLV->setAllColumnsShowFocus(true);
    FilesLV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FilesLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FilesLV->setAcceptDrops(true);
    FilesLV->viewport()->setAcceptDrops(true);
    FilesLV->setDragDropMode(QAbstractItemView::DropOnly);
    // The selection stays visible when the list loses the focus.
    QPalette p = FilesLV->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    FilesLV->setPalette(p);

    FilesLV->keyDown = [this](QKeyEvent* e) { return FilesLVKeyDown(e); };
    FilesLV->filesDropped = [this](const QStringList& paths) { filesDropped(paths); };

    connect(FilesLV->header(), &QHeaderView::sectionClicked, this, [this](int c) { FilesLVColumnClick(c); });
    QAbstractItemModel* model = FilesLV->model();
    const auto changed = [this] { FilesLVChanging(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(FilesLV->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    connect(FilesLV->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
}

// --- Handlers of the list -----------------------------------------------------------------------

bool Form1::addPath(const QString& path) {
    const std::string bytes = pathBytes(path);
    if (!platform::fileExists(bytes) && platform::folderExists(bytes)) {
        extractionFolder_ = bytes;
        return true;
    }
    if (extensionOf(path).toLower() == QLatin1String(".img")) {
        ImgPathE->setText(path);
        return true;
    }
    if (!isGtaFile(path)) {
        const std::string question = texts::kNotAGameFile.with({userPort().shown(bytes)});
        switch (userPort().message(question, Icon::Question, Buttons::YesNoCancel)) {
        case Button::Yes: break;
        case Button::No: return true;
        default: return false; // Cancel, or the box closed: the rest of the batch is dropped too
        }
    }
    addRow(path);
    return true;
}

void Form1::addRow(const QString& path) {
    const QString name = fileNameOf(path);
    const QString folder = folderOf(path);
    platform::FileAttributes attributes;
    // A path that names nothing (let in by the user) shows a size of 0.
    const std::uint64_t size = platform::fileAttributes(pathBytes(path), attributes) ? attributes.size : 0;
    QString type = extensionOf(name);
    if (!type.isEmpty()) type = type.mid(1).toUpper();

    FilesLV->addRow(name, folder, size, type);
}

void Form1::ButtonAddClick() {
    const QStringList chosen = chooseFilesToAdd ? chooseFilesToAdd(pathText(addFolder_)) : QStringList();
    if (chosen.isEmpty()) return;
    addFolder_ = pathBytes(folderOf(chosen.front()));
    for (const QString& path : chosen)
        if (!addPath(path)) break;
}

void Form1::ButtonDeleteClick() {
    FilesLV->flushRemovals(); // a row on its way out may still be selected
    const QList<QTreeWidgetItem*> selected = FilesLV->selectedItems();
    qDeleteAll(selected);
}

bool Form1::FilesLVKeyDown(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (commandsAllowed_) ButtonDeleteClick();
        return true;
    case Qt::Key_Insert:
        if (commandsAllowed_) ButtonAddClick();
        return true;
    case Qt::Key_A:
        if (!(mods & Qt::ControlModifier)) return false;
        if (!(mods & (Qt::ShiftModifier | Qt::AltModifier))) FilesLV->selectAll();
        return true;
    default: return false;
    }
}

void Form1::FilesLVColumnClick(int column) {
    sortColumn_ = column;
    FilesLV->sortByColumnRule(column);
}

void Form1::FilesLVChanging() { enableCommands(commandsAllowed_); }

} // namespace korvex::app
