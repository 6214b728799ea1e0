// platform/win32/Win32Keyboard.cpp: built-in keyboard layouts and the process-wide key state.
// A layout is a table indexed by set-1 scan code (main block, no extended prefix); the keys that
// differ only by the extended prefix, and the keypad's Num Lock behaviour, are the same for every
// layout and live in shared tables.
#include "platform/win32/Win32Keyboard.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "platform/win32/Win32Msg.h"

namespace {

// Virtual keys that Win32Msg.h does not name; local names so they never clash with it.
enum : uint32_t {
    KBD_VK_NUMPAD_LAST = 0x69,
    KBD_VK_F11 = 0x7A,
    KBD_VK_LWIN = 0x5B,
    KBD_VK_RWIN = 0x5C,
    KBD_VK_APPS = 0x5D,
    KBD_VK_LSHIFT = 0xA0,
    KBD_VK_RSHIFT = 0xA1,
    KBD_VK_LCONTROL = 0xA2,
    KBD_VK_RCONTROL = 0xA3,
    KBD_VK_LMENU = 0xA4,
    KBD_VK_RMENU = 0xA5,
    KBD_VK_OEM_8 = 0xDF,
};

// Entry flags.
enum : uint8_t {
    KEY_CAPS = 1,   // Caps Lock acts as Shift on this key
    KEY_DEAD = 2,   // the unshifted and shifted characters are dead keys (accents)
};

struct KeyEntry {
    uint8_t vk;
    uint8_t flags;
    char16_t normal;
    char16_t shift;
    char16_t altGr;
};

constexpr uint32_t SCAN_COUNT = 0x80;

}   // namespace

struct Win32KeyboardLayout {
    const char16_t* name;
    KeyEntry keys[SCAN_COUNT];
};

