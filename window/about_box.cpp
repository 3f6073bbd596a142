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
    setFont(windowFont(10));
    useButtonFace(this);
    centreOnScreenWhenShown(this);
    setFixedSize(329, 233);
    createControls();
    placeControls();
}

void AboutBox::createControls() {
    const QFont font = windowFont(10);
    titleLabel = new QLabel(QStringLiteral("Korvex v1.4"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setFont(boldFont(font, 14));
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Created in keyboard order: the text first, so it has the focus, then OK.
    contactText = new QTextEdit(this);
    contactText->setObjectName(QStringLiteral("contactText"));
    contactText->setFont(boldFont(font, 10));
    contactText->setAcceptRichText(false);
    contactText->setReadOnly(true);
    contactText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contactText->setFocusPolicy(Qt::StrongFocus);
    contactText->setFrameShape(QFrame::NoFrame);
    contactText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contactText->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    contactText->document()->setDocumentMargin(0);
    contactText->setPlainText(contactLines().join(QLatin1Char('\n')));
    QPalette textColours = contactText->palette();
    textColours.setColor(QPalette::Base, palette().color(QPalette::Window));
    textColours.setColor(QPalette::Text, palette().color(QPalette::Link));
    contactText->setPalette(textColours);
    contactText->installEventFilter(this);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    gamesLabel = new QLabel(QStringLiteral("GTA III, Vice City, San Andreas"), this);
    gamesLabel->setObjectName(QStringLiteral("gamesLabel"));
    gamesLabel->setFont(boldFont(font, 10));
    gamesLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void AboutBox::placeControls() {
    placeCentred(titleLabel, 104, 13, 120, 24);
    contactText->setGeometry(32, 48, 265, 97);
    placeCentred(gamesLabel, 16, 160, 299, 16);
    okButton->setGeometry(120, 192, 89, 25);
    setTabOrder(contactText, okButton);
}

void AboutBox::reject() {
    accept();
}

void AboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) contactText->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contactText && event->type() == QEvent::KeyPress &&
        contactTextKey(static_cast<const QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool AboutBox::contactTextKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers();
    if (key->key() == Qt::Key_Escape) {
        okButton->click();
        return true;
    }
    if (key->key() == Qt::Key_A && (mods & Qt::ControlModifier) &&
        !(mods & (Qt::ShiftModifier | Qt::AltModifier))) {
        contactText->selectAll();
        return true;
    }
    return false;
}

} // namespace korvex::window
