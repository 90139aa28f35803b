// A buffered output file stream in text mode, as the Windows run time has it:
// every line feed written reaches the file as CR LF, every other byte unchanged.
// Opening creates or truncates the file with the ordinary read/write
// permissions (subject to the umask) and no sharing restriction.
#pragma once

#include <string>

namespace rt {

class ofstream
{
public:
    enum openmode { out = 1 };

    ofstream() = default;
    ofstream(const char* pszName, int mode = out) { open(pszName, mode); }
    ~ofstream() { close(); }
    ofstream(const ofstream&) = delete;
    ofstream& operator=(const ofstream&) = delete;

    void open(const char* pszName, int mode = out);
    void close();
    bool is_open() const { return m_fd >= 0; }
    // False once an open or a write has failed, until the next successful open.
    bool good() const { return m_bGood; }

    // Writes the text up to its terminating zero.
    ofstream& operator<<(const char* psz);
    // Writes exactly nCount bytes, translating each line feed.
    ofstream& write(const char* p, size_t nCount);
    // Writes text already in its file form (see TextModeBytes) as it stands,
    // after what is buffered, handing it to the file at once.
    ofstream& write_text_mode_bytes(const std::string& strBytes);
    // Applies a manipulator such as rt::endl.
    ofstream& operator<<(ofstream& (*pfn)(ofstream&)) { return pfn(*this); }
    // Hands all buffered text to the file at once.
    ofstream& flush();

private:
    int m_fd = -1;
    bool m_bGood = true;
    std::string m_buffer;
};

// Writes one line end and flushes.
ofstream& endl(ofstream& os);

// The bytes that writing p[0..nCount) in text mode puts into a file: each line
// feed as CR LF, every other byte unchanged. A caller that must hold a lock
// while it writes can translate before taking the lock.
std::string TextModeBytes(const char* p, size_t nCount);

} // namespace rt
