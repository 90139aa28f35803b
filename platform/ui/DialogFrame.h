// The frame of a dialog window, drawn by this layer so that a template's window
// styles look and behave the same on every desktop and without one: a border,
// a caption with the window icon (which opens the system menu) and the caption
// text, and a close box where the window has a system menu. There is no
// minimise or maximise box. Dragging the caption moves the window.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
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
    // Opens the system menu under the caption icon; its items send WM_SYSCOMMAND.
    void ShowSystemMenu();
    // The open system menu, or null.
    QMenu* SystemMenuPopup() const;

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

private:
    void SendSysCommand(UINT nCommand);

    CWnd* m_pWnd;
    DWORD m_dwStyle;
    int m_captionHeight = 0;
    QWidget* m_client = nullptr;
    QAbstractButton* m_iconButton = nullptr;
    QAbstractButton* m_closeBox = nullptr;
    QMenu* m_menu = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
