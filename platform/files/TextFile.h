// A buffered output file stream in text mode, as the Windows run time has it:
// every line feed written reaches the file as CR LF, every other byte unchanged.
// Opening creates or truncates the file with the ordinary read/write
// permissions (subject to the umask) and no sharing restriction; a name that
// is no regular file (a FIFO, a device) does not open. A file that
// may not be opened for writing (one made read-only, say) is removed by name,
// which needs only the folder's write permission, and created anew.
//
// A failed write leaves no part of itself behind. Once a write to the file
// fails or is short (a full disk, a file-size limit, no memory for the
// buffer), the file is cut back to where it stood after the last explicit
// flush (flush, endl, write_text_mode_bytes, close), and the stream stays
// failed: it writes nothing more until it is opened again. So a file written
// as flushed lines never ends in part of a line, and a file written whole and
// closed is either whole or empty. A file-size limit makes the write fail
// rather than end the process (SIGXFSZ is ignored from the first open on).
#pragma once

#include <cstddef>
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
    // True when the last open failed for want of a free descriptor.
    bool lacked_descriptor() const { return m_bNoDescriptor; }
    // Fails the stream as a failed write does, without cutting anything back:
    // it writes nothing more until it is opened again.
    void stop_writing();

    // Writes the text up to its terminating zero.
    ofstream& operator<<(const char* psz);
    // Writes exactly nCount bytes, translating each line feed. A long text is
    // translated and handed to the file piece by piece, so the stream never
    // holds a translated copy of all of it.
    ofstream& write(const char* p, size_t nCount);
    // Writes text already in its file form (see TextModeBytes) as it stands,
    // after what is buffered, and flushes.
    ofstream& write_text_mode_bytes(const std::string& strBytes);
    // Applies a manipulator such as rt::endl.
    ofstream& operator<<(ofstream& (*pfn)(ofstream&)) { return pfn(*this); }
    // Hands all buffered text to the file at once.
    ofstream& flush();

private:
    // A stream that is closed counts as failed from here on.
    void FailIfClosed();
    // Writes p[0..nCount) to the file; false, and the stream failed, when that
    // fails.
    bool WriteOut(const char* p, size_t nCount);
    // Writes out the buffer the same way and empties it.
    bool WriteBuffer();
    // Makes the file's present end the point a later failure cuts back to.
    void Commit() { m_nCommitted = m_nWritten; }
    void Fail();

    int m_fd = -1;
    bool m_bGood = true;
    bool m_bNoDescriptor = false;
    std::string m_buffer;
    size_t m_nWritten = 0;   // bytes handed to the file since the open
    size_t m_nCommitted = 0; // the file's length at the last explicit flush
};

// Writes one line end and flushes.
ofstream& endl(ofstream& os);

// The bytes that writing p[0..nCount) in text mode puts into a file: each line
// feed as CR LF, every other byte unchanged. A caller that must hold a lock
// while it writes can translate before taking the lock.
std::string TextModeBytes(const char* p, size_t nCount);

// What EmptyFile left under a name.
enum class EmptiedName
{
    EmptyFile, // an empty regular file
    NoFile,    // no regular file: none could be made (its folder is missing or
               // read-only, no inode is left), or a folder or such has the name
    KeptBytes, // a regular file that still holds its bytes
};

// Leaves an empty regular file under the name without opening it, so also
// when no descriptor is to be had: truncates the file, replaces one that may
// not be written (which needs only the folder's write permission), or creates
// it empty when there is none. Says what stands under the name afterwards.
EmptiedName EmptyFile(const char* pszName);

// For tests: a stand-in for the file system's space. When set, every write to
// a file first asks it how many of its nCount bytes fit: fewer makes the write
// short, none makes it fail as on a full disk. Null puts the real one back.
void SetWriteLimitForTesting(size_t (*pfnBytesThatFit)(size_t nCount));

} // namespace rt
