// A growing byte string in the system's ANSI code page.
//
// The searches and MakeLower work on the text up to its first zero byte and, when
// the code page is double-byte, take a double-byte character as one unit: a
// match starts only at a character boundary, and a byte inside a double-byte
// character never matches. The length counts every byte held, zeros included.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

class CString
{
public:
    CString() = default;
    CString(const char* psz) : m_s(psz ? psz : "") {}
    CString(const char* p, int nLength) : m_s(p, nLength > 0 ? nLength : 0) {}

    CString& operator=(const char* psz)
    {
        m_s = psz ? psz : "";
        return *this;
    }
    CString& operator+=(const char* psz)
    {
        m_s += psz ? psz : "";
        return *this;
    }
    // Appends exactly nCount bytes, zeros included.
    void Append(const char* p, int nCount)
    {
        if (nCount > 0)
            m_s.append(p, nCount);
    }

    // Makes room for nLength bytes in all, so that appends up to that length
    // allocate nothing; GetAllocLength tells the room there is.
    void Preallocate(int nLength)
    {
        if (nLength > 0)
            m_s.reserve(static_cast<size_t>(nLength));
    }
    int GetAllocLength() const { return static_cast<int>(m_s.capacity()); }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    char operator[](int nIndex) const { return m_s[nIndex]; }
    char GetAt(int nIndex) const { return m_s[nIndex]; }

    // Position of the first occurrence at or after nStart, or -1. The text form
    // gives -1 when nStart lies beyond the end, the character form also when it
    // lies at the end.
    int Find(const char* pszSub, int nStart = 0) const;
    int Find(char ch, int nStart = 0) const;
    // Position of the last occurrence, or -1.
    int ReverseFind(char ch) const;

    // Lower-cases the single-byte letters A-Z; double-byte characters stay as they are.
    void MakeLower();

    // printf-style formatting ("%d" and the like).
    void Format(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

    // Loads a string resource; leaves the string empty and returns FALSE when
    // there is none.
    BOOL LoadString(UINT nID);

    bool operator==(const char* psz) const { return m_s == (psz ? psz : ""); }
    bool operator!=(const char* psz) const { return !(*this == psz); }
    bool operator==(const CString& other) const { return m_s == other.m_s; }

    const std::string& Bytes() const { return m_s; }

private:
    std::string m_s;
};

// Where CString::LoadString finds string resources; the resource module registers it.
void SetStringResourceLoader(bool (*pfnLoad)(UINT nID, std::string* pText));
