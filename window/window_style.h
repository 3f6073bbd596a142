#pragma once
// The look the three windows share: the designed font, and the colours set on a widget.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace korvex::window {

// The designed "MS Sans Serif" at this size (its successor where only that is installed, else the
// platform's sans serif). On Windows its successor "Microsoft Sans Serif" comes first.
QFont windowFont(int points, bool bold = false);
// Sets one colour of the widget's palette.
void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);
// A dialog's face in the colour of a button, as the designed dialogs have it.
void useButtonFace(QWidget* dialog);

} // namespace korvex::window
