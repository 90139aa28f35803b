#include "res/Resources.h"

// Called by the framework's entry before the application starts.
void RegisterAppResources()
{
    RegisterDialogTemplates();
    RegisterStrings();
    RegisterIcons();
}
