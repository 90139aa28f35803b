// The link filter: decides whether a link found on a page is to be crawled.
#pragma once

// Resolves the link in pszLink against the page's address pszPageUrl and
// accepts it when the result is an http address whose object (path, query and
// fragment, in lower case) has no "." after its last "/", or has "htm"
// somewhere after its last ".".
//
// pszLink must hold at least URL_BUFFER_SIZE bytes. On true it holds the
// absolute address. On false it holds the link as found when the combination
// failed (the absolute form needs more than URL_BUFFER_SIZE bytes with its
// zero, or the link cannot be resolved), otherwise the absolute form.
bool IsCrawlableLink(const char* pszPageUrl, char* pszLink);
