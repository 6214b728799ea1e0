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

// The store as the record codec reads and fills it: the preferences' own (PrefApi.cpp), or the
// plain arrays of a test or fuzz target.
class PrefStore {
public:
    virtual uint32_t GetFlag(uint32_t pref) = 0;
    virtual uint32_t GetValueStored(uint32_t pref) = 0;   // the stored code of a value
    virtual const char16_t* GetString(uint32_t pref) = 0;
    virtual void GetWindow(uint32_t pref, PrefWindow* out) = 0;
    virtual const uint32_t* GetKeys() = 0;   // KEYS entries
    virtual void SetFlag(uint32_t pref, uint32_t value) = 0;
    virtual void SetKeys(uint32_t count, const uint32_t* table) = 0;
    virtual void SetString(uint32_t pref, const char16_t* text) = 0;
    virtual void SetValueStored(uint32_t pref, uint32_t code) = 0;
    virtual void SetWindow(uint32_t pref, const PrefWindow& record) = 0;
    virtual void ResetWindow(uint32_t pref) = 0;

protected:
    ~PrefStore() = default;
};

// Builds the record of PREF_LOCATION_ACCT or PREF_LOCATION_CHAR into out (emptied first).
void PrefDataBuild(uint32_t location, PrefStore& store, TArray<uint8_t>* out);
// Builds the record and hands it to its server. A record larger than the server's message is not
// sent. 0 when the account's server takes no data for now (an earlier account data request is
// still pending): the caller keeps the change and writes again later; 1 otherwise.
[[nodiscard]] uint32_t PrefDataWrite(uint32_t location, PrefStore& store);

// Applies a record delivered by a server. A record that is null, shorter than its version, newer
// than this program or of a version that cannot be converted changes nothing; a damaged block
// ends the reading there, keeping what came before. 1 when the record was read to its end.
int PrefDataRead(uint32_t location, uint32_t bytes, const void* data, PrefStore& store);
