#include "platform/ui/DialogFrame.h"

#include "platform/ui/CaptionBar.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Styles.h"
#include "platform/ui/SystemMenuIcon.h"
#include "platform/ui/WindowManagerHints.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

// The client area: sends WM_PAINT to its window when Qt paints it.
class ClientArea : public QWidget
{
public:
    ClientArea(CWnd* pWnd, QWidget* parent) : QWidget(parent), m_pWnd(pWnd) { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent*) override { m_pWnd->SendMessage(WM_PAINT); }

private:
    CWnd* m_pWnd;
};

// The program's window that was activated last, while the program has the
// activation; null once another program has it. Qt activates the new window
// before it deactivates the old one, so on an activation this is still the
// window that had it before.
QPointer<QWidget>& LastActiveWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

bool DialogFrame::ActivatedFromOwnWindow() const
{
    // One minimised or gone meanwhile hands nothing over: the window manager
    // activates what is left on the screen.
    QWidget* last = LastActiveWindow();
    return last && last != this && last->isVisible() && !last->isMinimized();
}

DialogFrame::DialogFrame(CWnd* pWnd, DWORD dwStyle, const QFont& font)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_pWnd(pWnd), m_dwStyle(dwStyle),
      m_keyboardMove(this, [this] { WatchApplication(); }),
      m_inputGuard(this, [this](bool bActivated) {
          // The activation that a window manager hands on to the owner of a
          // dialog that it is minimising (it has taken the dialog off the
          // screen already) does not bring the dialog back: the owner follows
          // it instead.
          CDialog* pModal = CDialog::GetModalDialog();
          QWindow* modal = pModal && pModal->GetSafeHwnd() ? pModal->GetSafeHwnd()->windowHandle() : nullptr;
          if (bActivated && (m_minimisingWithDialog || (modal && !modal->isExposed())))
              return;
          // An activation handed over from another of the program's windows
          // (a window manager's answer to the owner's raise just below its
          // dialog: xfwm4 activates a window that raises itself) goes back to
          // the dialog without a further raise, which the manager would answer
          // the same way, and so on for ever.
          if (bActivated && ActivatedFromOwnWindow()) {
              QTimer::singleShot(0, this, [] {
                  CDialog* pTop = CDialog::GetModalDialog();
                  if (pTop && pTop->GetSafeHwnd() && pTop->GetSafeHwnd()->isVisible())
                      pTop->GetSafeHwnd()->activateWindow();
              });
              return;
          }
          BringModalDialogForward();
      })
{
    setFont(font);
    setAttribute(Qt::WA_QuitOnClose, false);
    if ((dwStyle & WS_CAPTION) == WS_CAPTION) {
        m_caption = new CaptionBar(pWnd, dwStyle & WS_SYSMENU, [this](UINT nCommand) { SendSysCommand(nCommand); },
                                   this);
        if (m_caption->Icon())
            m_caption->Icon()->setVisible(!(dwStyle & DS_MODALFRAME));
    }
    m_client = new ClientArea(pWnd, this);
    m_client->move(kBorder, kBorder + (m_caption ? m_caption->height() : 0));
}

QAbstractButton* DialogFrame::IconButton() const { return m_caption ? m_caption->Icon() : nullptr; }
QAbstractButton* DialogFrame::CloseBox() const { return m_caption ? m_caption->CloseBox() : nullptr; }

void DialogFrame::SetClientSize(const QSize& size)
{
    m_client->resize(size);
    int captionHeight = m_caption ? m_caption->height() : 0;
    setFixedSize(size.width() + 2 * kBorder, size.height() + captionHeight + 2 * kBorder);
    if (m_caption)
        m_caption->Place(QPoint(kBorder, kBorder), size.width());
}

QRect DialogFrame::CaptionRect() const
{
    return QRect(kBorder, kBorder, width() - 2 * kBorder, m_caption ? m_caption->height() : 0);
}

void DialogFrame::SetCaptionIcon(HICON hIcon)
{
    if (SystemMenuIcon* icon = m_caption ? m_caption->Icon() : nullptr) {
        icon->SetImage(hIcon ? (hIcon->small.isNull() ? hIcon->large : hIcon->small) : QImage());
        icon->setVisible(hIcon || !(m_dwStyle & DS_MODALFRAME));
        m_caption->update();
    }
}

void DialogFrame::SendSysCommand(UINT nCommand)
{
    // Sent after the mouse or menu event is done, like a posted message. A
    // modal dialog may have disabled the window meanwhile: a second close
    // request or click that was waiting behind the one that opened it. The
    // window refuses it then, as any input while it is disabled.
    QPointer<DialogFrame> self(this);
    QTimer::singleShot(0, this, [self, nCommand] {
        if (!self)
            return;
        if (!self->m_inputEnabled) {
            self->BringModalDialogForward();
            return;
        }
        self->m_pWnd->SendMessage(WM_SYSCOMMAND, nCommand, 0);
    });
}

