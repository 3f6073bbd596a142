/*
 * Checks the Qt ports for user dialogs, progress and the file list, using real widgets. A message
 * box or folder picker holds its caller until it is answered, so those tests first hand whenModal
 * a handler and then call the port. The handler reads the box and answers it, and the test
 * compares what was seen with the value returned. The progress test instead watches the bar over
 * time, and the last test follows row handles through a sort and removals.
 */
#include "window/qt_file_list_port.h"
#include "window/qt_user_port.h"
#include "tests/window/gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace korvex;
using commands::Button;
using commands::Buttons;
using commands::Icon;

namespace {

// What the box showed, copied while it is up, so a test can check it once the port has returned.
// The parent is only a pointer, compared and not followed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList captions;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
};

// Records the box that comes up, then clicks the button of that caption, or presses Esc
// (empty caption) or closes it (caption "close").
void answerBox(SeenBox& seen, const QString& choice) {
    // The handler runs later, inside the port's call. The choice is captured by value because
    // callers pass a temporary that is gone by then; seen is captured by reference and has to
    // outlive the box.
    test::whenModal([&seen, choice](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.modality = box->windowModality();
        seen.parent = box->parentWidget();
        // Qt marks a caption's shortcut letter with an ampersand, so "&Yes" is recorded as "Yes".
        // The choice is matched the same way below.
        for (QAbstractButton* b : box->buttons()) seen.captions << b->text().remove(QLatin1Char('&'));
        if (choice.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (choice == QLatin1String("close")) {
            box->close();
        } else {
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove(QLatin1Char('&')) == choice) b->click();
        }
    });
}

} // namespace

TEST(QtUserPort, MessageBoxes) {
    QWidget owner;
    QProgressBar bar(&owner);
    window::QtUserPort port(&owner, &bar);
    // Each row gives what is asked of the port, the Qt icon and captions expected, then how the
    // box is answered and the result. Esc gives Closed and not Cancel, even in the row whose box
    // has a Cancel button.
    const struct {
        Icon icon;
        Buttons buttons;
        QMessageBox::Icon qtIcon;
        QStringList captions;
        const char* choice;
        Button answer;
    } cases[] = {
        {Icon::Error, Buttons::Ok, QMessageBox::Critical, {"OK"}, "OK", Button::Ok},
        {Icon::Information, Buttons::Ok, QMessageBox::Information, {"OK"}, "", Button::Closed},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, {"Yes", "No"}, "Yes", Button::Yes},
        {Icon::Question, Buttons::YesNo, QMessageBox::Question, {"Yes", "No"}, "No", Button::No},
        {Icon::Question, Buttons::YesNoCancel, QMessageBox::Question, {"Yes", "No", "Cancel"}, "Cancel",
         Button::Cancel},
        {Icon::Question, Buttons::YesNoCancel, QMessageBox::Question, {"Yes", "No", "Cancel"}, "",
         Button::Closed},
        {Icon::Warning, Buttons::CancelTryContinue, QMessageBox::Warning, {"Cancel", "Try Again", "Continue"},
         "Try Again", Button::TryAgain},
        {Icon::Warning, Buttons::CancelTryContinue, QMessageBox::Warning, {"Cancel", "Try Again", "Continue"},
         "Continue", Button::Continue},
        {Icon::Warning, Buttons::CancelTryContinue, QMessageBox::Warning, {"Cancel", "Try Again", "Continue"},
         "Cancel", Button::Cancel},
        {Icon::Warning, Buttons::CancelTryContinue, QMessageBox::Warning, {"Cancel", "Try Again", "Continue"},
         "close", Button::Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        SCOPED_TRACE(c.captions.join(QLatin1Char('/')).toStdString());
        SeenBox seen;
        answerBox(seen, QString::fromUtf8(c.choice));
        const std::string text = "Не удалось открыть IMG архив\n/x/gta3.img";
        // The call returns only after the handler has answered, so seen is filled by the time the
        // next lines read it.
        EXPECT_EQ(port.message(text, c.icon, c.buttons), c.answer);
        EXPECT_EQ(seen.title, QStringLiteral("Korvex"));
        EXPECT_EQ(seen.text, QString::fromStdString(text));
        EXPECT_EQ(seen.icon, c.qtIcon);
        EXPECT_EQ(seen.captions, c.captions);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_EQ(seen.parent, &owner);
    }
}

