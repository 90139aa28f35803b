// Helpers for tests that run whole crawls against a local test server.
#pragma once

#include "engine/CrawlController.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"
#include "CrawlFiles.h"
#include "TempWorkDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Clears the proxy variables, so that requests go straight to the local server.
inline void ClearProxyEnvironment()
{
    const char* vars[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                          "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
    for (const char* v : vars)
        unsetenv(v);
}

// Runs one crawl from the start address on the calling thread, as the start
// button's controller thread would.
inline void RunCrawl(const std::string& startUrl)
{
    static char szUrl[URL_BUFFER_SIZE];
    ASSERT_LT(startUrl.size(), sizeof szUrl);
    std::strcpy(szUrl, startUrl.c_str());
    CrawlControllerProc(szUrl);
}

// A crawl test in a fresh working folder, with no proxy, that waits at its end
// until no worker thread of any crawl is left.
class CrawlTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearProxyEnvironment(); }
    void TearDown() override
    {
        g_bRunning = false;
        EXPECT_TRUE(WaitForWorkerThreads(90000)) << "worker threads still running";
    }
    TempWorkDir m_dir;
};
