/*
 * Drives the About box as a user would and checks its layout, starting focus, ways of closing and
 * text selection. Each test gets a fresh box from the fixture and finds its controls by object
 * name, so renaming a control makes the lookup null. The closing tests set the result to 0, show
 * the box, act, then expect it hidden with Accepted. The selection tests send keys to the
 * read-only text and compare it with contactLines().
 */
#include "window/about_box.h"
#include "tests/window/qt_helpers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace korvex::window {
namespace {

using test::pressKey;

class About : public ::testing::Test {
protected:
    QTextEdit* memo() { return box_.findChild<QTextEdit*>("contactText"); }
    QPushButton* ok() { return box_.findChild<QPushButton*>("okButton"); }
    QString selection() { return memo()->textCursor().selectedText(); }

    AboutBox box_;
};

TEST_F(About, ShowsItsControlsAsDesigned) {
    EXPECT_EQ(box_.windowTitle(), QString("Korvex v1.4 - About"));
    EXPECT_EQ(box_.windowType(), Qt::Tool);
    // Equal minimum and maximum sizes are what keep the box from being resized.
    EXPECT_EQ(box_.minimumSize(), QSize(329, 233));
    EXPECT_EQ(box_.maximumSize(), QSize(329, 233));

    const auto* title = box_.findChild<QLabel*>("titleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString("Korvex v1.4"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 14);
    EXPECT_EQ(title->y(), 13);

    ASSERT_NE(memo(), nullptr);
    EXPECT_EQ(memo()->geometry(), QRect(32, 48, 265, 97));
    EXPECT_TRUE(memo()->isReadOnly());
    EXPECT_TRUE(memo()->font().bold());
    EXPECT_EQ(memo()->toPlainText().split('\n'), AboutBox::contactLines());
    // The comparison above would hold for a list of any length; this pins the count.
    EXPECT_EQ(AboutBox::contactLines().size(), 5);
    EXPECT_EQ(memo()->palette().color(QPalette::Text), box_.palette().color(QPalette::Link));

    const auto* line = box_.findChild<QLabel*>("gamesLabel");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->text().isEmpty());
    EXPECT_TRUE(line->font().bold());
    EXPECT_EQ(line->y(), 160);

    ASSERT_NE(ok(), nullptr);
    EXPECT_EQ(ok()->text(), QString("OK"));
    EXPECT_EQ(ok()->geometry(), QRect(120, 192, 89, 25));
    EXPECT_TRUE(ok()->isDefault());
    // Tab goes from the text to OK.
    QWidget* next = memo()->nextInFocusChain();
    // The focus chain is a ring, so coming back to the text ends the walk when nothing else takes
    // Tab, and the check below then fails instead of looping.
    while (next != nullptr && next != memo() && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, ok());
}

TEST_F(About, OpensWithTheFocusInTheText) {
    box_.show();
    EXPECT_EQ(box_.focusWidget(), memo());
    box_.hide();
    // Focus is moved away while the box is hidden, so the second show must put it back itself.
    ok()->setFocus();
    box_.show();
    EXPECT_EQ(box_.focusWidget(), memo());
}

TEST_F(About, EscClosesItAsOkDoesWhateverTheModifiers) {
    const std::vector<Qt::KeyboardModifiers> modifiers = {
        Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier};
    for (const auto mods : modifiers) {
        SCOPED_TRACE(static_cast<int>(mods));
        // Showing does not reset the result, so without this an Accepted left by the previous pass
        // would hide a failure.
        box_.setResult(0);
        box_.show();
        pressKey(memo(), Qt::Key_Escape, mods);
        EXPECT_FALSE(box_.isVisible());
        EXPECT_EQ(box_.result(), QDialog::Accepted);
    }
}

TEST_F(About, EveryWayOutEndsWithOk) {
    struct Row {
        const char* what;
        std::function<void(AboutBox&, QPushButton*)> close;
    };
    // A plain QDialog rejects on Esc and on its close box, so those rows hold only if the box
    // turns both into Accepted.
    const std::vector<Row> rows = {
        {"OK", [](AboutBox&, QPushButton* ok) { ok->click(); }},
        {"Enter on OK", [](AboutBox&, QPushButton* ok) { pressKey(ok, Qt::Key_Return); }},
        {"Esc on OK", [](AboutBox&, QPushButton* ok) { pressKey(ok, Qt::Key_Escape); }},
        {"the close box", [](AboutBox& box, QPushButton*) { box.close(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        box_.setResult(0);
        box_.show();
        row.close(box_, ok());
        EXPECT_FALSE(box_.isVisible());
        EXPECT_EQ(box_.result(), QDialog::Accepted);
    }
}

TEST_F(About, CtrlASelectsTheWholeTextOnlyWithoutShiftOrAlt) {
    struct Row {
        Qt::KeyboardModifiers modifiers;
        bool selectsAll;
    };
    const std::vector<Row> rows = {
        {Qt::ControlModifier, true},
        {Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::NoModifier, false},
    };
    // QTextCursor::selectedText() separates lines with U+2029, not a newline, so the expected text
    // is joined the same way.
    const QString all = AboutBox::contactLines().join(QChar(QChar::ParagraphSeparator));
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.modifiers));
        box_.show();
        // Moving the cursor drops the selection left by the previous row.
        memo()->moveCursor(QTextCursor::Start);
        // The unmodified key carries the text "a", which an editable field would insert; the plain
        // text check below would notice.
        pressKey(memo(), Qt::Key_A, row.modifiers,
                 row.modifiers == Qt::NoModifier ? QString("a") : QString());
        EXPECT_EQ(selection() == all, row.selectsAll) << selection().toStdString();
        EXPECT_TRUE(box_.isVisible());
        EXPECT_EQ(memo()->toPlainText().split('\n'), AboutBox::contactLines()); // read-only
        box_.hide();
    }
}

TEST_F(About, CtrlAThenCopyPutsTheFiveLinesOnTheClipboard) {
    box_.show();
    // Emptied first, so that text copied earlier cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    pressKey(memo(), Qt::Key_A, Qt::ControlModifier);
    pressKey(memo(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), AboutBox::contactLines().join('\n'));
}

} // namespace
} // namespace korvex::window
