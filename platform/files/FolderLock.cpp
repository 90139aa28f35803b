/*
 * Holds an exclusive, non-blocking flock on a descriptor opened on the folder; Unlock closes that
 * descriptor, which releases the lock.
 */
#include "platform/files/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rt {

bool FolderLock::TryLock(const char* pszFolder)
{
    Unlock();
    int fd = ::open(pszFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno != EMFILE && errno != ENFILE;
    int nResult;
    while ((nResult = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (nResult != 0) {
        bool bHeldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !bHeldElsewhere;
    }
    m_fd = fd;
    return true;
}

void FolderLock::Unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // the lock goes with its only descriptor
    m_fd = -1;
}

} // namespace rt
