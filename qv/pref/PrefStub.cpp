// Stand-in for the preference store until it exists: answers what a test set (0 or empty by
// default) and records the life-cycle calls. The getters are not recorded: they change nothing.
#include "qv/pref/Pref.h"
#include "qv/pref/PrefStub.h"

#include <mutex>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/stub/Stub.h"

namespace {

struct CPrefStubState {
    std::mutex lock;   // guards every field: tests set values while a context thread reads
    uint32_t flags[PREF_FLAGS] = {};
    uint32_t enums[PREF_ENUMS] = {};
    uint32_t values[PREF_VALUES] = {};
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS] = {};
    // Kept beside the text because an array cannot be null: it lets a test tell a null string from
    // an empty one.
    bool nullString[PREF_STRINGS] = {};
};

}   // namespace

// Built on the first call, whichever thread makes it, so a test may set values before anything
// else has touched the stub.
static CPrefStubState& PrefStub() {
    static CPrefStubState s_state;
    return s_state;
}

void PrefInitialize() {
    StubRecord("PrefInitialize");
}

void PrefFlushLocal() {
    StubRecord("PrefFlushLocal");
}

uint32_t PrefGetFlag(uint32_t pref) {
    ASSERT(pref < PREF_FLAGS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    return PrefStub().flags[pref];
}

uint32_t PrefGetEnumValue(uint32_t pref) {
    ASSERT(pref < PREF_ENUMS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    return PrefStub().enums[pref];
}

uint32_t PrefGetValue(uint32_t pref) {
    ASSERT(pref < PREF_VALUES);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    return PrefStub().values[pref];
}

const char16_t* PrefGetString(uint32_t pref) {
    ASSERT(pref < PREF_STRINGS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    // The caller gets the stub's own array, which it must not free; an entry nobody set gives an
    // empty text, not null.
    return PrefStub().nullString[pref] ? nullptr : PrefStub().strings[pref];
}

void PrefStubSetFlag(uint32_t pref, uint32_t value) {
    ASSERT(pref < PREF_FLAGS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    PrefStub().flags[pref] = value;
}

void PrefStubSetEnumValue(uint32_t pref, uint32_t value) {
    ASSERT(pref < PREF_ENUMS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    PrefStub().enums[pref] = value;
}

// Stores the value as it comes, with no clamp: 101 set for value 24 is read back as 101, though
// that value's real clamp gives 0.
void PrefStubSetValue(uint32_t pref, uint32_t value) {
    ASSERT(pref < PREF_VALUES);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    PrefStub().values[pref] = value;
}

void PrefStubSetString(uint32_t pref, const char16_t* value) {
    ASSERT(pref < PREF_STRINGS);
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    // Null is kept as the mark alone, with the text emptied; a later call with a text clears the
    // mark again.
    PrefStub().nullString[pref] = !value;
    StrCopy(PrefStub().strings[pref], value ? value : u"", PREF_STRING_CHARS);
}

// Clears the fields under one lock, so a getter on another thread sees the state before or after
// the reset, not a mixture. It must not call the setters above, which take the same non-recursive
// mutex. Calls already recorded through StubRecord are left alone.
void PrefStubReset() {
    std::lock_guard<std::mutex> lock(PrefStub().lock);
    CPrefStubState& state = PrefStub();
    for (uint32_t& flag : state.flags)
        flag = 0;
    for (uint32_t& value : state.enums)
        value = 0;
    for (uint32_t& value : state.values)
        value = 0;
    for (uint32_t i = 0; i < PREF_STRINGS; ++i) {
        // Ending the text at its first unit is enough, as readers stop at the terminator.
        state.strings[i][0] = 0;
        state.nullString[i] = false;
    }
}
