/*
 * Drives the settings dialog with clicks, keys and mouse moves and compares its boxes with the
 * Switches object it was given. The dialog reads that object at each showing and writes to it when
 * closed with OK, so the tests fill the store first, then show the dialog, act, and check both
 * sides. The fixture gives each test its own store and dialog. The language test builds its own
 * dialogs instead, because the language has to be chosen before a dialog is constructed.
 */
#include "window/settings_dialog.h"
#include "commands/text.h"
#include "window/window_texts.h"
#include "tests/window/qt_helpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <gtest/gtest.h>

namespace korvex::settings {
namespace {

using test::centreOf;
using test::hover;
using test::pressKey;

// The order is shared with writeOptions and the ticks of a Preset, because the arrays are compared
// place by place. A new option has to take the same place in all of them.
const std::array<const char*, 5> kWriteOptionBoxes = {
    "reuseGapsCheckBox", "shrinkCheckBox", "zeroPadCheckBox", "zeroFillCheckBox", "rewriteNamesCheckBox"};

// Holds one dialog and the store behind it. The fixture has the same name as the class it tests,
// so the dialog itself is written window::SettingsDialog here.
class SettingsDialog : public ::testing::Test {
protected:
    SettingsDialog() {
        // Window switches differ from each other, so a swap or a reset shows.
        switches_.saveWindowPosition = false;
        // The dialog is already built when these lines run; it takes the values from switches_
        // when it is shown.
        switches_.saveWindowSize = true;
        dialog_.setAssociation([this] { ++associations_; });
    }

    QCheckBox* box(const char* name) { return dialog_.findChild<QCheckBox*>(name); }
    QPushButton* button(const char* name) { return dialog_.findChild<QPushButton*>(name); }
    QLabel* label() { return dialog_.findChild<QLabel*>("helpLabel"); }

    // The five write-option boxes as they are ticked.
    std::array<bool, 5> writeOptionBoxes() {
        std::array<bool, 5> ticks{};
        for (std::size_t i = 0; i < ticks.size(); ++i)
            ticks[i] = box(kWriteOptionBoxes[i])->isChecked();
        return ticks;
    }
    static std::array<bool, 5> writeOptions(const Switches& s) {
        return {s.options.reuseGaps, s.options.shrink, s.options.zeroPad,
                s.options.zeroFill, s.options.rewriteNames};
    }

