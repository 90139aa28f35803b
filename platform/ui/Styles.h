// Window, dialog and control style bits, with their Windows values, as the
// dialog templates write them.
#pragma once

#include "platform/base/WinTypes.h"

enum : DWORD {
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CAPTION = 0x00C00000, // WS_BORDER | WS_DLGFRAME
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000, // on top-level windows
    WS_MAXIMIZEBOX = 0x00010000, // on top-level windows
};

enum : DWORD { WS_EX_APPWINDOW = 0x00040000 };

// Dialog styles.
enum : DWORD {
    DS_ABSALIGN = 0x0001,
    DS_SETFONT = 0x0040,
    DS_MODALFRAME = 0x0080,
    DS_CENTER = 0x0800,
    DS_CENTERMOUSE = 0x1000,
};

// Button styles (the low four bits are the button type).
enum : DWORD { BS_PUSHBUTTON = 0x0000, BS_DEFPUSHBUTTON = 0x0001, BS_TYPEMASK = 0x000F };

// Edit styles.
enum : DWORD {
    ES_LEFT = 0x0000,
    ES_MULTILINE = 0x0004,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
};

// Static styles (the low five bits are the static type).
enum : DWORD { SS_LEFT = 0x0000, SS_ICON = 0x0003, SS_TYPEMASK = 0x001F, SS_NOPREFIX = 0x0080 };
