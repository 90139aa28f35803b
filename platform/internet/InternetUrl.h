// Address functions of our internet layer: combining a link with the address of
// its page, canonicalising an address, and splitting one into service type,
// server, port and object.
//
// All three work on zero-terminated byte strings of the ANSI code page and
// report failure by their result. Browser mode is the only mode; it means:
// - leading and trailing spaces and control bytes (0x00-0x20) are dropped, and
//   tab, carriage return and line feed are removed wherever they stand, so no
//   result ever holds a line break;
// - in the path, control bytes, space, DEL, the bytes 0x80-0xFF and " < > ^ `
//   { } are written as %XX escapes (upper-case hex); "%" itself is kept, so an
//   address that is already escaped stays as it is;
// - the query and the fragment are kept as they are, after those removals;
// - the scheme is lower-cased, dot segments ("." and "..") are removed from the
//   path, and an address with a server but an empty path gets the path "/";
// - the server part (user, host, port) must hold no space or control byte, its
//   port, when written, must be a number up to 65535, and an http or https
//   address must name a host. Otherwise the call fails.
// Inputs and results are limited to MAX_URL_LENGTH bytes.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/text/CString.h"

const DWORD ICU_BROWSER_MODE = 0x02000000;

// The longest address, in bytes without the terminating zero, that the layer handles.
const DWORD MAX_URL_LENGTH = 2083;

// Service types of AfxParseURL.
const DWORD AFX_INET_SERVICE_FTP = 1;
const DWORD AFX_INET_SERVICE_GOPHER = 2;
const DWORD AFX_INET_SERVICE_HTTP = 3;
const DWORD AFX_INET_SERVICE_HTTPS = 0x100B;
const DWORD AFX_INET_SERVICE_FILE = 0x1001;
const DWORD AFX_INET_SERVICE_NEWS = 0x1006;
const DWORD AFX_INET_SERVICE_MAILTO = 0x1002;
const DWORD AFX_INET_SERVICE_UNK = 0x1000;

// Buffer convention of the two functions below: on entry *pdwBufferLength is the
// size of pszBuffer in bytes. The result and its terminating zero must fit;
// otherwise the call returns FALSE and leaves the buffer and *pdwBufferLength
// as they were. On success *pdwBufferLength receives the result's length
// without the zero. Null arguments make the call fail.

// Resolves pszRelativeUrl against the absolute address pszBaseUrl by the rules
// for relative references of RFC 3986 (section 5.2): merge, dot-segment
// removal, fragment-only, query-only and network-path references. A reference
// that carries the base's own scheme without a server ("http:g") is taken as
// relative, as browsers do. Fails when the base has no scheme. dwFlags: only
// ICU_BROWSER_MODE is known, and the rules above apply with or without it.
BOOL InternetCombineUrlA(LPCSTR pszBaseUrl, LPCSTR pszRelativeUrl, LPSTR pszBuffer, LPDWORD pdwBufferLength,
                         DWORD dwFlags);

// Canonicalises an address, typed by a user or taken from a page. Besides the
// browser-mode rules above, an address that names no scheme is taken as http:
// - an address that starts with "//" gets "http:" in front of it;
// - an address that does not start with a scheme (a letter, then letters,
//   digits, "+", "-" or ".", then ":") gets "http://" in front of it. So
//   "example.org/a" and "127.0.0.1:8080/" are http addresses;
// - so does a server name with a port: an address whose first ":" has no "/"
//   before it and digits only after it, up to the next "/" or the end
//   ("localhost:8080/a"). Any other "name:" stays a scheme ("news:x").
// It fails for an address that is empty or holds only spaces and control
// bytes, for one that breaks the rules on the server part above (so
// "http://", "http:x", "http://a:b/" and "http://a b/" fail), and for one whose
// canonical form does not fit the buffer.
BOOL InternetCanonicalizeUrlA(LPCSTR pszUrl, LPSTR pszBuffer, LPDWORD pdwBufferLength, DWORD dwFlags);

// Splits an address. dwServiceType is set to AFX_INET_SERVICE_UNK first. The
// address is then canonicalised as above, except that it must name its scheme
// itself. On success dwServiceType is the scheme's type (UNK for a scheme not
// in the table), strServer the host (an IPv6 literal without its brackets;
// empty for an address without a server), nPort the port written in the
// address or the scheme's default (http 80, https 443, ftp 21, gopher 70,
// otherwise 0), and strObject the path with any query and fragment, everything
// after the server part. On failure the other three outputs are unchanged.
BOOL AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort);
