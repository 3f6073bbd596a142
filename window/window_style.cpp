#include "window/window_style.h"

#include <QWidget>

namespace korvex::window {

QFont windowFont(int points, bool bold) {
    QFont f;
#ifdef _WIN32
    // Every Windows has both, but "MS Sans Serif" there is a bitmap face: Qt's DirectWrite cannot
    // draw it (it warns and falls back to bitmaps of a few sizes, blurred when scaled), and the
    // bitmaps of a Western Windows have no Cyrillic. Windows itself shows the TrueType successor,
    // which has every script, in its place.
    f.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif")});
#else
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
#endif
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

void useButtonFace(QWidget* dialog) { setColour(dialog, QPalette::Window, dialog->palette().color(QPalette::Button)); }

} // namespace korvex::window
