// qv/net/srv/GcRecord.cpp: records built against their definitions.
#include "qv/net/srv/GcRecord.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "net/game/GcGameChannel.h"
#include "net/msg/Msg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/srv/GcChannelServer.h"

// Flattens the definition into slots of type, count, bytes and unit, where unit is the granule a
// write must start on. The other methods then walk these slots with one cursor, m_slot plus the
// offset m_inSlot, so values must be given in definition order.
CGcRecord::CGcRecord(const uint32_t* def, uint32_t count) {
    ASSERT(def && count);
    m_slots.push_back({MSG_FIELD_INT, 4, 4, 4});   // the id
    uint32_t varSlot = 0, varUnit = 1;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(def[i]), n = MSG_FIELD_COUNT_GET(def[i]);
        switch (type) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
            case MSG_FIELD_WORD2:
            case MSG_FIELD_WORD3:
                // The type value gives the number of words, with 0 counted as one: a type of 3
                // makes a 12-byte slot, which unit 4 lets callers fill one word at a time.
                m_slots.push_back({type, 0, 4 * std::max(type, 1u), 4});
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT:
                m_slots.push_back({type, n, n, n});
                break;
            case MSG_FIELD_VAR_COUNT:
                // The index bits hold the element size as a power of two, kept for the variable
                // field that follows. Index 2 with a maximum of 10 gives unit 4 and a 40-byte
                // slot.
                varUnit = 1u << MSG_FIELD_INDEX_GET(def[i]);
                varSlot = n * varUnit;
                m_slots.push_back({type, n, 4, 4});
                break;
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                m_slots.push_back({type, varSlot, varSlot, varUnit});
                break;
            case MSG_FIELD_STRING:
                m_slots.push_back({type, n, 2 * n, 2 * n});
                break;
            case MSG_FIELD_STRUCT:
                // Zero means no structure array so far; the id slot comes first, so a real
                // m_structEnd is never zero.
                ASSERT(!m_structEnd);
                m_slots.push_back({type, n, 4, 4});
                m_structEnd = uint32_t(m_slots.size());
                break;
            default:   // the integers
                m_slots.push_back({type, n, 4, 4});
                break;
        }
    }
    if (m_structEnd) {
        // The fields after the count are one item; the record holds every item the count may
        // name, those past the count zero.
        const std::vector<Slot> item(m_slots.begin() + m_structEnd, m_slots.end());
        // The first item's slots are already in the list, so copying starts at 1: two fields and a
        // maximum of 3 add four slots.
        for (uint32_t copy = 1; copy < m_slots[m_structEnd - 1].count; ++copy)
            m_slots.insert(m_slots.end(), item.begin(), item.end());
    }
    // Writing the id consumes slot 0 and leaves the cursor on the first field.
    U32(def[0]);
}

CGcRecord::CGcRecord(uint32_t id) {
    const MsgTableRow* row = MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, MSG_DIR_TO_CLIENT, id);
    ASSERT_TEXT(row, "the game channel defines no such message");
    *this = CGcRecord(row->words, row->count);
}

// Moves the cursor over bytes of the current slot without storing anything; callers append the
// data with Put. It checks the start and the fit, but not where the write ends.
const CGcRecord::Slot& CGcRecord::Take(uint32_t bytes, const char* what) {
    ASSERT_TEXT(!m_emptyStruct, "nothing follows a structure array of no items");
    ASSERT_TEXT(m_slot < m_slots.size(), "the definition has no field left");
    const Slot& slot = m_slots[m_slot];
    ASSERT_TEXT(!(m_inSlot % slot.unit), what);
    ASSERT_TEXT(bytes <= slot.bytes - m_inSlot, what);
    m_inSlot += bytes;
    if (m_inSlot == slot.bytes) {
        ++m_slot;
        m_inSlot = 0;
    }
    return slot;
}

void CGcRecord::Put(const void* data, uint32_t bytes) {
    const auto* from = static_cast<const uint8_t*>(data);
    // Null data stands for zeros, which Zeros and the padding in Counted rely on.
    if (from)
        m_bytes.insert(m_bytes.end(), from, from + bytes);
    else
        m_bytes.insert(m_bytes.end(), bytes, 0);
}

