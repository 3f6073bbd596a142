// The contents window's preview of the selected entry, driven as a user drives it: clicks on the
// table's rows, on the thumbnails and on a model's texture names, and keys.

#include "tests/window/gui_support.h"
#include "tests/window/qt_helpers.h"

#include "tests/support/game_files.h"
#include "window/contents_window.h"
#include "window/preview_pane.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>

using namespace korvex;
using namespace korvex::test;
using window::ContentsWindow;
using window::EntriesModel;

namespace {

const Rgba kRed{255, 0, 0, 255};
// Blue at about half opacity (128 of 255), so the picture drawn with alpha can be told from the
// one without.
const Rgba kSeeThrough{0, 0, 255, 128};

// Builds a model with one root frame, one geometry and one atomic. Each name becomes a material in
// the order given, and the preview is expected to list the names in that order.
std::string model(std::vector<std::string> textures) {
    ClumpFixture c;
    c.frames = {{"root", -1}};
    GeometryFixture g;
    for (const std::string& t : textures) g.materials.push_back({.texture = t, .mask = ""});
    c.geometries = {g};
    c.atomics = {{}};
    return clumpChunk(c);
}

// Opens the contents window on a five-entry archive before each test. The numbers beside the add
// calls are the slots by which the tests name entries, so reordering those calls changes what
// clickSlot clicks.
class PreviewTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        archive = dir.file("gta3.img");
        ColModelFixture box;
        box.name = "box";
        box.boxes = {{{-1, -1, -1}, {1, 1, 1}}};
        ArchiveBuilder()
            .add("car.dff", model({"body", "Wheel", "nowhere"}))                            // 0
            .add("parts.txd", textureDictionary({solidTexture("wheel", TexFormat::Dxt1, 9, 4,
                                                              4, 1, {kRed})}))                  // 1
            .add("car.txd", textureDictionary({solidTexture("body", TexFormat::Dxt1, 9, 4, 4, 1,
                                                            {kRed}),
                                               solidTexture("glass", TexFormat::Argb8888, 9,
                                                            16, 8, 1, {kSeeThrough})}))         // 2
            .add("box.col", collisionModel(box))                                              // 3
            .add("notes.dat", "hello")                                                        // 4
            .writeSingleFile(archive);
        mainWindow->setArchivePath(archive);
        mainWindow->show();
        QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
        w = mainWindow->contentsWindow();
        ASSERT_NE(w, nullptr);
        // Clicks aim at coordinates of rows and items, so the window has to be on screen first. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        table = ContentsControls(*w).entriesTable;
        entries = ContentsControls(*w).model;
        summary = w->findChild<QPlainTextEdit*>(QStringLiteral("previewSummary"));
        thumbnails = w->findChild<QListWidget*>(QStringLiteral("previewThumbnails"));
        textures = w->findChild<QListWidget*>(QStringLiteral("previewTextures"));
        note = w->findChild<QLabel*>(QStringLiteral("previewTextureNote"));
        withAlpha = w->findChild<QLabel*>(QStringLiteral("previewWithAlpha"));
        withoutAlpha = w->findChild<QLabel*>(QStringLiteral("previewWithoutAlpha"));
        back = w->findChild<QPushButton*>(QStringLiteral("previewBack"));
        // findChild gives null when no child has that name and type, so a renamed widget stops the
        // test here and not at a null pointer later.
        ASSERT_TRUE(table && entries && summary && thumbnails && textures && note && withAlpha &&
                    withoutAlpha && back);
    }

    // Finds the row that shows the slot now and clicks the centre of its name cell, so a slot
    // keeps its meaning when a filter changes the rows. The fatal check leaves only this helper;
    // the calling test goes on.
    void clickSlot(std::uint32_t slot, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int row = entries->rowOfSlot(slot);
        ASSERT_GE(row, 0);
        const QRect r = table->visualRect(entries->index(row, EntriesModel::ColumnName));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, r.center());
    }
    static void clickItem(QListWidget* list, int row) {
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        // An item scrolled out of view has its rectangle outside the viewport, where the click
        // would miss it.
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
    }
    // Turns selected rows back into slots, in whatever order the selection model lists them. The
    // tests compare the result with one-slot lists, where order does not matter.
    std::vector<std::uint32_t> selectedSlots() const {
        std::vector<std::uint32_t> chosen;
        for (const QModelIndex& i : table->selectionModel()->selectedRows())
            chosen.push_back(entries->entryAt(i.row()).slot);
        return chosen;
    }
    QString summaryText() const { return summary->toPlainText(); }
    static QStringList texts(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    std::string archive;
    // These point at widgets and a model that belong to the window; the fixture deletes none of
    // them. They are null until SetUp has found them.
    ContentsWindow* w = nullptr;
    window::EntriesView* table = nullptr;
    EntriesModel* entries = nullptr;
    QPlainTextEdit* summary = nullptr;
    QListWidget* thumbnails = nullptr;
    QListWidget* textures = nullptr;
    QLabel* note = nullptr;
    QLabel* withAlpha = nullptr;
    QLabel* withoutAlpha = nullptr;
    QPushButton* back = nullptr;
};

} // namespace

