/*
 * Shows a small fixed-size dialog with a title, a block of selectable text, a line of games and an
 * OK button. The constructor sets the window's flags and font, then creates the controls and only
 * then places them, because placing reads size hints that depend on each label's text and font.
 * Keys pressed in the text pass through the dialog's event filter first. Escape, OK and the close
 * box all end in accept(), so the dialog's result is Accepted whichever is used.
 */
#include "window/about_box.h"

#include "window/centring.h"
#include "window/window_style.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QTextOption>
#include <algorithm>

namespace korvex::window {

namespace {

QFont boldFont(const QFont& base, int points) {
    QFont f = base;
    f.setBold(true);
    f.setPointSize(points);
    return f;
}

// The designed place, widened about its centre where the platform's font needs more room, so
// that no text is cut.
void placeCentred(QWidget* w, int left, int top, int width, int height) {
    // With left 104, width 120 and a size hint of 150, the widget gets left 89 and width 150, so
    // its centre stays at 164. A hint of 120 or less leaves the designed place as it is.
    const int needed = std::max(width, w->sizeHint().width());
    w->setGeometry(left - (needed - width) / 2, top, needed, height);
}

} // namespace

QStringList AboutBox::contactLines() {
    return {
        QStringLiteral("Korvex version 1.4"),
        QStringLiteral("Tool for GTA IMG archives"),
        QStringLiteral("Source and issues:"),
        QStringLiteral("the Korvex project repository"),
        QStringLiteral("Licence: see the LICENSE file"),
    };
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Korvex v1.4 - About"));
    // The window type is one value inside the mask, so the old type is cleared before Tool goes
    // in; flags outside the mask are kept.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    setFont(windowFont(10));
    useButtonFace(this);
    centreOnScreenWhenShown(this);
    setFixedSize(329, 233);
    createControls();
    placeControls();
}

void AboutBox::createControls() {
    const QFont font = windowFont(10);
    titleLabel_ = new QLabel(QStringLiteral("Korvex v1.4"), this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setFont(boldFont(font, 14));
    titleLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Created in keyboard order: the text first, so it has the focus, then OK.
    contactText_ = new QTextEdit(this);
    contactText_->setObjectName(QStringLiteral("contactText"));
    contactText_->setFont(boldFont(font, 10));
    contactText_->setAcceptRichText(false);
    contactText_->setReadOnly(true);
    contactText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contactText_->setFocusPolicy(Qt::StrongFocus);
    contactText_->setFrameShape(QFrame::NoFrame);
    contactText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactText_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // The scroll bars are off, so the text has only the field's own area; the document's usual
    // margin would take part of it.
    contactText_->document()->setDocumentMargin(0);
    contactText_->setPlainText(contactLines().join(QLatin1Char('\n')));
    QPalette textColours = contactText_->palette();
    textColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    textColours.setColor(QPalette::Text, palette().color(QPalette::Link));
    contactText_->setPalette(textColours);
    // From here on eventFilter() sees the text's events before the text edit does.
    contactText_->installEventFilter(this);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    gamesLabel_ = new QLabel(QStringLiteral("GTA III, Vice City, San Andreas"), this);
    gamesLabel_->setObjectName(QStringLiteral("gamesLabel"));
    gamesLabel_->setFont(boldFont(font, 10));
    gamesLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void AboutBox::placeControls() {
    placeCentred(titleLabel_, 104, 13, 120, 24);
    contactText_->setGeometry(32, 48, 265, 97);
    placeCentred(gamesLabel_, 16, 160, 299, 16);
    okButton_->setGeometry(120, 192, 89, 25);
    setTabOrder(contactText_, okButton_);
}

void AboutBox::reject() {
    // QDialog calls reject() for Escape and from its close event, so both arrive here.
    accept();
}

void AboutBox::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // focus then stays where the user left it.
    if (!event->spontaneous()) contactText_->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The order of the tests matters: the cast to QKeyEvent is valid only once the type is known
    // to be KeyPress.
    if (watched == contactText_ && event->type() == QEvent::KeyPress &&
        contactTextKey(static_cast<const QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool AboutBox::contactTextKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (key->key() == Qt::Key_Escape) {
        // Clicking the button, rather than closing directly, takes the same path as the mouse:
        // clicked, then accept().
        okButton_->click();
        return true;
    }
    // Ctrl+Shift+A and Ctrl+Alt+A are not taken and go on to the text edit.
    if (key->key() == Qt::Key_A && (mods & Qt::ControlModifier) &&
        !(mods & (Qt::ShiftModifier | Qt::AltModifier))) {
        contactText_->selectAll();
        return true;
    }
    return false;
}

} // namespace korvex::window
