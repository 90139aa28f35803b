#include "platform/ui/PaintDC.h"

#include "platform/ui/Icon.h"
#include "platform/ui/Wnd.h"

#include <QPainter>
#include <QWidget>

namespace {
void (*g_pfnDrawIconObserver)(int, int, HICON) = nullptr;
}

void SetDrawIconObserverForTesting(void (*pfn)(int, int, HICON)) { g_pfnDrawIconObserver = pfn; }

CDC::~CDC() = default;

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (g_pfnDrawIconObserver)
        g_pfnDrawIconObserver(x, y, hIcon);
    if (!m_hDC || !m_hDC->isActive() || !hIcon || hIcon->large.isNull())
        return FALSE;
    m_hDC->drawImage(x, y, hIcon->large);
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd)
{
    QWidget* w = pWnd ? pWnd->GetClientWidget() : nullptr;
    // A painter on a widget can begin only inside the widget's paint event,
    // which is where WM_PAINT is sent from.
    if (w && w->testAttribute(Qt::WA_WState_InPaintEvent)) {
        m_painter = std::make_unique<QPainter>(w);
        m_hDC = m_painter.get();
    }
}

CPaintDC::~CPaintDC() = default;
