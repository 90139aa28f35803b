// An exclusive hold on a folder, across processes: two crawls in one folder
// would write one index and one set of page files between them. The lock is
// the kernel's (flock) on the folder itself, so nothing is written into the
// folder for it, and the kernel lets it go when the process ends, however it
// ends.
#pragma once

namespace rt {

class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock() { Unlock(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on the folder without waiting. False when another holds
    // it (another process, or another FolderLock), and when no descriptor is
    // free to take it with. True, without a lock, when the folder cannot be
    // locked at all (one that may not be read, a file system without such
    // locks): the caller then goes on unheld.
    bool TryLock(const char* pszFolder);
    // Lets the lock go; nothing when none is held.
    void Unlock();

private:
    int m_fd = -1;
};

} // namespace rt