TEST_F(PreviewTest, ADictionaryShowsItsTexturesAsThumbnailsWithNameSizeAndFormat) {
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Выберите одну запись")));
    clickSlot(2);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Вид: словарь текстур (.txd)")));
    EXPECT_TRUE(summaryText().contains(QStringLiteral("RenderWare: 3.6.0.3")));
    ASSERT_TRUE(thumbnails->isVisible());
    EXPECT_EQ(texts(thumbnails),
              (QStringList{QStringLiteral("body\n4x4 DXT1"), QStringLiteral("glass\n16x8 8888")}));
    for (int i = 0; i < thumbnails->count(); ++i) EXPECT_FALSE(thumbnails->item(i)->icon().isNull());
    EXPECT_FALSE(textures->isVisible());
}

TEST_F(PreviewTest, AClickOnAThumbnailShowsTheTextureFullSizeWithAndWithoutAlpha) {
    clickSlot(2);
    clickItem(thumbnails, 1);
    ASSERT_TRUE(withAlpha->isVisible());
    // ARGB32 keeps colour and alpha apart, so the see-through blue reads as blue 255 with alpha
    // 128. A premultiplied format would store that blue as about 128.
    const QImage with = withAlpha->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage without = withoutAlpha->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(with.size(), QSize(16, 8));
    EXPECT_EQ(without.size(), QSize(16, 8));
    EXPECT_EQ(qAlpha(with.pixel(3, 3)), 128);
    EXPECT_EQ(qBlue(with.pixel(3, 3)), 255);
    EXPECT_EQ(qAlpha(without.pixel(3, 3)), 255);
    EXPECT_EQ(qBlue(without.pixel(3, 3)), 255);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(withAlpha->isVisible());
    EXPECT_TRUE(thumbnails->isVisible());
}

