/*
 * Implements the dialog layer's window on top of Qt widgets. Each CWnd keeps its widget in m_hWnd
 * and a client widget in m_pClient, and FromHandle reads the CWnd pointer back from a widget
 * property. SendMessage calls WindowProc directly. WindowProc passes WM_COMMAND to OnCommand,
 * which tries the window's command map and then the application's, looks other messages up in the
 * message map, and leaves the rest to DefWindowProc. Texts are converted between CString's ANSI
 * code page and Qt's Unicode strings. Controls, timers and the system menu belong to the window
 * and are dropped by DestroyWindow, which also clears the application's main-window pointer.
 */
#include "platform/ui/Wnd.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogFrame.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Styles.h"
#include "platform/ui/WinApp.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {
// The property name under which a widget carries its CWnd pointer as a void*.
const char* const kWndProperty = "qv_cwnd";
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    if (m_hWnd)
        DestroyWindow();
    // A window object that goes away is no longer the main window, whether or
    // not its window was ever created.
    if (CWinApp* pApp = AfxGetApp())
        if (pApp->m_pMainWnd == this)
            pApp->m_pMainWnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    // A widget without the property gives an invalid QVariant, so a widget that is not part of
    // this layer yields null instead of a bad cast.
    QVariant v = hWnd->property(kWndProperty);
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // There is no message queue: the handler runs at once on the caller's thread, and its result
    // is returned here.
    return WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam))
            return 0;
        return DefWindowProc(message, wParam, lParam);
    }
    // Other messages are matched by message number alone, with id and code passed as zero. The
    // matched entry's result is returned unchanged.
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0))
        return e->pfn(this, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // The low word of wParam holds the control id and the high word the notification code. For
    // example, wParam 0x000503EC gives nID 1004 and nCode 5.
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    if (OnCmdMsg(nID, nCode))
        return TRUE;
    // Commands that no window handles go to the application (the help command).
    if (CWinApp* pApp = AfxGetApp())
        return pApp->OnCmdMsg(nID, nCode);
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before matching, so wParam 0xF013
        // is matched as 0xF010.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // SC_CLOSE is turned into a WM_CLOSE sent through WindowProc, so a message-map entry
            // for WM_CLOSE can intercept it. The other commands act on the widget directly.
            SendMessage(WM_CLOSE);
            break;
        case SC_KEYMENU:
            // Only a DialogFrame has a system menu to show; on any other widget this command does
            // nothing.
            if (auto* frame = dynamic_cast<DialogFrame*>(m_hWnd))
                frame->ShowSystemMenu(true);
            break;
        case SC_MOVE:
            // Moving by mouse is dragging the caption; this is the keyboard move.
            if (auto* frame = dynamic_cast<DialogFrame*>(m_hWnd))
                frame->StartKeyboardMove();
            break;
        case SC_MINIMIZE:
            ShowWindow(SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(SW_RESTORE);
            break;
        default:
            break;
        }
        // Every system command returns 0, whether it was acted on or not.
        return 0;
    case WM_ICONERASEBKGND: {
        HDC hDC = reinterpret_cast<HDC>(wParam);
        // The HDC is a painter passed in wParam. The client area is filled only when the painter
        // is active and a client widget exists, but 1 is returned either way.
        if (hDC && hDC->isActive() && m_pClient)
            hDC->fillRect(m_pClient->rect(), m_pClient->palette().window());
        return 1;
    }
    default:
        (void)lParam;
        // Every other message, including the WM_PAINT, WM_TIMER and WM_CLOSE sent by the handlers
        // below, returns 0 and does nothing.
        return 0;
    }
}

// These give message-map entries a base handling to fall back on. Each one calls DefWindowProc,
// where only WM_SYSCOMMAND does any work.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnTimer(UINT_PTR nIDEvent) { DefWindowProc(WM_TIMER, nIDEvent, 0); }
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // A CUserException thrown by DoDataExchange ends the exchange at that point and makes the
    // result FALSE. Any other exception reaches the caller.
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    // A linear search in template order; if two controls share an id, the first one wins.
    for (const auto& c : m_controls)
        if (c->m_nID == nID)
            return c.get();
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* c = GetDlgItem(nID))
        c->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // The string is emptied first, so an unknown id returns 0 with an empty string.
    rString.Empty();
    if (CWnd* c = GetDlgItem(nID))
        c->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    if (!m_hWnd)
        return;
    // A null pointer sets empty text. The ANSI bytes are converted to UTF-8 before Qt sees them.
    QString text = QString::fromStdString(AnsiToUtf8(lpszString ? lpszString : ""));
    // The widget's kind decides where the text goes. Edits, buttons and labels take it as their
    // contents, checked in that order, and any other widget (such as a dialog frame) takes it as
    // its title. GetWindowText reads from the same places.
    if (auto* e = qobject_cast<QLineEdit*>(m_hWnd))
        e->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(m_hWnd))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(m_hWnd))
        l->setText(text);
    else
        m_hWnd->setWindowTitle(text);
}