namespace {

// The keys every layout shares; the character rows are filled in per layout.
constexpr void KbdFillCommon(KeyEntry* keys) {
    auto set = [&](uint32_t scan, uint32_t vk, char16_t ch = 0) {
        keys[scan] = KeyEntry{(uint8_t)vk, 0, ch, ch, 0};
    };
    set(0x01, VK_ESCAPE, 0x1B);
    set(0x0E, VK_BACK, 0x08);
    set(0x0F, VK_TAB, 0x09);
    set(0x1C, VK_RETURN, 0x0D);
    set(0x1D, VK_CONTROL);
    set(0x2A, VK_SHIFT);
    set(0x36, VK_SHIFT);
    set(0x37, VK_MULTIPLY, u'*');
    set(0x38, VK_MENU);
    set(0x39, VK_SPACE, u' ');
    set(0x3A, VK_CAPITAL);
    for (uint32_t i = 0; i < 10; ++i)
        set(0x3B + i, VK_F1 + i);
    set(0x45, VK_NUMLOCK);
    set(0x46, VK_SCROLL);
    // The keypad as the scan-code mapping sees it: navigation keys; the digits while Num Lock is
    // on come from the message side (Win32KeyboardScanToVk).
    set(0x47, VK_HOME);
    set(0x48, VK_UP);
    set(0x49, VK_PRIOR);
    set(0x4A, VK_SUBTRACT, u'-');
    set(0x4B, VK_LEFT);
    set(0x4C, VK_CLEAR);
    set(0x4D, VK_RIGHT);
    set(0x4E, VK_ADD, u'+');
    set(0x4F, VK_END);
    set(0x50, VK_DOWN);
    set(0x51, VK_NEXT);
    set(0x52, VK_INSERT);
    set(0x53, VK_DELETE);
    set(0x57, KBD_VK_F11);
    set(0x58, VK_F12);
}

// Fills consecutive scan codes with letters or characters: vks[i] is the virtual key, normal[i]
// and shift[i] the characters.
constexpr void KbdFillRow(KeyEntry* keys, uint32_t scan, const char* vks, const char16_t* normal,
                          const char16_t* shift, uint8_t flags) {
    for (uint32_t i = 0; vks[i]; ++i)
        keys[scan + i] = KeyEntry{(uint8_t)vks[i], flags, normal[i], shift[i], 0};
}

constexpr Win32KeyboardLayout KbdMakeUs() {
    Win32KeyboardLayout layout{u"00000409", {}};
    KeyEntry* keys = layout.keys;
    KbdFillCommon(keys);
    KbdFillRow(keys, 0x02, "1234567890", u"1234567890", u"!@#$%^&*()", 0);
    keys[0x0C] = {VK_OEM_MINUS, 0, u'-', u'_', 0};
    keys[0x0D] = {VK_OEM_PLUS, 0, u'=', u'+', 0};
    KbdFillRow(keys, 0x10, "QWERTYUIOP", u"qwertyuiop", u"QWERTYUIOP", KEY_CAPS);
    keys[0x1A] = {VK_OEM_4, 0, u'[', u'{', 0};
    keys[0x1B] = {VK_OEM_6, 0, u']', u'}', 0};
    KbdFillRow(keys, 0x1E, "ASDFGHJKL", u"asdfghjkl", u"ASDFGHJKL", KEY_CAPS);
    keys[0x27] = {VK_OEM_1, 0, u';', u':', 0};
    keys[0x28] = {VK_OEM_7, 0, u'\'', u'"', 0};
    keys[0x29] = {VK_OEM_3, 0, u'`', u'~', 0};
    keys[0x2B] = {VK_OEM_5, 0, u'\\', u'|', 0};
    KbdFillRow(keys, 0x2C, "ZXCVBNM", u"zxcvbnm", u"ZXCVBNM", KEY_CAPS);
    keys[0x33] = {VK_OEM_COMMA, 0, u',', u'<', 0};
    keys[0x34] = {VK_OEM_PERIOD, 0, u'.', u'>', 0};
    keys[0x35] = {VK_OEM_2, 0, u'/', u'?', 0};
    keys[0x56] = {VK_OEM_102, 0, u'\\', u'|', 0};
    return layout;
}

constexpr Win32KeyboardLayout KbdMakeFrench() {
    Win32KeyboardLayout layout{u"0000040C", {}};
    KeyEntry* keys = layout.keys;
    KbdFillCommon(keys);
    // The digit row types symbols and gives the digits with Shift or Caps Lock.
    KbdFillRow(keys, 0x02, "1234567890", u"&\u00e9\"'(-\u00e8_\u00e7\u00e0", u"1234567890",
               KEY_CAPS);
    const char16_t altGrDigits[] = u"\0~#{[|`\\^@";
    for (uint32_t i = 0; i < 10; ++i)
        keys[0x02 + i].altGr = altGrDigits[i];
    keys[0x0C] = {VK_OEM_4, 0, u')', u'\u00b0', u']'};
    keys[0x0D] = {VK_OEM_PLUS, 0, u'=', u'+', u'}'};
    KbdFillRow(keys, 0x10, "AZERTYUIOP", u"azertyuiop", u"AZERTYUIOP", KEY_CAPS);
    keys[0x12].altGr = u'\u20ac';
    keys[0x1A] = {VK_OEM_6, KEY_DEAD, u'^', u'\u00a8', 0};
    keys[0x1B] = {VK_OEM_1, 0, u'$', u'\u00a3', u'\u00a4'};
    KbdFillRow(keys, 0x1E, "QSDFGHJKLM", u"qsdfghjklm", u"QSDFGHJKLM", KEY_CAPS);
    keys[0x28] = {VK_OEM_3, 0, u'\u00f9', u'%', 0};
    keys[0x29] = {VK_OEM_7, 0, u'\u00b2', 0, 0};
    keys[0x2B] = {VK_OEM_5, 0, u'*', u'\u00b5', 0};
    KbdFillRow(keys, 0x2C, "WXCVBN", u"wxcvbn", u"WXCVBN", KEY_CAPS);
    keys[0x32] = {VK_OEM_COMMA, 0, u',', u'?', 0};
    keys[0x33] = {VK_OEM_PERIOD, 0, u';', u'.', 0};
    keys[0x34] = {VK_OEM_2, 0, u':', u'/', 0};
    keys[0x35] = {KBD_VK_OEM_8, 0, u'!', u'\u00a7', 0};
    keys[0x56] = {VK_OEM_102, 0, u'<', u'>', 0};
    return layout;
}

constexpr Win32KeyboardLayout s_kbdUs = KbdMakeUs();
constexpr Win32KeyboardLayout s_kbdFrench = KbdMakeFrench();
constexpr const Win32KeyboardLayout* s_kbdLayouts[] = {&s_kbdUs, &s_kbdFrench};

// Keys whose extended prefix changes the virtual key of the message.
struct ExtendedKey {
    uint8_t scan;
    uint8_t vk;
};
constexpr ExtendedKey s_kbdExtended[] = {
    {0x1C, VK_RETURN},   {0x1D, VK_CONTROL},  {0x35, VK_DIVIDE},   {0x37, VK_SNAPSHOT},
    {0x38, VK_MENU},     {0x45, VK_NUMLOCK},  {0x47, VK_HOME},     {0x48, VK_UP},
    {0x49, VK_PRIOR},    {0x4B, VK_LEFT},     {0x4D, VK_RIGHT},    {0x4F, VK_END},
    {0x50, VK_DOWN},     {0x51, VK_NEXT},     {0x52, VK_INSERT},   {0x53, VK_DELETE},
    {0x5B, KBD_VK_LWIN}, {0x5C, KBD_VK_RWIN}, {0x5D, KBD_VK_APPS},
};

// The keypad while Num Lock is on: scan 0x47 .. 0x53.
constexpr uint8_t s_kbdKeypadDigits[] = {
    VK_NUMPAD0 + 7, VK_NUMPAD0 + 8, VK_NUMPAD0 + 9, VK_SUBTRACT,    VK_NUMPAD0 + 4,
    VK_NUMPAD0 + 5, VK_NUMPAD0 + 6, VK_ADD,         VK_NUMPAD0 + 1, VK_NUMPAD0 + 2,
    VK_NUMPAD0 + 3, VK_NUMPAD0,     VK_DECIMAL,
};
constexpr uint32_t KEYPAD_FIRST_SCAN = 0x47;

// Key state, shared by the device side and the threads that ask; guarded by s_kbdLock.
struct CKeyState {
    bool async[256];
    bool queue[256];
    bool toggle[256];
};
std::mutex s_kbdLock;
CKeyState s_kbdState;
std::atomic<const Win32KeyboardLayout*> s_kbdCurrent{&s_kbdUs};

const Win32KeyboardLayout& KbdLayoutOrCurrent(Win32Hkl layout) {
    return layout ? *layout : *s_kbdCurrent.load();
}

bool KbdIsLockKey(uint32_t vk) {
    return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

// Sided keys: the generic virtual key reads as down while either side is.
bool KbdIsDown(const bool* state, uint32_t vk) {
    switch (vk) {
        case VK_SHIFT:
            return state[VK_SHIFT] || state[KBD_VK_LSHIFT] || state[KBD_VK_RSHIFT];
        case VK_CONTROL:
            return state[VK_CONTROL] || state[KBD_VK_LCONTROL] || state[KBD_VK_RCONTROL];
        case VK_MENU:
            return state[VK_MENU] || state[KBD_VK_LMENU] || state[KBD_VK_RMENU];
        default:
            return state[vk & 0xFF];
    }
}

// The sided virtual key of a generic one, from the key message's scan code and extended flag.
uint32_t KbdSidedVk(uint32_t vk, uint32_t scan, bool extended) {
    switch (vk) {
        case VK_SHIFT:
            return scan == 0x36 ? KBD_VK_RSHIFT : KBD_VK_LSHIFT;
        case VK_CONTROL:
            return extended ? KBD_VK_RCONTROL : KBD_VK_LCONTROL;
        case VK_MENU:
            return extended ? KBD_VK_RMENU : KBD_VK_LMENU;
        default:
            return vk;
    }
}

// Sets one state array; a sided key clears the generic entry on release so that a generic
// press set by a test does not outlive the key.
void KbdSetLocked(bool* state, uint32_t vk, bool down) {
    vk &= 0xFF;
    state[vk] = down;
    if (!down) {
        if (vk == KBD_VK_LSHIFT || vk == KBD_VK_RSHIFT)
            state[VK_SHIFT] = false;
        else if (vk == KBD_VK_LCONTROL || vk == KBD_VK_RCONTROL)
            state[VK_CONTROL] = false;
        else if (vk == KBD_VK_LMENU || vk == KBD_VK_RMENU)
            state[VK_MENU] = false;
    }
}

}   // namespace

Win32Hkl Win32KeyboardLoadLayout(const char16_t* name) {
    if (!name)
        return nullptr;
    for (const Win32KeyboardLayout* layout : s_kbdLayouts) {
        const char16_t* a = layout->name;
        const char16_t* b = name;
        // Hexadecimal digits compare without regard to case.
        auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c; };
        while (*a && fold(*a) == fold(*b)) {
            ++a;
            ++b;
        }
        if (!*a && !*b)
            return layout;
    }
    return nullptr;
}

