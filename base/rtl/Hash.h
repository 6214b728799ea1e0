// base/rtl/Hash.h: the byte hash and the intrusive chained hash table. No locks: the owner of a
// table serialises access. Nodes carry their own THashLink and are never owned by the table;
// destroying a node takes it out of its table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/List.h"
#include "base/rtl/Str.h"

constexpr uint32_t HASH_SEED = 0x325D1EAE;
// The byte hash's fixed table; the program entry's clock hash uses the same one.
extern const uint32_t g_hashTable[256];

uint32_t HashData(const void* data, size_t bytes);   // byte hash of any buffer
uint32_t HashDword(uint32_t key);                    // byte hash of the 4 bytes, low byte first
uint32_t HashQword(uint64_t key);                    // byte hash of the 8 bytes, low byte first

// Embedded in each node at the table's hash-link offset.
struct THashLink {
    uint32_t m_hash = 0;
    TLink m_linkToFull;   // in the table's list of all nodes, in insertion order
    TLink m_linkToSlot;   // in the list of the node's slot
};

// Fixed-size keys hashed by their bytes.
template <typename K>
class THashKeyVal {
public:
    THashKeyVal() = default;
    explicit THashKeyVal(K key) : m_key(key) {}
    K GetValue() const { return m_key; }
    void SetValue(K key) { m_key = key; }
    uint32_t Hash() const {
        if constexpr (sizeof(K) == 4)
            return HashDword(uint32_t(m_key));
        else if constexpr (sizeof(K) == 8)
            return HashQword(uint64_t(m_key));
        else
            return HashData(&m_key, sizeof(m_key));
    }
    bool operator==(const THashKeyVal& other) const { return m_key == other.m_key; }

protected:
    K m_key{};
};

// Packed ids (a kind and an id joined into 32 bits): the value is its own hash.
class THashKeyPacked {
public:
    THashKeyPacked() = default;
    explicit THashKeyPacked(uint32_t key) : m_key(key) {}
    uint32_t GetValue() const { return m_key; }
    uint32_t Hash() const { return m_key; }
    bool operator==(const THashKeyPacked& other) const { return m_key == other.m_key; }

protected:
    uint32_t m_key = 0;
};

// A name compared without ASCII case. This form borrows its text: lookups build one on the
// caller's string, which must outlive the key.
class THashKeyStr {
public:
    explicit THashKeyStr(const char16_t* str = nullptr) : m_str(str) {}
    THashKeyStr(const THashKeyStr&) = default;
    THashKeyStr& operator=(const THashKeyStr&) = default;
    virtual ~THashKeyStr() = default;
    const char16_t* GetString() const { return m_str; }
    uint32_t Hash() const { return StrHashI(m_str ? m_str : u""); }
    bool operator==(const THashKeyStr& other) const {
        return !StrCmpI(m_str ? m_str : u"", other.m_str ? other.m_str : u"");
    }

protected:
    const char16_t* m_str;
};

// A name key that holds its own copy of the text.
class THashKeyStrOwned : public THashKeyStr {
public:
    explicit THashKeyStrOwned(const char16_t* str = nullptr)
        : THashKeyStr(str ? StrDup(str) : nullptr) {}
    THashKeyStrOwned(const THashKeyStrOwned&) = delete;
    THashKeyStrOwned& operator=(const THashKeyStrOwned&) = delete;
    ~THashKeyStrOwned() override { MemFree(const_cast<char16_t*>(m_str)); }
    void SetString(const char16_t* str) {
        MemFree(const_cast<char16_t*>(m_str));
        m_str = str ? StrDup(str) : nullptr;
    }
};

#define HASH_LINK_OFFSET(Type, member) LIST_LINK_OFFSET(Type, member)

// T derives from its key class TKey, which offers Hash() and operator==.
template <typename T, typename TKey>
class THashTable {
public:
    static constexpr uint32_t SLOT_LIMIT = 1024;
    static constexpr uint32_t MIN_SLOTS = 8;

    THashTable() = default;
    THashTable(int32_t hashLinkOffset, uint32_t slotCount) { Init(hashLinkOffset, slotCount); }
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;
    ~THashTable() {
        m_slotListArray.Release();   // unlinks every slot link; the full list unlinks itself
    }

