// qv/char/cli/CharCliFields.h: the receive-table entry of the character client's message tables,
// short so that a table reads like its rows; the definitions are the game channel's
// (net/game/GcGameChannel.h). Include only in the units that define receive tables, and end each
// such unit with CharCliFieldsEnd.h: the units are compiled several to one, and the short name
// must not reach the next. No include guard, so that the next unit defines it again.
#include <iterator>

#include "net/game/GcGameChannel.h"

// A receive table's entry of a definition and its stub.
#define R(name, stub) \
    { name, uint32_t(std::size(name)), stub }
