/*
 * Routes F1 to help. AfxSendHelpCommand sends ID_HELP as a WM_COMMAND, and CWinApp::OnHelp picks
 * the dialog to help with and calls WinHelp with that dialog's context. If the call fails, the
 * framework's message box is shown. The engine is held in a function-local static that only
 * SetHelpEngineForTesting fills, so WinHelp returns FALSE while it is empty.
 */
#include "platform/ui/Help.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QWidget>

namespace {

std::function<BOOL(LPCSTR, UINT, DWORD_PTR)>& Engine()
{
    // A function-local static is built on first use, so a test can set it before any other static
    // needs it.
    static std::function<BOOL(LPCSTR, UINT, DWORD_PTR)> engine;
    return engine;
}

// The dialog that has the keyboard focus; else the innermost modal dialog.
CDialog* FocusedDialog()
{
    // The focus widget's top-level window comes first, then the active window, and only then the
    // modal-dialog stack.
    if (QWidget* focus = QApplication::focusWidget())
        if (auto* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandle(focus->window())))
            return pDlg;
    if (QWidget* active = QApplication::activeWindow())
        if (auto* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandle(active)))
            return pDlg;
    return CDialog::GetModalDialog();
}

} // namespace

void SetHelpEngineForTesting(std::function<BOOL(LPCSTR, UINT, DWORD_PTR)> engine) { Engine() = std::move(engine); }

BOOL WinHelp(HWND, LPCSTR lpszHelp, UINT uCommand, DWORD_PTR dwData)
{
    return Engine() ? Engine()(lpszHelp, uCommand, dwData) : FALSE;
}

void AfxSendHelpCommand(CDialog* pDlg)
{
    CWinApp* pApp = AfxGetApp();
    // A main window without a handle counts as no main window, so the dialog itself gets the
    // command.
    CWnd* pTarget = pApp && pApp->m_pMainWnd && pApp->m_pMainWnd->GetSafeHwnd() ? pApp->m_pMainWnd : pDlg;
    if (pTarget)
        pTarget->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), 0), 0);
}

void CWinApp::OnHelp()
{
    CDialog* pDlg = FocusedDialog();
    // A window without a help topic of its own (a message box) asks for none.
    if (!pDlg || pDlg->m_nIDHelp == 0)
        return;
    // The topic id is the dialog's template id offset by HID_BASE_RESOURCE.
    DWORD_PTR context = HID_BASE_RESOURCE + pDlg->m_nIDHelp;
    HWND hMain = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : pDlg->GetSafeHwnd();
    if (!WinHelp(hMain, m_pszHelpFilePath ? m_pszHelpFilePath : "", HELP_CONTEXT, context))
        AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}
