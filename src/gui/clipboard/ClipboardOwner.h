#pragma once

#include <gtk/gtk.h>

/// Whether the display server says this program owns `clipboard` now. GTK
/// learns that another program took it only once it reads the server's
/// event, which a busy or closing program may not have done yet.
bool OwnedByThisProgram(GtkClipboard* clipboard);
