// fuzz/FuzzPrefStore.h: a preference store in plain arrays, for the record target and its seeds.
#pragma once
#include <cstdint>
#include <cstring>

#include "qv/const/ConstKey.h"
#include "qv/pref/PrefData.h"

struct CFuzzPrefStore {
    uint32_t flags[PREF_FLAGS];
    uint32_t codes[PREF_VALUES];
    char16_t strings[PREF_STRINGS][PREF_STRING_CHARS];
    PrefWindow windows[PREF_WINDOWS];
    uint32_t keys[KEYS];

    void Reset() {
        memset(flags, 0, sizeof flags);
        memset(codes, 0, sizeof codes);
        memset(strings, 0, sizeof strings);
        for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
            PrefGetWindowDefault(pref, &windows[pref]);
        memcpy(keys, ConstKeyGetDefaultBindings(), sizeof keys);
    }
};

inline CFuzzPrefStore& FuzzPrefStore() {
    static CFuzzPrefStore s_store;
    return s_store;
}

// The store's getters and setters over FuzzPrefStore. A setter given more than the store holds
// is a fault of the record reader.
inline const PrefStoreOps& FuzzPrefOps() {
    static const PrefStoreOps s_ops = {
        [](uint32_t pref) { return FuzzPrefStore().flags[pref]; },
        [](uint32_t pref) { return FuzzPrefStore().codes[pref]; },
        [](uint32_t pref) -> const char16_t* { return FuzzPrefStore().strings[pref]; },
        [](uint32_t pref, PrefWindow* out) { *out = FuzzPrefStore().windows[pref]; },
        []() -> const uint32_t* { return FuzzPrefStore().keys; },
        [](uint32_t pref, uint32_t value) { FuzzPrefStore().flags[pref] = value; },
        [](uint32_t count, const uint32_t* table) {
            memcpy(FuzzPrefStore().keys, table, count * sizeof(uint32_t));
        },
        [](uint32_t pref, const char16_t* text) {
            char16_t* out = FuzzPrefStore().strings[pref];
            uint32_t chars = 0;
            while (text[chars])
                ++chars;
            memcpy(out, text, (chars + 1) * sizeof(char16_t));
        },
        [](uint32_t pref, uint32_t code) { FuzzPrefStore().codes[pref] = code; },
        [](uint32_t pref, const PrefWindow& record) { FuzzPrefStore().windows[pref] = record; },
        [](uint32_t pref) { PrefGetWindowDefault(pref, &FuzzPrefStore().windows[pref]); },
    };
    return s_ops;
}
