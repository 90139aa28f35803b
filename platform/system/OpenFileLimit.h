// The process's limit on open files.
#pragma once

namespace rt {

// Raises the soft limit on open files to the hard limit, as long-running
// network programs do: each page in flight holds a socket and a wake-up
// channel, and a desktop session's soft limit (often 1,024, sometimes less)
// is below what 200 of them take. Does nothing where the soft limit is
// already the hard one.
void RaiseOpenFileLimit();

} // namespace rt
