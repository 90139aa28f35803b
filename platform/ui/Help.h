// The help command. F1 sends ID_HELP to the main window; the application's map
// gives it to CWinApp::OnHelp, which asks the help engine for the topic of the
// dialog that has the focus: HELP_CONTEXT with HID_BASE_RESOURCE plus the
// dialog's template id, in the help file named after the executable. Linux has
// no such engine, so the framework then shows "启动帮助失败。".
#pragma once

#include "platform/ui/UiTypes.h"

#include <functional>

class CDialog;

// F1 in pDlg (no Shift, Ctrl or Alt held): ID_HELP to the main window, or to
// pDlg when there is no main window.
void AfxSendHelpCommand(CDialog* pDlg);

// The help engine. Returns FALSE when it cannot be started, which is always the
// case here unless a test has put an engine in place.
BOOL WinHelp(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, DWORD_PTR dwData);

// Test hook: the engine that WinHelp calls; an empty function removes it.
void SetHelpEngineForTesting(std::function<BOOL(LPCSTR lpszHelp, UINT uCommand, DWORD_PTR dwData)> engine);
