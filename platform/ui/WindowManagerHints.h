// Hints to an X11 window manager that Qt gives no call for. Where the program
// does not run on X11 (the offscreen platform of the tests, Wayland) they do
// nothing.
#pragma once

class QWidget;

// Keeps the window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER): an owned dialog is reached through its owner's
// entry. Call it once the native window exists and before it is shown, as a
// window manager reads the state when the window maps; Qt keeps these states
// when it writes its own on showing the window.
void SetSkipTaskbarAndPager(QWidget* window);
