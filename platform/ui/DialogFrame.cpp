#include "platform/ui/DialogFrame.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Icon.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Styles.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <functional>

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

// The close box: a small raised square with a cross.
class CaptionCloseBox : public QAbstractButton
{
public:
    explicit CaptionCloseBox(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 14);
        setToolTip(QString::fromUtf8("关闭"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect r = rect();
        bool down = isDown();
        p.fillRect(r, palette().button());
        p.setPen(down ? Qt::black : Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? Qt::white : Qt::black);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        int off = down ? 1 : 0;
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(QPoint(4 + off, 3 + off), QPoint(11 + off, 10 + off));
        p.drawLine(QPoint(11 + off, 3 + off), QPoint(4 + off, 10 + off));
    }
};

// The caption icon: shows the window's small icon; a press opens the system
// menu, and a second left press soon after the first closes the window (see
// DialogFrame::IconPressed).
class CaptionIcon : public QAbstractButton
{
public:
    CaptionIcon(QWidget* parent, std::function<void(const QPoint&, Qt::MouseButton, bool)> onPress)
        : QAbstractButton(parent), m_onPress(std::move(onPress))
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 16);
    }
    void SetImage(const QImage& image)
    {
        m_image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!m_image.isNull()) {
            p.drawImage(rect(), m_image);
            return;
        }
        // No icon of its own: a plain window glyph.
        p.setPen(Qt::white);
        p.drawRect(QRect(2, 3, 11, 9));
        p.fillRect(QRect(3, 4, 10, 2), Qt::white);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            m_onPress(e->globalPosition().toPoint(), e->button(), false);
    }
    // Qt gives the second press of a double click as this event alone. The
    // double click is told from the presses themselves, as the second press
    // may reach the open system menu instead of the icon.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            m_onPress(e->globalPosition().toPoint(), e->button(), true);
    }

private:
    std::function<void(const QPoint&, Qt::MouseButton, bool)> m_onPress;
    QImage m_image;
};

// Whether the font's family has a bold face of its own.
bool HasBoldFace(const QFont& font)
{
    QString family = QFontInfo(font).family();
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) >= QFont::DemiBold)
            return true;
    return false;
}

} // namespace

DialogFrame::DialogFrame(CWnd* pWnd, DWORD dwStyle, const QFont& font)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_pWnd(pWnd), m_dwStyle(dwStyle)
{
    setFont(font);
    setAttribute(Qt::WA_QuitOnClose, false);
    if ((dwStyle & WS_CAPTION) == WS_CAPTION) {
        QFont bold = font;
        bold.setBold(true);
        m_captionHeight = std::max(18, QFontMetrics(bold).height() + 6);
        m_captionHasBoldFace = HasBoldFace(bold);
        if (dwStyle & WS_SYSMENU) {
            m_iconButton = new CaptionIcon(
                this, [this](const QPoint& at, Qt::MouseButton button, bool doubleClickEvent) {
                    IconPressed(at, button, doubleClickEvent);
                });
            auto* close = new CaptionCloseBox(this);
            connect(close, &QAbstractButton::clicked, this, [this] { SendSysCommand(SC_CLOSE); });
            m_closeBox = close;
        }
    }
    m_client = new ClientArea(pWnd, this);
    m_client->move(kBorder, kBorder + m_captionHeight);
    if (m_iconButton)
        m_iconButton->setVisible(!(dwStyle & DS_MODALFRAME));
}

// A modal-frame window shows an icon in its caption only once it has one.
bool DialogFrame::HasCaptionIcon() const { return m_iconButton && !m_iconButton->isHidden(); }

void DialogFrame::SetClientSize(const QSize& size)
{
    m_client->resize(size);
    int w = size.width() + 2 * kBorder;
    setFixedSize(w, size.height() + m_captionHeight + 2 * kBorder);
    int top = kBorder;
    if (m_iconButton)
        m_iconButton->move(kBorder + 2, top + (m_captionHeight - m_iconButton->height()) / 2);
    if (m_closeBox)
        m_closeBox->move(w - kBorder - 2 - m_closeBox->width(), top + (m_captionHeight - m_closeBox->height()) / 2);
}

QRect DialogFrame::CaptionRect() const { return QRect(kBorder, kBorder, width() - 2 * kBorder, m_captionHeight); }

void DialogFrame::SetCaptionIcon(HICON hIcon)
{
    if (auto* b = static_cast<CaptionIcon*>(m_iconButton)) {
        b->SetImage(hIcon ? (hIcon->small.isNull() ? hIcon->large : hIcon->small) : QImage());
        b->setVisible(hIcon || !(m_dwStyle & DS_MODALFRAME));
        update();
    }
}

