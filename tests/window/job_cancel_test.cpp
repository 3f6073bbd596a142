// Cancel of a long job, in both windows, as a user cancels: the Cancel button of the progress box
// clicked at its place, Esc in the box, Esc in the contents window. The box appears at once and
// the window handles its events at every step here (JobPort's timing), so that the job is long
// enough by steps, not by time.

#include "engine/archive.h"
#include "tests/window/gui_support.h"
#include "tests/window/qt_helpers.h"
#include "window/contents_window.h"
#include "window/job_progress.h"
#include "window/qt_text.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>

using namespace korvex;
using window::JobPort;

namespace {

constexpr int kEntries = 40;

std::string entryName(int i) { return "e" + std::to_string(i) + ".dff"; }

// How the user cancels.
enum class How { ClickCancel, EscInTheBox, EscInTheWindow };

class JobCancelTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        JobPort::timing() = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        archive = dir.file("gta3.img");
        out = dir.file("out");
        std::filesystem::create_directory(out);
        user.pickedFolder = out;
        test::ArchiveBuilder b;
        // 64 KiB each: a rebuild copies them in several steps of at most 1 MiB.
        for (int i = 0; i < kEntries; ++i) b.add(entryName(i), test::pattern(64 * 1024, static_cast<unsigned>(i)));
        b.writeSingleFile(archive);
        mainWindow->setArchivePath(archive);
        mainWindow->show();
    }
    void TearDown() override {
        JobPort::timing() = {};
        WindowTest::TearDown();
    }

    // Cancels the job that is about to run, once its box is up (or, for Esc in the window, at the
    // first events the job lets the window handle).
    void cancelWhileRunning(How how, QWidget* window) {
        boxSeen = false;
        if (how == How::EscInTheWindow) {
            JobPort::timing().showAfter = std::chrono::hours(1); // the box never comes up
            QTimer::singleShot(0, window, [window] { QTest::keyClick(window->focusWidget(), Qt::Key_Escape); });
            return;
        }
        test::whenModal([this, how](QWidget* modal) {
            ASSERT_EQ(modal->objectName(), QStringLiteral("jobProgress"));
            boxSeen = true;
            caption = modal->findChild<QLabel*>(QStringLiteral("jobCaption"))->text();
            auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("jobCancelButton"));
            if (how == How::ClickCancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                QTest::keyClick(modal, Qt::Key_Escape);
            EXPECT_FALSE(cancel->isEnabled()); // pressed once: the job is stopping
        });
    }

    // How many entries of the archive were extracted into the folder; they are the first ones.
    int extractedFiles() const {
        int n = 0;
        while (n < kEntries && std::filesystem::exists(out + "/" + entryName(n))) ++n;
        for (int i = n; i < kEntries; ++i) EXPECT_FALSE(std::filesystem::exists(out + "/" + entryName(i))) << i;
        return n;
    }

    // The archive whole: check finds nothing wrong with it.
    void expectWhole() const {
        engine::Archive a;
        ASSERT_TRUE(a.open(archive, false));
        engine::CheckReport report;
        ASSERT_TRUE(a.check(report));
        EXPECT_TRUE(report.findings.empty());
    }

    std::string archive, out;
    bool boxSeen = false;
    QString caption;
};

const How kEveryWay[] = {How::ClickCancel, How::EscInTheBox, How::EscInTheWindow};
const char* nameOf(How how) {
    return how == How::ClickCancel ? "Cancel clicked" : how == How::EscInTheBox ? "Esc in the box" : "Esc in the window";
}

// The count a report gives after "LABEL: " ("Извлечено: N"); -1 when it gives none.
int reportedCount(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label + ": ");
    if (at == std::string::npos) return -1;
    std::size_t digit = at + label.size() + 2;
    int n = -1;
    for (; digit < report.size() && report[digit] >= '0' && report[digit] <= '9'; ++digit)
        n = (n < 0 ? 0 : n * 10) + (report[digit] - '0');
    return n;
}

} // namespace

TEST_F(JobCancelTest, ContentsWindowExtractAllStopsAfterTheCurrentEntryAndReportsWhatWasLeft) {
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    window::ContentsWindow* w = mainWindow->contentsWindow();
    ASSERT_NE(w, nullptr);
    const test::ContentsControls c(*w);
    for (const How how : kEveryWay) {
        SCOPED_TRACE(nameOf(how));
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        user.boxes.clear();
        c.entriesTable->setFocus();
        cancelWhileRunning(how, w);
        QTest::mouseClick(c.extractAllButton, Qt::LeftButton);
        JobPort::timing().showAfter = std::chrono::milliseconds(0);

        EXPECT_EQ(boxSeen, how != How::EscInTheWindow);
        if (boxSeen) {
            EXPECT_EQ(caption, QStringLiteral("Извлечение файлов из архива"));
        }
        const int written = extractedFiles();
        EXPECT_GE(written, 1);
        EXPECT_LT(written, kEntries);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].text,
                  "Извлечено: " + std::to_string(written) + "\n\nИзвлечение остановлено: не извлечено записей: " +
                      std::to_string(kEntries - written) + " из " + std::to_string(kEntries) +
                      ", и ни один файл в папке не заменён ими.\nИзвлечённые файлы (" + std::to_string(written) +
                      ") остались в папке\n" + out);
        // The box went with the job; the window is ready for the next command.
        EXPECT_EQ(w->findChild<QDialog*>(QStringLiteral("jobProgress")), nullptr);
        EXPECT_TRUE(c.extractAllButton->isEnabled());
        EXPECT_TRUE(w->isVisible()); // Esc cancelled the job, not the window
        expectWhole();
    }
}

