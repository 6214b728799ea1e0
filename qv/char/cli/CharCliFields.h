// qv/char/cli/CharCliFields.h: the field commands of the character message definitions, short
// so that a definition reads like its row. Include only in the units that define message tables,
// and end each such unit with CharCliFieldsEnd.h: the units are compiled several to one, and the
// short names must not reach the next. No include guard, so that the next unit defines them again.
#include <iterator>

#include "net/msg/Msg.h"

#define U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define TEXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
// A counted array of at most n u32 or of at most n bytes: a u32 count, then the elements.
#define U32S(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
#define BYTES(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 0, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
#define POS MSG_FIELD(MSG_FIELD_WORD2, 0, 1)
#define VEC MSG_FIELD(MSG_FIELD_WORD3, 0, 1)
// At most n items of the fields that follow.
#define ITEMS(n) MSG_FIELD(MSG_FIELD_STRUCT, 0, n)
// A receive table's entry of a definition and its stub.
#define R(name, stub) \
    { name, uint32_t(std::size(name)), stub }
