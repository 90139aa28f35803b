// One cache of resolved host names for every transfer of the process. Used by
// HttpTransfer only.
#pragma once

#include <curl/curl.h>

// Gives the easy handle the cache that all transfers share (made at the first
// call). Where libcurl gives no share handle, the transfer keeps the cache of
// its multi handle, as libcurl does by default.
void UseSharedNameCache(CURL* easy);

// Test hook: while false, UseSharedNameCache makes the transfer look its host
// name up anew, with no cache at all; true puts the shared cache back.
void HttpShareNamesForTesting(bool bShare);
