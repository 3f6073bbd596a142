#pragma once
// The settings dialog: the five write options and the two window-restore switches as check boxes,
// three presets for the write options, help for the control under the mouse, and the button that
// registers the program for .img files. The check boxes are a working copy: only OK stores them.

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
    void FormCreate();
    void FormShow();
    // The mouse moved over the dialog's own surface or one of the check boxes.
    void FormMouseMove(const QObject* sender);
    void ButtonDefClick();
    void ButtonBrakkelClick();
    void ButtonQuindarClick();
    void ButtonOKClick();
    void ButtonIMGClick();
    void applyPreset(bool reuseGaps, bool shrink, bool zeroPad, bool zeroFill,
                     bool rewriteNames);

    settings::Switches& switches_;
    std::function<void()> associate_;
    QHash<const QObject*, QString> help_;

    QCheckBox* usingGapsCh;
    QCheckBox* shrinkFilesCh;
    QCheckBox* zeroAdditionCh;
    QCheckBox* writeZerosCh;
    QCheckBox* overwriteNamesCh;
    QPushButton* ButtonDef;
    QPushButton* ButtonBrakkel;
    QPushButton* ButtonQuindar;
    QCheckBox* SaveWindowPositionCh;
    QCheckBox* SaveWindowSizeCh;
    QPushButton* ButtonIMG;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QLabel* Label1;
};

} // namespace korvex::window
