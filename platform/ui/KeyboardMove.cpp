#include "platform/ui/KeyboardMove.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

KeyboardMove::KeyboardMove(QWidget* window, std::function<void()> onStartOrEnd)
    : m_window(window), m_onStartOrEnd(std::move(onStartOrEnd))
{
}

void KeyboardMove::Start()
{
    if (m_moving || !m_window->isVisible())
        return;
    m_moving = true;
    m_start = m_window->pos();
    m_onStartOrEnd();
    m_window->activateWindow();
}

void KeyboardMove::End(bool bKeep)
{
    m_moving = false;
    if (!bKeep)
        m_window->move(m_start);
    m_onStartOrEnd();
}

// Losing the activation ends the move where the window is, as Enter does: the
// keys go elsewhere now. It is checked once the window system's pending
// events are in, as closing the menu that started the move may take the
// activation away for a moment on some platforms.
void KeyboardMove::ActivationChanged()
{
    if (!m_moving || m_window->isActiveWindow())
        return;
    QTimer::singleShot(0, m_window, [this] {
        if (m_moving && !m_window->isActiveWindow())
            End(true);
    });
}

bool KeyboardMove::Filter(QEvent* e)
{
    if (!m_window->isVisible()) {
        End(true);
        return false;
    }
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Left:
            m_window->move(m_window->pos() + QPoint(-kStep, 0));
            break;
        case Qt::Key_Right:
            m_window->move(m_window->pos() + QPoint(kStep, 0));
            break;
        case Qt::Key_Up:
            m_window->move(m_window->pos() + QPoint(0, -kStep));
            break;
        case Qt::Key_Down:
            m_window->move(m_window->pos() + QPoint(0, kStep));
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            End(true);
            break;
        case Qt::Key_Escape:
            End(false);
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
        End(true);
        return true;
    default:
        return false;
    }
}
