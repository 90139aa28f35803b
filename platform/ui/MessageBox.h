// The framework's message box: a text and an OK button, captioned with the
// application's name, run modally over the innermost running dialog (else
// over the main window). A box that names no icon of its own shows the
// exclamation sign, as the framework's boxes with only an OK button do.
#pragma once

#include "platform/ui/UiTypes.h"

enum : UINT { MB_OK = 0x0000, MB_ICONEXCLAMATION = 0x0030, MB_ICONMASK = 0x00F0 };

// Text in the ANSI code page. Returns IDOK. Of the icons only the exclamation
// sign is drawn.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK);
// One of the framework's own messages (AFX_IDP_...) or a string resource.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);
