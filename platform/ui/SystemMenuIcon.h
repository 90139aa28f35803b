// The caption icon and the system menu that it opens. The icon shows the
// window's small icon (a plain window glyph until one is set); a press opens
// the system menu under it, and a second left press soon after the first, on
// the icon, closes the window: the double click. The menu's items are those
// of the window's system menu, and each sends its WM_SYSCOMMAND.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
#include <QImage>
#include <QPoint>

#include <functional>
#include <optional>

class CWnd;
class QMenu;
class QMouseEvent;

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
    void Pressed(const QMouseEvent* e, bool doubleClickEvent);
    bool IsDoubleClick(const QMouseEvent* e);
    void CloseWindow(quint64 pressTime);

    CWnd* m_pWnd;
    std::function<void(UINT)> m_sendSysCommand;
    QImage m_image;
    QMenu* m_menu = nullptr;
    // The times are the input events' own (the X server's clock on X11): a
    // program slow to open the menu still sees a user's quick double click.
    std::optional<quint64> m_click;  // the left press that opened the system menu
    QPoint m_clickPos;
    std::optional<quint64> m_closed; // the press of the double click that closed the window
};
