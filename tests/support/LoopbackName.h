// A host name of this machine for tests that must reach their local server by
// a name rather than by an address.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

// A name that the system resolves to 127.0.0.1 and to no address outside the
// machine, and that the HTTP library does not answer itself as it does
// "localhost": the machine's own host name, when it is such a name. Empty
// when there is none.
inline std::string LoopbackHostName()
{
    char szName[256] = {};
    if (gethostname(szName, sizeof szName - 1) != 0 || std::strcmp(szName, "localhost") == 0 ||
        std::strlen(szName) > 40)
        return "";
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(szName, nullptr, &hints, &pResult) == 0) { // an address, not a name
        freeaddrinfo(pResult);
        return "";
    }
    hints.ai_flags = 0;
    if (getaddrinfo(szName, nullptr, &hints, &pResult) != 0)
        return "";
    bool bLoopbackOnly = true;
    bool bHas127001 = false;
    for (addrinfo* p = pResult; p; p = p->ai_next) {
        if (p->ai_family == AF_INET) {
            uint32_t nAddress = ntohl(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
            bHas127001 |= nAddress == INADDR_LOOPBACK;
            bLoopbackOnly &= nAddress >> 24 == 127;
        } else if (p->ai_family == AF_INET6) {
            bLoopbackOnly &= IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr) != 0;
        }
    }
    freeaddrinfo(pResult);
    return bLoopbackOnly && bHas127001 ? szName : "";
}
