// The file list of the main window: how paths enter it, what a row shows, sorting, removing,
// selecting, and the button rule after every change.

#include "app/file_rows.h"
#include "app/form1.h"
#include "app/qt_text.h"

#include "platform/fs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace korvex::app {

namespace {

// A row that sorts by the rule of the column last clicked.
class FileItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Qt calls this for each comparison of a sort. An item outside a tree has no sort column to
    // ask for, so it falls back to column 0, the file name.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        return compare(*this, other, column) < 0;
    }

    // Answers in three ways: negative, zero or positive. Sizes are compared as the numbers kept in
    // SizeRole, not as the text shown, because text would put 1000 before 200.
    static int compare(const QTreeWidgetItem& a, const QTreeWidgetItem& b, int column) {
        if (column == Form1::ColumnSize) {
            const auto sa = a.data(0, Form1::SizeRole).toULongLong();
            const auto sb = b.data(0, Form1::SizeRole).toULongLong();
            return sa < sb ? -1 : sa > sb ? 1 : 0;
        }
        return compareFolded(sortBytes(a, column), sortBytes(b, column));
    }

private:
    // Picks the key for the text columns. Name and folder come from the bytes that addRow stored
    // next to the shown text; the type has no stored bytes and is converted from its cell. The
    // size column doesn't reach this switch, since compare returns before it.
    static std::string sortBytes(const QTreeWidgetItem& item, int column) {
        switch (column) {
        case Form1::ColumnPath: return item.data(0, Form1::FolderBytesRole).toByteArray().toStdString();
        case Form1::ColumnType: return pathBytes(item.text(Form1::ColumnType));
        default: return item.data(0, Form1::NameBytesRole).toByteArray().toStdString();
        }
    }
};

// One local file among the URLs is enough to accept a drag. The others are left out later by
// droppedPaths, so a mixed drop still works and a drop of web links alone is refused.
bool hasLocalFiles(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

} // namespace

// Keeps the order in which the source listed the files. An empty result means that there was
// nothing usable, and both drop handlers take it as a refusal.
QStringList droppedPaths(const QDropEvent& event) {
    QStringList paths;
    if (const QMimeData* mime = event.mimeData())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) paths << url.toLocalFile(); // whole, however long
    return paths;
}

// --- The list view ------------------------------------------------------------------------------

void FilesListView::keyPressEvent(QKeyEvent* event) {
    // A true answer from the hook means that the key is used up, so the tree's own handling
    // doesn't see it. With no hook set, the tree behaves as usual.
    if (keyDown && keyDown(event)) return;
    QTreeWidget::keyPressEvent(event);
}

// The base handler is not called here or in the two handlers below: it would judge the drag by the
// item model's own formats and try to insert items itself.
void FilesListView::dragEnterEvent(QDragEnterEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void FilesListView::dragMoveEvent(QDragMoveEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void FilesListView::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(*event);
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Accepted before the hook runs, so the answer to the drag source doesn't depend on what
    // becomes of the paths.
    event->acceptProposedAction();
    if (filesDropped) filesDropped(paths);
}

// The window takes the same drags as the list, so files may also be dropped outside it. Both ways
// end in Form1::filesDropped.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    if (hasLocalFiles(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void Form1::dropEvent(QDropEvent* event) {
    const QStringList paths = droppedPaths(*event);
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    filesDropped(paths);
}

