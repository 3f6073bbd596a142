// The file list of the main window: how paths enter it, what a row shows, sorting, removing,
// selecting, and the button rule after every change.

#include "window/file_list_rows.h"
#include "window/main_window.h"
#include "window/qt_text.h"
#include "window/window_texts.h"

#include "platform/fs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

namespace korvex::window {

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { acceptLocalFiles(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { acceptLocalFiles(event); }

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList paths = takeDrop(event);
    if (!paths.isEmpty()) filesDropped(paths);
}

void MainWindow::filesDropped(const QStringList& paths) {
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

void MainWindow::buildList() {
    fileList->setColumnCount(4);
    fileList->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Size"),
                               QStringLiteral("Type"), QStringLiteral("Path")});
    fileList->setColumnWidth(ColumnFileName, 128);
    fileList->setColumnWidth(ColumnSize, 60);
    fileList->setColumnWidth(ColumnType, 40);
    fileList->header()->setStretchLastSection(true);
    // The list sorts itself only when a header is clicked. Turning Qt's own sorting off makes the
    // sections unclickable, so they are made clickable after it.
    fileList->setSortingEnabled(false);
    fileList->header()->setSortIndicatorShown(false);
    fileList->header()->setSectionsClickable(true);
    fileList->setRootIsDecorated(false);
    fileList->setItemsExpandable(false);
    fileList->setUniformRowHeights(true);
    fileList->setAllColumnsShowFocus(true);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setAcceptDrops(true);
    fileList->viewport()->setAcceptDrops(true);
    fileList->setDragDropMode(QAbstractItemView::DropOnly);
    // The selection stays visible when the list loses the focus.
    QPalette p = fileList->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    fileList->setPalette(p);

    fileList->keyDown = [this](QKeyEvent* e) { return fileListKeyDown(e); };
    fileList->filesDropped = [this](const QStringList& paths) { filesDropped(paths); };

    connect(fileList->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { fileListColumnClick(c); });
    QAbstractItemModel* model = fileList->model();
    const auto changed = [this] { FilesLVChanging(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, changed);
    connect(fileList->selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
}

// --- Handlers of the list -----------------------------------------------------------------------

bool MainWindow::addPath(const QString& path) {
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
        switch (userPort().message(question, commands::Icon::Question,
                                   commands::Buttons::YesNoCancel)) {
        case commands::Button::Yes: break;
        case commands::Button::No: return true;
        default: return false; // Cancel, or the box closed: the rest of the batch is dropped too
        }
    }
    addRow(path);
    return true;
}

void MainWindow::addRow(const QString& path) {
    const QString name = fileNameOf(path);
    const QString folder = folderOf(path);
    platform::FileAttributes attributes;
    // A path that names nothing (let in by the user) shows a size of 0.
    const std::uint64_t size = platform::fileAttributes(pathBytes(path), attributes) ? attributes.size : 0;
    QString type = extensionOf(name);
    if (!type.isEmpty()) type = type.mid(1).toUpper();

    fileList->addRow(name, folder, size, type);
}

void MainWindow::ButtonAddClick() {
    const QStringList chosen = chooseFilesToAdd ? chooseFilesToAdd(pathText(addFolder_)) : QStringList();
    if (chosen.isEmpty()) return;
    addFolder_ = pathBytes(folderOf(chosen.front()));
    for (const QString& path : chosen)
        if (!addPath(path)) break;
}

void MainWindow::ButtonDeleteClick() {
    fileList->flushRemovals(); // a row on its way out may still be selected
    const QList<QTreeWidgetItem*> selected = fileList->selectedItems();
    qDeleteAll(selected);
}

bool MainWindow::fileListKeyDown(QKeyEvent* event) {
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
        if (!(mods & (Qt::ShiftModifier | Qt::AltModifier))) fileList->selectAll();
        return true;
    default: return false;
    }
}

void MainWindow::fileListColumnClick(int column) {
    sortColumn_ = column;
    fileList->sortByColumnRule(column);
}

void MainWindow::FilesLVChanging() { enableCommands(commandsAllowed_); }

} // namespace korvex::window
