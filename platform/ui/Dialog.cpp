#include "platform/ui/Dialog.h"

#include "platform/ui/DialogBuilder.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Styles.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowManagerHints.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

std::vector<CDialog*>& ModalStack()
{
    static std::vector<CDialog*> stack;
    return stack;
}

} // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate)
{
    m_pParentWnd = pParentWnd;
}

CDialog::~CDialog() { DestroyWindow(); }

BOOL CDialog::InitModalIndirect(const DialogTemplate* pTemplate, CWnd* pParentWnd)
{
    m_pTemplate = pTemplate;
    m_pParentWnd = pParentWnd;
    return pTemplate != nullptr;
}

CDialog* CDialog::GetModalDialog() { return ModalStack().empty() ? nullptr : ModalStack().back(); }

INT_PTR CDialog::DoModal()
{
    const DialogTemplate* t = m_pTemplate ? m_pTemplate : AfxFindDialogTemplate(m_nIDTemplate);
    if (!t || m_hWnd || !qApp)
        return -1;
    m_pTemplate = t;

    // The owner: the given parent, else the application's main window.
    CWnd* pOwner = m_pParentWnd;
    if (!pOwner)
        if (CWinApp* pApp = AfxGetApp())
            pOwner = pApp->m_pMainWnd;
    if (pOwner == this || (pOwner && !pOwner->GetSafeHwnd()))
        pOwner = nullptr;

    // The owner is disabled for the run; its focus comes back afterwards.
    m_pModalOwner = pOwner;
    m_restoreOwner = false;
    if (pOwner) {
        m_ownerFocus = pOwner->GetSafeHwnd()->focusWidget();
        m_restoreOwner = pOwner->IsWindowEnabled();
        pOwner->EnableWindow(FALSE);
    }

    CDialogBuilder::Build(this, t);
    if (pOwner) {
        // Owned by its owner for the window manager too: a transient dialog
        // window, with no taskbar entry of its own, iconified and restored with
        // its owner. The frame is still the one drawn here.
        m_hWnd->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        m_hWnd->winId(); // creates the native windows, to give the one its owner
        pOwner->GetSafeHwnd()->winId();
        if (m_hWnd->windowHandle() && pOwner->GetSafeHwnd()->windowHandle())
            m_hWnd->windowHandle()->setTransientParent(pOwner->GetSafeHwnd()->windowHandle());
        // Taskbars whose managers do not leave transient windows out by
        // themselves learn it before the window maps.
        SetSkipTaskbarAndPager(m_hWnd);
    }

    m_nModalResult = -1;
    m_bEnded = false;
    ModalStack().push_back(this);

    BOOL bSetFocus = OnInitDialog();
    if (!m_bEnded && m_hWnd) {
        CentreWindow(pOwner);
        m_hWnd->show();
        m_hWnd->activateWindow();
        if (bSetFocus)
            NextDlgCtrl(false);
        if (!m_bEnded) {
            QEventLoop loop;
            m_pLoop = &loop;
            loop.exec(QEventLoop::DialogExec);
            m_pLoop = nullptr;
        }
    }

    RestoreOwner();
    ModalStack().erase(std::find(ModalStack().begin(), ModalStack().end(), this));
    m_pModalOwner = nullptr;
    DestroyWindow();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = true;
    // The owner takes the activation back before the dialog goes, so that a
    // window manager hands it to the owner rather than to another program.
    QPointer<QWidget> owner;
    if (m_pLoop && GetModalDialog() == this && m_restoreOwner && m_pModalOwner)
        owner = m_pModalOwner->GetSafeHwnd();
    if (m_pLoop && GetModalDialog() == this)
        RestoreOwner();
    if (m_hWnd)
        m_hWnd->hide();
    // A window manager may still hand the activation on elsewhere as the
    // dialog goes (icewm to the window that had it before the dialog): the
    // owner asks for it once more then.
    if (owner)
        QTimer::singleShot(0, owner, [owner] {
            if (owner->isVisible() && !owner->isActiveWindow()) {
                owner->raise();
                owner->activateWindow();
            }
        });
    if (m_pLoop)
        m_pLoop->exit();
}

void CDialog::RestoreOwner()
{
    if (!m_restoreOwner)
        return;
    m_restoreOwner = false;
    if (!m_pModalOwner || !m_pModalOwner->GetSafeHwnd())
        return;
    m_pModalOwner->EnableWindow(TRUE);
    // A window manager that hands the keyboard back to the owner on its own
    // when the dialog goes may leave it under other windows: it is raised,
    // and activated by the window manager's request (Qt sends
    // _NET_ACTIVE_WINDOW), before its control takes the focus.
    QWidget* owner = m_pModalOwner->GetSafeHwnd();
    owner->raise();
    owner->activateWindow();
    if (m_ownerFocus && m_ownerFocus->isEnabled())
        m_ownerFocus->setFocus(Qt::ActiveWindowFocusReason);
}