    void Init(int32_t hashLinkOffset, uint32_t slotCount) {
        ASSERT(!m_fullList.Head());
        ASSERT(!m_slotListArray.Count());
        ASSERT(!m_slotMask);
        m_hashLinkOffset = hashLinkOffset;
        m_fullList.SetLinkOffset(hashLinkOffset + int32_t(offsetof(THashLink, m_linkToFull)));
        uint32_t count = MIN_SLOTS;
        while (count < slotCount && count < 0x80000000u)
            count *= 2;
        SetSlotCount(count);
    }

    uint32_t SlotCount() const { return m_slotListArray.Count(); }

    // Rebuilds the slot lists for `count` slots, keeping insertion order inside each chain.
    void SetSlotCount(uint32_t count) {
        ASSERT(!(count & (count - 1)));
        ASSERT(count >= 2);
        if (count == m_slotListArray.Count())
            return;
        m_slotMask = count - 1;
        m_slotListArray.SetCapacity(0, 0);
        m_slotListArray.SetCapacity(count, count);
        int32_t slotOffset = m_hashLinkOffset + int32_t(offsetof(THashLink, m_linkToSlot));
        for (TList<T>& slot : m_slotListArray)
            slot.SetLinkOffset(slotOffset);
        for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
            m_slotListArray[LinkOf(node)->m_hash & m_slotMask].LinkTail(node);
    }

    void Add(T* node, uint32_t hash) {
        ASSERT(node);
        ASSERT(m_slotMask);
        LinkOf(node)->m_hash = hash;
        uint32_t slotCount = m_slotMask + 1;
        if (m_slotLimit >= 2 * slotCount && ChainReaches(hash & m_slotMask, 4))
            SetSlotCount(2 * slotCount);
        m_fullList.Link(node, LIST_LINK_BEFORE, nullptr);
        m_slotListArray[hash & m_slotMask].LinkTail(node);
    }
    void Add(T* node) { Add(node, static_cast<const TKey&>(*node).Hash()); }

    template <typename TFindKey>
    T* Find(const TFindKey& key) const {
        return Find(key, key.Hash());
    }
    template <typename TFindKey>
    T* Find(const TFindKey& key, uint32_t hash) const {
        if (!m_slotMask)
            return nullptr;
        const TList<T>& slot = m_slotListArray[hash & m_slotMask];
        for (T* node = slot.Head(); node; node = slot.Next(node)) {
            if (LinkOf(node)->m_hash == hash && static_cast<const TKey&>(*node) == key)
                return node;
        }
        return nullptr;
    }

    void Unlink(T* node) {
        ASSERT(node);
        THashLink* link = LinkOf(node);
        link->m_linkToFull.Unlink();
        link->m_linkToSlot.Unlink();
    }

    // All nodes in insertion order.
    T* Head() const { return m_fullList.Head(); }
    T* Tail() const { return m_fullList.Tail(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }
    T* Prev(const T* node) const { return m_fullList.Prev(node); }

    // Repositions a node of this table within the full list.
    void Reposition(T* node, uint32_t linkType, T* existingNode) {
        THashLink& link = *LinkOf(node);
        ASSERT(link.m_linkToFull.IsLinked());
        m_fullList.Link(node, linkType, existingNode);
    }

private:
    THashLink* LinkOf(const T* node) const {
        return reinterpret_cast<THashLink*>(uintptr_t(node) +
                                            uintptr_t(intptr_t(m_hashLinkOffset)));
    }
    bool ChainReaches(uint32_t slot, uint32_t count) const {
        const TList<T>& list = m_slotListArray[slot];
        uint32_t seen = 0;
        for (T* node = list.Head(); node && seen < count; node = list.Next(node))
            ++seen;
        return seen >= count;
    }

    TList<T> m_fullList;
    int32_t m_hashLinkOffset = LINK_OFFSET_UNINIT;
    TArrayBase<TList<T>> m_slotListArray;
    uint32_t m_slotMask = 0;
    uint32_t m_slotLimit = SLOT_LIMIT;
};
