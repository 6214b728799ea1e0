// net/msg/MsgPack.cpp: sizing, packing and resumable unpacking of message definitions.
//
// Invariants of the receive side:
//  1. Every count and length read from the wire is compared with its definition's maximum
//     before any byte of its body is stored.
//  2. Every store is checked against the receive record's size, so a record sized for another
//     definition can never be overrun.
//  3. A complete record is dispatched as soon as its last byte arrives, before the next one.
#include "net/msg/Msg.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

// Translates between fixed-layout records, or argument lists, and a compact wire form, both driven
// by a definition: an array of 32-bit commands whose first entry carries the id. In a record each
// field owns a slot of its maximum size, while the wire holds just the bytes in use, so the code
// steps through the record by slot and through the wire by length. The two packers append to a
// byte vector; the unpacker rebuilds a record from input cut at arbitrary points and hands it to a
// hook. Values are copied between memory and wire without swapping, hence the byte-order check.
static_assert(std::endian::native == std::endian::little, "records and wire share byte order");

using wchar = char16_t;
using dword = uint32_t;

// Adds up the slots a definition needs, starting with 4 bytes for the id, and asserts the rules
// the packers and the unpacker lean on: a variable count is directly followed by its bytes, and
// there is at most one array, which runs to the end of the definition.
uint32_t MsgDefGetMaxBytes(const uint32_t* cmds, uint32_t count, uint32_t maxFieldBytes) {
    ASSERT(count);
    ASSERT(cmds);
    if (count <= 1)
        return 4;

    uint32_t bytes = 4;
    uint32_t lastFieldMaxVarBytes = 0;
    uint32_t structCmdStartBytes = 0;
    uint32_t structMaxCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
        // A nonzero lastFieldMaxVarBytes means a count is still waiting for its bytes, so any
        // other field type here breaks the pairing. The check after the loop catches a count that
        // ends the definition.
        if (type != MSG_FIELD_VAR_BYTES && type != MSG_FIELD_VAR_BYTES_ALT)
            ASSERT(!lastFieldMaxVarBytes);
        switch (type) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
                bytes += 4;
                break;
            case MSG_FIELD_WORD2:
                bytes += 8;
                break;
            case MSG_FIELD_WORD3:
                bytes += 12;
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT: {
                uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
                ASSERT(cmdBytes <= sizeof(dword));
                // An integer of 1 to 4 bytes on the wire still takes a full 4-byte slot in the
                // record.
                bytes += 4;
                break;
            }
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT: {
                uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
                bytes += cmdBytes;
                break;
            }
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
                bytes += lastFieldMaxVarBytes;
                lastFieldMaxVarBytes = 0;
                break;
            case MSG_FIELD_STRING: {
                uint32_t strChars = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(strChars && (strChars <= maxFieldBytes / sizeof(wchar)));
                // The mask works out to 4 / 2 - 1 = 1, so the character count must be even and the
                // string slot a multiple of 4 bytes.
                ASSERT_TEXT(!(strChars & (sizeof(dword) / sizeof(wchar) - 1)),
                            "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
                ASSERT(1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar));
                bytes += strChars * 2;
                break;
            }
            case MSG_FIELD_VAR_COUNT: {
                // The count field may shift a 24-bit count by up to 15: compute wide so a huge
                // count cannot wrap to a small, accepted maximum.
                uint64_t wideMax = uint64_t(MSG_FIELD_COUNT_GET(cmds[i]))
                                   << MSG_FIELD_INDEX_GET(cmds[i]);
                // An oversized maximum becomes UINT32_MAX so that the assert below rejects it. In
                // 32 bits, a count of 0x200001 shifted by 11 would wrap to 2048 and pass a limit
                // of 4096.
                uint32_t currFieldMaxVarBytes =
                    wideMax > maxFieldBytes ? UINT32_MAX : uint32_t(wideMax);
                ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
                bytes += 4;
                lastFieldMaxVarBytes = currFieldMaxVarBytes;
                break;
            }
            case MSG_FIELD_STRUCT:
                ASSERT(!structCmdStartBytes);
                structMaxCount = MSG_FIELD_COUNT_GET(cmds[i]);
                ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
                bytes += 4;
                // Everything counted from here on belongs to one array item, since no field can
                // follow the array. The single offset is also why a second or nested array is
                // refused.
                structCmdStartBytes = bytes;
                break;
            default:
                ASSERT_NO_CASE(cmds[i]);
        }
        // Fields are bounded by maxFieldBytes (4096) and there are fewer than 2^32 of them, so
        // stopping early keeps the sum from wrapping.
        ASSERT(bytes <= 1u << 28);
    }
    ASSERT(!lastFieldMaxVarBytes);
    if (structCmdStartBytes) {
        uint32_t structItemBytes = bytes - structCmdStartBytes;
        ASSERT(structItemBytes);
        bytes += structItemBytes * structMaxCount;
    }
    return bytes;
}

