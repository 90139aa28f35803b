// The crawl state shared by the engine and the dialogs: two counters, two
// one-byte flags, the URL table, the stream on "index.txt" and three locks.
//
// Lock order: g_csUrls may be taken while g_csThreads is held, never the
// reverse; g_csPages is never held together with another lock. Reads and
// stores made without a lock are sequentially consistent atomic accesses.
#pragma once

#include "engine/UrlTable.h"
#include "platform/files/TextFile.h"
#include "platform/threads/CriticalSection.h"

#include <atomic>
#include <cstdint>

// Limits and ids that more than one part of the program uses.
const int URL_BUFFER_SIZE = 100;
const int MAX_PAGES = 100000;
const int THREAD_SPAWN_LIMIT = 180;
const unsigned STATUS_TIMER_ID = 1;

extern std::atomic<int32_t> g_nPages;   // page numbers drawn in the current crawl
extern std::atomic<int32_t> g_nThreads; // page workers counted as active
extern std::atomic<bool> g_bIdle;       // set while no crawl runs
extern std::atomic<bool> g_bRunning;    // set while the crawl may go on

// Workers left running after a stall end must change nothing of a later crawl.
// Each worker knows its crawl number from its address text
// (CUrlTable::CrawlOfText) and checks it against g_nLiveCrawl, under the lock of
// the state it is about to change. 0 means no crawl is live.
extern std::atomic<uint32_t> g_nLiveCrawl;
// Worker threads still running, of any crawl: raised just before a worker is
// started, lowered as the worker's very last act. While it is above 0 some
// worker may still hold an address text or be about to touch the crawl state.
extern std::atomic<int32_t> g_nWorkerThreadsAlive;

extern CCriticalSection g_csThreads; // guards g_nThreads and the starting of workers
extern CCriticalSection g_csPages;   // guards g_nPages, the index line and the page file
extern CCriticalSection g_csUrls;    // guards g_urlTable
extern CUrlTable g_urlTable;
extern rt::ofstream g_indexFile;