    // Declared before dialog_, which is built with it. Members are constructed in this order and
    // destroyed in reverse, so the store is there for as long as the dialog lives.
    Switches switches_;
    window::SettingsDialog dialog_{switches_};
    int associations_ = 0;
};

TEST_F(SettingsDialog, ShowsItsControlsAsDesigned) {
    EXPECT_EQ(dialog_.windowTitle(), QString("Korvex v1.4 - Settings"));
    EXPECT_EQ(dialog_.size(), QSize(624, 412));
    struct Row {
        const char* name;
        const char* caption;
        QPoint place;
    };
    // Places are in the dialog's own coordinates. The write options stand 24 pixels apart, from 16
    // to 112, and the two window switches follow at 168 and 192.
    const std::vector<Row> boxes = {
        {"reuseGapsCheckBox", "Запысывать файлы в свободные участки IMG-архива", {24, 16}},
        {"shrinkCheckBox",
         "Уменьшать размер заменяемого файла, если новый файл меньше старого",
         {24, 40}},
        {"zeroPadCheckBox", "Дополнять файлы нулями (рекомендуется!)", {24, 64}},
        {"zeroFillCheckBox", "Заполнять нулями неиспользуемые участки IMG-архива", {24, 88}},
        {"rewriteNamesCheckBox", "Перезаписывать имена заменяемых файлов", {24, 112}},
        {"saveWindowPositionCheckBox", "Сохранять положение окна", {24, 168}},
        {"saveWindowSizeCheckBox", "Сохранять размеры окна", {24, 192}},
    };
    for (const auto& row : boxes) {
        SCOPED_TRACE(row.name);
        QCheckBox* b = box(row.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(b->pos(), row.place);
        // Each help text opens with the caption and a blank line, and is never a tooltip.
        EXPECT_TRUE(dialog_.helpText(b).startsWith(QString::fromUtf8(row.caption) + "\n\n"));
        // More than 20 characters beyond the caption: less the two line breaks, at least 19 are
        // left, so a help text that merely repeats the caption fails.
        EXPECT_GT(dialog_.helpText(b).size(), b->text().size() + 20);
        EXPECT_TRUE(b->toolTip().isEmpty());
    }
    const std::vector<Row> buttons = {
        {"defaultPresetButton", "Default", {24, 136}},
        {"brakkelPresetButton", "like Brakkel v2.0", {120, 136}},
        {"quindarPresetButton", "like Quindar v1.0", {272, 136}},
        {"associateButton", "Ассоциировать с IMG файлами", {208, 176}},
        {"okButton", "OK", {232, 376}},
        {"cancelButton", "Cancel", {320, 376}},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.name);
        QPushButton* b = button(row.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(b->pos(), row.place);
    }
    EXPECT_TRUE(button("okButton")->isDefault());
    EXPECT_EQ(label()->geometry(), QRect(24, 224, 576, 161));
    EXPECT_TRUE(label()->wordWrap());
    EXPECT_TRUE(label()->text().isEmpty());
    EXPECT_TRUE(dialog_.helpText(&dialog_).isEmpty());
}

TEST_F(SettingsDialog, TheHelpAreaAloneFollowsTheWidth) {
    dialog_.show();
    dialog_.resize(800, 500);
    // A margin of 24 stays on both sides: 800 - 2 * 24 = 752, as 624 - 2 * 24 = 576 before. The
    // height stays 161 although the dialog grew from 412 to 500.
    EXPECT_EQ(label()->geometry(), QRect(24, 224, 752, 161));
    EXPECT_EQ(button("okButton")->pos(), QPoint(232, 376));
    EXPECT_EQ(box("reuseGapsCheckBox")->pos(), QPoint(24, 16));
}

struct Preset {
    const char* button;
    std::array<bool, 5> ticks;
};
const std::vector<Preset> kPresets = {
    {"defaultPresetButton", {true, true, true, true, true}},
    {"brakkelPresetButton", {false, false, false, false, false}},
    {"quindarPresetButton", {false, false, true, false, true}},
};

// The stored switches: the opposite of the preset wherever it can differ.
Switches oppositeOf(const Preset& preset, Switches stored) {
    // With each option inverted, a preset has to change all five boxes, so one it forgets shows.
    // For {false, false, true, false, true} the store becomes {true, true, false, true, false}.
    // The window switches pass through as they came in.
    stored.options.reuseGaps = !preset.ticks[0];
    stored.options.shrink = !preset.ticks[1];
    stored.options.zeroPad = !preset.ticks[2];
    stored.options.zeroFill = !preset.ticks[3];
    stored.options.rewriteNames = !preset.ticks[4];
    return stored;
}

TEST_F(SettingsDialog, PresetsThenCancelStoreNothing) {
    for (const auto& preset : kPresets) {
        SCOPED_TRACE(preset.button);
        const Switches stored = switches_ = oppositeOf(preset, switches_);

        dialog_.show();
        button(preset.button)->click();
        EXPECT_EQ(writeOptionBoxes(), preset.ticks);
        // A preset leaves the window switches alone: these are still the fixture's false and true.
        EXPECT_FALSE(box("saveWindowPositionCheckBox")->isChecked());
        EXPECT_TRUE(box("saveWindowSizeCheckBox")->isChecked());
        button("cancelButton")->click();
        EXPECT_FALSE(dialog_.isVisible());
        EXPECT_EQ(dialog_.result(), QDialog::Rejected);
        EXPECT_EQ(switches_, stored);

        // Cancel hides the dialog with the preset's ticks still in its boxes; a new showing has to
        // replace them from the store.
        dialog_.show();
        EXPECT_EQ(writeOptionBoxes(), writeOptions(stored));
        // Hidden so that show in the next pass is a real showing, which reloads the boxes; on a
        // visible dialog it would change nothing.
        dialog_.hide();
    }
}

TEST_F(SettingsDialog, PresetsThenOkStoreTheFiveWriteOptionsOnly) {
    for (const auto& preset : kPresets) {
        SCOPED_TRACE(preset.button);
        switches_ = oppositeOf(preset, switches_);

        dialog_.show();
        button(preset.button)->click();
        button("okButton")->click();
        EXPECT_FALSE(dialog_.isVisible());
        EXPECT_EQ(dialog_.result(), QDialog::Accepted);
        // The preset's ticks reach the store through OK, and since the store held their opposites,
        // all five values must have been written.
        EXPECT_EQ(writeOptions(switches_), preset.ticks);
        EXPECT_FALSE(switches_.saveWindowPosition);
        EXPECT_TRUE(switches_.saveWindowSize);
    }
}

TEST_F(SettingsDialog, OkStoresEveryBoxAndEachShowingStartsFromTheStore) {
    dialog_.show();
    // Two options are cleared and both window boxes are flipped from the fixture's false and true,
    // so a changed box that is not stored shows.
    box("reuseGapsCheckBox")->setChecked(false);
    box("zeroFillCheckBox")->setChecked(false);
    box("saveWindowPositionCheckBox")->setChecked(true);
    box("saveWindowSizeCheckBox")->setChecked(false);
    button("okButton")->click();
    Switches expected;
    expected.options.reuseGaps = false;
    expected.options.zeroFill = false;
    expected.saveWindowPosition = true;
    expected.saveWindowSize = false;
    EXPECT_EQ(switches_, expected);

    // Changed elsewhere while the dialog was hidden: the next showing takes the new values.
    switches_ = Switches{};
    switches_.options.rewriteNames = false;
    dialog_.show();
    EXPECT_EQ(writeOptionBoxes(), (std::array<bool, 5>{true, true, true, true, false}));
    EXPECT_TRUE(box("saveWindowPositionCheckBox")->isChecked());
    EXPECT_TRUE(box("saveWindowSizeCheckBox")->isChecked());
}

TEST_F(SettingsDialog, EnterStoresAndEscAndTheCloseBoxDoNot) {
    // One way to leave the dialog, or to stay in it. closes and stores say whether it should be
    // hidden afterwards and whether the change should reach the store.
    struct Row {
        const char* what;
        const char* focus; // the control the key goes to
        int key;
        bool closes;
        bool stores;
    };
    const std::vector<Row> rows = {
        {"Enter on a check box", "reuseGapsCheckBox", Qt::Key_Return, true, true},
        {"keypad Enter on a check box", "saveWindowSizeCheckBox", Qt::Key_Enter, true, true},
        {"Enter on OK", "okButton", Qt::Key_Return, true, true},
        {"Esc on a check box", "reuseGapsCheckBox", Qt::Key_Escape, true, false},
        {"Esc on OK", "okButton", Qt::Key_Escape, true, false},
        {"Enter on a preset button presses that button", "brakkelPresetButton", Qt::Key_Return, false,
         false},
        {"the close box", nullptr, 0, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        switches_ = Switches{};
        dialog_.show();
        // The defaults have shrink on, so clearing its box makes a change that can be traced:
        // shrink is off in the store afterwards only if the dialog stored.
        box("shrinkCheckBox")->setChecked(false);
        if (row.focus == nullptr) {
            dialog_.close();
        } else {
            QWidget* target = dialog_.findChild<QWidget*>(row.focus);
            target->setFocus();
            // The event goes straight to the control, and a key that a check box leaves unhandled
            // travels up to the dialog, which acts on it. Enter on the preset button presses that
            // button, which neither closes nor stores. Qt reports the keypad's Enter with the
            // keypad modifier, so the event carries it.
            pressKey(target, row.key,
                     row.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        EXPECT_EQ(dialog_.isVisible(), !row.closes);
        EXPECT_EQ(!switches_.options.shrink, row.stores);
        // The preset row leaves the dialog open; hiding it lets the next row begin with a fresh
        // showing of the reset store.
        dialog_.hide();
    }
}

TEST_F(SettingsDialog, TheMouseShowsTheHelpOfTheCheckBoxUnderIt) {
    dialog_.show();
    QLabel* help = label();
    const QString gapsHelp = dialog_.helpText(box("reuseGapsCheckBox"));

    hover(&dialog_, centreOf(&dialog_, box("reuseGapsCheckBox")));
    EXPECT_EQ(help->text(), gapsHelp);
    EXPECT_TRUE(help->text().startsWith(QString::fromUtf8("Запысывать файлы")));

    // Buttons and the help area itself have no help: the text stays.
    for (const char* name : {"okButton", "cancelButton", "defaultPresetButton", "associateButton"}) {
        SCOPED_TRACE(name);
        hover(&dialog_, centreOf(&dialog_, button(name)));
        EXPECT_EQ(help->text(), gapsHelp);
    }
    hover(&dialog_, centreOf(&dialog_, help));
    EXPECT_EQ(help->text(), gapsHelp);

    for (const char* name : {"saveWindowSizeCheckBox", "rewriteNamesCheckBox"}) {
        SCOPED_TRACE(name);
        hover(&dialog_, centreOf(&dialog_, box(name)));
        EXPECT_EQ(help->text(), dialog_.helpText(box(name)));
    }

    // The dialog's own surface, between the controls, empties it.
    const QPoint surface(560, 20);
    // If a control covered this point, hover would send the move to that control and the check
    // below would test something else.
    ASSERT_EQ(dialog_.childAt(surface), nullptr);
    hover(&dialog_, surface);
    EXPECT_TRUE(help->text().isEmpty());
}

TEST_F(SettingsDialog, TheHelpTextOutlivesAClosing) {
    dialog_.show();
    // Unlike the boxes, which are reloaded at each showing, the help text is kept through Cancel
    // and the next show.
    hover(&dialog_, centreOf(&dialog_, box("zeroPadCheckBox")));
    button("cancelButton")->click();
    dialog_.show();
    EXPECT_EQ(label()->text(), dialog_.helpText(box("zeroPadCheckBox")));
}

TEST_F(SettingsDialog, TheAssociationButtonRegistersAndKeepsTheDialogOpen) {
    dialog_.show();
    button("associateButton")->click();
    button("associateButton")->click();
    // The callback counts its calls: two presses give two, so the first press neither closed the
    // dialog nor disabled the button.
    EXPECT_EQ(associations_, 2);
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_EQ(switches_.saveWindowPosition, false); // nothing stored by it
}

} // namespace
} // namespace korvex::settings

namespace korvex::settings {
namespace {

// True at the first Cyrillic letter, false for an empty text. So a Russian text may hold Latin
// names such as IMG, while an English one may hold no Cyrillic letter at all.
bool hasCyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic) return true;
    return false;
}

// The window's table: each text in both languages, with the same values to fill in.
TEST(SettingsDialogLanguages, TheWindowsTextsAreInBothLanguages) {
    for (const commands::texts::Text* text : window::texts::kWindowTexts) {
        const std::string_view ru = text->in(platform::Language::Russian);
        const std::string_view en = text->in(platform::Language::English);
        SCOPED_TRACE(std::string(en));
        EXPECT_TRUE(hasCyrillic(QString::fromUtf8(ru.data(), static_cast<qsizetype>(ru.size()))));
        EXPECT_FALSE(hasCyrillic(QString::fromUtf8(en.data(), static_cast<qsizetype>(en.size()))));
        // Either both languages hold %1 or neither does; otherwise a value would be missing from
        // one of them.
        EXPECT_EQ(ru.find("%1") == std::string_view::npos, en.find("%1") == std::string_view::npos);
    }
}

// Every caption and help text of the dialog in each language, as the mouse shows them.
TEST(SettingsDialogLanguages, EveryTextInEachLanguage) {
    for (const auto language : {platform::Language::Russian, platform::Language::English}) {
        const bool english = language == platform::Language::English;
        SCOPED_TRACE(english ? "English" : "Russian");
        commands::texts::setLanguage({language, true});
        Switches switches;
        window::SettingsDialog dialog(switches);
        // Set back before the dialog is shown: captions and help still have to come in the chosen
        // language, so they must be fixed when the dialog is built. It also leaves Russian, which
        // the captions expected above are in, for later tests.
        commands::texts::setLanguage({platform::Language::Russian, false});
        dialog.show();
        const auto* help = dialog.findChild<QLabel*>("helpLabel");
        for (const char* name : {"reuseGapsCheckBox", "shrinkCheckBox", "zeroPadCheckBox", "zeroFillCheckBox",
                                 "rewriteNamesCheckBox", "saveWindowPositionCheckBox", "saveWindowSizeCheckBox"}) {
            SCOPED_TRACE(name);
            auto* box = dialog.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(hasCyrillic(box->text()), !english) << box->text().toStdString();
            test::hover(&dialog, test::centreOf(&dialog, box));
            EXPECT_TRUE(help->text().startsWith(box->text() + QStringLiteral("\n\n")));
            EXPECT_GT(help->text().size(), box->text().size() + 20);
            EXPECT_EQ(hasCyrillic(help->text()), !english) << help->text().toStdString();
        }
        const QString associate = dialog.findChild<QPushButton*>("associateButton")->text();
        EXPECT_EQ(associate, english ? QStringLiteral("Associate with IMG files")
                                     : QString::fromUtf8("Ассоциировать с IMG файлами"));
    }
}

} // namespace
} // namespace korvex::settings
