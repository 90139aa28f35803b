/*
 * Drives an X display for tests through one shared connection, g_display, which Connect opens
 * once. Every other function checks it first and then does nothing or returns an empty, 0 or -1
 * result. Window-manager requests are client messages to the root window that carry the server's
 * current time. Reads go through Property. Root-property and bare-window changes end with XSync,
 * so the server has applied them before the call returns. Pointer and key input is faked with
 * XTest and flushed at once.
 */
#include "tests/support/DesktopClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace desktop {

namespace {

// The one connection used by every function here; it stays null until Connect succeeds, and
// nothing here closes it.
Display* g_display = nullptr;

// With only_if_exists False the server creates a missing atom, so every name here gets an id,
// including the test's own QV_TEST_SERVER_TIME.
Atom AtomNamed(const char* name) { return XInternAtom(g_display, name, False); }

// A client message to the root window, as EWMH asks for requests to the
// window manager; source 2 is a pager or taskbar.
void SendToWindowManager(XWindowId window, const char* type, long l0, long l1, long l2)
{
    if (!g_display)
        return;
    // Zero-initialised, so the unused data.l[3] and data.l[4] go out as 0.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = AtomNamed(type);
    // Format 32 makes the window manager read the payload as five longs.
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    // These two masks on the root window reach a window manager that has selected substructure
    // redirection there, as EWMH requires for such messages.
    XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Flushed at once, because nothing else may flush before the test checks the outcome.
    XFlush(g_display);
}

// The values of a 32-bit property (windows, atoms, cardinals).
std::vector<unsigned long> Property(XWindowId window, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    if (!g_display || !window)
        return values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 items (offset and length count 32-bit units) without deleting them; a
    // missing property or one of another type leaves the vector empty.
    if (XGetWindowProperty(g_display, window, AtomNamed(name), 0, 64, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib returns 32-bit items as C longs, so they are read through unsigned long and not
        // through a 32-bit type.
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    // The buffer is freed even when its format was not 32 and nothing was copied.
    if (data)
        XFree(data);
    return values;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The X server's time now, as a pager has it from the click that gives the
// request: the time of a property change on a window of this connection.
Time ServerTime()
{
    // Created once, at -10,-10 with size 1x1, InputOnly and never mapped; it exists only to get
    // PropertyNotify events on this connection.
    static Window clock = 0;
    if (!clock) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        clock = XCreateWindow(g_display, DefaultRootWindow(g_display), -10, -10, 1, 1, 0, 0, InputOnly, nullptr,
                              CWEventMask, &attributes);
    }
    Atom stamp = AtomNamed("QV_TEST_SERVER_TIME");
    // Even a zero-length replace counts as a change, and the server stamps the resulting
    // PropertyNotify with its own time.
    XChangeProperty(g_display, clock, stamp, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
    XEvent e{};
    // Blocks until that event arrives, which also flushes the change request.
    XWindowEvent(g_display, clock, PropertyChangeMask, &e);
    return e.xproperty.time;
}

} // namespace

bool Connect()
{
    // Opened only once; later calls reuse the connection and return true.
    if (!g_display)
        g_display = XOpenDisplay(nullptr);
    return g_display != nullptr;
}

bool HasWindowManager()
{
    // Without a connection, window 0 is passed and Property returns empty.
    std::vector<unsigned long> check = Property(g_display ? DefaultRootWindow(g_display) : 0,
                                                "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // A present, nonzero check window counts as a running manager; the window is not checked
    // further.
    return !check.empty() && check[0] != 0;
}

std::string WindowManagerName()
{
    const char* name = std::getenv("QV_WM");
    // Falls back to "openbox" when QV_WM is unset or empty.
    return name && *name ? name : "openbox";
}

void RequestClose(XWindowId window)
{
    // For _NET_CLOSE_WINDOW, l0 is the timestamp and l1 the source indication.
    if (g_display)
        SendToWindowManager(window, "_NET_CLOSE_WINDOW", static_cast<long>(ServerTime()), 2, 0);
}

void RequestActivate(XWindowId window)
{
    // For _NET_ACTIVE_WINDOW the order is reversed: l0 is the source indication (2), l1 the
    // timestamp, and l2 0 for no window of the requester being active.
    if (g_display)
        SendToWindowManager(window, "_NET_ACTIVE_WINDOW", 2, static_cast<long>(ServerTime()), 0);
}

void RequestIconify(XWindowId window)
{
    if (!g_display)
        return;
    // Xlib turns this into a WM_CHANGE_STATE client message with IconicState, sent to the root
    // window.
    XIconifyWindow(g_display, window, DefaultScreen(g_display));
    XFlush(g_display);
}

XWindowId TransientFor(XWindowId window)
{
    std::vector<unsigned long> owner = Property(window, "WM_TRANSIENT_FOR", XA_WINDOW);
    // The first window listed, or 0 when the property is absent.
    return owner.empty() ? 0 : owner[0];
}

namespace {

std::vector<std::string> AtomNames(XWindowId window, const char* property)
{
    std::vector<std::string> names;
    // Each atom of an ATOM-list property is turned into its name; an atom the server cannot name
    // is skipped, so the list can be shorter than the property.
    for (unsigned long atom : Property(window, property, XA_ATOM)) {
        char* name = XGetAtomName(g_display, atom);
        if (name) {
            names.push_back(name);
            XFree(name);
        }
    }
    return names;
}

} // namespace

std::vector<std::string> WindowTypes(XWindowId window) { return AtomNames(window, "_NET_WM_WINDOW_TYPE"); }

std::vector<std::string> NetWmStates(XWindowId window) { return AtomNames(window, "_NET_WM_STATE"); }

int StackPlace(XWindowId window)
{
    if (!g_display || !window)
        return -1;
    // The window's frame: its ancestor that is a child of the root window.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window frame = window;
    // Climbs one parent at a time; each call allocates a children list that is freed even though
    // only the parent is used.
    while (XQueryTree(g_display, frame, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        // The frame is the ancestor whose parent is the root.
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    // Stays -1 when the frame is not among the root's children.
    int place = -1;
    // The root's children come bottom-most first, so the index is the place from the bottom: a
    // frame third from the bottom gives 2.
    if (XQueryTree(g_display, DefaultRootWindow(g_display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == frame)
                place = static_cast<int>(i);
        if (children)
            XFree(children);
    }
    return place;
}

XWindowId ActiveWindow()
{
    if (!g_display)
        return 0;
    std::vector<unsigned long> active = Property(DefaultRootWindow(g_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return active.empty() ? 0 : active[0];
}

int WmState(XWindowId window)
{
    // WM_STATE's property type is the WM_STATE atom itself, so it is asked for by name; its first
    // item is the state.
    std::vector<unsigned long> state = Property(window, "WM_STATE", AtomNamed("WM_STATE"));
    return state.empty() ? 0 : static_cast<int>(state[0]);
}

void SetRootAtoms(const char* property, const std::vector<std::string>& atomNames)
{
    if (!g_display)
        return;
    std::vector<long> atoms;
    // Format-32 data is passed to Xlib as longs, so atom ids are widened to long; an empty list
    // leaves the property present with no items.
    for (const std::string& name : atomNames)
        atoms.push_back(static_cast<long>(AtomNamed(name.c_str())));
    XChangeProperty(g_display, DefaultRootWindow(g_display), AtomNamed(property), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    // Waits until the server has applied the change, so another connection reading it next sees
    // the new value.
    XSync(g_display, False);
}

void SetRootWindow(const char* property, XWindowId window)
{
    if (!g_display)
        return;
    long value = static_cast<long>(window);
    XChangeProperty(g_display, DefaultRootWindow(g_display), AtomNamed(property), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(g_display, False);
}

void DeleteRootProperty(const char* property)
{
    if (!g_display)
        return;
    XDeleteProperty(g_display, DefaultRootWindow(g_display), AtomNamed(property));
    XSync(g_display, False);
}

XWindowId CreateBareWindow()
{
    if (!g_display)
        return 0;
    // A 1x1 child of the root owned by this connection; XSync makes its id known to the server
    // before another connection uses it.
    Window w = XCreateSimpleWindow(g_display, DefaultRootWindow(g_display), 0, 0, 1, 1, 0, 0, 0);
    XSync(g_display, False);
    return w;
}

void DestroyBareWindow(XWindowId window)
{
    if (!g_display || !window)
        return;
    XDestroyWindow(g_display, window);
    XSync(g_display, False);
}

void Click(const QPoint& globalPos, int count, int gapMs)
{
    if (!g_display)
        return;
    // The pointer comes from beside the point, so that the window under it
    // always sees it arrive.
    XTestFakeMotionEvent(g_display, -1, globalPos.x() - 1, globalPos.y(), CurrentTime);
    XTestFakeMotionEvent(g_display, -1, globalPos.x(), globalPos.y(), CurrentTime);
    XFlush(g_display);
    // Gives the two motions time to arrive before the first press.
    Pause(20);
    // The server itself waits the given milliseconds before each press and
    // release, so the clicks are as far apart by its clock as a user's,
    // however late this process runs on a busy machine.
    for (int i = 0; i < count; ++i) {
        // With a gap of 60 ms and a count of 2 the server runs press, release after 10 ms, press
        // after 60 ms, release after 10 ms; the first press has no delay.
        XTestFakeButtonEvent(g_display, 1, True, i > 0 ? static_cast<unsigned long>(gapMs) : CurrentTime);
        XTestFakeButtonEvent(g_display, 1, False, 10);
    }
    XFlush(g_display);
}

void PressButton()
{
    if (!g_display)
        return;
    // Pressing and releasing on their own lets a test drag with MovePointer in between.
    XTestFakeButtonEvent(g_display, 1, True, CurrentTime);
    XFlush(g_display);
}

void ReleaseButton()
{
    if (!g_display)
        return;
    XTestFakeButtonEvent(g_display, 1, False, CurrentTime);
    XFlush(g_display);
}

void MovePointer(const QPoint& globalPos)
{
    if (!g_display)
        return;
    // Screen -1 moves the pointer on the screen it is already on.
    XTestFakeMotionEvent(g_display, -1, globalPos.x(), globalPos.y(), CurrentTime);
    XFlush(g_display);
}

void Key(const char* keysymName)
{
    if (!g_display)
        return;
    KeyCode code = XKeysymToKeycode(g_display, XStringToKeysym(keysymName));
    // An unknown name, or a key symbol not on the keyboard map, gives code 0 and nothing is sent.
    if (code == 0)
        return;
    XTestFakeKeyEvent(g_display, code, True, CurrentTime);
    XTestFakeKeyEvent(g_display, code, False, CurrentTime);
    XFlush(g_display);
}

} // namespace desktop
