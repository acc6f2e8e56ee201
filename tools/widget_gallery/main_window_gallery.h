#pragma once
// The main window's place in the widget gallery: the login view under the header, the shell
// with every page, the open account menu, notices and the error panel, with the texts the
// menu controller gives them.

#include <wx/string.h>

// Builds the main window in a borderless frame of its own, photographs each state into `dir`
// and closes it again; false when a picture could not be written.
bool photograph_main_window(const wxString& dir);

// Runs the event loop for `ms` milliseconds, so that a window is drawn before its picture.
void settle(int ms);