void Form1::filesDropped(const QStringList& paths) {
    // The drop is finished first, so the file manager is not kept waiting while a question is
    // open; the paths are then handled in order.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            // The paths are captured by value because the event and its data are gone by the time
            // this runs. With the form as context object, Qt discards the call if the form is
            // destroyed first.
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
    // Drag events over a scrolling view arrive at its viewport, so accepting drops on the outer
    // widget is not enough.
    FilesLV->viewport()->setAcceptDrops(true);
    FilesLV->setDragDropMode(QAbstractItemView::DropOnly);
    // The selection stays visible when the list loses the focus.
    QPalette p = FilesLV->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    FilesLV->setPalette(p);

    // The list knows nothing of the form; these two hooks carry its keys and drops back here.
    FilesLV->keyDown = [this](QKeyEvent* e) { return FilesLVKeyDown(e); };
    FilesLV->filesDropped = [this](const QStringList& paths) { filesDropped(paths); };

    connect(FilesLV->header(), &QHeaderView::sectionClicked, this, [this](int c) { FilesLVColumnClick(c); });
    QAbstractItemModel* model = FilesLV->model();
    // Rows coming, going or changing and every move of the selection lead to this one handler, so
    // code that alters the list needn't refresh the buttons itself.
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
    // Sorts one path into its place: a folder becomes the extraction folder, an .img file fills
    // the archive field, and the rest become rows. With several folders or archives in a batch,
    // the last one wins. The result says whether the caller may go on with the batch, not whether
    // a row was added.
    const std::string bytes = pathBytes(path);
    if (!platform::fileExists(bytes) && platform::folderExists(bytes)) {
        extractionFolder_ = bytes;
        return true;
    }
    // The case is folded first, so "GTA3.IMG" is taken as an archive too.
    if (extensionOf(path).toLower() == QLatin1String(".img")) {
        ImgPathE->setText(path);
        return true;
    }
    if (!isGtaFile(path)) {
        const std::string question = bytes + "\n\nне является файлом GTA\nдобавить его в список?";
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
    // The extension carries its dot, which mid(1) drops: ".dff" is shown as "DFF". A name without
    // an extension leaves the cell empty.
    QString type = extensionOf(name);
    if (!type.isEmpty()) type = type.mid(1).toUpper();

    // The item is filled before it joins the list. On an item already in the tree, each setText
    // and setData would emit dataChanged and run the button rule again; this way one rowsInserted
    // does it.
    auto* item = new FileItem;
    item->setText(ColumnFileName, name);
    item->setText(ColumnSize, QString::fromStdString(sizeText(size)));
    item->setText(ColumnType, type);
    item->setText(ColumnPath, folder);
    // The counter goes up with each row added, so two rows with the same path still have different
    // ids.
    item->setData(0, RowIdRole, QVariant::fromValue<qulonglong>(++lastRowId_));
    item->setData(0, SizeRole, QVariant::fromValue<qulonglong>(size));
    item->setData(0, FolderBytesRole, QFile::encodeName(folder));
    item->setData(0, NameBytesRole, QFile::encodeName(name));
    FilesLV->addTopLevelItem(item);
}

void Form1::ButtonAddClick() {
    // Without a chooser the result is an empty list, just as when nothing was chosen, and the
    // remembered folder then stays as it was.
    const QStringList chosen = chooseFilesToAdd ? chooseFilesToAdd(pathText(addFolder_)) : QStringList();
    if (chosen.isEmpty()) return;
    // Remembered before the paths are handled, so the next dialog starts here even if a question
    // ends the batch early.
    addFolder_ = pathBytes(folderOf(chosen.front()));
    for (const QString& path : chosen)
        if (!addPath(path)) break;
}

void Form1::ButtonDeleteClick() {
    const QList<QTreeWidgetItem*> selected = FilesLV->selectedItems();
    // Deleting an item takes it out of its tree. The list of pointers is a copy, so it stays whole
    // while the selection shrinks, and rows have no children that could be deleted twice.
    qDeleteAll(selected);
}

// Returns true when the key must not reach the tree. Delete and Insert are used up even while
// commands are not allowed.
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
        // A plain A goes on to the tree, whose keyboard search can use it. Ctrl+A selects all
        // rows, while Ctrl+Shift+A and Ctrl+Alt+A are swallowed without effect.
        if (!(mods & Qt::ControlModifier)) return false;
        if (!(mods & (Qt::ShiftModifier | Qt::AltModifier))) FilesLV->selectAll();
        return true;
    default: return false;
    }
}

void Form1::FilesLVColumnClick(int column) {
    sortColumn_ = column;
    // A second click on the same header sorts ascending again; it doesn't reverse the order. Rows
    // added later go to the end until the next click.
    FilesLV->sortItems(column, Qt::AscendingOrder);
}

// Passes the current permission back unchanged, only to have the button states worked out again
// for the new rows and selection.
void Form1::FilesLVChanging() { enableCommands(commandsAllowed_); }

} // namespace korvex::app
