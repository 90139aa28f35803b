#include "platform/internet/InternetUrl.h"

#include <cstring>
#include <string_view>

namespace {

using std::string_view;

// An address after the browser-mode clean-up.
struct CleanText
{
    char sz[MAX_URL_LENGTH + 1];
    size_t n = 0;
    string_view View() const { return string_view(sz, n); }
};

// The address being written, capped at MAX_URL_LENGTH bytes.
struct UrlWriter
{
    char sz[MAX_URL_LENGTH + 1];
    size_t n = 0;
    bool bFits = true;

    void Put(char c)
    {
        if (n < MAX_URL_LENGTH)
            sz[n++] = c;
        else
            bFits = false;
    }
    void Put(string_view s)
    {
        for (char c : s)
            Put(c);
    }
};

// The five components of an address (RFC 3986, appendix B). A component that
// is absent differs from one that is present but empty ("http://a/?" has an
// empty query), hence the flags.
struct UrlParts
{
    string_view scheme, authority, path, query, fragment;
    bool bScheme = false, bAuthority = false, bQuery = false, bFragment = false;
};

// A path being built: at most the base's path and the reference's path together.
struct PathText
{
    char sz[2 * MAX_URL_LENGTH + 2];
    size_t n = 0;
    string_view View() const { return string_view(sz, n); }
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(string_view a, string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLower(a[i]) != ToLower(b[i]))
            return false;
    return true;
}

bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Bytes that browsers write as %XX escapes in a path.
bool IsUnsafeInPath(char c)
{
    unsigned char b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F)
        return true;
    return c == '"' || c == '<' || c == '>' || c == '^' || c == '`' || c == '{' || c == '}';
}

// Copies an address without leading and trailing spaces and control bytes and
// without any tab, carriage return or line feed. False when it is too long.
bool CleanUp(const char* psz, CleanText& out)
{
    size_t first = 0;
    size_t last = std::strlen(psz);
    while (first < last && IsSpaceOrControl(psz[first]))
        ++first;
    while (last > first && IsSpaceOrControl(psz[last - 1]))
        --last;
    out.n = 0;
    for (size_t i = first; i < last; ++i) {
        char c = psz[i];
        if (c == '\t' || c == '\r' || c == '\n')
            continue;
        if (out.n == MAX_URL_LENGTH)
            return false;
        out.sz[out.n++] = c;
    }
    out.sz[out.n] = '\0';
    return true;
}

// Length of the scheme name that starts s ("http" of "http:..."), or 0 when s
// does not start with a letter followed by letters, digits, "+", "-" or "."
// and a ":".
size_t SchemeLength(string_view s)
{
    if (s.empty() || !IsAlpha(s[0]))
        return 0;
    size_t i = 1;
    while (i < s.size() && (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return (i < s.size() && s[i] == ':') ? i : 0;
}

// True when a canonical address of another scheme reads as a server name and
// a port ("localhost:8080/a"): after the scheme's ":" come digits up to "/",
// "?", "#" or the end, and they make a number up to 65535. A browser takes such
// a typed address as http, not as one of the scheme "localhost:"; a longer
// number ("tel:5551234") is no port, so that address keeps its scheme.
bool ReadsAsNameAndPort(string_view s)
{
    size_t nScheme = SchemeLength(s);
    if (nScheme == 0 || s.substr(0, nScheme + 1) == "http:")
        return false;
    size_t i = nScheme + 1;
    unsigned long nPort = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        nPort = nPort * 10 + static_cast<unsigned long>(s[i] - '0');
        if (nPort > 65535)
            return false;
    }
    return i > nScheme + 1 && (i == s.size() || s[i] == '/' || s[i] == '?' || s[i] == '#');
}

// The position of the first of the bytes cs in s, or its size. A plain
// scan: string_view::find_first_of asks the C library once for each byte.
template <class... Chars> size_t FindFirstOf(string_view s, Chars... cs)
{
    size_t i = 0;
    while (i < s.size() && ((s[i] != cs) && ...))
        ++i;
    return i;
}

UrlParts SplitUrl(string_view s)
{
    UrlParts u;
    if (size_t n = SchemeLength(s)) {
        u.bScheme = true;
        u.scheme = s.substr(0, n);
        s.remove_prefix(n + 1);
    }
    if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
        s.remove_prefix(2);
        u.bAuthority = true;
        u.authority = s.substr(0, FindFirstOf(s, '/', '?', '#'));
        s.remove_prefix(u.authority.size());
    }
    u.path = s.substr(0, FindFirstOf(s, '?', '#'));
    s.remove_prefix(u.path.size());
    if (!s.empty() && s[0] == '?') {
        s.remove_prefix(1);
        u.bQuery = true;
        u.query = s.substr(0, s.find('#'));
        s.remove_prefix(u.query.size());
    }
    if (!s.empty() && s[0] == '#') {
        u.bFragment = true;
        u.fragment = s.substr(1);
    }
    return u;
}