void CWnd::GetWindowText(CString& rString) const
{
    rString.Empty();
    if (!m_hWnd)
        return;
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(m_hWnd))
        text = e->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(m_hWnd))
        text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(m_hWnd))
        text = l->text();
    else
        text = m_hWnd->windowTitle();
    // The length is passed explicitly, so the CString holds exactly the converted bytes.
    std::string ansi = Utf8ToAnsi(text.toStdString());
    rString = CString(ansi.data(), static_cast<int>(ansi.size()));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    if (!m_hWnd)
        return 0;
    // For a new id, operator[] inserts a null pointer, so the QTimer is created once and then
    // reused on later calls with the same id.
    QTimer*& timer = m_timers[nIDEvent];
    if (!timer)
        timer = new QTimer(m_hWnd); // ends with the window
    // Disconnecting drops the previous tick handler, so setting an id again never leaves two
    // handlers firing. Calling start() on a running timer restarts it with the new period.
    timer->disconnect();
    // The lambda captures this, so the CWnd must outlive the timer. Using the widget as the
    // connection's context ends the connection when the widget goes.
    QObject::connect(timer, &QTimer::timeout, m_hWnd, [this, nIDEvent, lpfnTimer] {
        if (lpfnTimer)
            lpfnTimer(m_hWnd, WM_TIMER, nIDEvent, 0);
        else
            SendMessage(WM_TIMER, nIDEvent, 0);
    });
    // Periods below 10 ms are raised to 10: 0 or 5 become 10, while 250 stays 250. The upper clamp
    // keeps the value within int.
    timer->start(static_cast<int>(nElapse < 10 ? 10 : nElapse > 0x7FFFFFFF ? 0x7FFFFFFF : nElapse));
    return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    // Deleted later: the timer may be the one whose tick is being handled.
    it->second->stop();
    it->second->deleteLater();
    // After the erase, IsTimerSet reports false at once, even though the QTimer object lives on
    // until the event loop deletes it.
    m_timers.erase(it);
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    // A window whose style lacks WS_SYSMENU has no system menu; the status dialog's template is
    // one example.
    if (!m_hWnd || !(m_dwStyle & WS_SYSMENU))
        return nullptr;
    // The menu is built on first request and rebuilt on revert, so items a caller appends stay
    // until the next revert.
    if (bRevert || !m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        m_pSystemMenu->AppendUtf8(MF_STRING, SC_MOVE, "移动(&M)");
        m_pSystemMenu->AppendUtf8(MF_SEPARATOR, 0, "");
        m_pSystemMenu->AppendUtf8(MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
    }
    return bRevert ? nullptr : m_pSystemMenu.get();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    HICON old = bBigIcon ? m_hIconBig : m_hIconSmall;
    (bBigIcon ? m_hIconBig : m_hIconSmall) = hIcon;
    if (m_hWnd) {
        // The window icon prefers the big image and the caption icon prefers the small one, each
        // falling back to the other. Setting only one of them therefore still shows an icon in
        // both places.
        m_hWnd->setWindowIcon(IconToQIcon(m_hIconBig ? m_hIconBig : m_hIconSmall));
        if (auto* frame = dynamic_cast<DialogFrame*>(m_hWnd))
            frame->SetCaptionIcon(m_hIconSmall ? m_hIconSmall : m_hIconBig);
    }
    return old;
}

BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->isMinimized(); }
BOOL CWnd::IsWindowVisible() const { return m_hWnd && m_hWnd->isVisible(); }
BOOL CWnd::IsWindowEnabled() const
{
    // For a dialog frame, the input flag decides, not Qt's enabled state. A null m_hWnd fails the
    // cast and falls through to FALSE.
    if (auto* frame = dynamic_cast<DialogFrame*>(m_hWnd))
        return frame->IsInputEnabled();
    return m_hWnd && m_hWnd->isEnabled();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    if (!m_hWnd)
        return FALSE;
    // A disabled dialog window takes no input but keeps its look: its controls
    // are not greyed. A disabled control is greyed.
    if (auto* frame = dynamic_cast<DialogFrame*>(m_hWnd)) {
        BOOL wasDisabled = !frame->IsInputEnabled();
        frame->SetInputEnabled(bEnable != FALSE);
        return wasDisabled;
    }
    BOOL wasDisabled = !m_hWnd->isEnabled();
    m_hWnd->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!m_hWnd)
        return FALSE;
    // The result reports visibility before the command, not whether the command worked.
    BOOL wasVisible = m_hWnd->isVisible();
    switch (nCmdShow) {
    case SW_HIDE:
        m_hWnd->hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        m_hWnd->showMinimized();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        m_hWnd->showNormal();
        break;
    // Any other command, such as SW_SHOW, just shows the widget in its current state.
    default:
        m_hWnd->show();
        break;
    }
    return wasVisible;
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    // The client widget is preferred, so a dialog's client rect leaves out its caption. Left and
    // top are always 0.
    QWidget* w = m_pClient ? m_pClient : m_hWnd;
    *lpRect = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    if (!m_hWnd) {
        *lpRect = RECT{0, 0, 0, 0};
        return;
    }
    // Right and bottom lie just outside the widget: a 100 x 40 widget at (10, 20) on screen gives
    // {10, 20, 110, 60}.
    QRect r(m_hWnd->mapToGlobal(QPoint(0, 0)), m_hWnd->size());
    *lpRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::Invalidate()
{
    if (m_hWnd)
        m_hWnd->update();
}

CWnd* CWnd::SetFocus()
{
    if (m_hWnd)
        m_hWnd->setFocus(Qt::OtherFocusReason);
    // Returns this even when there is no widget, not the window that had focus before.
    return this;
}

void CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return;
    if (CWinApp* pApp = AfxGetApp())
        if (pApp->m_pMainWnd == this)
            pApp->m_pMainWnd = nullptr;
    for (auto& c : m_controls)
        c->m_hWnd = c->m_pClient = nullptr; // the widgets go with the frame
    m_controls.clear();
    m_timers.clear(); // the timers are children of the frame
    m_pSystemMenu.reset();
    // Both pointers are cleared before any deletion, so the CWnd never keeps a pointer to a
    // deleted widget.
    QWidget* w = m_hWnd;
    m_hWnd = m_pClient = nullptr;
    // Only a widget with no Qt parent is deleted here; a widget that has a parent is left for that
    // parent to delete.
    if (w->parent() == nullptr)
        delete w;
}
