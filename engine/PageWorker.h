// The page worker: fetches one page on a thread of its own, stores it, scans
// its links, then starts workers for queued addresses and counts itself out.
#pragma once

#include "platform/base/WinTypes.h"

const int READ_CHUNK_SIZE = 1024;
const long DOWNLOAD_TIME_LIMIT = 10000; // ms, tested after each full piece
const DWORD CONNECT_TIMEOUT = 5000;     // ms
const int THREAD_POOL_LIMIT = 200;

// pParam is the worker's address: a text of the URL table, never changed.
UINT PageWorkerProc(LPVOID pParam);

// Starts a worker on an address of the URL table and counts its thread as
// alive. False when the thread cannot be started.
bool StartPageWorker(const char* pszUrl);

// Waits, up to nTimeoutMs, until no worker thread of any crawl runs any more.
// True when none does.
bool WaitForWorkerThreads(long nTimeoutMs);
