#include "engine/CrawlState.h"

static_assert(sizeof(std::atomic<bool>) == 1, "the flags are one byte each");
static_assert(sizeof(std::atomic<int32_t>) == 4, "the counters are 32 bits each");

// Counters and flags are zero from program load on; they need no constructor.
std::atomic<int32_t> g_nPages{0};
std::atomic<int32_t> g_nThreads{0};
std::atomic<bool> g_bIdle{false};
std::atomic<bool> g_bRunning{false};
std::atomic<uint32_t> g_nLiveCrawl{0};
std::atomic<int32_t> g_nWorkerThreadsAlive{0};

// Built in this order before any other static object of the program (the
// application object among them), and destroyed in the reverse order at exit.
__attribute__((init_priority(1001))) CCriticalSection g_csThreads;
__attribute__((init_priority(1002))) CCriticalSection g_csPages;
__attribute__((init_priority(1003))) CCriticalSection g_csUrls;
__attribute__((init_priority(1004))) CUrlTable g_urlTable;
__attribute__((init_priority(1005))) rt::ofstream g_indexFile;
