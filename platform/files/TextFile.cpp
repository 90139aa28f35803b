#include "platform/files/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rt {

namespace {
// Text waits in the buffer until a flush, a close, or this much has gathered.
const size_t FLUSH_THRESHOLD = 1 << 20;
} // namespace

void ofstream::open(const char* pszName, int)
{
    close();
    m_fd = ::open(pszName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    m_bGood = m_fd >= 0;
}

void ofstream::close()
{
    if (m_fd < 0)
        return;
    flush();
    ::close(m_fd);
    m_fd = -1;
}

namespace {

// Appends p[0..nCount) to out in its text-mode form.
void AppendTextMode(std::string& out, const char* p, size_t nCount)
{
    const char* end = p + nCount;
    // Room for the whole translated text at once: a page is then copied in
    // without growing the string piece by piece.
    size_t nLineFeeds = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', end - q))) != nullptr; ++q)
        ++nLineFeeds;
    out.reserve(out.size() + nCount + nLineFeeds);
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lf) {
            out.append(p, end);
            break;
        }
        out.append(p, lf);
        out.append("\r\n", 2);
        p = lf + 1;
    }
}

// Writes all of p[0..nCount) to fd; false on failure.
bool WriteAll(int fd, const char* p, size_t nCount)
{
    while (nCount > 0) {
        ssize_t n = ::write(fd, p, nCount);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nCount -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string TextModeBytes(const char* p, size_t nCount)
{
    std::string s;
    AppendTextMode(s, p, nCount);
    return s;
}

ofstream& ofstream::operator<<(const char* psz) { return write(psz, std::strlen(psz)); }

ofstream& ofstream::write(const char* p, size_t nCount)
{
    if (m_fd < 0) {
        m_bGood = false;
        return *this;
    }
    AppendTextMode(m_buffer, p, nCount);
    if (m_buffer.size() >= FLUSH_THRESHOLD)
        flush();
    return *this;
}

ofstream& ofstream::write_text_mode_bytes(const std::string& strBytes)
{
    if (m_fd < 0) {
        m_bGood = false;
        return *this;
    }
    // What is buffered goes first; the bytes then go to the file as they are,
    // without a copy into the buffer.
    flush();
    if (!WriteAll(m_fd, strBytes.data(), strBytes.size()))
        m_bGood = false;
    return *this;
}

ofstream& ofstream::flush()
{
    if (m_fd < 0) {
        m_buffer.clear();
        return *this;
    }
    if (!WriteAll(m_fd, m_buffer.data(), m_buffer.size()))
        m_bGood = false;
    m_buffer.clear();
    return *this;
}

ofstream& endl(ofstream& os)
{
    os.write("\n", 1);
    return os.flush();
}

} // namespace rt
