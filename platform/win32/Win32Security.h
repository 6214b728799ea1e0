// platform/win32/Win32Security.h: the account check of the kernel stand-in. Any thread. An
// ordinary user owns the install folder here, so the Administrators-group check says "member"
// unless a test says otherwise.
#pragma once

// 1 when the current user counts as a member of the Administrators group.
int Win32IsUserAdmin();
// Test control: the answer of Win32IsUserAdmin (1 by default).
void Win32SecuritySetAdmin(int member);
