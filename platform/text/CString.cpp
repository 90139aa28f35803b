#include "platform/text/CString.h"

#include "platform/text/AnsiCodePage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool (*g_pfnLoadString)(UINT, std::string*) = nullptr;

} // namespace

int CString::Find(const char* pszSub, int nStart) const
{
    if (nStart < 0 || nStart > GetLength())
        return -1;
    const char* base = m_s.c_str();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strstr(base + nStart, pszSub);
        return hit ? static_cast<int>(hit - base) : -1;
    }
    size_t nSub = std::strlen(pszSub);
    if (nSub == 0)
        return nStart;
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
    const char* base = m_s.c_str();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strchr(base + nStart, ch);
        return (hit && ch != '\0') ? static_cast<int>(hit - base) : -1;
    }
    for (const char* p = base + nStart; *p; p += AnsiCharLength(p)) {
        if (*p == ch && AnsiCharLength(p) == 1)
            return static_cast<int>(p - base);
    }
    return -1;
}

int CString::ReverseFind(char ch) const
{
    const char* base = m_s.c_str();
    if (GetACP() != CP_GBK) {
        const char* hit = std::strrchr(base, ch);
        return (hit && ch != '\0') ? static_cast<int>(hit - base) : -1;
    }
    int last = -1;
    for (const char* p = base; *p; p += AnsiCharLength(p)) {
        if (*p == ch && AnsiCharLength(p) == 1)
            last = static_cast<int>(p - base);
    }
    return last;
}

void CString::MakeLower()
{
    for (char* p = &m_s[0]; *p;) {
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
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
    } else {
        m_s.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(&m_s[0], m_s.size(), pszFormat, args);
        m_s.resize(static_cast<size_t>(n));
    }
    va_end(args);
}

BOOL CString::LoadString(UINT nID)
{
    m_s.clear();
    return (g_pfnLoadString && g_pfnLoadString(nID, &m_s)) ? TRUE : FALSE;
}

void SetStringResourceLoader(bool (*pfnLoad)(UINT, std::string*)) { g_pfnLoadString = pfnLoad; }
