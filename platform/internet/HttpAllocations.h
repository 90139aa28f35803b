// libcurl's memory, through allocation functions of our own that count, per
// thread, the allocations that failed: libcurl does not report every failed
// allocation, and a multi handle that saw one may be left unsound (its socket
// hash without slots), so a transfer checks the count before it keeps its
// multi handle for reuse. Used by the HTTP client only.
#pragma once

#include <curl/curl.h>

// curl_global_init with the counting allocation functions.
CURLcode HttpGlobalInitCounting(long nFlags);

// How many of libcurl's allocations failed on this thread so far.
unsigned long HttpFailedAllocations();

// A test hook: on this thread, libcurl's allocations after the next nAfter
// fail, until it is called with a negative nAfter.
void HttpFailAllocationsForTesting(long nAfter);
