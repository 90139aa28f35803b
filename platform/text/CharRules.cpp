/*
 * Compares texts with only A-Z folded to lower case, so every other byte compares by its unsigned
 * value.
 */
#include "platform/text/CharRules.h"

namespace rt {

namespace {
inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
} // namespace

int stricmp(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && Fold(*p) == Fold(*q)) {
        ++p;
        ++q;
    }
    // A shorter text sorts first, because its zero is below any byte: "ab" against "a" gives 'b' -
    // 0, which is above 0.
    return static_cast<int>(Fold(*p)) - static_cast<int>(Fold(*q));
}

} // namespace rt
