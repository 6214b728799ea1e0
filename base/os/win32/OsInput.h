// base/os/win32/OsInput.h: the keyboard as the operating system sees it. Any thread.
#pragma once
#include <cstdint>

enum : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_SPACE = 21,
    OS_KEY_RIGHT = 30,
};

// 1 when the key is physically held down now. Only the keys above may be asked for.
uint32_t OsInputIsKeyDown(uint32_t key);
