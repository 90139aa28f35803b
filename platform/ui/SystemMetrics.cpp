/*
 * Icon sizes are fixed at 32 and 16 pixels. The screen size is the primary screen's geometry, or 0
 * when there is no GUI application or screen. Unknown indexes give 0.
 */
#include "platform/ui/SystemMetrics.h"

#include "platform/ui/Messages.h"

#include <QGuiApplication>
#include <QScreen>

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        QScreen* s = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!s)
            return 0;
        return nIndex == SM_CXSCREEN ? s->geometry().width() : s->geometry().height();
    }
    default:
        return 0;
    }
}