void DialogFrame::ShowSystemMenu(bool bFromKeyboard)
{
    if (!m_caption || !m_caption->Icon())
        return;
    QPoint at = m_caption->HasIcon() ? IconButton()->mapToGlobal(QPoint(0, IconButton()->height()))
                                     : mapToGlobal(CaptionRect().bottomLeft() + QPoint(0, 1));
    m_caption->Icon()->ShowMenu(at, bFromKeyboard);
}

void DialogFrame::ShowSystemMenuAt(const QPoint& globalPos)
{
    if (m_caption && m_caption->Icon())
        m_caption->Icon()->ShowMenu(globalPos, false);
}

QMenu* DialogFrame::SystemMenuPopup() const { return m_caption && m_caption->Icon() ? m_caption->Icon()->Menu() : nullptr; }

void DialogFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // A raised dialog border.
    p.fillRect(r, palette().window());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void DialogFrame::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange) {
        m_keyboardMove.ActivationChanged();
        bool fromOwnWindow = ActivatedFromOwnWindow();
        if (isActiveWindow())
            LastActiveWindow() = this;
        else if (LastActiveWindow() == this && !QApplication::activeWindow())
            LastActiveWindow() = nullptr; // another program has it now
        // A modal dialog activated from outside the program (a taskbar, a
        // click) brings its owners with it, and asks for the activation once
        // more, as a window manager may hand it to an owner that raises itself
        // (xfwm4 does). One handed over within the program (a dialog opening
        // or ending, an owner handing it back) raises nothing: each raise
        // would start the exchange again.
        auto* pDlg = dynamic_cast<CDialog*>(m_pWnd);
        if (isActiveWindow() && pDlg && pDlg->GetModalOwner() && !fromOwnWindow)
            pDlg->BringForward();
    }
    if (e->type() == QEvent::WindowStateChange)
        WindowStateChanged(static_cast<QWindowStateChangeEvent*>(e)->oldState());
    if (m_caption && (e->type() == QEvent::ActivationChange || e->type() == QEvent::WindowTitleChange))
        m_caption->update();
    QWidget::changeEvent(e);
}

void DialogFrame::closeEvent(QCloseEvent* e)
{
    // A close request from outside (a window manager's close button or key, a
    // taskbar) takes the same road as the close box. A window disabled by a
    // modal dialog refuses it and brings that dialog forward, as for a click.
    e->ignore();
    if (!m_inputEnabled) {
        BringModalDialogForward();
        return;
    }
    SendSysCommand(SC_CLOSE);
}

void DialogFrame::BringModalDialogForward()
{
    QTimer::singleShot(0, this, [] {
        if (CDialog* pModal = CDialog::GetModalDialog())
            pModal->BringForward();
    });
}

void DialogFrame::WindowStateChanged(Qt::WindowStates oldState)
{
    bool restored = (oldState & Qt::WindowMinimized) && !isMinimized();
    // Minimising through Qt leaves the window asking to start iconic; a
    // window manager that starts anew would minimise it again.
    if (restored)
        SetInitialStateNormal(this);
    // A disabled owner that is restored brings its modal dialog back with it.
    if (restored && !m_inputEnabled)
        BringModalDialogForward();
    // A modal dialog minimised on its own takes its owner with it: it has no
    // taskbar entry of its own, and the owner's entry brings both back.
    auto* pDlg = dynamic_cast<CDialog*>(m_pWnd);
    CWnd* pOwner = pDlg && pDlg == CDialog::GetModalDialog() ? pDlg->GetModalOwner() : nullptr;
    auto* owner = pOwner ? dynamic_cast<DialogFrame*>(pOwner->GetSafeHwnd()) : nullptr;
    if (isMinimized() && !(oldState & Qt::WindowMinimized) && owner && owner->isVisible() && !owner->isMinimized()) {
        owner->m_minimisingWithDialog = true;
        owner->showMinimized();
    }
    if (isMinimized() || restored)
        m_minimisingWithDialog = false;
}

void DialogFrame::SetInputEnabled(bool bEnabled)
{
    if (m_inputEnabled == bEnabled)
        return;
    m_inputEnabled = bEnabled;
    if (!bEnabled) {
        if (m_caption)
            m_caption->CancelDrag();
        if (m_keyboardMove.IsMoving())
            m_keyboardMove.End(true);
    }
    WatchApplication();
}

// The frame watches the whole application, as the input of its controls and
// of popups has to be seen before they take it.
void DialogFrame::WatchApplication()
{
    if (!m_inputEnabled || m_keyboardMove.IsMoving())
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* e)
{
    // The keyboard move takes all input of the application, that of this
    // window included, before the guard of a disabled window looks at it.
    if (m_keyboardMove.IsMoving())
        return m_keyboardMove.Filter(e);
    if (!m_inputEnabled)
        return m_inputGuard.Filter(watched, e);
    return false;
}