CGcRecord& CGcRecord::U32(uint32_t value) {
    const Slot& slot = Take(4, "a u32 where the definition has no u32 slot");
    switch (slot.type) {
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
        case MSG_FIELD_STRING:
            ASSERT_TEXT(false, "a u32 where the definition has bytes or a text");
            break;
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT:
            // Arrays of 4-byte elements may be written one element at a time.
            ASSERT_TEXT(slot.unit == 4, "a u32 where the definition has bytes or a text");
            break;
        case MSG_FIELD_VAR_COUNT:
            ASSERT_TEXT(value <= slot.count, "a count above the field's maximum");
            break;
        case MSG_FIELD_STRUCT:
            ASSERT_TEXT(value <= slot.count, "a count above the field's maximum");
            // A zero count ends the record here: Take refuses further fields and Data accepts the
            // unfilled slots.
            m_emptyStruct = !value;
            break;
        default:
            break;
    }
    Put(&value, 4);
    return *this;
}

CGcRecord& CGcRecord::Bytes(const void* data, uint32_t bytes) {
    // Raw bytes fill whole slots, or the words of a pair or triple.
    uint32_t left = bytes;
    while (left) {
        ASSERT_TEXT(m_slot < m_slots.size(), "the definition has no field left");
        const Slot& slot = m_slots[m_slot];
        const uint32_t take = std::min(left, slot.bytes - m_inSlot);
        // Six bytes into an 8-byte pair fail here, since 6 is no multiple of 4.
        ASSERT_TEXT(!((m_inSlot + take) % slot.unit), "bytes that end inside a field");
        Take(take, "bytes that start inside a field");
        left -= take;
    }
    Put(data, bytes);
    return *this;
}

CGcRecord& CGcRecord::Zeros(uint32_t bytes) {
    return Bytes(nullptr, bytes);
}

CGcRecord& CGcRecord::Text(const std::u16string& text, uint32_t slotChars) {
    const Slot& slot = Take(2 * slotChars, "a text where the definition has another field");
    ASSERT_TEXT(slot.type == MSG_FIELD_STRING && slot.count == slotChars,
                "a text where the definition has another field");
    for (uint32_t i = 0; i < slotChars; ++i) {
        // The last character is always zero, so longer text is cut: with four characters, "abcdef"
        // is stored as "abc" and a terminator.
        const char16_t c = i + 1 < slotChars && i < text.size() ? text[i] : 0;
        Put(&c, 2);
    }
    return *this;
}

// The count is in elements and bytes is the data's length; they aren't compared, so the caller
// keeps them in step. Three 4-byte elements in a 40-byte field write 3, 12 bytes of data and 28
// zeros.
CGcRecord& CGcRecord::Counted(uint32_t count, const void* data, uint32_t bytes, uint32_t maxBytes) {
    ASSERT_TEXT(m_slot < m_slots.size() && m_slots[m_slot].type == MSG_FIELD_VAR_COUNT,
                "a counted field where the definition has another field");
    U32(count);
    const Slot& slot = Take(maxBytes, "a counted field of another size");
    ASSERT_TEXT((slot.type == MSG_FIELD_VAR_BYTES || slot.type == MSG_FIELD_VAR_BYTES_ALT) &&
                    slot.bytes == maxBytes,
                "a counted field of another size");
    ASSERT(bytes <= maxBytes);
    Put(data, bytes);
    Put(nullptr, maxBytes - bytes);
    return *this;
}

CGcRecord& CGcRecord::Address(const ExeAddr& address) {
    return Bytes(&address, sizeof address);
}

// The pointer goes into m_bytes, so adding another field may invalidate it.
const void* CGcRecord::Data() const {
    ASSERT_TEXT(m_slot == m_slots.size() || (m_emptyStruct && m_slot == m_structEnd),
                "the record leaves fields of its definition out");
    return m_bytes.data();
}

void CGcRecord::SendOn(CGcChannelConn& conn) const {
    conn.Send(Size(), Data());
}
