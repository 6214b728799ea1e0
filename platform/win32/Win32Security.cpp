// The account check: a test's answer, else "member".
#include "platform/win32/Win32Security.h"

#include <atomic>

static std::atomic<int>& Win32SecurityAdmin() {
    static std::atomic<int> s_admin{1};
    return s_admin;
}

int Win32IsUserAdmin() {
    return Win32SecurityAdmin().load();
}

void Win32SecuritySetAdmin(int member) {
    Win32SecurityAdmin().store(member ? 1 : 0);
}
