// The guard of a window disabled as the owner of a modal dialog: it keeps the
// window's look and refuses its input (keys, mouse, wheel, touch, tablet), at
// the window's native window and at its widgets alike, as input reaches both.
// The window's frame hands it every event of the application while the window
// is disabled (Filter).
#pragma once

#include <functional>

class QEvent;
class QObject;
class QWidget;

class DisabledInputGuard
{
public:
    // bringModalForward runs when the disabled window is activated (true),
    // clicked or given a key (false).
    DisabledInputGuard(QWidget* window, std::function<void(bool bActivated)> bringModalForward);

    // True when the event is input to the window, and so refused.
    bool Filter(QObject* watched, QEvent* e);

private:
    QWidget* m_window;
    std::function<void(bool)> m_bringModalForward;
};