// Appends the low 16 bits, low byte first; higher bits are dropped, so callers check the range
// beforehand.
static void MsgPutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

static void MsgPutBytes(std::vector<uint8_t>& out, const void* data, uint32_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

// Ends the program when a record or argument list does not fit its definition. It does not return,
// so the packers' checks need no error path after the call.
[[noreturn]] static void MsgDefErr(const uint32_t* cmds) {
    ExeFatal("MsgDefErr: %u", cmds[0] & MSG_ID_MAX);
}

// Characters before the NUL, looking no further than `limit`.
static uint32_t MsgStrLen(const wchar* str, uint32_t limit) {
    uint32_t len = 0;
    while (len < limit && str[len])
        ++len;
    // A result equal to `limit` means no NUL was found. Both packers use this: their check that
    // the length is below the slot's character count then fails.
    return len;
}

// Walks the definition with `i` and the record with `read`, which moves by whole slots however few
// bytes are sent. Unless the message ends on an empty array, the walk must finish exactly at
// recordBytes, so a record laid out for another definition is caught by its size.
void MsgPackRecord(const uint32_t* cmds, uint32_t count, const void* record, uint32_t recordBytes,
                   std::vector<uint8_t>& out) {
    ASSERT(cmds && count && record);
    const auto* base = static_cast<const uint8_t*>(record);
    if (recordBytes < 4)
        MsgDefErr(cmds);
    MsgPutU16(out, (cmds[0] & MSG_ID_MAX) | MSG_ID_CLIENT_FLAG);

    // The record's first 4 bytes are the id's slot and are skipped; the id that goes out comes
    // from cmds[0].
    uint32_t read = 4;
    uint32_t varBytesNext = 0, varSlotNext = 0;
    uint32_t itemFirst = 0, itemsLeft = 0, itemStart = 0, itemBytes = 0, itemMax = 0;
    uint32_t i = 1;
    for (;;) {
        if (i == count) {
            // The decrement comes at the end of each item: with a count of 3, the first two
            // arrivals here go back to itemFirst and the third falls through.
            if (itemsLeft && --itemsLeft) {
                if (!itemBytes)
                    itemBytes = read - itemStart;
                i = itemFirst;
                continue;
            }
            // The record has room for the maximum number of items, so `read` jumps over the unused
            // ones. With items of 12 bytes starting at 8, a maximum of 4 and 2 sent, it goes from
            // 32 to 8 + 12 * 4 = 56.
            if (itemFirst) {
                if (!itemBytes)
                    itemBytes = read - itemStart;
                read = itemStart + itemBytes * itemMax;
            }
            break;
        }
        const uint32_t* cmd = cmds + i;
        uint32_t type = MSG_FIELD_TYPE_GET(*cmd);
        uint32_t n = MSG_FIELD_COUNT_GET(*cmd);
        // The whole slot must lie in the record, not just its start.
        uint32_t slot = 0;
        switch (type) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
                slot = 4;
                break;
            case MSG_FIELD_WORD2:
                slot = 8;
                break;
            case MSG_FIELD_WORD3:
                slot = 12;
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
            case MSG_FIELD_VAR_COUNT:
            case MSG_FIELD_STRUCT:
                slot = 4;
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT:
                slot = n;
                break;
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                slot = varSlotNext;
                break;
            case MSG_FIELD_STRING:
                slot = n * 2;
                break;
            default:
                ASSERT_NO_CASE(cmds[i]);
        }
        // The order matters: once `read` is known to be within the record, the subtraction cannot
        // wrap, and comparing this way avoids an overflow in read + slot.
        if (read > recordBytes || slot > recordBytes - read)
            MsgDefErr(cmds);
        const uint8_t* src = base + read;
        switch (type) {
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                // Sends the low n bytes of the value, which come first in little-endian memory;
                // `read` still advances by the 4-byte slot.
                MsgPutBytes(out, src, std::min<uint32_t>(n, 4));
                break;
            case MSG_FIELD_VAR_COUNT: {
                uint32_t varBytes;
                std::memcpy(&varBytes, src, 4);
                uint32_t maxVarBytes = n;
                ASSERT(varBytes <= maxVarBytes);
                MsgPutU16(out, varBytes);
                // The count is in elements and the shift turns it into bytes. With a maximum of
                // 10, a shift of 2 and 3 elements in use, 12 bytes are sent and 40 are skipped in
                // the record.
                varBytesNext = varBytes << MSG_FIELD_INDEX_GET(*cmd);
                varSlotNext = n << MSG_FIELD_INDEX_GET(*cmd);
                break;
            }
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                MsgPutBytes(out, src, varBytesNext);
                break;
            case MSG_FIELD_STRING: {
                // The slot may start at an odd offset after a byte field, so the characters are
                // copied to an aligned buffer before they are searched for the NUL.
                wchar chars[MSG_MAX_BUFFER_SIZE / 2];
                std::memcpy(chars, src, std::min<uint32_t>(slot, sizeof(chars)));
                uint32_t strLen = MsgStrLen(chars, std::min<uint32_t>(n, MSG_MAX_BUFFER_SIZE / 2));
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                // The length is sent in characters and the NUL is left out. "abc" in an
                // 8-character slot becomes 2 + 6 bytes on the wire, while the record position
                // moves by 16.
                MsgPutU16(out, strLen);
                MsgPutBytes(out, src, strLen * 2);
                break;
            }
            case MSG_FIELD_STRUCT: {
                uint32_t structCount;
                std::memcpy(&structCount, src, 4);
                ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
                out.push_back(uint8_t(structCount));
                if (!structCount)
                    return;   // the message ends with the count; the record size is not checked
                itemFirst = i + 1;
                itemsLeft = structCount;
                // Items start right after the 4-byte count; their size is not known until the
                // first one has been walked.
                itemStart = read + 4;
                itemMax = n;
                break;
            }
            default:
                MsgPutBytes(out, src, slot);
                break;
        }
        read += slot;
        ++i;
    }
    if (read != recordBytes)
        MsgDefErr(cmds);
}

