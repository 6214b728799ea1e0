// platform/win32/tests/support/Win32ScopedEnv.h: an environment variable set for the life of the
// object, then put back as it was; for the display-side tests, which point SDL at its
// display-less driver.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

class CWin32ScopedEnv {
public:
    CWin32ScopedEnv(const char* name, const char* value, bool overwrite = true) : m_name(name) {
        if (const char* old = getenv(name))
            m_old = old;
        setenv(name, value, overwrite ? 1 : 0);
    }
    ~CWin32ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    CWin32ScopedEnv(const CWin32ScopedEnv&) = delete;
    CWin32ScopedEnv& operator=(const CWin32ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};
