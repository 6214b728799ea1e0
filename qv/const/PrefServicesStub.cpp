// Stand-ins for the text-support rule, the default key bindings and the character's preference
// message until the character client exists. The text-support rule is the real one; the key table
// is a placeholder pattern; the message is recorded with its bytes.
#include "qv/const/CharCliPref.h"
#include "qv/const/ConstKey.h"
#include "qv/const/Lang.h"
#include "qv/const/PrefServicesStub.h"

#include <mutex>

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

uint32_t LangIsSupported(uint32_t language) {
    return language != 7 ? 1 : 0;
}

const uint32_t* ConstKeyGetDefaultBindings() {
    struct CTable {
        uint32_t keys[CONST_KEY_BINDINGS];
        CTable() {
            for (uint32_t i = 0; i < CONST_KEY_BINDINGS; ++i)
                keys[i] = 0x100 + i;
        }
    };
    static const CTable s_table;
    return s_table.keys;
}

static std::mutex s_prefDataLock;   // guards s_prefData: a test reads what a context thread sent
static std::vector<uint8_t> s_prefData;

void CharCliSetPrefData(uint32_t bytes, const void* data) {
    ASSERT(bytes <= CHARCLI_PREF_DATA_MAX);
    StubRecordf("CharCliSetPrefData", "%u", bytes);
    std::lock_guard<std::mutex> lock(s_prefDataLock);
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    s_prefData.assign(begin, begin + bytes);
}

std::vector<uint8_t> CharCliStubTakePrefData() {
    std::lock_guard<std::mutex> lock(s_prefDataLock);
    std::vector<uint8_t> taken;
    taken.swap(s_prefData);
    return taken;
}