// Produces the same wire form as MsgPackRecord from a flat argument list. args[0] stands in the
// id's place and is not read. Numbers are passed by value, byte fields and strings as pointers,
// and array items one after another: an array of two items with two one-word fields each needs the
// id, the count and 4 values, so argCount is 6.
void MsgPackArgs(const uint32_t* cmds, uint32_t count, const uintptr_t* args, uint32_t argCount,
                 std::vector<uint8_t>& out) {
    ASSERT(cmds && count && args);
    if (argCount < 1)
        MsgDefErr(cmds);
    MsgPutU16(out, (cmds[0] & MSG_ID_MAX) | MSG_ID_CLIENT_FLAG);

    uint32_t at = 1;
    // Hands out the next argument and stops the program when the list runs out before the
    // definition does.
    auto take = [&]() -> uintptr_t {
        if (at >= argCount)
            MsgDefErr(cmds);
        return args[at++];
    };
    uint32_t varBytesNext = 0;
    uint32_t itemFirst = 0, itemsLeft = 0;
    uint32_t i = 1;
    for (;;) {
        if (i == count) {
            if (itemsLeft && --itemsLeft) {
                i = itemFirst;
                continue;
            }
            break;
        }
        const uint32_t* cmd = cmds + i;
        const uintptr_t* msg = args + at;
        uint32_t n = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
            case MSG_FIELD_WORD2:
            case MSG_FIELD_WORD3: {
                // The type value serves as the word count, raised to at least 1; each word is a
                // separate argument.
                uint32_t words = std::max<uint32_t>(MSG_FIELD_TYPE_GET(*cmd), 1);
                for (uint32_t w = 0; w < words; ++w) {
                    uint32_t value = uint32_t(take());
                    MsgPutBytes(out, &value, 4);
                }
                break;
            }
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT: {
                uint32_t value = uint32_t(take());
                MsgPutBytes(out, &value, std::min<uint32_t>(n, 4));
                break;
            }
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT: {
                const void* data = reinterpret_cast<const void*>(take());
                MsgPutBytes(out, data, n);
                break;
            }
            case MSG_FIELD_VAR_COUNT: {
                // Called for its bounds check and to move on: `msg` was set to this argument
                // before the step. Reading through it lets the assert compare the full
                // pointer-sized value before it is narrowed to 32 bits.
                take();
                ASSERT(*msg <= MSG_FIELD_COUNT_GET(*cmd));
                MsgPutU16(out, uint32_t(*msg));
                varBytesNext = uint32_t(*msg) << MSG_FIELD_INDEX_GET(*cmd);
                break;
            }
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT: {
                const void* data = reinterpret_cast<const void*>(take());
                MsgPutBytes(out, data, varBytesNext);
                break;
            }
            case MSG_FIELD_STRING: {
                const auto* str = reinterpret_cast<const wchar*>(take());
                // A null pointer is sent as an empty string.
                uint32_t strLen = str ? MsgStrLen(str, n) : 0;
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                MsgPutU16(out, strLen);
                MsgPutBytes(out, str, strLen * 2);
                break;
            }
            case MSG_FIELD_STRUCT: {
                uint32_t structCount = uint32_t(take());
                ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
                out.push_back(uint8_t(structCount));
                // An empty array takes no item arguments. Jumping to the end, rather than
                // returning, keeps the final check on the argument count.
                if (!structCount) {
                    i = count;
                    continue;
                }
                itemFirst = i + 1;
                itemsLeft = structCount;
                break;
            }
            default:
                ASSERT_NO_CASE(cmds[i]);
        }
        ++i;
    }
    if (at != argCount)
        MsgDefErr(cmds);
}

