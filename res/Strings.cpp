// The string table, language 2052 (Chinese, PRC). Texts are kept in UTF-8 and
// handed to CString in the ANSI code page.
#include "res/Resources.h"

#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"
#include "res/resource.h"

namespace {

struct StringEntry
{
    UINT id;
    const char* text;
};

const StringEntry kStrings[] = {
    {IDS_ABOUTBOX, "关于 Quorvex(&A)..."},
};

bool LoadAppString(UINT nID, std::string* pText)
{
    for (const StringEntry& s : kStrings) {
        if (s.id == nID) {
            *pText = Utf8ToAnsi(s.text);
            return true;
        }
    }
    return false;
}

} // namespace

void RegisterStrings() { SetStringResourceLoader(&LoadAppString); }
