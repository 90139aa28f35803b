// libcurl handles of ended transfers, kept for the next ones. Used by
// HttpTransfer only.
#pragma once

#include <curl/curl.h>

// A kept handle, or a new one; null when libcurl gives none.
CURLM* TakeMulti();
CURL* TakeEasy();

// Keeps the handle for a later transfer, or frees it when enough are kept.
void GiveBackMulti(CURLM* multi);
void GiveBackEasy(CURL* easy);

// Frees every kept multi handle, and with it the descriptors of its wake-up
// channel: for a transfer that finds no descriptor free.
void FreeIdleMultis();
