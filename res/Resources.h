// The program's resource module: dialog templates, strings and the icon.
#pragma once

#include "platform/ui/Resources.h"

void RegisterDialogTemplates();
void RegisterStrings();
void RegisterIcons();
