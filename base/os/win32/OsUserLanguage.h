// base/os/win32/OsUserLanguage.h: the user's language as the system reports it. Any thread.
#pragma once
#include <cstdint>

// 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish, 6 traditional Chinese,
// 7 simplified Chinese, 8 Japanese, 9 Polish, 10 Russian.
uint32_t OsGetUserLanguage();
