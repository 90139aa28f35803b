// The run time's elapsed-time clock: wall-clock milliseconds since the program
// started. (The C library's clock() on Linux counts processor time, which would
// make every time limit wrong.)
#pragma once

namespace rt {

long clock();

} // namespace rt
