// qv/account/AccountCliInt.h: the account client's context and records, shared by its units
// only. The context owns every record; the catalogues' lookups point into the id managers.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/rtl/Array.h"
#include "qv/account/AccountCli.h"

namespace AccountClient {

// The server grows these tables: what lies beyond is refused.
constexpr uint32_t ACCOUNT_FLAG_BITS = 256;
constexpr uint32_t ACCOUNT_SKILL_BITS = 4096;

struct CFeature {
    uint32_t feature, total, used;
};

// Where an owned unlock entry's code words lie in the data array; keyed by its unlock index.
struct CUnlockEntry {
    uint32_t unlockIndex, start, count;
};

// The unlock entries' codes back to back, their index sorted by unlock index, and a bit per
// owned entry: the committed set and the one s2c 26 fills until s2c 27 commits it.
struct CUnlockSet {
    TArray<uint32_t> data;
    TArray<CUnlockEntry> index;
    CBitArray bits{64};
};

struct CUnlocks {
    CBitArray accountBits{64};
    CUnlockSet owned;
    CUnlockSet staging;
    CBitArray skillBits{64};
    uint32_t unlockFlags = 0;   // bit 0: the unlock list arrived completely
};

// Ids index an array of records, slot 0 reserved; a freed id goes on a stack and the latest
// freed is the next one given out.
template <typename T>
class TIdManager {
public:
    TIdManager() : m_slots(1) {}
    uint32_t Add(std::unique_ptr<T> object) {
        uint32_t id;
        if (!m_freed.empty()) {
            id = m_freed.back();
            m_freed.pop_back();
        } else {
            id = uint32_t(m_slots.size());
            m_slots.emplace_back();
        }
        m_slots[id] = std::move(object);
        return id;
    }
    void Free(uint32_t id) {
        m_slots[id].reset();
        m_freed.push_back(id);
    }
    bool Validate(uint32_t id) const { return id < m_slots.size() && m_slots[id]; }
    T* Get(uint32_t id) const { return Validate(id) ? m_slots[id].get() : nullptr; }
    uint32_t End() const { return uint32_t(m_slots.size()); }

private:
    std::vector<std::unique_ptr<T>> m_slots;
    std::vector<uint32_t> m_freed;
};

struct CTemplateDir {
    uint32_t id;
    std::u16string path;   // relative to the type's root, backslash separated
    uint32_t type;
};

struct CTemplate {
    uint32_t id;
    std::u16string name;   // the file's path relative to the root, without ".txt"
    uint32_t store;
    uint32_t type;
    AccountTemplateDataSkill skill;   // cached data of its type: all zero until read
    AccountTemplateDataEquip equip;
};

struct CTemplateStore {
    uint32_t state[ACCOUNT_TEMPLATE_TYPES] = {};   // 0 not loaded, 1 loading, 2 loaded
    TIdManager<CTemplateDir> dirs;
    std::map<std::pair<std::u16string, uint32_t>, uint32_t> dirByPath;   // (path, type)
    TIdManager<CTemplate> templates;
    std::map<std::tuple<std::u16string, uint32_t, uint32_t>, uint32_t>
        templateByName;   // (name, store, type)
};

}   // namespace AccountClient

struct AccountCliContext {
    TArray<AccountClient::CFeature> features;   // sorted by feature id
    AccountClient::CTemplateStore templates;
    AccountClient::CUnlocks unlocks;
};

AccountCliContext& AccountCliCtx();
void AccountCliBroadcast(uint32_t msgId, void* payload);
// The name of an unlock entry, composed from the owned code or the table's.
void AccountCliComposeUnlockName(const AccountCliContext& ctx, uint32_t unlockIndex,
                                 uint32_t nameFlags, const char16_t** name, const char16_t** info);
// Frees both catalogues (the context's creation and destruction unload them).
void AccountCliTemplateUnloadAll();
