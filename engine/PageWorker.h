// The page worker: fetches one page on a thread of its own, stores it, scans
// its links, then starts workers for queued addresses and counts itself out.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>

const int READ_CHUNK_SIZE = 1024;
const long DOWNLOAD_TIME_LIMIT = 10000; // ms, tested after each full piece
const DWORD CONNECT_TIMEOUT = 5000;     // ms
const int THREAD_POOL_LIMIT = 200;
// The most bytes of one page's text (up to its first zero byte) kept in
// memory. A page that would grow past it, or past the budget of all pages
// (PageMemory.h), is dropped like a page past the time limit: a link without
// an extension can lead to a file of any size, or to a body that never ends.
const int MAX_PAGE_SIZE = 16 * 1024 * 1024;

// pParam is the worker's address: a text of the URL table, never changed.
UINT PageWorkerProc(LPVOID pParam);

// The last step of every worker: starts workers for queued addresses within the
// thread limits, then counts the caller out. A worker of a crawl that is no
// longer live (nCrawl) changes nothing.
void SpawnAndCountOut(uint32_t nCrawl);

// Starts a worker on an address of the URL table and counts its thread as
// alive. False when the thread cannot be started.
bool StartPageWorker(const char* pszUrl);

// Waits, up to nTimeoutMs, until no worker thread of any crawl runs any more.
// True when none does.
bool WaitForWorkerThreads(long nTimeoutMs);
