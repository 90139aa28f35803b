#include "platform/ui/SystemMenuIcon.h"

#include "platform/ui/Menu.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Wnd.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

SystemMenuIcon::SystemMenuIcon(CWnd* pWnd, std::function<void(UINT)> sendSysCommand, QWidget* parent)
    : QAbstractButton(parent), m_pWnd(pWnd), m_sendSysCommand(std::move(sendSysCommand))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(16, 16);
}

void SystemMenuIcon::SetImage(const QImage& image)
{
    m_image = image;
    update();
}

void SystemMenuIcon::paintEvent(QPaintEvent*)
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

void SystemMenuIcon::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        Pressed(e, false);
}

// Qt gives the second press of a double click as this event alone. The
// double click is told from the presses themselves, as the second press may
// reach the open system menu instead of the icon.
void SystemMenuIcon::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
        Pressed(e, true);
}

namespace {

// Whether the later of two input event times is within ms of the earlier.
// X server times are 32-bit milliseconds that wrap around.
bool Within(quint64 earlier, quint64 later, int ms)
{
    return static_cast<quint32>(later - earlier) <= static_cast<quint32>(ms);
}

} // namespace

void SystemMenuIcon::Pressed(const QMouseEvent* e, bool doubleClickEvent)
{
    if (e->button() == Qt::LeftButton) {
        // Qt's double-click event stands for the second press; after a second
        // press that closed the window already (some platforms send both) it
        // is ignored.
        bool justClosed =
            m_closed && Within(*m_closed, e->timestamp(), QGuiApplication::styleHints()->mouseDoubleClickInterval());
        if (doubleClickEvent ? !justClosed : IsDoubleClick(e)) {
            CloseWindow(e->timestamp());
            return;
        }
        if (doubleClickEvent)
            return;
        m_click = e->timestamp();
        m_clickPos = e->globalPosition().toPoint();
    }
    ShowMenu(mapToGlobal(QPoint(0, height())), false);
}

// A left press on the icon within the double-click time of the one that
// opened the system menu, and near it, is a double click. Each first press
// counts once.
bool SystemMenuIcon::IsDoubleClick(const QMouseEvent* e)
{
    if (!m_click)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    QPoint globalPos = e->globalPosition().toPoint();
    bool soon = Within(*m_click, e->timestamp(), hints->mouseDoubleClickInterval());
    bool near = (globalPos - m_clickPos).manhattanLength() <= std::max(4, hints->mouseDoubleClickDistance());
    m_click.reset();
    return soon && near && rect().contains(mapFromGlobal(globalPos));
}

void SystemMenuIcon::CloseWindow(quint64 pressTime)
{
    m_click.reset();
    m_closed = pressTime;
    if (m_menu) {
        // The press that closes the menu is not handed on to the icon again.
        m_menu->setAttribute(Qt::WA_NoMouseReplay);
        m_menu->close();
    }
    m_sendSysCommand(SC_CLOSE);
}

void SystemMenuIcon::ShowMenu(const QPoint& globalPos, bool bFromKeyboard)
{
    CMenu* pMenu = m_pWnd->GetSystemMenu(FALSE);
    if (!pMenu || m_menu)
        return;
    m_menu = new QMenu(window());
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setFont(window()->font());
    for (const CMenu::Item& item : pMenu->Items()) {
        if (item.flags & MF_SEPARATOR) {
            m_menu->addSeparator();
            continue;
        }
        QAction* a = m_menu->addAction(QString::fromStdString(item.text));
        a->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        UINT id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { m_sendSysCommand(id); });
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

bool SystemMenuIcon::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_menu && m_menu &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && IsDoubleClick(m)) {
            CloseWindow(m->timestamp());
            return true;
        }
    }
    return false;
}