TEST_F(JobCancelTest, ContentsWindowAddStopsAfterTheCurrentFileAndTheArchiveStaysWhole) {
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    window::ContentsWindow* w = mainWindow->contentsWindow();
    ASSERT_NE(w, nullptr);
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        const std::string path = dir.file("new" + std::to_string(i) + ".txd");
        test::writeFile(path, "new " + std::to_string(i));
        files << window::pathText(path);
    }
    w->chooseFilesToAdd = [&](const QString&) { return files; };
    user.answers = {commands::Button::Yes}; // "Заменить?"
    cancelWhileRunning(How::ClickCancel, w);
    QTest::mouseClick(test::ContentsControls(*w).addButton, Qt::LeftButton);

    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(caption, QStringLiteral("Запись файлов в архив"));
    ASSERT_EQ(user.boxes.size(), 2u);
    const int added = reportedCount(user.boxes[1].text, "Добавлено");
    EXPECT_GE(added, 1);
    EXPECT_LT(added, 20);
    EXPECT_EQ(user.boxes[1].text, "Остановлено\n\nЗаменено: 0\nДобавлено: " + std::to_string(added) +
                                      "\n\nНе записано файлов: " + std::to_string(20 - added) +
                                      " из 20; записи с их именами в архиве остались как были.");
    engine::Archive a;
    ASSERT_TRUE(a.open(archive, false));
    EXPECT_EQ(a.records().size(), static_cast<std::size_t>(kEntries + added));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.find("new" + std::to_string(i) + ".txd").has_value(), i < added) << i;
    a.close();
    expectWhole();
}

TEST_F(JobCancelTest, ContentsWindowRebuildCancelledLeavesTheArchiveUntouched) {
    QTest::mouseClick(ui().contentsButton, Qt::LeftButton);
    window::ContentsWindow* w = mainWindow->contentsWindow();
    ASSERT_NE(w, nullptr);
    const std::string before = test::readFile(archive);
    user.answers = {commands::Button::Yes}; // the rebuild question
    cancelWhileRunning(How::ClickCancel, w);
    QTest::mouseClick(test::ContentsControls(*w).rebuildButton, Qt::LeftButton);

    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(caption, QStringLiteral("Пересборка архива"));
    EXPECT_EQ(test::readFile(archive), before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names.count("gta3.temp.img"), 0u);
    ASSERT_EQ(user.boxes.size(), 2u);
    EXPECT_EQ(user.boxes[1].text, "Пересборка остановлена: архив\n\"" + archive + "\"\nостался как был, временные файлы удалены.");
}

// The main window's jobs: its layout unchanged, the box over it.
TEST_F(JobCancelTest, MainWindowExtractAndReplaceStopWhenCancelIsClicked) {
    for (int i = 0; i < kEntries; ++i) {
        test::writeFile(dir.file(entryName(i)), "listed " + std::to_string(i));
        ASSERT_TRUE(mainWindow->addPath(window::pathText(dir.file(entryName(i)))));
    }
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Replace" : "Extract");
        user.boxes.clear();
        if (replace) user.answers = {commands::Button::Yes};
        cancelWhileRunning(How::ClickCancel, mainWindow.get());
        QTest::mouseClick(replace ? ui().replaceButton : ui().extractButton, Qt::LeftButton);
        ASSERT_TRUE(boxSeen);
        if (!replace) {
            const int written = extractedFiles();
            EXPECT_GE(written, 1);
            EXPECT_LT(written, kEntries);
            ASSERT_EQ(user.boxes.size(), 1u);
            EXPECT_EQ(reportedCount(user.boxes[0].text, "Извлечено"), written);
            EXPECT_NE(user.boxes[0].text.find("не извлечено записей: " + std::to_string(kEntries - written) + " из "),
                      std::string::npos);
        } else {
            ASSERT_EQ(user.boxes.size(), 2u);
            const int replaced = reportedCount(user.boxes[1].text, "Заменено");
            EXPECT_GE(replaced, 1);
            EXPECT_LT(replaced, kEntries);
            // The files written left the list; the others stay.
            EXPECT_EQ(ui().fileList->topLevelItemCount(), kEntries - replaced);
            expectWhole();
        }
    }
}