Win32Hkl Win32KeyboardGetLayout() {
    return s_kbdCurrent.load();
}

void Win32KeyboardSetLayout(Win32Hkl layout) {
    s_kbdCurrent.store(layout ? layout : &s_kbdUs);
}

const char16_t* Win32KeyboardGetLayoutName(Win32Hkl layout) {
    return KbdLayoutOrCurrent(layout).name;
}

uint32_t Win32KeyboardMapVirtualKey(uint32_t code, uint32_t mapType, Win32Hkl hkl) {
    const Win32KeyboardLayout& layout = KbdLayoutOrCurrent(hkl);
    switch (mapType) {
        case MAPVK_VSC_TO_VK:
            return code < SCAN_COUNT ? layout.keys[code].vk : 0;
        case MAPVK_VK_TO_VSC: {
            if (code == 0 || code > 0xFF)
                return 0;
            switch (code) {
                case KBD_VK_LSHIFT:
                    return 0x2A;
                case KBD_VK_RSHIFT:
                    return 0x36;
                case KBD_VK_LCONTROL:
                case KBD_VK_RCONTROL:
                    return 0x1D;
                case KBD_VK_LMENU:
                case KBD_VK_RMENU:
                    return 0x38;
                default:
                    break;
            }
            for (uint32_t scan = 1; scan < SCAN_COUNT; ++scan)
                if (layout.keys[scan].vk == code)
                    return scan;
            for (uint32_t i = 0; i < std::size(s_kbdKeypadDigits); ++i)
                if (s_kbdKeypadDigits[i] == code)
                    return KEYPAD_FIRST_SCAN + i;
            for (const ExtendedKey& key : s_kbdExtended)
                if (key.vk == code)
                    return key.scan;
            return 0;
        }
        case MAPVK_VK_TO_CHAR: {
            // The key's label: letters in upper case, dead keys as their accent.
            if (code >= 'A' && code <= 'Z')
                return code;
            for (uint32_t scan = 1; scan < SCAN_COUNT; ++scan)
                if (layout.keys[scan].vk == code && code <= 0xFF)
                    return layout.keys[scan].normal;
            return Win32KeyboardVkToChar(code, 0, hkl);
        }
        default:
            return 0;
    }
}

