// Pictures of the contents window for the docs: a San Andreas-sized archive, a check that found
// something, the preview of a texture dictionary and of one of its textures, archives in tabs with
// the entries a drag between them copied marked, and Find in archives.
//   xvfb-run -a contents_screenshots docs

#include "tests/support/archive_builder.h"
#include "tests/support/fake_ports.h"
#include "tests/support/game_files.h"
#include "tests/support/temp_dir.h"
#include "window/archives_window.h"
#include "window/contents_window.h"
#include "window/find_dialog.h"
#include "tests/window/controls.h"
#include "window/job_progress.h"
#include "window/main_window.h"
#include "window/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace korvex;

namespace {

// 16,000 records of game-like names over a sparse data area: the directory is what the window
// shows, the data need not be there.
void writeLargeArchive(const std::string& path) {
    const char* const stems[] = {"infernus", "cheetah", "banshee", "turismo", "sanchez", "pcj600",
                                 "hotring", "landstal", "bmycr", "wfyri", "lae2_roads", "countn2",
                                 "vgnland", "sfse_stuff", "lahills", "gangbl"};
    const char* const types[] = {".dff", ".txd", ".col", ".ifp", ".ipl"};
    const std::uint32_t count = 16000;
    std::vector<engine::Record> records(count);
    // The first block after the header and directory, rounded up: 8 + 16000 * 32 is 512008 bytes,
    // which needs 251 blocks of 2048, so the data starts at block 251.
    std::uint32_t offset = (8 + count * 32 + 2047) / 2048;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Stem and number together differ for each i, so no name repeats: i = 17 gives "cheetah",
        // 1 and types[0], that is cheetah1.dff.
        const std::string name = std::string(stems[i % 16]) + std::to_string(i / 16) + types[(i / 3) % 5];
        std::memcpy(records[i].name, name.data(), std::min<std::size_t>(name.size(), 24));
        records[i].offset = offset;
        // Sizes run from 1 to 96 blocks. Record 0 takes block 251 alone and leaves a hole of 3, so
        // record 1 starts at block 255 with 48 blocks.
        records[i].size = 1 + (i * 7919u) % 96;
        offset += records[i].size + (i % 41 == 0 ? 3 : 0); // a few holes
    }
    std::ofstream out(path, std::ios::binary);
    out.write("VER2", 4);
    out.write(reinterpret_cast<const char*>(&count), 4);
    // Writes the records as they lie in memory, 32 bytes apiece, so engine::Record has to keep
    // exactly that size and layout.
    out.write(reinterpret_cast<const char*>(records.data()),
              static_cast<std::streamsize>(count * 32));
    out.close();
    // Stretches the closed file to the end of the last record, about 1.5 GiB, without writing the
    // data. The stream is closed first so that its buffered bytes are on the disk before the
    // length is set; the product is taken in 64 bits.
    std::filesystem::resize_file(path, std::uint64_t{offset} * 2048);
}

bool save(QWidget& window, const QString& path) {
    // Pending layout and paint events run first, or the picture could show the window as it was
    // before the last click.
    QApplication::processEvents();
    const bool ok = window.grab().save(path);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return ok;
}

// The progress box of the job that is about to run, over the window that runs it, once the job
// has gone `passes` steps (it lets the window handle its events at each); then its Cancel.
void grabJobThenCancel(QWidget& owner, const QString& path, int passes, bool& ok) {
    // The job runs inside the click that starts it, so this timer must be set before that click
    // and fires when the job handles events. Each firing sets the next one with passes one lower:
    // 120 counts down to 0, and the picture is taken on that round or, if the box is not up yet,
    // on the first later one that finds it. `ok` is held by reference and has to outlive the
    // timers.
    QTimer::singleShot(0, &owner, [&owner, path, passes, &ok] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || box->objectName() != QStringLiteral("jobProgress") || passes > 0) {
            grabJobThenCancel(owner, path, passes - 1, ok);
            return;
        }
        const QRect around = owner.frameGeometry().united(box->frameGeometry());
        // Grabs the screen, not a widget, because the box and its owner are separate windows; the
        // united rectangle keeps the parts of the box that stick out past the owner.
        QPixmap shot = owner.screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
        if (!shot.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ok = false;
        }
        // Pressed even when the picture could not be saved, so that the job ends and the click
        // that started it returns to main.
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("jobCancelButton")), Qt::LeftButton);
    });
}

} // namespace

