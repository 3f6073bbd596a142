// The real about box and settings dialog behind "?", F1 and "*".

#include "tests/window/gui_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>

using namespace korvex;
using test::whenModal;
using test::WindowTest;

TEST_F(WindowTest, F1OpensTheAboutBoxWithTheFocusInItsTextAndEscClosesIt) {
    form->show();
    QString caption;
    QString focused;
    whenModal([&](QWidget* box) {
        caption = box->windowTitle();
        QWidget* f = box->focusWidget();
        if (f) focused = f->objectName();
        QTest::keyClick(f ? f : box, Qt::Key_Escape);
    });
    QTest::keyClick(form->FilesLV, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(caption, "Korvex v1.4 - About");
    EXPECT_EQ(focused, "MemoLinks");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, SettingsDialogEditsTheWindowsSwitchesOnlyOnOk) {
    form->show();
    const auto pressInDialog = [&](const char* preset, const char* closer) {
        whenModal([=](QWidget* dialog) {
            dialog->findChild<QPushButton*>(preset)->click();
            dialog->findChild<QPushButton*>(closer)->click();
        });
        form->ButtonSettings->click();
    };
    pressInDialog("ButtonBrakkel", "ButtonCancel");
    EXPECT_TRUE(form->switches().options.usingGaps);
    EXPECT_TRUE(form->writeOptions().zeroAddition);

    pressInDialog("ButtonQuindar", "ButtonOK");
    const engine::WriteOptions o = form->writeOptions();
    EXPECT_FALSE(o.usingGaps);
    EXPECT_FALSE(o.shrinkFiles);
    EXPECT_TRUE(o.zeroAddition);
    EXPECT_FALSE(o.writeZeros);
    EXPECT_TRUE(o.overwriteNames);
    EXPECT_TRUE(form->switches().saveWindowPosition);
}
