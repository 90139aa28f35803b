// The application object: one per process, found by the framework's entry,
// which sets its name and help path and calls InitInstance.
#pragma once

#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <string>

class CWnd;

class CWinApp : public CCmdTarget
{
public:
    // Registers this object as the process's application object.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // The message loop, for an application whose InitInstance returns TRUE.
    virtual int Run();
    virtual int ExitInstance();

    // The shared icon nIDResource at the standard icon size, or null.
    HICON LoadIcon(UINT nIDResource) const;
    // Nothing to switch on here; reports success.
    BOOL Enable3dControlsStatic() { return TRUE; }

    // The help command: asks the help engine for the focused dialog's topic.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;      // the executable's file name without extension
    const char* m_pszHelpFilePath = nullptr; // the executable's path with ".HLP"
    const char* m_pszExeName = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = 0;

    // Sets the names and paths above from the executable's path and the arguments.
    void SetExecutable(const std::string& exePath, const std::string& cmdLine);

private:
    std::string m_strAppName, m_strHelpFilePath, m_strExeName, m_strCmdLine;

    DECLARE_MESSAGE_MAP()
};

// The application object, or null.
CWinApp* AfxGetApp();

// No ActiveX controls here: kept for the program's start-up, does nothing.
void AfxEnableControlContainer(void* pOccManager = nullptr);
