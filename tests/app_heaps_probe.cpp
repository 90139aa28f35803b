// A program on the dialog layer whose application object starts a few threads
// that each take a block from the heap, as the desktop's own threads do, and
// prints how many heaps the C library made for them. The heap test runs it
// with and without a limit on the address space.
#include "platform/system/HeapSettings.h"
#include "platform/ui/AppEntry.h"
#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

void RegisterAppResources() {}

namespace {

class CHeapsApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        // Each thread stays until all have their block, so that none finds a
        // heap that another has left free: each asks for one of its own.
        std::vector<void*> blocks(6);
        std::atomic<size_t> nAllocated{0};
        std::vector<std::thread> threads;
        for (void*& p : blocks) {
            threads.emplace_back([&p, &nAllocated, &blocks] {
                p = std::malloc(1024);
                ++nAllocated;
                while (nAllocated < blocks.size())
                    std::this_thread::yield();
            });
        }
        for (std::thread& t : threads)
            t.join();
        std::printf("heaps %d\n", rt::HeapsMade());
        for (void* p : blocks)
            std::free(p);
        return FALSE;
    }
};

CHeapsApp theApp;

} // namespace

int main(int argc, char* argv[])
{
    return AfxWinMain(argc, argv);
}