void DialogFrame::SendSysCommand(UINT nCommand)
{
    // Sent after the mouse or menu event is done, like a posted message.
    QPointer<DialogFrame> self(this);
    QTimer::singleShot(0, this, [self, nCommand] {
        if (self)
            self->m_pWnd->SendMessage(WM_SYSCOMMAND, nCommand, 0);
    });
}

void DialogFrame::ShowSystemMenu(bool bFromKeyboard)
{
    QPoint at = HasCaptionIcon() ? m_iconButton->mapToGlobal(QPoint(0, m_iconButton->height()))
                                 : mapToGlobal(QPoint(kBorder, kBorder + m_captionHeight));
    PopupSystemMenu(at, bFromKeyboard);
}

void DialogFrame::ShowSystemMenuAt(const QPoint& globalPos) { PopupSystemMenu(globalPos, false); }

void DialogFrame::IconPressed(const QPoint& globalPos, Qt::MouseButton button, bool doubleClickEvent)
{
    if (button == Qt::LeftButton) {
        // Qt's double-click event stands for the second press; after a second
        // press that closed the window already (some platforms send both) it
        // is ignored.
        bool justClosed = m_iconClosed.isValid() &&
                          !m_iconClosed.hasExpired(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        if (doubleClickEvent ? !justClosed : IsIconDoubleClick(globalPos)) {
            CloseByIcon();
            return;
        }
        if (doubleClickEvent)
            return;
        m_iconClick.start();
        m_iconClickPos = globalPos;
    }
    ShowSystemMenu();
}

// A left press on the caption icon within the double-click time of the one
// that opened the system menu, and near it, is a double click. Each first
// press counts once.
bool DialogFrame::IsIconDoubleClick(const QPoint& globalPos)
{
    if (!m_iconClick.isValid())
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    bool soon = !m_iconClick.hasExpired(hints->mouseDoubleClickInterval());
    bool near = (globalPos - m_iconClickPos).manhattanLength() <= std::max(4, hints->mouseDoubleClickDistance());
    m_iconClick.invalidate();
    return soon && near && m_iconButton->rect().contains(m_iconButton->mapFromGlobal(globalPos));
}

void DialogFrame::CloseByIcon()
{
    m_iconClick.invalidate();
    m_iconClosed.start();
    if (m_menu) {
        // The press that closes the menu is not handed on to the icon again.
        m_menu->setAttribute(Qt::WA_NoMouseReplay);
        m_menu->close();
    }
    SendSysCommand(SC_CLOSE);
}

void DialogFrame::PopupSystemMenu(const QPoint& globalPos, bool bFromKeyboard)
{
    CMenu* pMenu = m_pWnd->GetSystemMenu(FALSE);
    if (!pMenu || m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setFont(font());
    for (const CMenu::Item& item : pMenu->Items()) {
        if (item.flags & MF_SEPARATOR) {
            m_menu->addSeparator();
            continue;
        }
        QAction* a = m_menu->addAction(QString::fromStdString(item.text));
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        UINT id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { SendSysCommand(id); });
        if (id == SC_CLOSE)
            m_menu->setDefaultAction(a);
    }
    connect(m_menu, &QObject::destroyed, this, [this] { m_menu = nullptr; });
    // The menu takes the mouse while it is open: a second press on the icon
    // reaches it there.
    m_menu->installEventFilter(this);
    m_menu->popup(globalPos);
    if (bFromKeyboard) {
        for (QAction* a : m_menu->actions())
            if (!a->isSeparator() && a->isEnabled()) {
                m_menu->setActiveAction(a);
                break;
            }
    }
}

QMenu* DialogFrame::SystemMenuPopup() const { return m_menu; }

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
    if (m_captionHeight == 0)
        return;

    QRect cap = CaptionRect();
    bool active = isActiveWindow();
    QLinearGradient g(cap.topLeft(), cap.topRight());
    g.setColorAt(0, active ? QColor(0x10, 0x34, 0x7A) : QColor(0x80, 0x80, 0x80));
    g.setColorAt(1, active ? QColor(0x9C, 0xC4, 0xEC) : QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(cap, g);

    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(active ? Qt::white : QColor(0xE8, 0xE8, 0xE8));
    int left = cap.left() + 4 + (HasCaptionIcon() ? m_iconButton->width() + 2 : 0);
    int right = cap.right() - 4 - (m_closeBox ? m_closeBox->width() + 2 : 0);
    QRect text(left, cap.top(), std::max(0, right - left), cap.height());
    QString title = QFontMetrics(bold).elidedText(windowTitle(), Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // A font without a bold face is emboldened by the font engine, which
    // widens the outlines of the larger sizes of a scale above 1 by a fraction
    // of a pixel only: there the text is struck again one device pixel on.
    qreal scale = p.deviceTransform().m11();
    if (scale > 1 && !m_captionHasBoldFace)
        p.drawText(QRectF(text).translated(1 / scale, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void DialogFrame::mousePressEvent(QMouseEvent* e)
{
    if (!CaptionRect().contains(e->position().toPoint()))
        return;
    if (e->button() == Qt::RightButton) {
        if (m_pWnd->GetSystemMenu(FALSE))
            ShowSystemMenuAt(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // Let the window manager move the window where there is one; otherwise move it here.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = e->globalPosition().toPoint() - pos();
}

void DialogFrame::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        move(e->globalPosition().toPoint() - m_dragOffset);
}

void DialogFrame::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void DialogFrame::changeEvent(QEvent* e)
{
    // Losing the activation ends a keyboard move where the window is, as
    // Enter does: the keys go elsewhere now. It is checked once the window
    // system's pending events are in, as closing the menu that started the
    // move may take the activation away for a moment on some platforms.
    if (e->type() == QEvent::ActivationChange && m_keyboardMoving && !isActiveWindow())
        QTimer::singleShot(0, this, [this] {
            if (m_keyboardMoving && !isActiveWindow())
                EndKeyboardMove(true);
        });
    if (e->type() == QEvent::ActivationChange || e->type() == QEvent::WindowTitleChange)
        update();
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
        CDialog* pModal = CDialog::GetModalDialog();
        QWidget* w = pModal ? pModal->GetSafeHwnd() : nullptr;
        if (w && w->isVisible()) {
            w->raise();
            w->activateWindow();
        }
    });
}

// ---- Input of a disabled window, and the keyboard move ----

void DialogFrame::SetInputEnabled(bool bEnabled)
{
    if (m_inputEnabled == bEnabled)
        return;
    m_inputEnabled = bEnabled;
    // The frame watches the whole application, as the input of its controls
    // and of popups has to be seen before they take it.
    if (!bEnabled)
        qApp->installEventFilter(this);
    else if (!m_keyboardMoving)
        qApp->removeEventFilter(this);
    if (!bEnabled) {
        m_dragging = false;
        if (m_keyboardMoving)
            EndKeyboardMove(true);
    }
}

void DialogFrame::StartKeyboardMove()
{
    if (m_keyboardMoving || !isVisible())
        return;
    m_keyboardMoving = true;
    m_moveStart = pos();
    qApp->installEventFilter(this);
    activateWindow();
}

void DialogFrame::EndKeyboardMove(bool bKeep)
{
    m_keyboardMoving = false;
    if (!bKeep)
        move(m_moveStart);
    if (m_inputEnabled)
        qApp->removeEventFilter(this);
}

bool DialogFrame::HandleMoveEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Left:
            move(pos() + QPoint(-kMoveStep, 0));
            break;
        case Qt::Key_Right:
            move(pos() + QPoint(kMoveStep, 0));
            break;
        case Qt::Key_Up:
            move(pos() + QPoint(0, -kMoveStep));
            break;
        case Qt::Key_Down:
            move(pos() + QPoint(0, kMoveStep));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EndKeyboardMove(true);
            break;
        case Qt::Key_Escape:
            EndKeyboardMove(false);
            break;
        default:
            break;
        }
        return true;
    }
    case QEvent::ShortcutOverride:
        e->accept(); // no shortcut fires meanwhile either
        return true;
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseButtonPress:
        EndKeyboardMove(true);
        return true;
    default:
        return false;
    }
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_menu && m_menu && m_iconButton &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && IsIconDoubleClick(m->globalPosition().toPoint())) {
            CloseByIcon();
            return true;
        }
        return false;
    }
    if (m_keyboardMoving) {
        if (!isVisible()) {
            EndKeyboardMove(true);
            return false;
        }
        return HandleMoveEvent(e);
    }
    // Input comes to the window's native window first and then to the widget
    // under the mouse or with the focus; both are stopped.
    bool mine = watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() == this
                                        : watched == windowHandle() && windowHandle();
    if (m_inputEnabled || !mine)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    case QEvent::WindowActivate:
        // A disabled window hands the activation on to the dialog that
        // disables it, as a click on it would on the desktop.
        if (watched == this)
            BringModalDialogForward();
        return false;
    default:
        return false;
    }
}
