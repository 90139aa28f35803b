#include "platform/ui/DisabledInputGuard.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

DisabledInputGuard::DisabledInputGuard(QWidget* window, std::function<void(bool bActivated)> bringModalForward)
    : m_window(window), m_bringModalForward(std::move(bringModalForward))
{
}

bool DisabledInputGuard::Filter(QObject* watched, QEvent* e)
{
    bool mine = watched->isWidgetType() ? static_cast<QWidget*>(watched)->window() == m_window
                                        : watched == m_window->windowHandle() && m_window->windowHandle();
    if (!mine)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // The user reaches for the disabled window: the dialog that disables
        // it comes forward, as when it is activated. Once per press, at the
        // native window, where all of them pass.
        if (!watched->isWidgetType())
            m_bringModalForward(false);
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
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
        if (watched == m_window)
            m_bringModalForward(true);
        return false;
    default:
        return false;
    }
}
