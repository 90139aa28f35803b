// The crawl controller: runs one crawl from a start address to its end.
#pragma once

#include "platform/base/WinTypes.h"

const DWORD POLL_INTERVAL = 200;      // ms between checks of the worker count
const long STALL_TIME_LIMIT = 20000;  // ms without a change (below 180 workers) that end a crawl

// pParam points to the zero-terminated start address (at most 99 bytes), which
// is read once, at the start.
UINT CrawlControllerProc(LPVOID pParam);
