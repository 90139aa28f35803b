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

ofstream& ofstream::operator<<(const char* psz) { return write(psz, std::strlen(psz)); }

ofstream& ofstream::write(const char* p, size_t nCount)
{
    if (m_fd < 0) {
        m_bGood = false;
        return *this;
    }
    const char* end = p + nCount;
    // Room for the whole translated text at once: a page is then copied into
    // the buffer without growing it piece by piece.
    size_t nLineFeeds = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', end - q))) != nullptr; ++q)
        ++nLineFeeds;
    m_buffer.reserve(m_buffer.size() + nCount + nLineFeeds);
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lf) {
            m_buffer.append(p, end);
            break;
        }
        m_buffer.append(p, lf);
        m_buffer.append("\r\n", 2);
        p = lf + 1;
    }
    if (m_buffer.size() >= FLUSH_THRESHOLD)
        flush();
    return *this;
}

ofstream& ofstream::flush()
{
    if (m_fd < 0) {
        m_buffer.clear();
        return *this;
    }
    const char* p = m_buffer.data();
    size_t left = m_buffer.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_bGood = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_buffer.clear();
    return *this;
}

ofstream& endl(ofstream& os)
{
    os.write("\n", 1);
    return os.flush();
}

} // namespace rt
