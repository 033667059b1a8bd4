#pragma once

/// Every window the program maps names the process its starter knows in
/// _NET_WM_PID (X11), as before the work moved into a fork of it: scripts
/// that find the window by `$!`, and window managers that end an unanswering
/// window by its pid, reach the process that passes their signals on.
void NameStartedProcessOnWindows();
