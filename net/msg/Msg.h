// net/msg/Msg.h: message definitions and their wire codec. A definition is a constant array of
// u32 words: word 0 the message id, then one field command per field in wire order. The codec
// runs on the caller's thread and keeps no global state; definitions are never modified.
#pragma once
#include <cstdint>
#include <vector>

// Field command: bits 0-3 type, bits 4-7 element-size exponent, bits 8-31 count.
#define MSG_FIELD_TYPE_GET(cmd) ((uint32_t)(cmd)&0xf)
#define MSG_FIELD_INDEX_GET(cmd) (((uint32_t)(cmd) >> 4) & 0xf)
#define MSG_FIELD_COUNT_GET(cmd) ((uint32_t)(cmd) >> 8)
#define MSG_FIELD(type, index, count) \
    ((uint32_t)(type) | ((uint32_t)(index) << 4) | ((uint32_t)(count) << 8))

enum MSG_FIELD_TYPE : uint32_t {
    MSG_FIELD_WORD0 = 0,            // handled as MSG_FIELD_WORD
    MSG_FIELD_WORD = 1,             // one u32
    MSG_FIELD_WORD2 = 2,            // two u32
    MSG_FIELD_WORD3 = 3,            // three u32
    MSG_FIELD_INT = 4,              // count (1..4) low-order bytes of a u32 slot
    MSG_FIELD_BYTES = 5,            // count fixed bytes
    MSG_FIELD_VAR_BYTES = 6,        // length set by the MSG_FIELD_VAR_COUNT just before
    MSG_FIELD_STRING = 7,           // UTF-16 slot of count characters, NUL included
    MSG_FIELD_INT_ALT = 8,          // encoded as MSG_FIELD_INT
    MSG_FIELD_BYTES_ALT = 9,        // encoded as MSG_FIELD_BYTES
    MSG_FIELD_VAR_BYTES_ALT = 10,   // encoded as MSG_FIELD_VAR_BYTES
    MSG_FIELD_VAR_COUNT = 11,       // u16 element count (at most count) of the next field
    MSG_FIELD_STRUCT = 12,          // u8 item count (at most count); every later field is the item
};

constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;   // largest native record of a definition
constexpr uint32_t MSG_FIELD_MAX_STRUCT_COUNT = 128;
constexpr uint32_t MSG_ID_MAX = 0x7fff;
constexpr uint32_t MSG_ID_CLIENT_FLAG = 0x8000;   // set in the id word of every sent message

// Native record size of a definition of `count` words (an upper bound when it holds a structure
// array). Asserts every layout rule; maxFieldBytes bounds one field's native slot.
uint32_t MsgDefGetMaxBytes(const uint32_t* cmds, uint32_t count, uint32_t maxFieldBytes);

// Appends the wire form of a native record {u32 id, field slots} to `out`, id word with the
// client flag set. A record that does not match the definition is an assertion.
void MsgPackRecord(const uint32_t* cmds, uint32_t count, const void* record, uint32_t recordBytes,
                   std::vector<uint8_t>& out);

// Same wire output from an argument list: the id, then per field one word (types 2 and 3 two and
// three; byte arrays and strings a pointer), structure items for the actual count only.
void MsgPackArgs(const uint32_t* cmds, uint32_t count, const uintptr_t* args, uint32_t argCount,
                 std::vector<uint8_t>& out);

// Resumable unpacker of server-to-client messages into one receive record. Bytes may arrive
// split anywhere; each complete record is passed to `dispatch` before the next byte is read.
// Any protocol failure (undefined id, client flag set, a count above its maximum, a string not
// shorter than its slot, a record too small) makes Feed return false, now and ever after.
// An upcall, so a table: the unpacker calls back the channel that owns it.
struct MsgUnpackHooks {
    // Definition for a received id; false when the id is undefined.
    bool (*lookup)(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count);
    // A complete record; false reports a protocol failure.
    bool (*dispatch)(void* param, const void* record);
    void* param;
};

class CMsgUnpacker {
public:
    // `record` of `recordBytes` (the channel's largest receive size) stays owned by the caller.
    CMsgUnpacker(void* record, uint32_t recordBytes, const MsgUnpackHooks& hooks);
    [[nodiscard]] bool Feed(const void* data, uint32_t bytes);
    bool Failed() const { return m_failed; }

private:
    enum STATE : uint8_t {
        ST_ID,
        ST_FIELD,
        ST_VAR_COUNT,
        ST_STR_LEN,
        ST_STR_BODY,
        ST_STRUCT_COUNT,
    };
    bool Step();
    bool BeginField();
    bool Read(uint32_t offset, uint32_t bytes, STATE next);
    bool Complete();

    uint8_t* m_record;
    uint32_t m_recordBytes;
    MsgUnpackHooks m_hooks;
    const uint32_t* m_cmds = nullptr;
    uint32_t m_count = 0;
    uint32_t m_cmd = 0;         // index of the field being read
    uint32_t m_write = 0;       // record offset of the current slot
    uint32_t m_slotBytes = 0;   // how far the current slot advances m_write once read
    uint32_t m_varBytes = 0;    // announced by the last var-count field
    uint32_t m_varSlot = 0;
    uint32_t m_itemFirst = 0;   // first item command, 0 outside a structure array
    uint32_t m_itemsLeft = 0;
    uint8_t* m_dst = nullptr;   // pending read
    uint32_t m_need = 0;
    uint8_t m_scratch[4] = {};
    STATE m_state = ST_ID;
    bool m_failed = false;
};
