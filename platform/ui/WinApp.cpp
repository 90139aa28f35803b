#include "platform/ui/WinApp.h"

#include "platform/text/CString.h"
#include "platform/ui/Resources.h"

#include <QApplication>

namespace {
// A plain pointer, set during static construction of the application object.
CWinApp* g_pApp = nullptr;
} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName.c_str();
    }
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

void AfxEnableControlContainer(void*) {}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return QApplication::exec(); }
int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT nIDResource) const { return AfxFindIcon(nIDResource); }

void CWinApp::SetExecutable(const std::string& exePath, const std::string& cmdLine)
{
    size_t slash = exePath.find_last_of('/');
    std::string file = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
    m_strExeName = stem;
    m_pszExeName = m_strExeName.c_str();

    // The application name: string AFX_IDS_APP_TITLE when the program has one,
    // else the executable's name; a name given to the constructor wins.
    if (!m_pszAppName) {
        CString title;
        m_strAppName = title.LoadString(AFX_IDS_APP_TITLE) && !title.IsEmpty() ? title.GetString() : stem;
        m_pszAppName = m_strAppName.c_str();
    }

    // The help file: the executable's path with its extension replaced by ".HLP".
    std::string base = exePath;
    size_t extDot = base.find_last_of('.');
    if (extDot != std::string::npos && (slash == std::string::npos || extDot > slash + 1))
        base.erase(extDot);
    m_strHelpFilePath = base + ".HLP";
    m_pszHelpFilePath = m_strHelpFilePath.c_str();

    m_strCmdLine = cmdLine;
    m_lpCmdLine = &m_strCmdLine[0];
    m_nCmdShow = 1; // SW_SHOWNORMAL
}
