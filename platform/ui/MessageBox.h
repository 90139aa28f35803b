// The framework's message box: a text and an OK button, captioned with the
// application's name, run modally over the innermost running dialog (else
// over the main window).
#pragma once

#include "platform/ui/UiTypes.h"

enum : UINT { MB_OK = 0x0000 };

// Text in the ANSI code page. Returns IDOK.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK);
// One of the framework's own messages (AFX_IDP_...) or a string resource.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK);
