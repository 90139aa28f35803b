// Icons: a large (32 x 32) and a small (16 x 16) image behind one handle.
#pragma once

#include "platform/ui/UiTypes.h"

#include <QIcon>
#include <QImage>

struct IconImages
{
    QImage large;
    QImage small;
};

// Both images as a Qt icon, for window decorations.
QIcon IconToQIcon(HICON hIcon);

// The system's standard icons, as a message box shows them.
enum : UINT { IDI_EXCLAMATION = 32515 };
// The standard icon nID (drawn by the Qt style), or null when there is none.
HICON AfxLoadStandardIcon(UINT nID);
