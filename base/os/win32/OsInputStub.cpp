// Stand-in for the keyboard state until the input translation exists: answers what a test set.
#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputStub.h"

#include <atomic>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

static std::atomic<uint32_t> s_keysDown{0};

uint32_t OsInputIsKeyDown(uint32_t key) {
    switch (key) {
    case OS_KEY_ALT:
    case OS_KEY_CTRL:
    case OS_KEY_SHIFT:
    case OS_KEY_SPACE:
    case OS_KEY_RIGHT:
        break;
    default:
        ErrAssertFailed("No valid case for switch variable 'key'", __FILE__, __LINE__);
    }
    StubRecordf("OsInputIsKeyDown", "%u", key);
    return (s_keysDown.load() >> key) & 1;
}

void OsInputStubSetKeysDown(uint32_t keyBits) {
    s_keysDown.store(keyBits);
}
