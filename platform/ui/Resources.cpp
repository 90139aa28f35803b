/*
 * Keeps the dialog templates and icons that the resource module registers, each in a map keyed by
 * resource id, and turns icons into Qt icons. Templates are kept by pointer, while icons are owned
 * here, so a returned HICON stays valid for the program's life. The one standard icon is built
 * from the application style.
 */
#include "platform/ui/Resources.h"

#include "platform/ui/Icon.h"

#include <QApplication>
#include <QStyle>

#include <map>
#include <memory>

namespace {

// Built on first use: the application object may be constructed before any
// other static object of this layer.
std::map<UINT, const DialogTemplate*>& Templates()
{
    static std::map<UINT, const DialogTemplate*> templates;
    return templates;
}

std::map<UINT, std::unique_ptr<IconImages>>& Icons()
{
    static std::map<UINT, std::unique_ptr<IconImages>> icons;
    return icons;
}

} // namespace

void AfxRegisterDialogTemplate(const DialogTemplate* pTemplate)
{
    if (pTemplate)
        Templates()[pTemplate->id] = pTemplate;
}

const DialogTemplate* AfxFindDialogTemplate(UINT nID)
{
    auto it = Templates().find(nID);
    return it == Templates().end() ? nullptr : it->second;
}

void AfxRegisterIcon(UINT nID, const char* const* xpmLarge, const char* const* xpmSmall)
{
    auto icon = std::make_unique<IconImages>();
    icon->large = QImage(xpmLarge);
    icon->small = QImage(xpmSmall);
    auto& slot = Icons()[nID];
    if (slot)
        *slot = *icon; // keep the handle already given out valid
    else
        slot = std::move(icon);
}

HICON AfxFindIcon(UINT nID)
{
    auto it = Icons().find(nID);
    return it == Icons().end() ? nullptr : it->second.get();
}

QIcon IconToQIcon(HICON hIcon)
{
    QIcon icon;
    // A null handle gives an empty QIcon; otherwise the large then the small image are added,
    // skipping either one that failed to load.
    if (hIcon) {
        if (!hIcon->large.isNull())
            icon.addPixmap(QPixmap::fromImage(hIcon->large));
        if (!hIcon->small.isNull())
            icon.addPixmap(QPixmap::fromImage(hIcon->small));
    }
    return icon;
}

HICON AfxLoadStandardIcon(UINT nID)
{
    // Only the exclamation icon exists, and it needs a running application for its style. It is
    // built once, at 32 and 16 pixels to match registered icons, and the same pointer is returned
    // every time.
    if (nID != IDI_EXCLAMATION || !qApp)
        return nullptr;
    static IconImages exclamation;
    if (exclamation.large.isNull()) {
        QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        exclamation.large = icon.pixmap(32, 32).toImage();
        exclamation.small = icon.pixmap(16, 16).toImage();
    }
    return &exclamation;
}
