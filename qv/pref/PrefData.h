// qv/pref/PrefData.h: the account and character preference records the servers keep: the writer
// that builds a record from the store, the reader that applies a delivered record to it, and
// the converters of older record versions. Called on the main event context's thread. The store
// hands in its getters and its internal setters, none of which marks anything dirty.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "qv/pref/PrefConst.h"

enum : uint32_t {
    PREF_DATA_ACCT_VERSION = 8,
    PREF_DATA_CHAR_VERSION = 5,
    PREF_DATA_ACCT_MAX = 2048,   // the room of the servers' messages
    PREF_DATA_CHAR_MAX = 256,
};

struct PrefStoreOps {
    uint32_t (*getFlag)(uint32_t pref);
    uint32_t (*getValueStored)(uint32_t pref);   // the stored code of a value
    const char16_t* (*getString)(uint32_t pref);
    void (*getWindow)(uint32_t pref, PrefWindow* out);
    const uint32_t* (*getKeys)();   // KEYS entries
    void (*setFlag)(uint32_t pref, uint32_t value);
    void (*setKeys)(uint32_t count, const uint32_t* table);
    void (*setString)(uint32_t pref, const char16_t* text);
    void (*setValueStored)(uint32_t pref, uint32_t code);
    void (*setWindow)(uint32_t pref, const PrefWindow& record);
    void (*resetWindow)(uint32_t pref);
};

// Builds the record of PREF_LOCATION_ACCT or PREF_LOCATION_CHAR into out (emptied first).
void PrefDataBuild(uint32_t location, const PrefStoreOps& store, TArray<uint8_t>* out);
// Builds the record and hands it to its server. A record larger than the server's message is not
// sent. 0 when the account's server takes no data for now (an earlier account data request is
// still pending): the caller keeps the change and writes again later; 1 otherwise.
[[nodiscard]] uint32_t PrefDataWrite(uint32_t location, const PrefStoreOps& store);

// Applies a record delivered by a server. A record that is null, shorter than its version, newer
// than this program or of a version that cannot be converted changes nothing; a damaged block
// ends the reading there, keeping what came before. 1 when the record was read to its end.
int PrefDataRead(uint32_t location, uint32_t bytes, const void* data, const PrefStoreOps& store);
