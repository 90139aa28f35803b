#include "app/Quorvex.h"

#include "app/QuorvexDlg.h"

BEGIN_MESSAGE_MAP(CQuorvexApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CQuorvexApp::CQuorvexApp() : CWinApp(nullptr) {}

CQuorvexApp::~CQuorvexApp() = default;

// The one application object, built right after the crawl state.
__attribute__((init_priority(1006))) CQuorvexApp theApp;

// Runs the main dialog and returns FALSE, so that the program ends when the
// dialog closes, without a message loop of its own.
BOOL CQuorvexApp::InitInstance()
{
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CQuorvexDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