// Starts by waiting for a 2-byte id in m_scratch. The record belongs to the caller and is written
// in place for message after message, so it must stay valid for as long as data is fed.
CMsgUnpacker::CMsgUnpacker(void* record, uint32_t recordBytes, const MsgUnpackHooks& hooks)
    : m_record(static_cast<uint8_t*>(record)), m_recordBytes(recordBytes), m_hooks(hooks) {
    ASSERT(m_record && m_hooks.lookup && m_hooks.dispatch);
    m_dst = m_scratch;
    m_need = 2;
}

// Copies input to m_dst until m_need reaches zero, then lets Step interpret it and set up the next
// read. Input may be split anywhere, even inside a count, because all progress is kept in members.
// Returns true when the input is used up and more is awaited; after a failure every later call
// returns false without reading anything.
bool CMsgUnpacker::Feed(const void* data, uint32_t bytes) {
    const auto* src = static_cast<const uint8_t*>(data);
    while (!m_failed) {
        // A field with nothing on the wire, such as an empty string, leaves m_need at zero, so
        // Step runs again at once without waiting for input.
        if (m_need) {
            if (!bytes)
                return true;
            uint32_t take = std::min(m_need, bytes);
            std::memcpy(m_dst, src, take);
            m_dst += take;
            m_need -= take;
            src += take;
            bytes -= take;
            if (m_need)
                return true;
        }
        if (!Step())
            m_failed = true;
    }
    return false;
}

