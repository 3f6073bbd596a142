#pragma once
// The about box: the program's name and version, what it is for, where its source and issues
// live, and its licence. Esc, Enter, OK and the close box all close it the same way.
//
// Each control's object name is its member's name without the underscore, by which tests find it.

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextEdit;

namespace korvex::window {

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    // The lines of the contact text, in order.
    static QStringList contactLines();

public slots:
    // Esc and the close box end the box as OK does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void placeControls();
    // A key on the contact text; true when it was taken.
    bool contactTextKey(const QKeyEvent* key);

    QLabel* titleLabel_;
    QTextEdit* contactText_;
    QLabel* gamesLabel_;
    QPushButton* okButton_;
};

} // namespace korvex::window