char16_t Win32KeyboardVkToChar(uint32_t vk, uint32_t modifiers, Win32Hkl hkl) {
    if (vk == 0 || vk > 0xFF)
        return 0;
    // The keypad types the same characters in every layout.
    if (vk >= VK_NUMPAD0 && vk <= KBD_VK_NUMPAD_LAST)
        return (char16_t)(u'0' + (vk - VK_NUMPAD0));
    switch (vk) {
        case VK_DECIMAL:
            return u'.';
        case VK_DIVIDE:
            return u'/';
        default:
            break;
    }
    const Win32KeyboardLayout& layout = KbdLayoutOrCurrent(hkl);
    for (uint32_t scan = 1; scan < SCAN_COUNT; ++scan) {
        const KeyEntry& key = layout.keys[scan];
        if (key.vk != vk)
            continue;
        if (modifiers & WIN32_KBD_ALTGR)
            return key.altGr;
        if (key.flags & KEY_DEAD)
            return 0;
        bool shifted = (modifiers & WIN32_KBD_SHIFT) != 0;
        if ((key.flags & KEY_CAPS) && (modifiers & WIN32_KBD_CAPS))
            shifted = !shifted;
        return shifted ? key.shift : key.normal;
    }
    return 0;
}

uint32_t Win32KeyboardScanToVk(uint32_t scan, bool extended) {
    if (scan >= SCAN_COUNT)
        return 0;
    if (extended) {
        for (const ExtendedKey& key : s_kbdExtended)
            if (key.scan == scan)
                return key.vk;
        return s_kbdCurrent.load()->keys[scan].vk;
    }
    if (scan >= KEYPAD_FIRST_SCAN && scan < KEYPAD_FIRST_SCAN + std::size(s_kbdKeypadDigits) &&
        Win32KeyboardIsToggled(VK_NUMLOCK))
        return s_kbdKeypadDigits[scan - KEYPAD_FIRST_SCAN];
    return s_kbdCurrent.load()->keys[scan].vk;
}

