// Reading what a crawl leaves in the working folder: "index.txt" and the page files.
#pragma once

#include "engine/PageStore.h"
#include "TempWorkDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The lines of "index.txt", each of which must end in CR LF.
inline std::vector<std::string> IndexLines()
{
    std::string all = ReadFileBytes("index.txt");
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "index line without CR LF";
            break;
        }
        lines.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The bytes of page file n.
inline std::string PageFile(int n)
{
    char name[20];
    MakePageFileName(n, name);
    return ReadFileBytes(name);
}
