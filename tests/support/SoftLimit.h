// Sets the soft limit of a resource (RLIMIT_FSIZE, RLIMIT_NOFILE, ...) for
// the scope, and puts the old limits back after.
#pragma once

#include <sys/resource.h>

class SoftLimit
{
public:
    SoftLimit(int nResource, rlim_t nSoft) : m_nResource(nResource)
    {
        getrlimit(nResource, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = nSoft;
        m_bSet = setrlimit(nResource, &limit) == 0;
    }
    ~SoftLimit() { setrlimit(m_nResource, &m_old); }
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;

    bool IsSet() const { return m_bSet; }
    rlim_t Hard() const { return m_old.rlim_max; }

private:
    int m_nResource;
    rlimit m_old;
    bool m_bSet = false;
};