uint32_t Win32KeyboardNoteKeyEvent(uint32_t scan, bool extended, bool down) {
    uint32_t vk = Win32KeyboardScanToVk(scan, extended);
    if (vk)
        Win32KeyboardSetAsyncKey(KbdSidedVk(vk, scan, extended), down);
    return vk;
}

void Win32KeyboardSetAsyncKey(uint32_t vk, bool down) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    vk &= 0xFF;
    if (down && !s_kbdState.async[vk] && KbdIsLockKey(vk))
        s_kbdState.toggle[vk] = !s_kbdState.toggle[vk];
    KbdSetLocked(s_kbdState.async, vk, down);
}

bool Win32KeyboardIsAsyncKeyDown(uint32_t vk) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    return KbdIsDown(s_kbdState.async, vk);
}

void Win32KeyboardSetQueueKey(uint32_t vk, bool down) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    KbdSetLocked(s_kbdState.queue, vk, down);
}

bool Win32KeyboardIsQueueKeyDown(uint32_t vk) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    return KbdIsDown(s_kbdState.queue, vk);
}

bool Win32KeyboardIsToggled(uint32_t vk) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    return s_kbdState.toggle[vk & 0xFF];
}

void Win32KeyboardSetToggle(uint32_t vk, bool on) {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    s_kbdState.toggle[vk & 0xFF] = on;
}

void Win32KeyboardNoteMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
    bool down;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
        down = true;
    else if (message == WM_KEYUP || message == WM_SYSKEYUP)
        down = false;
    else
        return;
    uint32_t scan = (lParam >> 16) & 0xFF;
    bool extended = (lParam & KF_EXTENDED_BIT) != 0;
    Win32KeyboardSetQueueKey(KbdSidedVk(wParam & 0xFF, scan, extended), down);
}

void Win32KeyboardReset() {
    std::lock_guard<std::mutex> lock(s_kbdLock);
    memset(&s_kbdState, 0, sizeof(s_kbdState));
    s_kbdCurrent.store(&s_kbdUs);
}
