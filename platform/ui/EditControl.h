// An edit control of a dialog: one line of text at the top of its rectangle
// (not centred), a caret also when it is read-only and has the focus, a
// selection that is hidden while the control does not have the focus, and a
// right-click menu in the dialog's font.
#pragma once

#include <QBasicTimer>
#include <QLineEdit>

class EditControl : public QLineEdit
{
public:
    explicit EditControl(QWidget* parent);

    // Whether the caret is drawn now (it blinks while the control has the focus).
    bool IsCaretShown() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Shows the read-only caret and starts its blinking over.
    void RestartCaret();

    QBasicTimer m_caretTimer;
    bool m_caretOn = false;

    // The selection kept, unseen, while the focus is elsewhere: the anchor and
    // the caret, for the text it was made in.
    struct HiddenSelection
    {
        int anchor = 0;
        int caret = 0;
        QString text;
        bool held = false;
    } m_hidden;
};
