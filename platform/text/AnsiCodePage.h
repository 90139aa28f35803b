// The system's ANSI code page: how the program's byte strings are to be read.
//
// It is fixed once, at start, from the environment's locale (LC_ALL, LC_CTYPE,
// LANG), without changing the C library's own locale. A GBK, GB2312, GB18030 or
// CP936 codeset means code page 936 with its double-byte rules (lead bytes
// 0x81-0xFE); anything else is searched with single-byte rules, as the Windows
// run time does for UTF-8.
#pragma once

#include <string>

enum : unsigned { CP_UTF8 = 65001, CP_GBK = 936 };

// The code page in force: 936 for the Chinese double-byte code page, otherwise
// 65001 (UTF-8 and every other single-byte-searched encoding).
unsigned GetACP();

// The iconv name of the encoding behind the code page ("GBK", "UTF-8", ...).
const char* GetAnsiCharset();

// True when the code page is double-byte and b is one of its lead bytes.
bool IsDBCSLeadByte(unsigned char b);

// Length in bytes of the character that starts at p: 2 for a lead byte
// followed by anything but the terminating zero, otherwise 1.
inline int AnsiCharLength(const char* p)
{
    return (IsDBCSLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0') ? 2 : 1;
}

// Conversions between ANSI bytes and UTF-8 for the user interface. Bytes that
// cannot be converted become '?' (to ANSI) or U+FFFD (to UTF-8).
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// Overrides the code page taken from the locale. For tests.
void SetAnsiCodePage(unsigned codePage, const char* charset);
