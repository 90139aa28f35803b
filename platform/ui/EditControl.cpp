#include "platform/ui/EditControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleHints>

EditControl::EditControl(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignLeft | Qt::AlignTop); }

bool EditControl::IsCaretShown() const
{
    // Qt draws the caret of an editable field itself.
    return hasFocus() && (isReadOnly() ? m_caretOn : true);
}

void EditControl::RestartCaret()
{
    if (!isReadOnly() || !hasFocus())
        return;
    m_caretOn = true;
    int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0)
        m_caretTimer.start(flash / 2, this);
    update();
}

void EditControl::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    // Qt draws no caret in a read-only field; it is drawn here, where Qt would.
    if (isReadOnly() && hasFocus() && m_caretOn) {
        QRect r = cursorRect();
        QPainter p(this);
        p.fillRect(QRect(r.center().x(), r.top(), 1, r.height()), palette().color(QPalette::Text));
    }
}

void EditControl::focusInEvent(QFocusEvent* e)
{
    // The selection comes back with the focus, unless the text changed
    // meanwhile. Tab selects the whole text and a click places the caret, as
    // the base class does.
    Qt::FocusReason reason = e->reason();
    bool fresh = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason || reason == Qt::MouseFocusReason;
    if (m_hidden.held && !fresh && m_hidden.text == text() && !hasSelectedText())
        setSelection(m_hidden.anchor, m_hidden.caret - m_hidden.anchor);
    m_hidden.held = false;
    QLineEdit::focusInEvent(e);
    RestartCaret();
}

void EditControl::focusOutEvent(QFocusEvent* e)
{
    m_caretTimer.stop();
    m_caretOn = false;
    // A control without the focus shows no selection; it keeps it for the
    // focus's return. Its own right-click menu leaves it as it is, as that
    // menu acts on the selection.
    if (e->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    m_hidden.held = hasSelectedText();
    if (m_hidden.held) {
        int start = selectionStart();
        int end = selectionEnd();
        m_hidden.caret = cursorPosition();
        m_hidden.anchor = m_hidden.caret == start ? end : start;
        m_hidden.text = text();
    }
    QLineEdit::focusOutEvent(e);
    if (hasSelectedText()) {
        int caret = cursorPosition();
        deselect();
        setCursorPosition(caret);
    }
}

void EditControl::keyPressEvent(QKeyEvent* e)
{
    QLineEdit::keyPressEvent(e);
    RestartCaret();
}

void EditControl::mousePressEvent(QMouseEvent* e)
{
    QLineEdit::mousePressEvent(e);
    RestartCaret();
}

void EditControl::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_caretTimer.timerId()) {
        QLineEdit::timerEvent(e);
        return;
    }
    m_caretOn = !m_caretOn;
    update();
}

void EditControl::contextMenuEvent(QContextMenuEvent* e)
{
    // Qt's own menu (in the user's language, see the translations), in the
    // dialog's font rather than the application's.
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(font());
    menu->popup(e->globalPos());
}
