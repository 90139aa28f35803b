/*
 * Creates one folder via POSIX mkdir, reporting any failure as -1.
 */
#include "platform/files/Directory.h"

#include <sys/stat.h>

namespace rt {

int _mkdir(const char* pszPath) { return ::mkdir(pszPath, 0777) == 0 ? 0 : -1; }

} // namespace rt
