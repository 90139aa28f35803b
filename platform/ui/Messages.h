// Message, command and flag numbers of the dialog layer. They keep the values
// they have on Windows, so a handler sees the numbers it expects.
#pragma once

#include "platform/base/WinTypes.h"

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_ICONERASEBKGND = 0x0027,
    WM_QUERYDRAGICON = 0x0037,
    WM_HELP = 0x0053,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
};

// System commands (WM_SYSCOMMAND); the low four bits are for the system's own use.
enum : UINT {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120,
};

// Standard command ids.
enum : UINT {
    IDOK = 1,
    IDCANCEL = 2,
    ID_HELP = 0xE146, // 57670, the framework's help command
};

// Notification code of a button click, carried in the high word of WM_COMMAND.
enum : WORD { BN_CLICKED = 0 };

// Menu item flags.
enum : UINT {
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};

// GetSystemMetrics indexes.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOW = 5, SW_MINIMIZE = 6, SW_RESTORE = 9 };

// Help: a dialog's help context is this base plus its template id.
enum : DWORD { HID_BASE_RESOURCE = 0x20000 };
enum : UINT { HELP_CONTEXT = 0x0001 };

// The application-title string id and the framework's "help could not start" message.
enum : UINT { AFX_IDS_APP_TITLE = 0xE000, AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107 };
