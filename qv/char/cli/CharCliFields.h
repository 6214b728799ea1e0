// qv/char/cli/CharCliFields.h: the field codes of the character messages' definitions, as the
// facets' receive tables write them, and the table entry of a definition with its stub. Private
// to qv/char/cli; include it in sources only.
#pragma once
#include <iterator>

#include "net/msg/Msg.h"

#define U8 MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define U16 MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define U32 MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define TEXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
#define U32S(n) MSG_FIELD(MSG_FIELD_VAR_COUNT, 2, n), MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, 0)
#define POS MSG_FIELD(MSG_FIELD_WORD2, 0, 1)
#define CHARCLI_RECV(name, stub) \
    { name, uint32_t(std::size(name)), stub }
