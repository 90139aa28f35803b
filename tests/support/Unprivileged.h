// Runs part of a test as a user without root's rights, so that file
// permissions hold for it: in a forked child that, when the test runs as root,
// takes the identity of "nobody" and is given the working folder. The child
// runs on one thread and reports by its exit status only.
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

// Hands the working folder and everything in it to the user the child will be.
inline void GiveWorkFolderToUnprivileged()
{
    if (geteuid() != 0)
        return;
    const passwd* pw = getpwnam("nobody");
    if (!pw)
        return;
    namespace fs = std::filesystem;
    if (chown(".", pw->pw_uid, pw->pw_gid) != 0)
        return;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (lchown(entry.path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
            return;
}

// fn's result as the child's exit status; -1 when the child did not end
// normally, 125 when it could not drop root's rights.
inline int RunUnprivileged(const std::function<int()>& fn)
{
    GiveWorkFolderToUnprivileged();
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                _exit(125);
        }
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
