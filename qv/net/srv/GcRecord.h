// qv/net/srv/GcRecord.h: the native record {u32 id, fields} of a message a server sends, built
// field by field as the client's unpacker lays it out. Each field is checked against the
// message's definition as it is added: a field of the wrong kind or size, a count above its
// maximum or a record left short is an assertion where the record is built, not a client that
// reads garbage.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"

class CGcChannelConn;

class CGcRecord {
public:
    // A message of a channel table (its NAME_DEF array, net/msg/MsgTable.h).
    template <size_t N>
    explicit CGcRecord(const uint32_t (&def)[N]) : CGcRecord(def, uint32_t(N)) {}
    CGcRecord(const uint32_t* def, uint32_t count);
    // A message the game server sends, by its row of the game channel's table
    // (net/game/GcGameChannel.h).
    explicit CGcRecord(uint32_t id);

    // One u32 slot: an integer, a word of a pair or triple, the count of a structure array.
    CGcRecord& U32(uint32_t value);
    // Raw bytes over whole fields (a byte array, an address, the items of a structure array).
    CGcRecord& Bytes(const void* data, uint32_t bytes);
    CGcRecord& Zeros(uint32_t bytes);
    // A text in a slot of slotChars characters (cut to slotChars - 1).
    CGcRecord& Text(const std::u16string& text, uint32_t slotChars);
    // A counted field: u32 count of elements, then the whole slot of maxBytes.
    CGcRecord& Counted(uint32_t count, const void* data, uint32_t bytes, uint32_t maxBytes);
    CGcRecord& Address(const ExeAddr& address);
    // The finished record: every field of the definition filled.
    const void* Data() const;
    uint32_t Size() const { return uint32_t(m_bytes.size()); }
    void SendOn(CGcChannelConn& conn) const;

private:
    // One field's native slot.
    struct Slot {
        uint32_t type, count, bytes;
        uint32_t unit;   // the steps it may be filled in: a word of a pair, a counted element
    };
    // The slot at the write position, which must start there or at one of its steps; advances
    // past it.
    const Slot& Take(uint32_t bytes, const char* what);
    void Put(const void* data, uint32_t bytes);

    std::vector<Slot> m_slots;    // the definition's fields in record order, items expanded
    uint32_t m_slot = 0;          // the slot being filled
    uint32_t m_inSlot = 0;        // bytes of it filled
    uint32_t m_structEnd = 0;     // slots up to a structure array's count, 0 without one
    bool m_emptyStruct = false;   // the structure array's count was 0: the record ends there
    std::vector<uint8_t> m_bytes;
};