// Removes the "." and ".." segments of a path (RFC 3986, section 5.2.4).
void RemoveDotSegments(string_view in, PathText& out)
{
    out.n = 0;
    auto dropLastSegment = [&out] {
        while (out.n > 0 && out.sz[out.n - 1] != '/')
            --out.n;
        if (out.n > 0)
            --out.n;
    };
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2); // leaves the second "/"
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../") {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = string_view();
        } else {
            size_t end = in.find('/', 1);
            string_view segment = in.substr(0, end);
            std::memcpy(out.sz + out.n, segment.data(), segment.size());
            out.n += segment.size();
            in.remove_prefix(segment.size());
        }
    }
}

// Joins a relative path to the base's directory (RFC 3986, section 5.2.3).
void MergePaths(const UrlParts& base, string_view path, PathText& out)
{
    out.n = 0;
    if (base.bAuthority && base.path.empty()) {
        out.sz[out.n++] = '/';
    } else {
        size_t slash = base.path.rfind('/');
        if (slash != string_view::npos) {
            std::memcpy(out.sz, base.path.data(), slash + 1);
            out.n = slash + 1;
        }
    }
    std::memcpy(out.sz + out.n, path.data(), path.size());
    out.n += path.size();
}

// Splits the server part "user@host:port". False when it holds a space or a
// control byte, an unclosed "[", or a port that is not a number up to 65535.
// An empty port counts as none.
bool SplitServer(string_view authority, string_view& host, bool& bPort, INTERNET_PORT& nPort)
{
    for (char c : authority)
        if (IsSpaceOrControl(c) || c == '\x7F')
            return false;
    size_t at = authority.rfind('@');
    string_view hostPort = at == string_view::npos ? authority : authority.substr(at + 1);
    string_view port;
    bool bColon = false;
    if (!hostPort.empty() && hostPort[0] == '[') {
        size_t close = hostPort.find(']');
        if (close == string_view::npos)
            return false;
        host = hostPort.substr(1, close - 1);
        string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
        bColon = !rest.empty();
        port = bColon ? rest.substr(1) : rest;
    } else {
        size_t colon = hostPort.find(':');
        host = hostPort.substr(0, colon);
        bColon = colon != string_view::npos;
        port = bColon ? hostPort.substr(colon + 1) : string_view();
    }
    unsigned long value = 0;
    for (char c : port) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535)
            return false;
    }
    bPort = !port.empty();
    nPort = static_cast<INTERNET_PORT>(value);
    return true;
}

