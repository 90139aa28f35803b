// libcurl handles of ended transfers, kept for the next ones. Used by
// HttpTransfer only.
#pragma once

#include <curl/curl.h>

#include <cstddef>

// A kept handle, or a new one; null when libcurl gives none.
CURLM* TakeMulti();
CURL* TakeEasy();

// Keeps the handle for a later transfer, or frees it when enough are kept or
// when it is not sound (it saw an error or a failed allocation).
void GiveBackMulti(CURLM* multi, bool bSound);
void GiveBackEasy(CURL* easy, bool bSound);

// How many multi handles are kept (a test hook).
size_t IdleMultiCountForTesting();

// Frees every kept multi handle, and with it the descriptors of its wake-up
// channel: for a transfer that finds no descriptor free.
void FreeIdleMultis();
