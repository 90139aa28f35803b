// The keyboard move of a window, Move from its system menu: the arrow keys
// move the window by kStep pixels, Enter keeps the new place, Esc puts the
// window back, and a mouse press or the loss of activation ends it where it
// is. Meanwhile no key reaches the window or its controls: the window's frame
// hands it all input of the application (Filter) while IsMoving().
#pragma once

#include <QPoint>

#include <functional>

class QEvent;
class QWidget;

class KeyboardMove
{
public:
    // onStartOrEnd runs after the move starts and after it ends.
    KeyboardMove(QWidget* window, std::function<void()> onStartOrEnd);

    void Start();
    void End(bool bKeep);
    bool IsMoving() const { return m_moving; }
    // Takes an input event of the application while the move goes on; true
    // when it is used up.
    bool Filter(QEvent* e);
    // The window's activation changed.
    void ActivationChanged();

    static const int kStep = 8;

private:
    QWidget* m_window;
    std::function<void()> m_onStartOrEnd;
    bool m_moving = false;
    QPoint m_start;
};
