// The transfer's wait on its sockets: libcurl names the sockets and the timer
// it waits for, the transfer polls them itself, beside the abort pipe, and
// hands libcurl each event.
#include "platform/internet/HttpAbort.h"
#include "platform/internet/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The longest wait on the sockets before the abort flag and the session's
// abort check are looked at again. HttpAbortAll also ends the wait, through
// the abort pipe.
const int POLL_LIMIT_MS = 250;
std::atomic<int> g_nPollLimitMs{POLL_LIMIT_MS}; // a test may lengthen it

std::atomic<bool> g_bAborted{false};

// What wakes every wait when HttpAbortAll is called: a pipe whose read end
// each wait watches beside its sockets. Made when the library is set up, while
// descriptors are to be had. The byte written into it is left there,
// so every later wait wakes too, until HttpResetAbort takes it out. Never
// closed: threads still blocked in the network when the program ends may wait
// on it during the static destructors. Without it (no pipe could be made) a
// wait still looks at the abort flag every POLL_LIMIT_MS.
struct AbortPipe
{
    AbortPipe()
    {
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            fds[0] = fds[1] = -1;
    }
    int fds[2];
};

const AbortPipe& TheAbortPipe()
{
    static const AbortPipe* pPipe = new AbortPipe;
    return *pPipe;
}

} // namespace

void HttpOpenAbortPipe()
{
    TheAbortPipe();
}

bool HttpAborted()
{
    return g_bAborted.load();
}

void HttpAbortAll()
{
    g_bAborted.store(true);
    int fd = TheAbortPipe().fds[1];
    if (fd >= 0 && write(fd, "x", 1) < 0) {
        // Full already (an earlier call's byte is there): every wait wakes anyway.
    }
}

void HttpResetAbort()
{
    g_bAborted.store(false);
    int fd = TheAbortPipe().fds[0];
    char buffer[64];
    while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

void HttpSetWaitLimitForTesting(int nMs)
{
    g_nPollLimitMs.store(nMs > 0 ? nMs : POLL_LIMIT_MS);
}

int HttpTransfer::OnSocket(CURL*, curl_socket_t fd, int nWhat, void* pUser, void*)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    if (!t)
        return 0;
    for (int i = 0; i < t->m_nWatched; ++i) {
        if (t->m_watched[i].fd != fd)
            continue;
        if (nWhat == CURL_POLL_REMOVE)
            t->m_watched[i] = t->m_watched[--t->m_nWatched];
        else
            t->m_watched[i].nWhat = nWhat;
        return 0;
    }
    if (nWhat == CURL_POLL_REMOVE)
        return 0;
    if (t->m_nWatched == MAX_WATCHED) {
        t->m_bTooManySockets = true; // RunUntil fails the transfer
        return 0;
    }
    t->m_watched[t->m_nWatched++] = {fd, nWhat};
    return 0;
}

int HttpTransfer::OnTimer(CURLM*, long nTimeoutMs, void* pUser)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    if (!t)
        return 0;
    t->m_bTimer = nTimeoutMs >= 0;
    if (t->m_bTimer)
        t->m_timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    return 0;
}

// Hands libcurl one event: a socket ready (fd, with its CURL_CSELECT_ bits), or
// its timer run out (CURL_SOCKET_TIMEOUT). Then takes the transfer's result if
// it has ended. False when nothing is left running and no result came.
bool HttpTransfer::Act(curl_socket_t fd, int nEvents)
{
    int nRunning = 0;
    if (curl_multi_socket_action(m_multi, fd, nEvents, &nRunning) != CURLM_OK) {
        m_bMultiFailed = true;
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    int nLeft = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &nLeft)) {
        if (msg->msg == CURLMSG_DONE) {
            m_bDone = true;
            m_result = msg->data.result;
        }
    }
    return m_bDone || nRunning > 0;
}

void HttpTransfer::RunUntil(bool (HttpTransfer::*pfnReached)() const)
{
    const int nAbortFd = TheAbortPipe().fds[0];
    for (;;) {
        if (g_bAborted.load() || (m_pfnAbortCheck && m_pfnAbortCheck(m_pAbortContext)))
            ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
        if (m_bTooManySockets)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        // A timer that has run out first: the first one, set when the
        // transfer is added, starts it.
        int nWaitMs = g_nPollLimitMs.load();
        if (m_bTimer) {
            auto now = std::chrono::steady_clock::now();
            if (now >= m_timerDue) {
                m_bTimer = false;
                // Nothing left running and no result: never loop on it.
                if (!Act(CURL_SOCKET_TIMEOUT, 0)) {
                    m_bMultiFailed = true;
                    ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
                }
                if (m_bDone || (this->*pfnReached)())
                    return;
                continue;
            }
            auto nDueMs = std::chrono::ceil<std::chrono::milliseconds>(m_timerDue - now).count();
            nWaitMs = static_cast<int>(std::min<long long>(nWaitMs, nDueMs));
        } else if (m_nWatched == 0) {
            m_bMultiFailed = true; // nothing would ever wake the wait
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        }

        // The sockets libcurl asked for, and the abort pipe.
        pollfd fds[MAX_WATCHED + 1];
        int nFds = 0;
        for (int i = 0; i < m_nWatched; ++i) {
            short nEvents = 0;
            if (m_watched[i].nWhat & CURL_POLL_IN)
                nEvents |= POLLIN;
            if (m_watched[i].nWhat & CURL_POLL_OUT)
                nEvents |= POLLOUT;
            fds[nFds++] = {m_watched[i].fd, nEvents, 0};
        }
        if (nAbortFd >= 0)
            fds[nFds++] = {nAbortFd, POLLIN, 0};
        int nReady = poll(fds, static_cast<nfds_t>(nFds), nWaitMs);
        if (nReady < 0 && errno != EINTR)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        // An error or hang-up shows to libcurl as readiness: its next read or
        // its connect check finds out what happened.
        for (int i = 0; i < nFds && nReady > 0; ++i) {
            if (fds[i].fd == nAbortFd || fds[i].revents == 0)
                continue;
            int nEvents = 0;
            if ((fds[i].events & POLLIN) && (fds[i].revents & (POLLIN | POLLPRI | POLLERR | POLLHUP)))
                nEvents |= CURL_CSELECT_IN;
            if ((fds[i].events & POLLOUT) && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                nEvents |= CURL_CSELECT_OUT;
            if (nEvents == 0)
                nEvents = CURL_CSELECT_ERR;
            if (!Act(fds[i].fd, nEvents)) {
                m_bMultiFailed = true;
                ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
            }
            if (m_bDone || (this->*pfnReached)())
                return;
        }
    }
}