// Sets up the read of `bytes` into the record at `offset`, if the record has room.
bool CMsgUnpacker::Read(uint32_t offset, uint32_t bytes, STATE next) {
    // Tests the offset first so that the subtraction cannot wrap. Callers pass the full slot size
    // and may then lower m_need to the bytes actually sent, which keeps the check on the whole
    // slot.
    if (offset > m_recordBytes || bytes > m_recordBytes - offset)
        return false;
    m_dst = m_record + offset;
    m_need = bytes;
    m_state = next;
    return true;
}

bool CMsgUnpacker::Complete() {
    // The state is reset before the hook runs, so the unpacker already stands between messages
    // during dispatch. The next message overwrites the same record, and a false result from the
    // hook makes Feed fail for good.
    m_state = ST_ID;
    m_dst = m_scratch;
    m_need = 2;
    m_itemFirst = 0;
    m_itemsLeft = 0;
    return m_hooks.dispatch(m_hooks.param, m_record);
}

// Prepares the read for the field at m_cmd, or finishes the item or the message when the
// definition is used up. A definition with just an id gets here with m_cmd and m_count both 1 and
// is dispatched without further input.
bool CMsgUnpacker::BeginField() {
    if (m_cmd == m_count) {
        if (m_itemsLeft && --m_itemsLeft) {
            m_cmd = m_itemFirst;
        } else {
            return Complete();
        }
    }
    uint32_t cmd = m_cmds[m_cmd];
    uint32_t n = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_WORD0:
        case MSG_FIELD_WORD:
            m_slotBytes = 4;
            return Read(m_write, 4, ST_FIELD);
        case MSG_FIELD_WORD2:
            m_slotBytes = 8;
            return Read(m_write, 8, ST_FIELD);
        case MSG_FIELD_WORD3:
            m_slotBytes = 12;
            return Read(m_write, 12, ST_FIELD);
        case MSG_FIELD_INT:
        case MSG_FIELD_INT_ALT:
            if (n > 4 || !Read(m_write, 4, ST_FIELD))
                return false;
            // Read has already set m_dst to the slot and checked its 4 bytes. For a 2-byte
            // integer, the wire bytes 34 12 then give 0x00001234.
            std::memset(m_dst, 0, 4);   // upper bytes are not sent
            m_need = n;
            m_slotBytes = 4;
            return true;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
            m_slotBytes = n;
            return Read(m_write, n, ST_FIELD);
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT:
            if (m_varBytes > m_varSlot || !Read(m_write, m_varSlot, ST_FIELD))
                return false;
            // Only the bytes in use are on the wire; the rest of the slot keeps its former
            // content, so a handler must go by the count stored before it.
            m_need = m_varBytes;
            m_slotBytes = m_varSlot;
            return true;
        case MSG_FIELD_STRING:
        case MSG_FIELD_VAR_COUNT:
        case MSG_FIELD_STRUCT:
            // Lengths and counts land in scratch first so that Step can check them before the
            // record is touched.
            m_dst = m_scratch;
            m_need = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_STRUCT ? 1 : 2;
            m_state = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_STRING      ? ST_STR_LEN
                      : MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_VAR_COUNT ? ST_VAR_COUNT
                                                                       : ST_STRUCT_COUNT;
            return true;
        default:
            return false;
    }
}

