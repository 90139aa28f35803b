// Byte rules of the C locale, which the program never changes.
#pragma once

namespace rt {

// True exactly for space, tab, line feed, vertical tab, form feed and carriage
// return. Every byte is taken as unsigned, so 0x80-0xFF are never white space.
inline bool isspace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Compares two zero-terminated texts, treating only A-Z and a-z as equal
// regardless of case; every other byte must be equal. <0, 0 or >0.
int stricmp(const char* a, const char* b);

} // namespace rt
