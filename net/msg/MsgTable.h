// net/msg/MsgTable.h: a channel's table of messages, one row a message: its name, the direction
// it travels and its definition (word 0 the id, then the field commands of Msg.h). The channel's
// owner writes the table once, in a public header, as a list macro NAME_CHANNEL(TO_SERVER,
// TO_CLIENT) of rows, one a line: TO_SERVER(NAME_CMD_PING, 4, MSG_U32) for a command the client
// sends, TO_CLIENT(NAME_MSG_PONG, 5, MSG_U32, MSG_TEXT(32)) for a message the server sends,
// from which the same header makes the ids (MSG_TABLE_IDS), each definition as a constant array
// NAME_DEF (MSG_TABLE_DEFS) and the rows (MSG_TABLE_ROWS). Whatever speaks the channel takes
// ids and definitions from there: the client's registrations, the servers' builders and parsers,
// the fuzz targets and the tests.
#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>

#include "net/msg/Msg.h"

enum MSG_DIR : uint32_t {
    MSG_DIR_TO_SERVER = 0,
    MSG_DIR_TO_CLIENT = 1,
};

struct MsgTableRow {
    const char* name;
    MSG_DIR dir;
    const uint32_t* words;   // id, then field commands
    uint32_t count;          // words, id included
    constexpr uint32_t Id() const { return words[0]; }
};

// The field words the tables name. A u32 slot carries one to four low-order bytes on the wire.
constexpr uint32_t MSG_U8 = MSG_FIELD(MSG_FIELD_INT, 0, 1);
constexpr uint32_t MSG_U16 = MSG_FIELD(MSG_FIELD_INT, 0, 2);
constexpr uint32_t MSG_U32 = MSG_FIELD(MSG_FIELD_INT, 0, 4);
// Two and three raw words: {f32 x, f32 y}, {f32 x, f32 y, f32 z}.
constexpr uint32_t MSG_POS = MSG_FIELD(MSG_FIELD_WORD2, 0, 1);
constexpr uint32_t MSG_VEC = MSG_FIELD(MSG_FIELD_WORD3, 0, 1);
// `chars` UTF-16 units, terminator included.
constexpr uint32_t MSG_TEXT(uint32_t chars) {
    return MSG_FIELD(MSG_FIELD_STRING, 1, chars);
}
constexpr uint32_t MSG_BYTES(uint32_t bytes) {
    return MSG_FIELD(MSG_FIELD_BYTES, 0, bytes);
}
// A u8 count of at most `most` items; every later field of the definition is the item.
constexpr uint32_t MSG_STRUCT(uint32_t most) {
    return MSG_FIELD(MSG_FIELD_STRUCT, 0, most);
}
// A u16 count of at most `most` elements of 1 << exponent bytes, then the elements: two words.
#define MSG_COUNTED(exponent, most) \
    MSG_FIELD(MSG_FIELD_VAR_COUNT, exponent, most), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)

// The list macro's row forms: the id enumerator, the definition array, the row.
#define MSG_TABLE_ID(name, id, ...) name = id,
#define MSG_TABLE_DEF(name, id, ...) inline constexpr uint32_t name##_DEF[] = {id, __VA_ARGS__};
#define MSG_TABLE_ROW_TO_SERVER(name, id, ...) \
    MsgTableRow{#name, MSG_DIR_TO_SERVER, name##_DEF, uint32_t(std::size(name##_DEF))},
#define MSG_TABLE_ROW_TO_CLIENT(name, id, ...) \
    MsgTableRow{#name, MSG_DIR_TO_CLIENT, name##_DEF, uint32_t(std::size(name##_DEF))},
#define MSG_TABLE_IDS(LIST) LIST(MSG_TABLE_ID, MSG_TABLE_ID)
#define MSG_TABLE_DEFS(LIST) LIST(MSG_TABLE_DEF, MSG_TABLE_DEF)
#define MSG_TABLE_ROWS(LIST) LIST(MSG_TABLE_ROW_TO_SERVER, MSG_TABLE_ROW_TO_CLIENT)
// All of them from one list: the ids, the definitions, the rows TABLE[TABLE_SIZE], checked for
// an id or a name given twice.
#define MSG_TABLE(TABLE, LIST)                                     \
    enum : uint32_t { MSG_TABLE_IDS(LIST) };                       \
    MSG_TABLE_DEFS(LIST)                                           \
    inline constexpr MsgTableRow TABLE[] = {MSG_TABLE_ROWS(LIST)}; \
    constexpr uint32_t TABLE##_SIZE = uint32_t(std::size(TABLE));  \
    static_assert(MsgTableIsUnique(TABLE, TABLE##_SIZE))

// A registration's entries of a table's definition: MSG_SEND_ENTRY(NAME), MSG_RECV_ENTRY(NAME,
// handler).
#define MSG_SEND_ENTRY(name)                        \
    MsgSendEntry {                                  \
        name##_DEF, uint32_t(std::size(name##_DEF)) \
    }
#define MSG_RECV_ENTRY(name, handler)                        \
    MsgRecvEntry {                                           \
        name##_DEF, uint32_t(std::size(name##_DEF)), handler \
    }

// The row of id in one direction, or null.
constexpr const MsgTableRow* MsgTableFind(const MsgTableRow* rows, uint32_t size, MSG_DIR dir,
                                          uint32_t id) {
    for (uint32_t i = 0; i < size; ++i)
        if (rows[i].dir == dir && rows[i].Id() == id)
            return &rows[i];
    return nullptr;
}

// The row of a name, or null.
constexpr const MsgTableRow* MsgTableFindName(const MsgTableRow* rows, uint32_t size,
                                              std::string_view name) {
    for (uint32_t i = 0; i < size; ++i)
        if (name == rows[i].name)
            return &rows[i];
    return nullptr;
}

// One past the highest id of a direction (0 for none).
constexpr uint32_t MsgTableEnd(const MsgTableRow* rows, uint32_t size, MSG_DIR dir) {
    uint32_t end = 0;
    for (uint32_t i = 0; i < size; ++i)
        if (rows[i].dir == dir && rows[i].Id() + 1 > end)
            end = rows[i].Id() + 1;
    return end;
}

// No id twice in one direction, and none above MSG_ID_MAX: what the table's header checks at
// compile time, in one pass, as every unit that includes the header evaluates it (comparing each
// row with each other cost a game channel's includer a second and a half). A name given twice
// needs no check: it is an enumerator and an array of the header.
constexpr bool MsgTableIsUnique(const MsgTableRow* rows, uint32_t size) {
    constexpr uint32_t WORDS = (MSG_ID_MAX + 1) / 64;
    uint64_t seen[2][WORDS] = {};
    for (uint32_t i = 0; i < size; ++i) {
        const uint32_t id = rows[i].Id();
        if (id > MSG_ID_MAX)
            return false;
        uint64_t& word = seen[rows[i].dir == MSG_DIR_TO_CLIENT][id / 64];
        const uint64_t bit = uint64_t(1) << (id % 64);
        if (word & bit)
            return false;
        word |= bit;
    }
    return true;
}