TEST_F(PreviewTest, AModelsTextureNamesSelectTheDictionaryThatHoldsEach) {
    clickSlot(0);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Вид: модель (.dff)")));
    ASSERT_TRUE(textures->isVisible());
    EXPECT_EQ(texts(textures), (QStringList{QStringLiteral("body"), QStringLiteral("Wheel"),
                                            QStringLiteral("nowhere")}));
    // The lookup folds A-Z, as the games' does.
    clickItem(textures, 1);
    // Wheel is found as wheel in parts.txd, slot 1. The selection moves there from the model and
    // the preview follows, so the thumbnails now show that dictionary.
    EXPECT_EQ(selectedSlots(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(texts(thumbnails), QStringList{QStringLiteral("wheel\n4x4 DXT1")});

    clickSlot(0);
    clickItem(textures, 2);
    EXPECT_EQ(selectedSlots(), std::vector<std::uint32_t>{0}); // nothing to go to
    // A failed lookup leaves the model selected and shows the note, with the missing name put into
    // its text.
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Ни один словарь текстур (.txd) архива не содержит "
                                           "текстуру nowhere."));

    // A dictionary the filter hides is shown again to be selected.
    QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("filterEdit")), QStringLiteral("dff"));
    // The filter leaves car.dff in the table but hides car.txd, slot 2, which holds body.
    // Following the name has to bring that row back before it can be selected.
    clickSlot(0);
    clickItem(textures, 0);
    EXPECT_EQ(selectedSlots(), std::vector<std::uint32_t>{2});
    EXPECT_TRUE(thumbnails->isVisible());
}

TEST_F(PreviewTest, ACollisionFileShowsItsModelsAndOtherEntriesTheirKind) {
    clickSlot(3);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Моделей: 1")));
    // The counts match the fixture: one box and no spheres.
    EXPECT_TRUE(summaryText().contains(QStringLiteral("  box (COL3, id 0): сфер 0, боксов 1")));
    EXPECT_FALSE(thumbnails->isVisible());
    EXPECT_FALSE(textures->isVisible());
    clickSlot(4);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Вид: неизвестен")));
}

TEST_F(PreviewTest, ThePreviewFollowsTheKeysAndShowsOneEntryOnly) {
    clickSlot(1);
    // Down moves from slot 1 to slot 2 and then to slot 3, as the unsorted table lists entries in
    // slot order.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(selectedSlots(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(thumbnails->count(), 2);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("box.col")));
    // Ctrl adds slot 0 to the selection instead of replacing it. With two entries selected the
    // preview shows neither and asks for one.
    clickSlot(0, Qt::ControlModifier);
    EXPECT_TRUE(summaryText().contains(QStringLiteral("Выберите одну запись")));
    EXPECT_FALSE(thumbnails->isVisible());
}

TEST_F(PreviewTest, AnEntryTooLargeToPreviewIsNotRead) {
    // Over 256 MiB, in a sparse data file: it would be read whole into memory.
    const std::string huge = dir.file("huge.img");
    // One block past the limit: 256 MiB / 2048 is 131072 blocks, so 131073 are used, or 268437504
    // bytes. That byte count is what the message has to show.
    const std::uint32_t blocks = static_cast<std::uint32_t>(window::texts::kPreviewMaxBytes / 2048) + 1;
    ArchiveBuilder().add("small.txd", "x").addRecord(2, blocks, "movie.txd").writeSingleFile(huge);
    // The record starts at block 2, so the file is made to end exactly where the record does, at
    // (2 + 131073) * 2048 bytes.
    std::filesystem::resize_file(huge, (2ull + blocks) * 2048); // the data left unwritten
    mainWindow->setArchivePath(huge);
    // The window was opened on the first archive. After the reload slot 1 means movie.txd, no
    // longer parts.txd.
    w->reload();
    clickSlot(1);
    EXPECT_EQ(summaryText(),
              QStringLiteral("Запись movie.txd слишком велика для просмотра: %1 байт (просматриваются "
                             "записи до 256 МиБ).")
                  .arg(std::uint64_t{blocks} * 2048));
    EXPECT_FALSE(thumbnails->isVisible());
}

TEST(PreviewTexts, EachInBothLanguages) {
    for (const commands::texts::Text* text : window::texts::kPreviewTexts) {
        const std::string_view ru = text->in(platform::Language::Russian);
        const std::string_view en = text->in(platform::Language::English);
        EXPECT_NE(ru, en);
        // Equal counts of percent signs catch a translation that lost or gained a place for a
        // value.
        EXPECT_EQ(std::count(ru.begin(), ru.end(), '%'), std::count(en.begin(), en.end(), '%'));
    }
}
