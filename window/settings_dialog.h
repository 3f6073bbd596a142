#pragma once
// The settings dialog: the five write options and the two window-restore switches as check boxes,
// three presets for the write options, help for the control under the mouse, and the button that
// registers the program for .img files. The check boxes are a working copy: only OK stores them.
//
// Each control's object name is its member's name without the underscore, by which tests find it.

#include "engine/write_options.h"
#include "settings/switches.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvex::window {

class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Edits `switches` in place; they must outlive the dialog.
    explicit SettingsDialog(settings::Switches& switches, QWidget* parent = nullptr);

    // What "Ассоциировать с IMG файлами" runs; by default the association of the running program.
    void setAssociation(std::function<void()> associate);

    // The help text that the mouse shows for a control: a check box's, or empty for the dialog.
    QString helpText(const QObject* control) const { return help_.value(control); }

protected:
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void placeControls();
    void connectControls();
    void setUpHelp();
    // The stored switches into the check boxes, at every showing.
    void showSwitches();
    // The mouse moved over the dialog's own surface or one of the check boxes.
    void showHelpFor(const QObject* control);
    void applyPreset(const engine::WriteOptions& options);
    // OK: the check boxes into the stored switches, and the dialog closes.
    void storeSwitches();
    void associateImgFiles();

    settings::Switches& switches_;
    std::function<void()> associate_;
    QHash<const QObject*, QString> help_;

    QCheckBox* reuseGapsCheckBox_;
    QCheckBox* shrinkCheckBox_;
    QCheckBox* zeroPadCheckBox_;
    QCheckBox* zeroFillCheckBox_;
    QCheckBox* rewriteNamesCheckBox_;
    QCheckBox* saveWindowPositionCheckBox_;
    QCheckBox* saveWindowSizeCheckBox_;
    QPushButton* associateButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QLabel* helpLabel_;
};

} // namespace korvex::window
