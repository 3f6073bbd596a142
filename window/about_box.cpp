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
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    const QFont font = windowFont(10);
    setFont(font);
    useButtonFace(this);
    centreOnScreenWhenShown(this);
    setFixedSize(329, 233);

    Label1 = new QLabel(QStringLiteral("Korvex v1.4"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(boldFont(font, 14));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Created in keyboard order: the text first, so it has the focus, then OK.
    MemoLinks = new QTextEdit(this);
    MemoLinks->setObjectName(QStringLiteral("MemoLinks"));
    MemoLinks->setFont(boldFont(font, 10));
    MemoLinks->setAcceptRichText(false);
    MemoLinks->setReadOnly(true);
    MemoLinks->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoLinks->setFocusPolicy(Qt::StrongFocus);
    MemoLinks->setFrameShape(QFrame::NoFrame);
    MemoLinks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoLinks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoLinks->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    MemoLinks->document()->setDocumentMargin(0);
    MemoLinks->setPlainText(contactLines().join(QLatin1Char('\n')));
    QPalette memoColours = MemoLinks->palette();
    memoColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    memoColours.setColor(QPalette::Text, palette().color(QPalette::Link));
    MemoLinks->setPalette(memoColours);
    MemoLinks->installEventFilter(this);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

    Label3 = new QLabel(QStringLiteral("GTA III, Vice City, San Andreas"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(boldFont(font, 10));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    placeCentred(Label1, 104, 13, 120, 24);
    MemoLinks->setGeometry(32, 48, 265, 97);
    placeCentred(Label3, 16, 160, 299, 16);
    ButtonOK->setGeometry(120, 192, 89, 25);
    setTabOrder(MemoLinks, ButtonOK);
}

void AboutBox::reject() {
    accept();
}

void AboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) MemoLinks->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MemoLinks && event->type() == QEvent::KeyPress &&
        MemoLinksKeyDown(static_cast<const QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool AboutBox::MemoLinksKeyDown(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (key->key() == Qt::Key_Escape) {
        ButtonOK->click();
        return true;
    }
    if (key->key() == Qt::Key_A && (mods & Qt::ControlModifier) &&
        !(mods & (Qt::ShiftModifier | Qt::AltModifier))) {
        MemoLinks->selectAll();
        return true;
    }
    return false;
}

} // namespace korvex::window
