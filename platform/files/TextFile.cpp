#include "platform/files/TextFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {

namespace {

// write translates at most this much text at a time, and the buffer is handed
// to the file once it holds this much: the stream's memory stays small
// whatever the length of the text.
const size_t WRITE_PIECE = 32 * 1024;
const size_t FLUSH_THRESHOLD = 64 * 1024;

std::atomic<size_t (*)(size_t)> g_pfnBytesThatFit{nullptr};

// Appends p[0..nCount) to out in its text-mode form.
void AppendTextMode(std::string& out, const char* p, size_t nCount)
{
    const char* end = p + nCount;
    // Room for the whole translated text at once: it is then copied in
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

ssize_t WriteSome(int fd, const char* p, size_t nCount)
{
    if (size_t (*pfn)(size_t) = g_pfnBytesThatFit.load()) {
        size_t nFit = pfn(nCount);
        if (nFit == 0) {
            errno = ENOSPC;
            return -1;
        }
        nCount = nFit < nCount ? nFit : nCount;
    }
    return ::write(fd, p, nCount);
}

// Writes all of p[0..nCount) to fd; false on failure.
bool WriteAll(int fd, const char* p, size_t nCount)
{
    while (nCount > 0) {
        ssize_t n = WriteSome(fd, p, nCount);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nCount -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a regular file only. Without a wait: a FIFO of that name would
// otherwise hold the open until a reader came. Anything else but a regular
// file (a FIFO, a device) is refused with ENXIO.
int OpenForOutput(const char* pszName)
{
    int fd = ::open(pszName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    return fd;
}

} // namespace

void SetWriteLimitForTesting(size_t (*pfnBytesThatFit)(size_t nCount))
{
    g_pfnBytesThatFit.store(pfnBytesThatFit);
}

void ofstream::open(const char* pszName, int)
{
    // A write past the file-size limit then fails with EFBIG, as on a full
    // disk, instead of ending the process.
    static const bool bNoSizeSignal = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)bNoSizeSignal;

    close();
    m_fd = OpenForOutput(pszName);
    if (m_fd < 0 && (errno == EACCES || errno == EPERM) && ::unlink(pszName) == 0)
        m_fd = OpenForOutput(pszName); // a read-only file of the same name, replaced
    // Also when the open after the removal found none: the caller may wait.
    m_bNoDescriptor = m_fd < 0 && (errno == EMFILE || errno == ENFILE);
    m_bGood = m_fd >= 0;
    m_buffer.clear();
    m_nWritten = 0;
    m_nCommitted = 0;
}

void ofstream::close()
{
    if (m_fd < 0)
        return;
    flush();
    ::close(m_fd);
    m_fd = -1;
    std::string().swap(m_buffer);
}

void ofstream::Fail()
{
    m_bGood = false;
    m_buffer.clear();
    if (m_fd >= 0 && m_nWritten > m_nCommitted) {
        // Take back what was written since the last flush; shrinking a file
        // needs no space.
        if (::ftruncate(m_fd, static_cast<off_t>(m_nCommitted)) == 0)
            m_nWritten = m_nCommitted;
    }
}

// Writes all of p[0..nCount) to the file; on failure the stream fails. A
// write that throws (the test stand-in for the disk may) fails it too.
bool ofstream::WriteOut(const char* p, size_t nCount)
{
    m_nWritten += nCount; // on failure some of it may have gone out: all of it is cut
    try {
        if (!WriteAll(m_fd, p, nCount)) {
            Fail();
            return false;
        }
    } catch (...) {
        Fail();
        throw;
    }
    return true;
}

bool ofstream::WriteBuffer()
{
    if (!WriteOut(m_buffer.data(), m_buffer.size()))
        return false;
    m_buffer.clear();
    return true;
}

ofstream& ofstream::operator<<(const char* psz) { return write(psz, std::strlen(psz)); }

void ofstream::FailIfClosed()
{
    if (m_fd < 0)
        m_bGood = false;
}

ofstream& ofstream::write(const char* p, size_t nCount)
{
    FailIfClosed();
    if (!m_bGood)
        return *this;
    try {
        while (nCount > 0) {
            size_t nPiece = nCount < WRITE_PIECE ? nCount : WRITE_PIECE;
            AppendTextMode(m_buffer, p, nPiece);
            p += nPiece;
            nCount -= nPiece;
            if (m_buffer.size() >= FLUSH_THRESHOLD && !WriteBuffer())
                break;
        }
    } catch (const std::bad_alloc&) {
        Fail(); // no memory for the buffer: the write fails like a refused one
    }
    return *this;
}

ofstream& ofstream::write_text_mode_bytes(const std::string& strBytes)
{
    FailIfClosed();
    if (!m_bGood)
        return *this;
    // What is buffered goes first; the bytes then go to the file as they are,
    // without a copy into the buffer.
    if (WriteBuffer() && WriteOut(strBytes.data(), strBytes.size()))
        Commit();
    return *this;
}

ofstream& ofstream::flush()
{
    if (m_fd < 0 || !m_bGood) {
        m_buffer.clear();
        return *this;
    }
    if (WriteBuffer())
        Commit();
    return *this;
}

ofstream& endl(ofstream& os)
{
    os.write("\n", 1);
    return os.flush();
}

void ofstream::stop_writing()
{
    m_bGood = false;
    m_buffer.clear();
}

namespace {

EmptiedName WhatStands(const char* pszName)
{
    struct stat st;
    if (::stat(pszName, &st) != 0 || !S_ISREG(st.st_mode))
        return EmptiedName::NoFile;
    return st.st_size == 0 ? EmptiedName::EmptyFile : EmptiedName::KeptBytes;
}

} // namespace

EmptiedName EmptyFile(const char* pszName)
{
    if (::truncate(pszName, 0) == 0)
        return WhatStands(pszName);
    // A file that may not be written is removed by name, as open does.
    if (errno != ENOENT && !((errno == EACCES || errno == EPERM) && ::unlink(pszName) == 0))
        return WhatStands(pszName);
    // mknod makes an empty regular file without a descriptor.
    if (::mknod(pszName, S_IFREG | 0666, 0) == 0)
        return EmptiedName::EmptyFile;
    return WhatStands(pszName);
}

std::string TextModeBytes(const char* p, size_t nCount)
{
    std::string s;
    AppendTextMode(s, p, nCount);
    return s;
}

} // namespace rt
