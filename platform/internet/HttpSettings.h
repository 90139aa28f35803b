// What a session passes on to its connections and their requests.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

const DWORD PRE_CONFIG_INTERNET_ACCESS = 0; // proxy settings of the system (the environment)
const DWORD INTERNET_OPEN_TYPE_DIRECT = 1;  // no proxy
const DWORD INTERNET_OPEN_TYPE_PROXY = 3;   // the proxy named to the session

const DWORD CONNECT_TIMEOUT_DEFAULT = 60000;
const DWORD RECEIVE_TIMEOUT_DEFAULT = 60000;

// Asked about twice a second while a request waits on the network; true
// abandons the request.
typedef bool (*INTERNET_ABORT_CHECK)(LPVOID pContext);

struct HttpSettings
{
    std::string strAgent;
    bool bHasAgent = false;
    DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS;
    std::string strProxy;
    std::string strProxyBypass;
    DWORD dwConnectTimeout = CONNECT_TIMEOUT_DEFAULT;
    DWORD dwReceiveTimeout = RECEIVE_TIMEOUT_DEFAULT;
    INTERNET_ABORT_CHECK pfnAbortCheck = nullptr;
    LPVOID pAbortContext = nullptr;
};
