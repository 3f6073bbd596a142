#pragma once
// Dialogs shown centred on their screen, frame and title bar included, at every showing.

class QWidget;

namespace korvex::window {

// From now on `window` comes up with its outer frame centred on its screen each time it is shown.
// The frame is the window manager's and may become known only after the window is on the screen;
// the window is centred again then, once per showing.
void centreOnScreenWhenShown(QWidget* window);

} // namespace korvex::window
