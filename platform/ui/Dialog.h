// Modal dialogs built from a dialog template.
//
// DoModal creates the window from the template, disables the owner (the given
// parent, else the application's main window), makes the window its owner's
// transient dialog for the window manager, runs OnInitDialog, centres and
// shows the window and runs a nested event loop until EndDialog. Timers of the
// owner keep firing meanwhile. Keyboard: Tab and Shift+Tab move between tab
// stops in template order, Enter presses the focused push button or else the
// default button, Esc gives IDCANCEL, Alt+F4 and the close box give SC_CLOSE,
// Alt+Space opens the system menu and F1 (no Shift, Ctrl or Alt) the help command.
#pragma once

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Wnd.h"

#include <QPointer>
#include <QWidget>

struct DialogTemplate;
class QEventLoop;

class CDialog : public CWnd
{
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Uses a template held in memory instead of a registered one.
    BOOL InitModalIndirect(const DialogTemplate* pTemplate, CWnd* pParentWnd = nullptr);

    // Runs the dialog; returns the value given to EndDialog, or -1 when the
    // window cannot be created (no such template, or already running).
    virtual INT_PTR DoModal();
    // Ends the modal run with nResult.
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The id of the default push button: the first BS_DEFPUSHBUTTON, else IDOK.
    int GetDefID() const;
    // Moves the focus to the next (or previous) tab stop; FALSE when there is none.
    BOOL NextDlgCtrl(bool bPrevious);
    const DialogTemplate* GetTemplate() const { return m_pTemplate; }
    DialogBaseUnits GetBaseUnits() const { return m_baseUnits; }
    bool IsModalRunning() const { return m_pLoop != nullptr; }

    // The innermost dialog whose modal run is going on, or null.
    static CDialog* GetModalDialog();
    // The window that the modal run disables, or null (also outside a run).
    CWnd* GetModalOwner() const { return m_pModalOwner; }
    // Brings the window forward: restored when minimised, raised with its
    // owners just below it, and activated.
    void BringForward();
    // Raises the window's owners, each just below what it owns, and then the
    // window itself.
    void RaiseWithOwners();

    UINT m_nIDHelp = 0; // the template id: the dialog's help topic

protected:
    UINT m_nIDTemplate = 0;
    const DialogTemplate* m_pTemplate = nullptr;

private:
    bool CreateDialogWindow(CWnd* pOwner);
    void CentreWindow(CWnd* pOwner);
    // Enables the owner again, if the run disabled it, raises it and asks the
    // window manager to activate it, and gives it back its focus.
    void RestoreOwner();

    DialogBaseUnits m_baseUnits{0, 0};
    int m_nModalResult = -1;
    bool m_bEnded = false;
    QEventLoop* m_pLoop = nullptr;
    CWnd* m_pModalOwner = nullptr;
    bool m_restoreOwner = false;
    QPointer<QWidget> m_ownerFocus;

    friend class CDialogBuilder;

    DECLARE_MESSAGE_MAP()
};
