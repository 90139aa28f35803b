#include "platform/ui/CaptionBar.h"

#include "platform/ui/Messages.h"
#include "platform/ui/SystemMenuIcon.h"
#include "platform/ui/WindowManagerHints.h"
#include "platform/ui/Wnd.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QWindow>

namespace {

// The close box: a small raised square with a cross.
class CaptionCloseBox : public QAbstractButton
{
public:
    explicit CaptionCloseBox(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(16, 14);
        setToolTip(QString::fromUtf8("关闭"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect r = rect();
        bool down = isDown();
        p.fillRect(r, palette().button());
        p.setPen(down ? Qt::black : Qt::white);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(down ? Qt::white : Qt::black);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        int off = down ? 1 : 0;
        QPen pen(Qt::black, 2);
        p.setPen(pen);
        p.drawLine(QPoint(4 + off, 3 + off), QPoint(11 + off, 10 + off));
        p.drawLine(QPoint(11 + off, 3 + off), QPoint(4 + off, 10 + off));
    }
};

// Whether the font's family has a bold face of its own.
bool HasBoldFace(const QFont& font)
{
    QString family = QFontInfo(font).family();
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) >= QFont::DemiBold)
            return true;
    return false;
}

QFont BoldFont(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

} // namespace

CaptionBar::CaptionBar(CWnd* pWnd, bool bSysMenu, const std::function<void(UINT)>& sendSysCommand, QWidget* frame)
    : QWidget(frame)
{
    QFont bold = BoldFont(frame->font());
    setFixedHeight(std::max(18, QFontMetrics(bold).height() + 6));
    m_hasBoldFace = HasBoldFace(bold);
    if (bSysMenu) {
        m_icon = new SystemMenuIcon(pWnd, sendSysCommand, this);
        auto* close = new CaptionCloseBox(this);
        connect(close, &QAbstractButton::clicked, this, [sendSysCommand] { sendSysCommand(SC_CLOSE); });
        m_closeBox = close;
    }
}

void CaptionBar::Place(const QPoint& topLeft, int width)
{
    setGeometry(QRect(topLeft, QSize(width, height())));
    if (m_icon)
        m_icon->move(2, (height() - m_icon->height()) / 2);
    if (m_closeBox)
        m_closeBox->move(width - 2 - m_closeBox->width(), (height() - m_closeBox->height()) / 2);
}

// A modal-frame window shows an icon in its caption only once it has one.
bool CaptionBar::HasIcon() const { return m_icon && !m_icon->isHidden(); }

void CaptionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect cap = rect();
    bool active = isActiveWindow();
    QLinearGradient g(cap.topLeft(), cap.topRight());
    g.setColorAt(0, active ? QColor(0x10, 0x34, 0x7A) : QColor(0x80, 0x80, 0x80));
    g.setColorAt(1, active ? QColor(0x9C, 0xC4, 0xEC) : QColor(0xC8, 0xC8, 0xC8));
    p.fillRect(cap, g);

    QFont bold = BoldFont(font());
    p.setFont(bold);
    p.setPen(active ? Qt::white : QColor(0xE8, 0xE8, 0xE8));
    int left = cap.left() + 4 + (HasIcon() ? m_icon->width() + 2 : 0);
    int right = cap.right() - 4 - (m_closeBox ? m_closeBox->width() + 2 : 0);
    QRect text(left, cap.top(), std::max(0, right - left), cap.height());
    QString title = QFontMetrics(bold).elidedText(window()->windowTitle(), Qt::ElideRight, text.width());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // A font without a bold face is emboldened by the font engine, which
    // widens the outlines of the larger sizes of a scale above 1 by a fraction
    // of a pixel only: there the text is struck again one device pixel on.
    qreal scale = p.deviceTransform().m11();
    if (scale > 1 && !m_hasBoldFace)
        p.drawText(QRectF(text).translated(1 / scale, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void CaptionBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        if (m_icon)
            m_icon->ShowMenu(e->globalPosition().toPoint(), false);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The move starts once the pointer has gone past the drag distance with
    // the button still down. A window manager's move started at the press
    // would outlive a release that came first (a short click, or one made
    // while the program was busy) and make the window follow the pointer.
    m_drag = Drag::Pressed;
    m_pressPos = e->globalPosition().toPoint();
    m_dragOffset = m_pressPos - window()->pos();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || m_drag == Drag::None)
        return;
    QPoint at = e->globalPosition().toPoint();
    QWidget* frame = window();
    if (m_drag == Drag::Moving) {
        frame->move(at - m_dragOffset);
        return;
    }
    if ((at - m_pressPos).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_drag = Drag::Moving;
    // The window catches up with the pointer: the press point goes under
    // it. On X11 the window manager then moves the window from there on (it
    // places it before it starts the move). A drag whose motion came as one
    // jump has moved the window all the way here.
    frame->move(at - m_dragOffset);
    if (StartWindowManagerMove(frame, at)) {
        m_drag = Drag::None;
        return;
    }
    // Elsewhere the platform's move takes over from there. On X11 that move
    // would take no heed of a release that has already happened; there, and
    // without either, the window goes on being moved here.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && frame->windowHandle()
        && frame->windowHandle()->startSystemMove())
        m_drag = Drag::None;
}

void CaptionBar::mouseReleaseEvent(QMouseEvent*) { m_drag = Drag::None; }
