// A window of the dialog layer: a dialog or one of its controls. Messages reach
// the window's message map through SendMessage; what no entry handles gets the
// default handling of DefWindowProc. The window itself is a Qt widget.
#pragma once

#include "platform/text/CString.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Rect.h"
#include "platform/ui/UiTypes.h"

#include <map>
#include <memory>
#include <vector>

class CDataExchange;
class CMenu;
class QTimer;

class CWnd : public CCmdTarget
{
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The widget that shows the window (a dialog's whole frame, or the control);
    // null while the window does not exist.
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The CWnd behind a widget of this layer (a dialog frame or a control), or null.
    static CWnd* FromHandle(HWND hWnd);

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: the window's map chain first, then the application's.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);

    // Data exchange between the controls and the members.
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Controls. Texts are in the ANSI code page.
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const { return m_nID; }
    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetWindowText(LPCTSTR lpszString);
    void GetWindowText(CString& rString) const;
    // The controls in template order.
    const std::vector<std::unique_ptr<CWnd>>& GetControls() const { return m_controls; }

    // Timers: WM_TIMER every nElapse ms (10 at least), or lpfnTimer when given.
    // Setting an id again restarts it with the new period.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    bool IsTimerSet(UINT_PTR nIDEvent) const { return m_timers.count(nIDEvent) != 0; }

    // The system menu, or null when the window has none: Move, a separator and
    // Close as it stands. With bRevert TRUE the menu goes back to these
    // standard items and null is returned.
    CMenu* GetSystemMenu(BOOL bRevert);

    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const { return bBigIcon ? m_hIconBig : m_hIconSmall; }

    // State and geometry.
    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    // Returns nonzero when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL ShowWindow(int nCmdShow);
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void Invalidate();
    CWnd* SetFocus();
    DWORD GetStyle() const { return m_dwStyle; }

    // The widget of the client area (a dialog's area under its caption); the
    // control itself for a control.
    QWidget* GetClientWidget() const { return m_pClient; }

protected:
    // Default handling of the messages that maps route to these names.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnClose();

    // Destroys the window and its controls and timers.
    void DestroyWindow();

    HWND m_hWnd = nullptr;
    QWidget* m_pClient = nullptr;
    int m_nID = 0;
    DWORD m_dwStyle = 0;
    CWnd* m_pParentWnd = nullptr; // the parent given to a dialog; a control's dialog
    std::vector<std::unique_ptr<CWnd>> m_controls;
    std::map<UINT_PTR, QTimer*> m_timers;
    std::unique_ptr<CMenu> m_pSystemMenu;
    HICON m_hIconBig = nullptr;
    HICON m_hIconSmall = nullptr;

    friend class CDialogBuilder;

    DECLARE_MESSAGE_MAP()
};