bool IsWebScheme(string_view scheme) { return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https"); }

// Writes the canonical form of an address whose path has had its dot segments
// removed. False when the server part breaks the rules or the result is too long.
bool WriteUrl(const UrlParts& u, string_view path, UrlWriter& out)
{
    if (u.bAuthority) {
        string_view host;
        bool bPort;
        INTERNET_PORT nPort;
        if (!SplitServer(u.authority, host, bPort, nPort))
            return false;
        if (host.empty() && IsWebScheme(u.scheme))
            return false;
    } else if (IsWebScheme(u.scheme)) {
        return false;
    }

    for (char c : u.scheme)
        out.Put(ToLower(c));
    out.Put(':');
    if (u.bAuthority) {
        out.Put("//");
        out.Put(u.authority);
        if (path.empty())
            out.Put('/');
    } else if (path.substr(0, 2) == "//") {
        // Without "/." in front the path would read as a server name.
        out.Put("/.");
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : path) {
        if (IsUnsafeInPath(c)) {
            unsigned char b = static_cast<unsigned char>(c);
            out.Put('%');
            out.Put(kHex[b >> 4]);
            out.Put(kHex[b & 0x0F]);
        } else {
            out.Put(c);
        }
    }
    if (u.bQuery) {
        out.Put('?');
        out.Put(u.query);
    }
    if (u.bFragment) {
        out.Put('#');
        out.Put(u.fragment);
    }
    return out.bFits;
}

// Copies the result with its zero to the caller's buffer if both fit.
BOOL Deliver(const UrlWriter& out, LPSTR pszBuffer, LPDWORD pdwBufferLength)
{
    if (out.n + 1 > *pdwBufferLength)
        return FALSE;
    std::memcpy(pszBuffer, out.sz, out.n);
    pszBuffer[out.n] = '\0';
    *pdwBufferLength = static_cast<DWORD>(out.n);
    return TRUE;
}

BOOL Canonicalize(LPCSTR pszUrl, LPSTR pszBuffer, LPDWORD pdwBufferLength, bool bTypedAddress)
{
    if (!pszUrl || !pszBuffer || !pdwBufferLength)
        return FALSE;
    CleanText text;
    if (!CleanUp(pszUrl, text) || text.n == 0)
        return FALSE;

    // An address without a scheme is taken as http.
    CleanText withScheme;
    string_view s = text.View();
    if (bTypedAddress) {
        const char* pszPrefix = nullptr;
        if (s.substr(0, 2) == "//")
            pszPrefix = "http:";
        else if (SchemeLength(s) == 0)
            pszPrefix = "http://";
        if (pszPrefix) {
            size_t nPrefix = std::strlen(pszPrefix);
            if (nPrefix + s.size() > MAX_URL_LENGTH)
                return FALSE;
            std::memcpy(withScheme.sz, pszPrefix, nPrefix);
            std::memcpy(withScheme.sz + nPrefix, s.data(), s.size());
            withScheme.n = nPrefix + s.size();
            s = withScheme.View();
        }
    }

    UrlParts u = SplitUrl(s);
    if (!u.bScheme)
        return FALSE;
    PathText path;
    RemoveDotSegments(u.path, path);
    UrlWriter out;
    if (!WriteUrl(u, path.View(), out))
        return FALSE;
    // A typed server name and port is read on the canonical form, so that the
    // canonical form of an address is its own canonical form.
    if (bTypedAddress && ReadsAsNameAndPort(string_view(out.sz, out.n))) {
        char szHttp[MAX_URL_LENGTH + 1];
        const size_t nPrefix = 7;
        if (nPrefix + out.n > MAX_URL_LENGTH)
            return FALSE;
        std::memcpy(szHttp, "http://", nPrefix);
        std::memcpy(szHttp + nPrefix, out.sz, out.n);
        szHttp[nPrefix + out.n] = '\0';
        return Canonicalize(szHttp, pszBuffer, pdwBufferLength, false);
    }
    return Deliver(out, pszBuffer, pdwBufferLength);
}

struct SchemeInfo
{
    const char* pszScheme;
    DWORD dwServiceType;
    INTERNET_PORT nDefaultPort;
};

const SchemeInfo kSchemes[] = {
    {"ftp", AFX_INET_SERVICE_FTP, 21},       {"gopher", AFX_INET_SERVICE_GOPHER, 70},
    {"http", AFX_INET_SERVICE_HTTP, 80},     {"https", AFX_INET_SERVICE_HTTPS, 443},
    {"file", AFX_INET_SERVICE_FILE, 0},      {"news", AFX_INET_SERVICE_NEWS, 0},
    {"mailto", AFX_INET_SERVICE_MAILTO, 0},
};

} // namespace

