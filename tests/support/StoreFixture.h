// A crawl's store setting for tests of the store step: a fresh working folder
// with "htm", the counters at 0, the running flag set, crawl kCrawl live and
// "index.txt" open.
#pragma once

#include "engine/CrawlState.h"
#include "platform/files/Directory.h"
#include "TempWorkDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/stat.h>

class StoreFixture : public ::testing::Test
{
public:
    static constexpr uint32_t kCrawl = 7;

protected:
    void SetUp() override
    {
        rt::_mkdir("htm");
        g_nPages = 0;
        g_bRunning = true;
        g_nLiveCrawl = kCrawl;
        g_indexFile.open("index.txt", rt::ofstream::out);
    }
    void TearDown() override
    {
        g_indexFile.close();
        g_bRunning = false;
        g_nLiveCrawl = 0;
    }

    static bool Exists(const char* name)
    {
        struct stat st;
        return stat(name, &st) == 0;
    }

    TempWorkDir m_dir;
};
