// Hints to an X11 window manager that Qt gives no call for. Where the program
// does not run on X11 (the offscreen platform of the tests, Wayland) they do
// nothing.
#pragma once

class QPoint;
class QWidget;

// Keeps the window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER): an owned dialog is reached through its owner's
// entry. Call it once the native window exists and before it is shown, as a
// window manager reads the state when the window maps; Qt keeps these states
// when it writes its own on showing the window.
void SetSkipTaskbarAndPager(QWidget* window);

// Makes the window's WM_HINTS ask for the normal state at its next start
// (ICCCM initial_state), where minimising it has left them asking for the
// iconic one: a window manager that starts anew (a restart, --replace)
// maps a window by that hint. Call it once the window is restored.
void SetInitialStateNormal(QWidget* window);

// Hands a move of the window to the window manager as a drag with the left
// button (_NET_WM_MOVERESIZE) whose grab point is the given point of the
// screen (where the pointer was at the motion being handled): the window
// follows the pointer's motions from there. A caller that has moved
// the window to put the press point under the pointer asks for the move after
// that request, which the window manager handles first. Returns false, and
// asks nothing, where there is no X11, no window manager runs (one that has
// ended leaves its properties on the root) or it does not offer the move, or
// the left button is no longer down (a move started then would outlive the
// release that has already happened).
bool StartWindowManagerMove(QWidget* window, const QPoint& grabPoint);
