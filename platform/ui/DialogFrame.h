// The frame of a dialog window, drawn by this layer so that a template's window
// styles look and behave the same on every desktop and without one: a border,
// a caption with the window icon (which opens the system menu) and the caption
// text, and a close box where the window has a system menu. A modal-frame
// window shows an icon only once one is set; others show a plain window glyph
// until then. There is no minimise or maximise box. Dragging the caption moves
// the window, a right click on it opens the system menu, a double click on the
// caption icon closes the window, and Move from that menu moves the window by
// the arrow keys until Enter, Esc, a mouse press or the loss of activation.
//
// A window disabled as the owner of a modal dialog keeps its look: only its
// input is blocked (keys, mouse, wheel), not its drawing. It refuses close
// requests from outside and hands the activation on to the modal dialog.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

class CWnd;
class QMenu;

class DialogFrame : public QWidget
{
public:
    DialogFrame(CWnd* pWnd, DWORD dwStyle, const QFont& font);

    // The client area, where the controls sit.
    QWidget* Client() const { return m_client; }
    void SetClientSize(const QSize& size);

    void SetCaptionIcon(HICON hIcon);
    // Opens the system menu under the caption icon (at the given point for a
    // right click); its items send WM_SYSCOMMAND. Opened from the keyboard, its
    // first item is highlighted.
    void ShowSystemMenu(bool bFromKeyboard = false);
    void ShowSystemMenuAt(const QPoint& globalPos);
    // The open system menu, or null.
    QMenu* SystemMenuPopup() const;

    // Input to the window and its controls; the drawing does not change.
    void SetInputEnabled(bool bEnabled);
    bool IsInputEnabled() const { return m_inputEnabled; }

    // The keyboard move: the arrow keys move the window by kMoveStep pixels,
    // Enter keeps the new place, Esc puts the window back, and a mouse press
    // or the loss of activation ends it where it is. Meanwhile no key reaches
    // the window or its controls.
    void StartKeyboardMove();
    bool IsKeyboardMoving() const { return m_keyboardMoving; }
    static const int kMoveStep = 8;

    // Parts of the caption (null when the window has none).
    QAbstractButton* IconButton() const { return m_iconButton; }
    QAbstractButton* CloseBox() const { return m_closeBox; }
    QRect CaptionRect() const;

    static const int kBorder = 3;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SendSysCommand(UINT nCommand);
    void IconPressed(const QPoint& globalPos, Qt::MouseButton button, bool doubleClickEvent);
    bool IsIconDoubleClick(const QPoint& globalPos);
    void CloseByIcon();
    void BringModalDialogForward();
    void PopupSystemMenu(const QPoint& globalPos, bool bFromKeyboard);
    bool HandleMoveEvent(QEvent* e);
    void EndKeyboardMove(bool bKeep);
    bool HasCaptionIcon() const;

    CWnd* m_pWnd;
    DWORD m_dwStyle;
    int m_captionHeight = 0;
    bool m_captionHasBoldFace = true;
    QWidget* m_client = nullptr;
    QAbstractButton* m_iconButton = nullptr;
    QAbstractButton* m_closeBox = nullptr;
    QMenu* m_menu = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
    bool m_inputEnabled = true;
    bool m_keyboardMoving = false;
    QPoint m_moveStart;
    QElapsedTimer m_iconClick; // since the left press that opened the system menu
    QPoint m_iconClickPos;
    QElapsedTimer m_iconClosed; // since a double click on the icon closed the window
};
