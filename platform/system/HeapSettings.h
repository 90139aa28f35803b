// How the C library's heap hands out memory to the process's threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

// Has every heap block of nBytes or more mapped from the system on its own,
// backed only as far as it is written, and given back as soon as it is freed.
// Without it the C library serves blocks up to 32 MB from its heaps once the
// first large block has been freed, and its heaps keep what is freed. A heap
// gives back its free top once it passes twice nBytes.
void MapBlocksAlone(size_t nBytes);

// Has the C library make at most nHeaps heaps for its threads to share. By
// default it makes up to eight for each processor, each reserving 64 MiB of
// address space, which a limit on the address space cannot afford. The C
// library takes the limit once, when a thread first needs a heap after it is
// set, and keeps it; so only the first call sets it, and later ones change
// nothing.
void LimitHeaps(int nHeaps);

// The limit that the first LimitHeaps set, or 0 when none is set.
int HeapLimit();

// The address space that each heap but the first reserves when it is made:
// twice the largest threshold for mapping blocks alone (32 MiB on 64-bit
// systems), whatever it comes to use. The first heap grows the data segment
// as it needs.
const uint64_t HEAP_RESERVATION = 2 * 4 * 1024 * 1024 * sizeof(long);

// The heaps that the C library has made so far, the first one included; 1
// when it does not tell.
int HeapsMade();

} // namespace rt
