// fuzz/FuzzPrefStore.h: a preference store in plain arrays, for the record target and its seeds.
#pragma once
#include <cstdint>
#include <cstring>

#include "qv/const/ConstKey.h"
#include "qv/pref/PrefData.h"

// Keeps one set of preferences in fixed arrays and lets the record reader and builder reach it
// through the PrefStore interface. The overrides of CFuzzPrefOps all work on the single store that
// FuzzPrefStore returns, so values set by one record stay until Reset, which has to run before the
// next record is applied.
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
    // Static storage starts zeroed, so windows and keys hold their defaults only after the first
    // Reset.
    static CFuzzPrefStore s_store;
    return s_store;
}

// The store's getters and setters over FuzzPrefStore. A setter given more than the store holds
// is a fault of the record reader.
class CFuzzPrefOps final : public PrefStore {
public:
    uint32_t GetFlag(uint32_t pref) override { return FuzzPrefStore().flags[pref]; }
    uint32_t GetValueStored(uint32_t pref) override { return FuzzPrefStore().codes[pref]; }
    // Points into the store itself, so a later SetString or Reset changes the text behind it.
    const char16_t* GetString(uint32_t pref) override { return FuzzPrefStore().strings[pref]; }
    void GetWindow(uint32_t pref, PrefWindow* out) override {
        *out = FuzzPrefStore().windows[pref];
    }
    const uint32_t* GetKeys() override { return FuzzPrefStore().keys; }
    void SetFlag(uint32_t pref, uint32_t value) override { FuzzPrefStore().flags[pref] = value; }
    // The count is in keys, not bytes, and must not exceed KEYS; a smaller one leaves the
    // remaining bindings unchanged.
    void SetKeys(uint32_t count, const uint32_t* table) override {
        memcpy(FuzzPrefStore().keys, table, count * sizeof(uint32_t));
    }
    void SetString(uint32_t pref, const char16_t* text) override {
        char16_t* out = FuzzPrefStore().strings[pref];
        uint32_t chars = 0;
        while (text[chars])
            ++chars;
        // The extra unit copies the terminator: "Text" gives chars = 4 and copies 5 units, 10
        // bytes.
        memcpy(out, text, (chars + 1) * sizeof(char16_t));
    }
    void SetValueStored(uint32_t pref, uint32_t code) override {
        FuzzPrefStore().codes[pref] = code;
    }
    void SetWindow(uint32_t pref, const PrefWindow& record) override {
        FuzzPrefStore().windows[pref] = record;
    }
    void ResetWindow(uint32_t pref) override {
        PrefGetWindowDefault(pref, &FuzzPrefStore().windows[pref]);
    }
};

inline PrefStore& FuzzPrefOps() {
    static CFuzzPrefOps s_ops;
    return s_ops;
}
