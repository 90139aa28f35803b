// The frame of a dialog window, drawn by this layer so that a template's window
// styles look and behave the same on every desktop and without one: a border,
// a caption (CaptionBar) with the window icon, which opens the system menu
// (SystemMenuIcon), the caption text, and a close box where the window has a
// system menu. A modal-frame window shows an icon only once one is set; others
// show a plain window glyph until then. There is no minimise or maximise box.
// Dragging the caption moves the window, a right click on it opens the system
// menu, a double click on the caption icon closes the window, and Move from
// that menu moves the window by the arrow keys (KeyboardMove).
//
// A window disabled as the owner of a modal dialog keeps its look: only its
// input is blocked (DisabledInputGuard), not its drawing. It refuses close
// requests from outside; a click or key on it, its activation and its
// restoring bring the modal dialog forward (restored, raised, activated); an
// activation handed to it by another of the program's windows goes back to
// the dialog without a raise, so that a window manager that activates raised
// windows (xfwm4) and the program do not hand it back and forth for ever. A
// modal dialog brought forward raises its owner just below it, and one
// minimised on its own minimises its owner with it.
#pragma once

#include "platform/ui/DisabledInputGuard.h"
#include "platform/ui/KeyboardMove.h"
#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

class CWnd;
class CaptionBar;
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

    // The keyboard move (see KeyboardMove).
    void StartKeyboardMove() { m_keyboardMove.Start(); }
    bool IsKeyboardMoving() const { return m_keyboardMove.IsMoving(); }
    static const int kMoveStep = KeyboardMove::kStep;

    // Parts of the caption (null when the window has none).
    QAbstractButton* IconButton() const;
    QAbstractButton* CloseBox() const;
    QRect CaptionRect() const;

    static const int kBorder = 3;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SendSysCommand(UINT nCommand);
    void BringModalDialogForward();
    // Whether the activation this window gets now comes straight from another
    // window of the program, with no other program's window active between.
    bool ActivatedFromOwnWindow() const;
    void WindowStateChanged(Qt::WindowStates oldState);
    // Watches the application's input while the keyboard move or the guard
    // of the disabled window needs it.
    void WatchApplication();

    CWnd* m_pWnd;
    DWORD m_dwStyle;
    CaptionBar* m_caption = nullptr;
    QWidget* m_client = nullptr;
    bool m_inputEnabled = true;
    bool m_minimisingWithDialog = false; // asked to minimise with its modal dialog
    KeyboardMove m_keyboardMove;
    DisabledInputGuard m_inputGuard;
};
