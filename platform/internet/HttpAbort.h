// The process-wide abort of the HTTP client: a flag, and a pipe whose read end
// every transfer's wait on its sockets watches (both in HttpSocketWait.cpp).
#pragma once

// Makes the pipe by which HttpAbortAll wakes every wait, if it is not made yet.
void HttpOpenAbortPipe();

// Abandons every transfer in progress and every later one (HttpAbortAll), until
// HttpResetAbort; HttpAborted tells whether that is in force.
void HttpAbortAll();
void HttpResetAbort();
bool HttpAborted();

// A test hook: the longest wait on the sockets before the abort flag and the
// abort check are looked at again (250 ms), lengthened to nMs; 0 puts it back.
void HttpSetWaitLimitForTesting(int nMs);
