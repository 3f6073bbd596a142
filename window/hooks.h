#pragma once
// Where the window meets what plugs into it. Each is called once at start, after FormCreate and
// before the window is shown.

namespace korvex::app {

class Form1;

// Sets the window's three command hooks (Extract, Replace, Rebuild).
void connectCommands(Form1& form);
// Creates the about box and the settings dialog, hidden, and sets the window's hooks that show
// them.
void connectCompanions(Form1& form);

} // namespace korvex::app