// Runs once the bytes asked for have arrived. Each state checks or stores them and then sets up
// the next read; false means the stream cannot be continued.
bool CMsgUnpacker::Step() {
    switch (m_state) {
        case ST_ID: {
            uint32_t id = BytesGetLe16(m_scratch);
            // Only the client sets bit 15; a server message carrying it is not one we know.
            if (id & MSG_ID_CLIENT_FLAG)
                return false;
            // The definition is consulted across later Feed calls, so the table the hook supplies
            // must stay in place until the message is complete.
            if (!m_hooks.lookup(m_hooks.param, id, &m_cmds, &m_count) || !m_cmds || !m_count)
                return false;
            if (m_recordBytes < 4)
                return false;
            // The id was widened to 32 bits, so this fills its whole 4-byte slot with the upper
            // half zero.
            std::memcpy(m_record, &id, 4);
            m_write = 4;
            m_cmd = 1;
            m_itemFirst = 0;
            m_itemsLeft = 0;
            m_varBytes = 0;
            m_varSlot = 0;
            return BeginField();
        }
        case ST_FIELD:
        case ST_STR_BODY:
            // Advances by the slot, not by the bytes received, so the next field lands at its
            // fixed offset.
            m_write += m_slotBytes;
            ++m_cmd;
            return BeginField();
        case ST_VAR_COUNT: {
            uint32_t cmd = m_cmds[m_cmd];
            uint32_t n = BytesGetLe16(m_scratch);
            uint32_t shift = MSG_FIELD_INDEX_GET(cmd);
            if (n > MSG_FIELD_COUNT_GET(cmd))
                return false;
            // Besides refusing a slot larger than the record, this 64-bit comparison ensures that
            // the 32-bit shifts below cannot wrap, as n is no greater than the maximum.
            if (uint64_t(MSG_FIELD_COUNT_GET(cmd)) << shift > m_recordBytes)
                return false;
            if (m_write > m_recordBytes || 4 > m_recordBytes - m_write)
                return false;
            std::memcpy(m_record + m_write, &n, 4);
            m_varBytes = n << shift;
            m_varSlot = MSG_FIELD_COUNT_GET(cmd) << shift;
            m_write += 4;
            ++m_cmd;
            return BeginField();
        }
        case ST_STR_LEN: {
            uint32_t slotChars = MSG_FIELD_COUNT_GET(m_cmds[m_cmd]);
            uint32_t n = BytesGetLe16(m_scratch);
            // A length equal to the slot's size is refused because the NUL needs one character. In
            // an 8-character slot, a length of 3 puts the NUL at bytes 6 and 7 and leaves 6 bytes
            // to read.
            if (n >= slotChars || !Read(m_write, slotChars * 2, ST_STR_BODY))
                return false;
            // Terminate now: the body read fills only the characters before it.
            m_dst[n * 2] = 0;
            m_dst[n * 2 + 1] = 0;
            m_need = n * 2;
            m_slotBytes = slotChars * 2;
            return true;
        }
        case ST_STRUCT_COUNT: {
            uint32_t cmd = m_cmds[m_cmd];
            uint32_t n = m_scratch[0];
            if (n > MSG_FIELD_COUNT_GET(cmd))
                return false;
            if (m_write > m_recordBytes || 4 > m_recordBytes - m_write)
                return false;
            std::memcpy(m_record + m_write, &n, 4);
            // The zero is already stored, so the handler sees an empty array; the packers likewise
            // end the message at a zero count.
            if (!n)
                return Complete();
            m_write += 4;
            m_itemFirst = m_cmd + 1;
            m_itemsLeft = n;
            ++m_cmd;
            // Without this check, BeginField would return to m_itemFirst after the first item and
            // read a command past the end of the definition.
            if (m_itemFirst == m_count)
                return false;   // an array of empty items cannot come from a valid definition
            return BeginField();
        }
    }
    return false;
}
