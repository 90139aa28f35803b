/*
 * Implements CString's storage and its code-page-aware searches. Preallocate and Append keep m_p
 * holding m_nAlloc bytes plus one for the end mark, and keep m_p[m_nLength] zero after each
 * append. GetBuffer and ReleaseBuffer hand that block out for writing in place, and Format is
 * built on them. The searches walk character by character only when GetACP reports the double-byte
 * code page; otherwise they use the C library's byte searches.
 */
#include "platform/text/CString.h"

#include "platform/text/AnsiCodePage.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool (*g_pfnLoadString)(UINT, std::string*) = nullptr;

} // namespace

void CString::Preallocate(int nLength)
{
    if (nLength <= m_nAlloc)
        return;
    // The extra byte is room for the end mark; realloc keeps the bytes already held.
    char* p = static_cast<char*>(std::realloc(m_p, static_cast<size_t>(nLength) + 1));
    if (!p)
        throw std::bad_alloc();
    // A first block gets its end mark at once, so that it reads as empty.
    if (!m_p)
        p[0] = '\0';
    m_p = p;
    m_nAlloc = nLength;
}

void CString::Append(const char* p, int nCount)
{
    if (nCount <= 0) {
        if (m_p)
            m_p[m_nLength] = '\0';
        return;
    }
    // The room left is m_nAlloc - m_nLength: with 10 bytes held in 16, appending 8 grows, since 8
    // > 6.
    if (nCount > m_nAlloc - m_nLength) {
        // Doubles, so that a text appended to piece by piece moves rarely. A
        // piece of the text itself is found again after the move.
        bool bOwn = m_p && p >= m_p && p < m_p + m_nAlloc;
        ptrdiff_t nOffset = bOwn ? p - m_p : 0;
        int nNeeded = m_nLength + nCount;
        // With 16 bytes of room and 20 needed, 16 > 10 doubles it to 32; with 40 needed, 16 is not
        // above 20, so exactly 40 is taken. The INT32_MAX / 2 test keeps doubling from overflowing
        // an int.
        Preallocate(m_nAlloc > nNeeded / 2 && m_nAlloc < INT32_MAX / 2 ? 2 * m_nAlloc : nNeeded);
        if (bOwn)
            p = m_p + nOffset;
    }
    std::memmove(m_p + m_nLength, p, static_cast<size_t>(nCount));
    m_nLength += nCount;
    m_p[m_nLength] = '\0';
}

char* CString::GetBuffer(int nMinBufLength)
{
    Preallocate(std::max(nMinBufLength, 1));
    return m_p;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (!m_p)
        return;
    // Clamped to 0..m_nAlloc, so a length beyond the room stops at its edge.
    m_nLength = std::max(0, std::min(nNewLength, m_nAlloc));
    m_p[m_nLength] = '\0';
}

int CString::Find(const char* pszSub, int nStart) const
{
    // A start equal to the length is allowed, so that an empty text matches at the end.
    if (nStart < 0 || nStart > GetLength())
        return -1;
    const char* base = GetString();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strstr(base + nStart, pszSub);
        return hit ? static_cast<int>(hit - base) : -1;
    }
    size_t nSub = std::strlen(pszSub);
    if (nSub == 0)
        return nStart;
    // Steps a whole character at a time, so a match never starts on a trail byte.
    for (const char* p = base + nStart; *p; p += AnsiCharLength(p)) {
        if (std::strncmp(p, pszSub, nSub) == 0)
            return static_cast<int>(p - base);
    }
    return -1;
}

int CString::Find(char ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    const char* base = GetString();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strchr(base + nStart, ch);
        // strchr finds the end mark when ch is zero, hence the test.
        return (hit && ch != '\0') ? static_cast<int>(hit - base) : -1;
    }
    for (const char* p = base + nStart; *p; p += AnsiCharLength(p)) {
        // A lead byte equal to ch is passed over, and trail bytes are never visited.
        if (*p == ch && AnsiCharLength(p) == 1)
            return static_cast<int>(p - base);
    }
    return -1;
}

int CString::ReverseFind(char ch) const
{
    const char* base = GetString();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strrchr(base, ch);
        return (hit && ch != '\0') ? static_cast<int>(hit - base) : -1;
    }
    int last = -1;
    // Walks forward from the start and keeps the last hit, so that every position it tests is a
    // character boundary.
    for (const char* p = base; *p; p += AnsiCharLength(p)) {
        if (*p == ch && AnsiCharLength(p) == 1)
            last = static_cast<int>(p - base);
    }
    return last;
}

void CString::MakeLower()
{
    if (!m_p)
        return;
    for (char* p = m_p; *p;) {
        int n = AnsiCharLength(p);
        if (n == 1 && *p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
        p += n;
    }
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    // This first pass only measures; it works on a copy because vsnprintf uses up the va_list.
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        Empty();
    } else {
        // GetBuffer(n) gives n + 1 bytes, which is room for the text and the zero that vsnprintf
        // writes.
        std::vsnprintf(GetBuffer(n), static_cast<size_t>(n) + 1, pszFormat, args);
        ReleaseBuffer(n);
    }
    va_end(args);
}

BOOL CString::LoadString(UINT nID)
{
    Empty();
    std::string strText;
    // Without a registered loader, every ID fails.
    if (!g_pfnLoadString || !g_pfnLoadString(nID, &strText))
        return FALSE;
    Assign(strText.data(), static_cast<int>(strText.size()));
    return TRUE;
}

void SetStringResourceLoader(bool (*pfnLoad)(UINT, std::string*)) { g_pfnLoadString = pfnLoad; }
