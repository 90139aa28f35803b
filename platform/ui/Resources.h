// The program's resources as the dialog layer reads them: dialog templates and
// icons, registered by the application's resource module before start-up.
// String resources go through CString::LoadString (SetStringResourceLoader).
#pragma once

#include "platform/ui/UiTypes.h"

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogItemTemplate
{
    int id;                  // -1 for a control without id
    const char* windowClass; // "button", "static" or "edit"
    const char* text;        // UTF-8
    int x, y, cx, cy;
    DWORD style;             // WS_..., BS_..., ES_..., SS_...; WS_CHILD | WS_VISIBLE implied
    UINT iconId;             // the icon resource of an SS_ICON static, else 0
};

// A dialog template. The controls are listed in creation order, which is also
// the tab order.
struct DialogTemplate
{
    UINT id;
    bool extended;        // DIALOGEX rather than DIALOG
    DWORD style;          // WS_..., DS_...
    DWORD exStyle;        // WS_EX_...
    int x, y, cx, cy;     // dialog units
    const char* caption;  // UTF-8
    const char* fontName; // UTF-8, e.g. "宋体"
    int pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

// Registers a template (kept by pointer: it must live as long as the program).
// A later registration with the same id replaces the earlier one.
void AfxRegisterDialogTemplate(const DialogTemplate* pTemplate);
// The template with that id, or null.
const DialogTemplate* AfxFindDialogTemplate(UINT nID);

// Registers icon nID from two images in XPM form, 32 x 32 and 16 x 16.
void AfxRegisterIcon(UINT nID, const char* const* xpmLarge, const char* const* xpmSmall);
// The shared icon nID, or null when there is none. Shared icons are never destroyed.
HICON AfxFindIcon(UINT nID);

// Provided by the application's resource module: registers its templates, icons
// and strings. The framework's entry calls it before the application starts.
void RegisterAppResources();
