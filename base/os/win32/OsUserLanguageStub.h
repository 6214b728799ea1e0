// base/os/win32/OsUserLanguageStub.h: test controls of the user-language stand-in.
#pragma once
#include <cstdint>

// The language OsGetUserLanguage reports from now on (0, English, until set).
void OsUserLanguageStubSet(uint32_t language);
