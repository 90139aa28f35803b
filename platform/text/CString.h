// A growing byte string in the system's ANSI code page.
//
// The searches and MakeLower work on the text up to its first zero byte and, when
// the code page is double-byte, take a double-byte character as one unit: a
// match starts only at a character boundary, and a byte inside a double-byte
// character never matches. The length counts every byte held, zeros included.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

class CString
{
public:
    CString() = default;
    CString(const char* psz) { Assign(psz, psz ? static_cast<int>(std::strlen(psz)) : 0); }
    CString(const char* p, int nLength) { Assign(p, nLength > 0 ? nLength : 0); }
    CString(const CString& other) { Assign(other.m_p, other.m_nLength); }
    CString(CString&& other) noexcept { Swap(other); }
    ~CString() { std::free(m_p); }

    CString& operator=(const CString& other)
    {
        if (this != &other) {
            m_nLength = 0;
            Append(other.m_p, other.m_nLength);
        }
        return *this;
    }
    CString& operator=(CString&& other) noexcept
    {
        Swap(other);
        return *this;
    }
    CString& operator=(const char* psz)
    {
        m_nLength = 0;
        return *this += psz;
    }
    CString& operator+=(const char* psz)
    {
        if (psz)
            Append(psz, static_cast<int>(std::strlen(psz)));
        return *this;
    }
    // Appends exactly nCount bytes, zeros included.
    void Append(const char* p, int nCount);

    // Makes room for nLength bytes in all, so that appends up to that length
    // allocate nothing; GetAllocLength tells the room there is. The room grows
    // by realloc, so that a block mapped on its own grows without a copy.
    void Preallocate(int nLength);
    int GetAllocLength() const { return m_nAlloc; }

    // The text's bytes, for writing up to nMinBufLength bytes in place (room
    // is made first); ReleaseBuffer then makes the text its first nNewLength
    // bytes. Between the two the text's end mark may be overwritten.
    char* GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength);

    int GetLength() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }
    void Empty() { ReleaseBuffer(0); }
    operator const char*() const { return GetString(); }
    const char* GetString() const { return m_p ? m_p : ""; }
    char operator[](int nIndex) const { return GetString()[nIndex]; }
    char GetAt(int nIndex) const { return GetString()[nIndex]; }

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

    bool operator==(const char* psz) const
    {
        size_t n = psz ? std::strlen(psz) : 0;
        return n == static_cast<size_t>(m_nLength) && (n == 0 || std::memcmp(m_p, psz, n) == 0);
    }
    bool operator!=(const char* psz) const { return !(*this == psz); }
    bool operator==(const CString& other) const
    {
        return m_nLength == other.m_nLength && (m_nLength == 0 || std::memcmp(m_p, other.m_p, m_nLength) == 0);
    }

    std::string Bytes() const { return std::string(GetString(), static_cast<size_t>(m_nLength)); }

private:
    void Assign(const char* p, int nLength)
    {
        m_nLength = 0;
        Append(p, nLength);
    }
    void Swap(CString& other) noexcept
    {
        std::swap(m_p, other.m_p);
        std::swap(m_nLength, other.m_nLength);
        std::swap(m_nAlloc, other.m_nAlloc);
    }

    char* m_p = nullptr; // m_nAlloc bytes and the end mark; null while nothing was held
    int m_nLength = 0;
    int m_nAlloc = 0;
};

// Where CString::LoadString finds string resources; the resource module registers it.
void SetStringResourceLoader(bool (*pfnLoad)(UINT nID, std::string* pText));
