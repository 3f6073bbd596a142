#pragma once
// The about box: the program's name and version, what it is for, where its source and issues
// live, and its licence. Esc, Enter, OK and the close box all close it the same way.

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

    // The lines of MemoLinks, in order.
    static QStringList contactLines();

public slots:
    // Esc and the close box end the box as OK does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was taken.
    bool MemoLinksKeyDown(const QKeyEvent* key);

    QLabel* Label1;
    QTextEdit* MemoLinks;
    QLabel* Label3;
    QPushButton* ButtonOK;
};

} // namespace korvex::window
