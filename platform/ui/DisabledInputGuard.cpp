#include "platform/ui/DisabledInputGuard.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

DisabledInputGuard::DisabledInputGuard(QWidget* window, std::function<void()> onActivated)
    : m_window(window), m_onActivated(std::move(onActivated))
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
        if (watched == m_window)
            m_onActivated();
        return false;
    default:
        return false;
    }
}
