// What a desktop does to a program's windows, through an X connection of its
// own, as the window manager's neighbours do it: a taskbar's or pager's close,
// activate and iconify requests, the window manager's properties read back,
// and the user's key presses and clicks (XTest). Window ids are the X windows
// of the program's top-level widgets (QWidget::winId).
#pragma once

#include <QPoint>

#include <string>
#include <vector>

namespace desktop {

using XWindowId = unsigned long;

// Opens the connection to $DISPLAY; false when there is no X server.
bool Connect();
// Whether a window manager that follows EWMH runs on the display.
bool HasWindowManager();
// The window manager the test runs under, as scripts/with-openbox.sh names it
// (QV_WM: openbox, icewm, xfwm4, metacity, fluxbox).
std::string WindowManagerName();

// Requests carry the X server's time at the call, as a pager's carry the
// time of the user's click (managers with focus-stealing prevention refuse
// an activation without one).
// _NET_CLOSE_WINDOW from a pager, as "wmctrl -i -c" sends it.
void RequestClose(XWindowId window);
// _NET_ACTIVE_WINDOW from a pager, as a taskbar click sends it.
void RequestActivate(XWindowId window);
// WM_CHANGE_STATE to iconic, as a taskbar's "Iconify" sends it.
void RequestIconify(XWindowId window);

// WM_TRANSIENT_FOR, 0 when the window has none.
XWindowId TransientFor(XWindowId window);
// The atom names of _NET_WM_WINDOW_TYPE.
std::vector<std::string> WindowTypes(XWindowId window);
// The atom names of _NET_WM_STATE.
std::vector<std::string> NetWmStates(XWindowId window);
// WM_STATE as the window manager sets it: 1 normal, 3 iconic, 0 none.
int WmState(XWindowId window);
// The place of the window's frame among the screen's windows from the bottom
// (0), as the X server stacks them; -1 when there is no such window.
int StackPlace(XWindowId window);
// The active window as the window manager tells it (_NET_ACTIVE_WINDOW).
XWindowId ActiveWindow();

// What a window manager that has ended leaves on the root window: a list of
// atom names for a property such as _NET_SUPPORTED, a window for
// _NET_SUPPORTING_WM_CHECK. Deleting takes the property away.
void SetRootAtoms(const char* property, const std::vector<std::string>& atomNames);
void SetRootWindow(const char* property, XWindowId window);
void DeleteRootProperty(const char* property);
// A bare window of this connection (never mapped), and its end.
XWindowId CreateBareWindow();
void DestroyBareWindow(XWindowId window);

// Left clicks at a point of the screen, count of them, gapMs apart by the X
// server's clock (a press 10 ms before its release).
void Click(const QPoint& globalPos, int count = 1, int gapMs = 60);
// The left button pressed or released where the pointer is, and the pointer
// moved, each on its own.
void PressButton();
void ReleaseButton();
void MovePointer(const QPoint& globalPos);
// Presses and releases the key of an X key symbol name ("m", "Left", "Escape").
void Key(const char* keysymName);

} // namespace desktop
