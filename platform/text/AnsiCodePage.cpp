#include "platform/text/AnsiCodePage.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

struct CodePage
{
    unsigned id;
    std::string charset;
};

bool IsChineseCodeset(std::string name)
{
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_')
            n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n == "GBK" || n == "GB2312" || n == "GB18030" || n == "CP936" || n == "EUCCN";
}

// The codeset the environment's locale names, without touching the C library's
// current locale: an installed locale answers through nl_langinfo_l, otherwise
// the name's own ".codeset" part is taken.
std::string EnvironmentCodeset()
{
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        std::string cs = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        if (!cs.empty() && cs != "ANSI_X3.4-1968")
            return cs;
    }
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* v : vars) {
        const char* val = std::getenv(v);
        if (!val || !*val)
            continue;
        std::string s = val;
        size_t dot = s.find('.');
        if (dot == std::string::npos)
            return "";
        s = s.substr(dot + 1);
        size_t at = s.find('@');
        return at == std::string::npos ? s : s.substr(0, at);
    }
    return "";
}

CodePage FromEnvironment()
{
    std::string cs = EnvironmentCodeset();
    if (IsChineseCodeset(cs))
        return {CP_GBK, "GBK"};
    // The plain C locale has no real text encoding; the desktop treats it as UTF-8.
    if (cs.empty())
        cs = "UTF-8";
    return {CP_UTF8, cs};
}

CodePage& Current()
{
    static CodePage cp = FromEnvironment();
    return cp;
}

// Bytes to skip over an unconvertible character: a whole UTF-8 sequence when
// the input is UTF-8, otherwise one byte.
size_t SkipLength(bool fromUtf8, const char* p, size_t left)
{
    size_t n = 1;
    if (fromUtf8) {
        unsigned char b = static_cast<unsigned char>(*p);
        n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        for (size_t i = 1; i < n; ++i)
            if (i >= left || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                return i;
    }
    return n;
}

std::string Convert(const char* to, const char* from, const std::string& in, const char* bad)
{
    bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[256];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, dst - buf);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or incomplete sequence: replace one byte and go on.
            out += bad;
            size_t skip = SkipLength(fromUtf8, src, srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

unsigned GetACP() { return Current().id; }

const char* GetAnsiCharset() { return Current().charset.c_str(); }

bool IsDBCSLeadByte(unsigned char b) { return Current().id == CP_GBK && b >= 0x81 && b <= 0xFE; }

std::string AnsiToUtf8(const std::string& ansi)
{
    if (Current().charset == "UTF-8")
        return ansi;
    return Convert("UTF-8", GetAnsiCharset(), ansi, "\xEF\xBF\xBD");
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    if (Current().charset == "UTF-8")
        return utf8;
    return Convert(GetAnsiCharset(), "UTF-8", utf8, "?");
}

void SetAnsiCodePage(unsigned codePage, const char* charset) { Current() = {codePage, charset}; }