TEST(QtUserPort, TheQuestionWithAnswersToAll) {
    QWidget owner;
    QProgressBar bar(&owner);
    window::QtUserPort port(&owner, &bar);
    using Answer = window::AnswersToAll::Answer;
    // Five buttons and Esc, each with its own answer. As with message, Esc counts as Closed and is
    // kept apart from Cancel.
    const struct {
        const char* choice;
        Answer answer;
    } cases[] = {
        {"Yes", Answer::Yes},       {"Yes to All", Answer::YesToAll}, {"No", Answer::No},
        {"No to All", Answer::NoToAll}, {"Cancel", Answer::Cancel},   {"", Answer::Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        SeenBox seen;
        answerBox(seen, QString::fromUtf8(c.choice));
        EXPECT_EQ(port.askWithToAll("Заменить?", Icon::Question), c.answer);
        EXPECT_EQ(seen.title, QStringLiteral("Korvex"));
        EXPECT_EQ(seen.text, QStringLiteral("Заменить?"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.captions, (QStringList{"Yes", "Yes to All", "No", "No to All", "Cancel"}));
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    }
}

// While a window asks, its boxes are its own (centred on it), as long as it is shown; after, or
// while it is hidden, the main window's.
TEST(QtUserPort, BoxesBelongToTheWindowThatAsks) {
    QWidget owner;
    QProgressBar bar(&owner);
    QWidget asker;
    asker.resize(300, 200);
    window::QtUserPort port(&owner, &bar);
    // Brings up a box, has it answered with OK and returns the parent it had.
    const auto parentOfNextBox = [&] {
        SeenBox seen;
        answerBox(seen, QStringLiteral("OK"));
        port.message("x", Icon::Information, Buttons::Ok);
        return seen.parent;
    };
    {
        // The asker counts while this object lives. Its scope ends at the inner brace, so the last
        // check gets owner again although asker is still on screen.
        window::QtUserPort::AskedFrom asking(port, &asker);
        EXPECT_EQ(parentOfNextBox(), &owner); // not shown
        asker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&asker));
        EXPECT_EQ(parentOfNextBox(), &asker);
    }
    EXPECT_EQ(parentOfNextBox(), &owner);
}

TEST(QtUserPort, ProgressStaysInItsRangeAndShowsAtMostOncePerFrame) {
    QWidget owner;
    QProgressBar bar(&owner);
    window::QtUserPort port(&owner, &bar);
    port.setProgressMaximum(3);
    EXPECT_EQ(bar.maximum(), 3); // a new task shows at once
    EXPECT_EQ(bar.value(), 0);
    // The port knows each new position at once, while the bar still shows 0, because both calls
    // fall within the frame that began when the maximum was set.
    port.setProgressPosition(1);
    port.setProgressPosition(2);
    EXPECT_EQ(port.progressPosition(), 2);
    // Within the frame the bar waits; at its end it shows the last position.
    EXPECT_EQ(bar.value(), 0);
    // The frame's end comes late on a busy machine (or under Wine): waited for, with a bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.value() == 2; }, 5000)) << bar.value();
    // 2 + 5 is 7, past the maximum, so the position stops at 3.
    port.setProgressPosition(port.progressPosition() + 5); // the end shows at once
    EXPECT_EQ(port.progressPosition(), 3);
    EXPECT_EQ(bar.value(), 3);
    // QProgressBar shows a busy indicator when minimum and maximum are both 0, so an empty task
    // gets the range 0 to 1 with the value 0.
    port.setProgressMaximum(0); // an empty task: an empty bar, not a busy one
    EXPECT_EQ(port.progressPosition(), 0);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 1);
    EXPECT_EQ(bar.value(), 0);
}

TEST(QtUserPort, FolderPicker) {
    test::TempDir dir;
    const std::string start = dir.file("start");
    const std::string other = dir.file("other");
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(other);
    QWidget owner;
    QProgressBar bar(&owner);
    window::QtUserPort port(&owner, &bar);
    const std::string title = "Выберите папку для извлечения файлов";

    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        QString seenTitle, seenFolder;
        test::whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seenTitle = dialog->windowTitle();
            seenFolder = dialog->directory().absolutePath();
            if (!accept) {
                dialog->reject();
                return;
            }
            // The dialog opens at start, so moving it to other shows that the result comes from
            // the dialog and not from the value passed in.
            dialog->setDirectory(QString::fromStdString(other));
            // accept is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and being virtual it still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        // The folder goes in as the starting place and comes out as the choice; after a rejected
        // dialog it still holds start.
        std::string folder = start;
        EXPECT_EQ(port.browseForFolder(folder, title), accept);
        EXPECT_EQ(seenTitle, QString::fromStdString(title));
        // Qt spells it with "/" on Windows too.
        EXPECT_EQ(seenFolder, QDir(QString::fromStdString(start)).absolutePath());
        // The folder picked in Windows' own spelling.
        EXPECT_EQ(folder, accept ? test::shownPath(other) : start);
    }
}

using ListPortTest = test::WindowTest;

TEST_F(ListPortTest, RowsKeepTheirHandles) {
    // Rows follow the order of adding: c at 0, a at 1, b at 2.
    for (const char* name : {"c.dff", "a.dff", "b.dff"}) ASSERT_TRUE(mainWindow->addPath(file(name)));
    commands::FileListPort& list = mainWindow->fileListPort();
    ASSERT_EQ(list.rowCount(), 3);
    const commands::FileListPort::RowId a = list.rowAt(1);
    const commands::FileListPort::RowId c = list.rowAt(0);
    EXPECT_NE(a, c);
    EXPECT_EQ(list.fileName(a), "a.dff");
    EXPECT_EQ(list.folder(a), dir.path() + "/");

    mainWindow->show();
    clickHeader(window::FileList::ColumnFileName); // a, b, c
    // Sorting moved a from row 1 to row 0, yet its handle is the same.
    EXPECT_EQ(list.rowAt(0), a);
    list.removeRow(list.rowAt(1)); // b
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.fileName(c), "c.dff");
    // Removing b moved c up from row 2 to row 1, and the handle taken before the sort still names
    // it.
    EXPECT_EQ(list.rowAt(1), c);

    list.removeRow(a);
    list.removeRow(c);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.fileName(a), ""); // a handle that is gone names nothing
    EXPECT_FALSE(ui().extractButton->isEnabled()); // the rule followed the removals
}
