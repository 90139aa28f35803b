#include "platform/ui/WindowManagerHints.h"

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The atoms of a property that holds a list of them.
std::vector<xcb_atom_t> AtomList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    return atoms;
}

} // namespace

void SetSkipTaskbarAndPager(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window)
        return;
    auto id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    // The states the window has already, then the two added.
    std::vector<xcb_atom_t> atoms = AtomList(c, id, state);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        xcb_atom_t a = Atom(c, name);
        bool present = false;
        for (xcb_atom_t have : atoms)
            present = present || have == a;
        if (a != XCB_ATOM_NONE && !present)
            atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                        atoms.data());
    xcb_flush(c);
}

void SetInitialStateNormal(QWidget* window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !window->windowHandle())
        return;
    auto id = static_cast<xcb_window_t>(window->winId());
    // WM_HINTS: flags, input, initial_state, then icon and group fields; the
    // state counts where flags has StateHint.
    const uint32_t kStateHint = 1u << 1, kNormalState = 1, kFields = 9;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kFields), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_HINTS &&
        xcb_get_property_value_length(reply) >= static_cast<int>(3 * sizeof(uint32_t))) {
        auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::vector<uint32_t> hints(values, values + xcb_get_property_value_length(reply) / sizeof(uint32_t));
        if ((hints[0] & kStateHint) && hints[2] != kNormalState) {
            hints[2] = kNormalState;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                                static_cast<uint32_t>(hints.size()), hints.data());
            xcb_flush(c);
        }
    }
    std::free(reply);
}

namespace {

// The window a 32-bit window property names, or none.
xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_window_t named = XCB_WINDOW_NONE;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
    std::free(reply);
    return named;
}

// Whether a window manager that follows EWMH runs now: the root names its
// check window, and that window exists and names itself. A manager that has
// ended leaves _NET_SUPPORTED, and often the root's check, behind.
bool WindowManagerRuns(xcb_connection_t* c, xcb_window_t root)
{
    xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return false;
    xcb_window_t named = WindowProperty(c, root, check);
    return named != XCB_WINDOW_NONE && WindowProperty(c, named, check) == named;
}

} // namespace

bool StartWindowManagerMove(QWidget* window, const QPoint& grabPoint)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !window->windowHandle())
        return false;
    auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return false;
    xcb_window_t root = geometry->root;
    std::free(geometry);

    xcb_atom_t moveResize = Atom(c, "_NET_WM_MOVERESIZE");
    std::vector<xcb_atom_t> supported = AtomList(c, root, Atom(c, "_NET_SUPPORTED"));
    if (moveResize == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), moveResize) == supported.end()
        || !WindowManagerRuns(c, root))
        return false;

    // Whether the button is still down.
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, id), nullptr);
    bool buttonDown = pointer && (pointer->mask & XCB_BUTTON_MASK_1);
    std::free(pointer);
    if (!buttonDown)
        return false;
    // The grab point in the server's own pixels (the screens at one scale
    // from the origin, as Qt places them on X11).
    qreal scale = window->windowHandle()->devicePixelRatio();
    int32_t pressX = qRound(grabPoint.x() * scale);
    int32_t pressY = qRound(grabPoint.y() * scale);

    // The window manager grabs the pointer for the move, so this client lets
    // go of its own (the button's implicit) grab first.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = moveResize;
    event.data.data32[0] = static_cast<uint32_t>(pressX);
    event.data.data32[1] = static_cast<uint32_t>(pressY);
    event.data.data32[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    event.data.data32[3] = 1; // the left button
    event.data.data32[4] = 1; // from an application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}
