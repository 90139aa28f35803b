// Folder creation as the Windows run time has it.
#pragma once

namespace rt {

// Creates the folder with the ordinary permissions. 0 on success, -1 when it
// cannot be created (also when it exists already).
int _mkdir(const char* pszPath);

} // namespace rt