BOOL InternetCombineUrlA(LPCSTR pszBaseUrl, LPCSTR pszRelativeUrl, LPSTR pszBuffer, LPDWORD pdwBufferLength,
                         DWORD /*dwFlags*/)
{
    if (!pszBaseUrl || !pszRelativeUrl || !pszBuffer || !pdwBufferLength)
        return FALSE;
    CleanText baseText, refText;
    if (!CleanUp(pszBaseUrl, baseText) || !CleanUp(pszRelativeUrl, refText))
        return FALSE;
    UrlParts base = SplitUrl(baseText.View());
    UrlParts ref = SplitUrl(refText.View());
    if (!base.bScheme)
        return FALSE;
    // A reference in the base's own scheme is read as a relative one.
    if (ref.bScheme && EqualsNoCase(ref.scheme, base.scheme))
        ref.bScheme = false;

    // The target (RFC 3986, section 5.2.2). Its path always has its dot
    // segments removed, so the result is in canonical form even when the base's
    // path was not.
    UrlParts target;
    PathText merged, path;
    if (ref.bScheme) {
        target = ref;
        RemoveDotSegments(ref.path, path);
    } else {
        if (ref.bAuthority) {
            target = ref;
            RemoveDotSegments(ref.path, path);
        } else {
            target.bAuthority = base.bAuthority;
            target.authority = base.authority;
            if (ref.path.empty()) {
                RemoveDotSegments(base.path, path);
                target.bQuery = ref.bQuery || base.bQuery;
                target.query = ref.bQuery ? ref.query : base.query;
            } else {
                if (ref.path[0] == '/') {
                    RemoveDotSegments(ref.path, path);
                } else {
                    MergePaths(base, ref.path, merged);
                    RemoveDotSegments(merged.View(), path);
                }
                target.bQuery = ref.bQuery;
                target.query = ref.query;
            }
        }
        target.bScheme = true;
        target.scheme = base.scheme;
    }
    target.bFragment = ref.bFragment;
    target.fragment = ref.fragment;

    UrlWriter out;
    if (!WriteUrl(target, path.View(), out))
        return FALSE;
    return Deliver(out, pszBuffer, pdwBufferLength);
}

BOOL InternetCanonicalizeUrlA(LPCSTR pszUrl, LPSTR pszBuffer, LPDWORD pdwBufferLength, DWORD /*dwFlags*/)
{
    return Canonicalize(pszUrl, pszBuffer, pdwBufferLength, true);
}

BOOL AfxParseURL(LPCTSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort)
{
    dwServiceType = AFX_INET_SERVICE_UNK;
    char szUrl[MAX_URL_LENGTH + 1];
    DWORD dwLength = sizeof szUrl;
    if (!Canonicalize(pstrURL, szUrl, &dwLength, false))
        return FALSE;

    UrlParts u = SplitUrl(string_view(szUrl, dwLength));
    string_view host;
    bool bPort = false;
    INTERNET_PORT nWrittenPort = 0;
    if (u.bAuthority && !SplitServer(u.authority, host, bPort, nWrittenPort))
        return FALSE;

    DWORD dwType = AFX_INET_SERVICE_UNK;
    INTERNET_PORT nDefaultPort = 0;
    for (const SchemeInfo& s : kSchemes) {
        if (u.scheme == s.pszScheme) {
            dwType = s.dwServiceType;
            nDefaultPort = s.nDefaultPort;
        }
    }
    // The object is everything after the server part: path, query and fragment.
    const char* pObject = u.path.data();
    dwServiceType = dwType;
    strServer = host.empty() ? CString() : CString(host.data(), static_cast<int>(host.size()));
    strObject = CString(pObject, static_cast<int>(szUrl + dwLength - pObject));
    nPort = bPort ? nWrittenPort : nDefaultPort;
    return TRUE;
}