void CDialog::BringForward()
{
    if (!m_hWnd || !m_hWnd->isVisible())
        return;
    // Minimised owners first, the outermost first: some window managers map
    // no dialog of a minimised owner (metacity), others restore the dialog
    // alone (fluxbox).
    std::vector<QWidget*> owners;
    for (CWnd* p = GetModalOwner(); p && p->GetSafeHwnd();) {
        owners.insert(owners.begin(), p->GetSafeHwnd());
        auto* pDlg = dynamic_cast<CDialog*>(p);
        p = pDlg ? pDlg->GetModalOwner() : nullptr;
    }
    for (QWidget* w : owners)
        if (w->isMinimized())
            w->showNormal();
    if (m_hWnd->isMinimized())
        m_hWnd->showNormal();
    RaiseWithOwners();
    m_hWnd->activateWindow();
}

void CDialog::RaiseWithOwners()
{
    // The owners first, the outermost at the bottom, so that each stays just
    // below what it owns.
    std::vector<QWidget*> windows;
    for (CDialog* p = this; p && p->GetSafeHwnd(); p = dynamic_cast<CDialog*>(p->GetModalOwner())) {
        windows.insert(windows.begin(), p->GetSafeHwnd());
        if (p->GetModalOwner() && !dynamic_cast<CDialog*>(p->GetModalOwner()) && p->GetModalOwner()->GetSafeHwnd())
            windows.insert(windows.begin(), p->GetModalOwner()->GetSafeHwnd());
    }
    for (QWidget* w : windows)
        w->raise();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return; // a field that cannot be read back keeps the dialog open
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A dialog's close request is the cancel command.
    if (message == WM_CLOSE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

int CDialog::GetDefID() const
{
    for (const auto& c : m_controls)
        if (c->GetSafeHwnd() && qobject_cast<QPushButton*>(c->GetSafeHwnd()) &&
            (c->GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return c->GetDlgCtrlID();
    return IDOK;
}

BOOL CDialog::NextDlgCtrl(bool bPrevious)
{
    int n = static_cast<int>(m_controls.size());
    if (n == 0)
        return FALSE;
    // Where the focus is now, in template order.
    int current = -1;
    QWidget* focus = m_hWnd ? m_hWnd->focusWidget() : nullptr;
    for (int i = 0; i < n; ++i)
        if (m_controls[i]->GetSafeHwnd() == focus)
            current = i;
    int step = bPrevious ? -1 : 1;
    int i = current < 0 ? (bPrevious ? n : -1) : current;
    for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        CWnd* c = m_controls[i].get();
        QWidget* w = c->GetSafeHwnd();
        if (w && (c->GetStyle() & WS_TABSTOP) && w->isEnabled() && !w->isHidden() &&
            w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(bPrevious ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return TRUE;
        }
    }
    return FALSE;
}

void CDialog::CentreWindow(CWnd* pOwner)
{
    const DialogTemplate* t = m_pTemplate;
    QWidget* w = m_hWnd;
    QWidget* ownerWidget = pOwner ? pOwner->GetSafeHwnd() : nullptr;
    QScreen* screen = ownerWidget && ownerWidget->screen() ? ownerWidget->screen() : QGuiApplication::primaryScreen();
    QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);

    bool centre = (t->style & DS_CENTER) || (t->x == 0 && t->y == 0 && !(t->style & (DS_ABSALIGN | DS_CENTERMOUSE)));
    QPoint topLeft;
    if (centre) {
        // Over a visible, not minimised owner; else in the work area.
        bool overOwner = ownerWidget && ownerWidget->isVisible() && !ownerWidget->isMinimized();
        // The owner's frame is its own drawing: its geometry is the whole window
        // (a window manager's idea of frame margins only blurs it while it maps).
        QRect around = overOwner ? ownerWidget->geometry() : work;
        topLeft = QPoint(around.left() + (around.width() - w->width()) / 2,
                         around.top() + (around.height() - w->height()) / 2);
    } else {
        QRect pos = DialogUnitsToPixels(t->x, t->y, 0, 0, m_baseUnits);
        QPoint origin = (ownerWidget && !(t->style & DS_ABSALIGN))
                            ? pOwner->GetClientWidget()->mapToGlobal(QPoint(0, 0))
                            : QPoint(0, 0);
        topLeft = origin + pos.topLeft();
    }
    // Keep the window inside the work area.
    topLeft.setX(std::max(work.left(), std::min(topLeft.x(), work.right() + 1 - w->width())));
    topLeft.setY(std::max(work.top(), std::min(topLeft.y(), work.bottom() + 1 - w->height())));
    w->move(topLeft);
}
