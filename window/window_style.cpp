#include "window/window_style.h"

#include <QWidget>

namespace korvex::window {

QFont windowFont(int points, bool bold) {
    QFont f;
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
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
