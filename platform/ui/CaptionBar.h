// The caption of a dialog frame: the caption text on a gradient that shows
// whether the window is active, the caption icon with the system menu at its
// left and the close box at its right. Dragging it moves the window, once the
// pointer has gone the drag distance, with the press point under the pointer;
// a right click on it opens the system menu there.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QAbstractButton>
#include <QPoint>
#include <QWidget>

#include <functional>

class CWnd;
class SystemMenuIcon;

class CaptionBar : public QWidget
{
public:
    // sendSysCommand posts a system command to the window (the close box's).
    CaptionBar(CWnd* pWnd, bool bSysMenu, const std::function<void(UINT)>& sendSysCommand, QWidget* frame);

    // Places the caption at the top of the frame, over the given width.
    void Place(const QPoint& topLeft, int width);

    SystemMenuIcon* Icon() const { return m_icon; }
    QAbstractButton* CloseBox() const { return m_closeBox; }
    bool HasIcon() const;
    // Ends a drag of the caption that this layer moves itself.
    void CancelDrag() { m_drag = Drag::None; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_hasBoldFace = true;
    SystemMenuIcon* m_icon = nullptr;
    QAbstractButton* m_closeBox = nullptr;
    enum class Drag { None, Pressed, Moving };
    Drag m_drag = Drag::None;
    QPoint m_pressPos;    // on the screen
    QPoint m_dragOffset;  // of the press from the window's corner
};