// Goes through the pictures in one run with the same main and contents windows, so each step
// starts from the state the last one left. Exits with 1 if any picture could not be saved.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    // Declared before the main window, and so destroyed after it: the archives and the settings
    // file outlast the windows that use them.
    test::TempDir tmp("korvex-shots");

    window::MainWindow mainWindow;
    mainWindow.setSettingsPath(tmp.file("korvex14.ini"));
    const std::string large = tmp.file("gta3.img");
    writeLargeArchive(large);
    mainWindow.setArchivePath(large);
    mainWindow.show();
    QTest::mouseClick(korvex::test::control<QPushButton>(mainWindow, "contentsButton"), Qt::LeftButton);
    // Fetched after the click, since the click is what opens the contents window. The same pointer
    // serves all the steps below.
    window::ContentsWindow* window = mainWindow.contentsWindow();
    window->window()->resize(760, 520);
    QTest::keyClicks(korvex::test::control<QLineEdit>(*window, "filterEdit"), "infernus");
    bool ok = save(*window->window(), folder + QStringLiteral("/contents.png"));

    const std::string damaged = tmp.file("damaged.img");
    // 6000 bytes fill three blocks, 10 to 12, so vortex.txd at 12 overlaps. The two rustler
    // entries differ in case alone, and "../evil.dff" is no plain file name.
    test::ArchiveBuilder()
        .add("vortex.dff", test::pattern(6000, 1), 10)
        .add("vortex.txd", test::pattern(4000, 2), 12) // over vortex.dff's last block
        .add("rustler.dff", "x", 20)
        .add("RUSTLER.DFF", "y", 21)
        .add("../evil.dff", "z", 22)
        .add("stunt.col", "w", 23)
        .writeSingleFile(damaged);
    // Left in place, the "infernus" filter would hide every entry of this archive.
    korvex::test::control<QLineEdit>(*window, "filterEdit")->clear();
    mainWindow.setArchivePath(damaged);
    QTest::mouseClick(korvex::test::control<QPushButton>(*window, "checkButton"), Qt::LeftButton);
    // save stands before && ok so that it runs even after an earlier failure; the other way round,
    // one failed picture would skip the rest.
    ok = save(*window->window(), folder + QStringLiteral("/contents-check.png")) && ok;

    // Textures of a few formats, each a colour with a stripe of half alpha.
    const auto striped = [](std::string name, test::TexFormat format, std::uint32_t side,
                            test::Rgba colour) {
        test::TextureFixture t = test::solidTexture(std::move(name), format, 9, side, side, 1, {colour});
        // This format alone gets the stripe, as its pixels are four bytes with alpha last. For
        // side 64 the stripe covers rows 21 to 41, and its first alpha byte is at (21 * 64 + 0) *
        // 4 + 3 = 5379.
        if (format == test::TexFormat::Argb8888) {
            std::string& level = t.levels[0];
            for (std::uint32_t y = side / 3; y < side * 2 / 3; ++y)
                for (std::uint32_t x = 0; x < side; ++x) level[(y * side + x) * 4 + 3] = '\x80';
        }
        return t;
    };
    const std::string textures = tmp.file("textures.img");
    test::ClumpFixture clump;
    // The second value is the parent's index: chassis is the root, with -1, and wheel_lf hangs
    // from frame 0.
    clump.frames = {{"chassis", -1}, {"wheel_lf", 0}};
    test::GeometryFixture geometry;
    geometry.vertices = 1200;
    geometry.triangles = 2000;
    // The first two materials name textures of the vortex.txd built below; "wheel" has none there.
    geometry.materials = {{.texture = "vortex92body", .mask = ""}, {.texture = "vortexglass", .mask = ""},
                          {.texture = "wheel", .mask = ""}};
    clump.geometries = {geometry};
    clump.atomics = {{}};
    test::ArchiveBuilder()
        .add("vortex.dff", test::clumpChunk(clump))
        .add("vortex.txd",
             test::textureDictionary({striped("vortex92body", test::TexFormat::Dxt1, 128, {200, 40, 40, 255}),
                                      striped("vortexglass", test::TexFormat::Argb8888, 64, {90, 140, 220, 255}),
                                      striped("vortexlights", test::TexFormat::Rgb565, 32, {255, 255, 0, 255}),
                                      striped("vortexplate", test::TexFormat::Argb1555, 64, {240, 240, 240, 255})}))
        .writeSingleFile(textures);
    mainWindow.setArchivePath(textures);
    window->reload();
    auto* table = korvex::test::control<QTableView>(*window, "entriesTable");
    // Row 1 is vortex.txd, the second entry added. visualRect answers in viewport coordinates, so
    // the click goes to the viewport and not to the table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(1, 1)).center());
    ok = save(*window->window(), folder + QStringLiteral("/contents-preview.png")) && ok;
    auto* thumbnails = korvex::test::control<QListWidget>(*window, "previewThumbnails");
    QTest::mouseClick(thumbnails->viewport(), Qt::LeftButton, Qt::NoModifier,
                      thumbnails->visualItemRect(thumbnails->item(1)).center());
    ok = save(*window->window(), folder + QStringLiteral("/contents-preview-full.png")) && ok;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(0, 1)).center());
    ok = save(*window->window(), folder + QStringLiteral("/contents-preview-model.png")) && ok;

    // A long job's progress with its Cancel: Extract all in the contents window, Replace in the
    // main window, the box shown at once and the window's events handled at every step.
    test::FakeUserPort user;
    user.pickedFolder = tmp.file("extracted");
    // The fake port hands this folder over in place of a folder picker, so it has to exist before
    // Extract all runs.
    std::filesystem::create_directory(user.pickedFolder);
    mainWindow.setUserPort(&user);
    window::JobPort::timing() = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    const std::string many = tmp.file("many.img");
    test::ArchiveBuilder b;
    // 400 entries keep the job running well past the 120 rounds that grabJobThenCancel waits.
    for (int i = 0; i < 400; ++i) b.add("car" + std::to_string(i) + ".dff", test::pattern(3000, static_cast<unsigned>(i)));
    b.writeSingleFile(many);
    mainWindow.setArchivePath(many);
    window->reload();
    grabJobThenCancel(*window->window(), folder + QStringLiteral("/contents-progress.png"), 120, ok);
    QTest::mouseClick(korvex::test::control<QPushButton>(*window, "extractAllButton"), Qt::LeftButton);
    // The next picture is grabbed from the screen, where this window could lie over the main one.
    window->window()->hide();
    for (int i = 0; i < 400; ++i) {
        const std::string file = tmp.file("new" + std::to_string(i) + ".txd");
        // The archive holds only car*.dff entries, so none of these 400 names is in it yet.
        test::writeFile(file, "new");
        mainWindow.addPath(window::pathText(file));
    }
    user.answers = {commands::Button::Yes};
    grabJobThenCancel(mainWindow, folder + QStringLiteral("/main-progress.png"), 150, ok);
    QTest::mouseClick(korvex::test::control<QPushButton>(mainWindow, "replaceButton"), Qt::LeftButton);
    // Back to the two-entry archive, since the drag below takes its entries from this window's
    // table.
    mainWindow.setArchivePath(textures);
    window->window()->show();
    window->reload();

    // Tabs: the dictionary and its model dragged into an interiors pair, marked there.
    user.answers = {commands::Button::Yes, commands::Button::Ok};
    mainWindow.setUserPort(&user);
    const std::string interiors = tmp.file("gta_int.img");
    test::ArchiveBuilder()
        .add("int_cont.dff", test::pattern(30000, 1))
        .add("int_cont.txd", test::pattern(90000, 2))
        .add("gen_offtrackint.col", test::pattern(9000, 3))
        .add("ab_sfammuunits.dff", test::pattern(15000, 4))
        .writePair(interiors, tmp.file("gta_int.dir"));
    window::ArchivesWindow* archives = mainWindow.archivesWindow();
    archives->openArchive(large);
    window::ContentsWindow* into = archives->openArchive(interiors);
    archives->openArchive(textures);
    table->selectAll();
    // The caller owns what mimeData returns, and the events below only point to it, so it has to
    // live until the drop has been handled.
    std::unique_ptr<QMimeData> dragged(table->model()->mimeData(table->selectionModel()->selectedIndexes()));
    // Asked for again because the textures archive was opened after it.
    archives->openArchive(interiors);
    QWidget* target = korvex::test::control<QTableView>(*into, "entriesTable")->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    // The events are sent straight to the viewport, as a real drag would wait in its own loop for
    // the mouse. Enter comes before drop, the order in which a drag delivers them.
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Several rounds, because a handler run in one round can queue work for the next.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ok = save(*archives, folder + QStringLiteral("/contents-tabs.png")) && ok;

    // Find in archives, over the folder of all of them.
    archives->findChild<QAction*>(QStringLiteral("findAction"))->trigger();
    window::FindDialog* find = archives->findDialog();
    auto* folderEdit = korvex::test::control<QLineEdit>(*find, "folderEdit");
    // Set directly because keyClicks types ASCII alone, and the temporary path may hold other
    // letters.
    folderEdit->setText(window::pathText(tmp.path()));
    // Matches entries in damaged.img and textures.img and, after the drop above, in gta_int.img.
    QTest::keyClicks(korvex::test::control<QLineEdit>(*find, "nameEdit"), "vortex*");
    QTest::mouseClick(korvex::test::control<QPushButton>(*find, "findButton"), Qt::LeftButton);
    ok = save(*find, folder + QStringLiteral("/contents-find.png")) && ok;
    // `user` was declared after mainWindow and so is destroyed first; without this the window
    // would be left with a dangling port.
    mainWindow.setUserPort(nullptr);
    return ok ? 0 : 1;
}
