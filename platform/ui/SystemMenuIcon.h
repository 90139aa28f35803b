// The caption icon and the system menu that it opens. The icon shows the
// window's small icon (a plain window glyph until one is set); a press opens
// the system menu under it, and a second left press soon after the first, on
// the icon, closes the window: the double click. The menu's items are those
// of the window's system menu, and each sends its WM_SYSCOMMAND.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>

#include <functional>

class CWnd;
class QMenu;

class SystemMenuIcon : public QAbstractButton
{
public:
    // sendSysCommand posts a system command to the window.
    SystemMenuIcon(CWnd* pWnd, std::function<void(UINT)> sendSysCommand, QWidget* parent);

    void SetImage(const QImage& image);
    // Opens the system menu at a point of the screen; opened from the
    // keyboard, its first item is highlighted. Nothing happens when the
    // window has no system menu or it is open already.
    void ShowMenu(const QPoint& globalPos, bool bFromKeyboard);
    // The open system menu, or null.
    QMenu* Menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Pressed(const QPoint& globalPos, Qt::MouseButton button, bool doubleClickEvent);
    bool IsDoubleClick(const QPoint& globalPos);
    void CloseWindow();

    CWnd* m_pWnd;
    std::function<void(UINT)> m_sendSysCommand;
    QImage m_image;
    QMenu* m_menu = nullptr;
    QElapsedTimer m_click;  // since the left press that opened the system menu
    QPoint m_clickPos;
    QElapsedTimer m_closed; // since a double click closed the window
};
