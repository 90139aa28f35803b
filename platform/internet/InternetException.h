// The error codes of the internet classes and the exception that carries them.
#pragma once

#include "platform/base/WinTypes.h"

const DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
const DWORD ERROR_INTERNET_TIMEOUT = 12002;
const DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
const DWORD ERROR_INTERNET_INVALID_URL = 12005;
const DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
const DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
const DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
const DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
const DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
const DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
const DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
const DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
const DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
const DWORD ERROR_INVALID_PARAMETER = 87;

// Thrown by pointer and deleted by whoever catches it:
//   throw new CInternetException(code);
//   catch (CInternetException* e) { e->Delete(); }
class CInternetException
{
public:
    explicit CInternetException(DWORD dwError) : m_dwError(dwError) {}
    void Delete() { delete this; }

    DWORD m_dwError; // 0 when the caller abandons a download itself
};

// Throws new CInternetException(dwError).
[[noreturn]] void ThrowInternetException(DWORD dwError);
