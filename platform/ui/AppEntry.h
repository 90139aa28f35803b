// The framework's entry: sets up Qt and the application object, then runs the
// application's InitInstance. Our layer owns the program's main.
#pragma once

// Sets up the application object for this executable: its name and help path
// from the executable's path, and the command line. Needs the QApplication.
// Returns false when there is no application object.
bool AfxWinInit(int argc, char* argv[]);

// The whole program: returns -1 when the framework cannot be set up (no
// display to show windows on, or no application object).
int AfxWinMain(int argc, char* argv[]);
