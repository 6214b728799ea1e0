// The statement table and the script reader. All multi-byte values of a script are little-endian
// and unaligned; every length is checked against what remains before it is used.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "qv/cinematic/CineCliInt.h"

namespace {

constexpr uint8_t U8 = CINE_ARG_U8, U16 = CINE_ARG_U16, U32 = CINE_ARG_U32, TEXT = CINE_ARG_TEXT;
constexpr uint8_t FLT = CINE_CONV_FLOAT, A16 = CINE_CONV_ANGLE16, A8 = CINE_CONV_ANGLE8;

// Position tokens (8, 9) are read apart from the table: they have no group, track or time.
constexpr uint32_t CINE_STMT_POINT = 8;
constexpr uint32_t CINE_STMT_GROUND = 9;

// Ties a statement number to its definition. Rows may stand in any order, because CDefTable files
// them by number.
struct CDefRow {
    uint8_t statement;
    CineStatementDef def;
};

constexpr CineOperand Op(uint8_t slot, uint8_t kind, uint8_t conv = CINE_CONV_PLAIN) {
    return {slot, kind, conv};
}

// Operands stand in the order of their bytes in the script, and the slot names the element of a[]
// that receives the value. Row 24 reads one byte into a[3] and leaves a[0] to a[2] zero. The empty
// rows 8 and 9 keep CineScriptRead from rejecting these numbers before it reaches its position
// branch.
const CDefRow s_defRows[] = {
    {1, {1, {Op(0, U32)}}},
    {8, {0, {}}},
    {9, {0, {}}},
    {10, {1, {Op(0, U16)}}},
    {11, {1, {Op(0, U16)}}},
    {12, {2, {Op(0, U16), Op(1, U8)}}},
    {13, {3, {Op(0, U8), Op(1, U8), Op(2, U16)}}},
    {14, {2, {Op(0, U32), Op(1, U8)}}},
    {16, {2, {Op(0, U32), Op(1, U8)}}},
    {18, {2, {Op(0, U32), Op(1, U8)}}},
    {15, {3, {Op(0, U32), Op(1, U32), Op(2, U8)}}},
    {17, {3, {Op(0, U32), Op(1, U32), Op(2, U8)}}},
    {19, {3, {Op(0, U32), Op(1, U32), Op(2, U8)}}},
    {20, {3, {Op(0, U16), Op(1, U16), Op(2, U16)}}},
    {21, {2, {Op(0, U8), Op(1, U32)}}},
    {22, {3, {Op(0, U8), Op(1, U8), Op(2, U32)}}},
    {23, {4, {Op(0, U16, FLT), Op(1, U16, A16), Op(2, U8, A8), Op(3, U8)}}},
    {24, {1, {Op(3, U8)}}},
    {25, {2, {Op(0, U8, A8), Op(1, U8)}}},
    {26, {1, {Op(1, U8)}}},
    {27, {1, {Op(0, U32)}}},
    {54, {1, {Op(0, U32)}}},
    {28, {0, {}}},
    {29, {2, {Op(0, U8), Op(1, U8)}}},
    {30, {2, {Op(0, U8), Op(1, U8)}}},
    {31, {3, {Op(0, U8), Op(1, U8), Op(2, U8)}}},
    {32, {1, {Op(1, U8)}}},
    {33, {1, {Op(0, U8)}}},
    {34, {2, {Op(0, TEXT), Op(1, U8)}}},
    {37, {3, {Op(0, U32), Op(1, U8), Op(2, U16)}}},
    {40, {2, {Op(0, U32), Op(1, TEXT)}}},
    {41, {3, {Op(0, U32), Op(1, TEXT), Op(2, TEXT)}}},
    {44, {2, {Op(0, U32), Op(1, U8)}}},
    {50, {2, {Op(0, U32), Op(1, U32)}}},
    {51, {2, {Op(0, U32), Op(1, U32)}}},
    {55, {2, {Op(0, U32), Op(1, U32)}}},
    {56, {2, {Op(0, U32), Op(1, U32)}}},
    {58, {2, {Op(0, U32), Op(1, U32)}}},
    {52, {3, {Op(0, U32), Op(1, U32), Op(2, U32)}}},
    {53, {3, {Op(0, U32), Op(1, U32), Op(2, U32)}}},
    {57, {3, {Op(0, U32), Op(1, U32), Op(2, U8)}}},
    {76, {3, {Op(0, TEXT), Op(1, TEXT), Op(2, U16)}}},
    {82, {1, {Op(0, U16)}}},
    {85, {1, {Op(0, U16)}}},
    {83, {1, {Op(0, U8)}}},
    {89, {1, {Op(0, U8)}}},
    {90, {1, {Op(0, U8)}}},
    {84, {2, {Op(0, U8), Op(1, U8)}}},
    {86, {3, {Op(0, U8), Op(1, U8), Op(2, U8)}}},
};
static_assert(std::size(s_defRows) == 49, "49 statements are defined");

// Entries without a row stay null, which is how CineScriptRead tells an undefined number. A row's
// number must be below CINE_STATEMENTS, since the constructor indexes with it unchecked.
struct CDefTable {
    const CineStatementDef* defs[CINE_STATEMENTS] = {};
    CDefTable() {
        for (const CDefRow& row : s_defRows)
            defs[row.statement] = &row.def;
    }
};
const CDefTable s_defTable;

void CineLogInvalid() {
    LogMsgW(2, u"Invalid cinematic script received");
}

// A cursor over the script bytes; every read answers false when the value does not fit.
class CScriptCursor {
public:
    // bytes must be at least 1: m_pos starts at 1, and the unsigned m_bytes - m_pos would wrap for
    // an empty script. CineScriptRead returns before building a cursor for one.
    CScriptCursor(const uint8_t* data, uint32_t bytes) : m_data(data), m_bytes(bytes) {}

    bool AtEnd() const { return m_pos >= m_bytes; }
    uint8_t Peek() const { return m_data[m_pos]; }
    bool Read(uint8_t kind, uint32_t* value) {
        const uint32_t size = kind == CINE_ARG_U8 ? 1 : kind == CINE_ARG_U16 ? 2 : 4;
        // Comparing with the remainder avoids a sum that could overflow. m_pos never passes
        // m_bytes, so the difference cannot wrap, and a failed read moves nothing.
        if (m_bytes - m_pos < size)
            return false;
        const uint8_t* p = m_data + m_pos;
        *value = size == 1 ? p[0] : size == 2 ? BytesGetLe16(p) : BytesGetLe32(p);
        m_pos += size;
        return true;
    }
    // A terminated UTF-16 text, appended to the pool with its terminator; value is its offset.
    bool ReadText(std::vector<char16_t>* pool, uint32_t* value) {
        uint32_t end = m_pos;
        // Goes unit by unit and assembles each from bytes, as the text may be unaligned. For 'a' 0
        // 'b' 0 with nothing after it, end advances by 4, no unit remains, and false is returned
        // with the pool untouched.
        while (m_bytes - end >= 2 && BytesGetLe16(m_data + end) != 0)
            end += 2;
        if (m_bytes - end < 2)
            return false;   // no terminator before the end
        *value = uint32_t(pool->size());
        for (uint32_t at = m_pos; at < end; at += 2)
            pool->push_back(char16_t(BytesGetLe16(m_data + at)));
        pool->push_back(0);
        m_pos = end + 2;
        return true;
    }

private:
    const uint8_t* m_data;
    uint32_t m_bytes;
    uint32_t m_pos = 1;   // past the group flag
};

// A converted float or angle is returned as its bit pattern, so that one uint32_t slot can hold
// either kind of value; whoever reads the slot must bit_cast it back.
uint32_t CineConvert(uint8_t kind, uint8_t conv, uint32_t value) {
    switch (conv) {
        case CINE_CONV_FLOAT:
            // Only a four-byte value is taken as signed: 0xFFFFFFFF in a U32 becomes -1.0, while
            // 0xFFFF in a U16 becomes 65535.0.
            return std::bit_cast<uint32_t>(kind == CINE_ARG_U32 ? float(int32_t(value))
                                                                : float(value));
        case CINE_CONV_ANGLE16:
            return std::bit_cast<uint32_t>(CineDegreesToRadians(int16_t(uint16_t(value))));
        case CINE_CONV_ANGLE8:
            // The narrowing cast brings back the sign: byte 0xB4 is 180 unsigned and -76 as
            // int8_t.
            return std::bit_cast<uint32_t>(CineDegreesToRadians(int8_t(uint8_t(value))));
        default:
            return value;
    }
}

}   // namespace

// Answers null for a number in range that has no row. A number out of range is the caller's error
// and asserts, so a number from a script must be range-checked first.
const CineStatementDef* CineStatementGetDef(uint32_t statement) {
    ASSERT_TEXT(statement < CINE_STATEMENTS, "statement < CINE_STATEMENTS");
    return s_defTable.defs[statement];
}

float CineReduceAngle(float radians) {
    constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
    // fmod keeps the sign and leaves less than a full turn, so one correction brings the angle
    // between -pi and pi: 270 degrees loses 360 and becomes -90.
    float angle = std::fmod(radians, TWO_PI);
    if (angle > std::numbers::pi_v<float>)
        angle -= TWO_PI;
    else if (angle < -std::numbers::pi_v<float>)
        angle += TWO_PI;
    return angle;
}

float CineDegreesToRadians(int32_t degrees) {
    return CineReduceAngle(float(degrees) * std::numbers::pi_v<float> / 180.0f);
}

// Appends to script what the bytes define. A fault returns at once: statements already read stay,
// but the runs in m_tracks are filled in only after the bytes end without one.
void CineScriptRead(CineScriptData* script, uint32_t bytes, const uint8_t* data) {
    if (!bytes) {
        CineLogInvalid();
        return;
    }
    const bool grouped = data[0] != 0;
    CScriptCursor cursor(data, bytes);
    while (!cursor.AtEnd()) {
        const uint32_t number = cursor.Peek();
        // Numbers the table does not define are the server's fault: the reading stops there.
        const CineStatementDef* def =
            number < CINE_STATEMENTS ? CineStatementGetDef(number) : nullptr;
        uint32_t ignored = 0;
        if (!def || !cursor.Read(CINE_ARG_U8, &ignored)) {
            CineLogInvalid();
            return;
        }
        if (number == CINE_STMT_POINT || number == CINE_STMT_GROUND) {
            // A key byte and signed four-byte coordinates follow the number, which makes 14 bytes
            // for statement 8 and 10 for statement 9, whose z is asked of the map while reading.
            uint32_t key = 0, x = 0, y = 0, z = 0;
            if (!cursor.Read(CINE_ARG_U8, &key) || !cursor.Read(CINE_ARG_U32, &x) ||
                !cursor.Read(CINE_ARG_U32, &y) ||
                (number == CINE_STMT_POINT && !cursor.Read(CINE_ARG_U32, &z))) {
                CineLogInvalid();
                return;
            }
            CinePosToken token = {key, {float(int32_t(x)), float(int32_t(y)), float(int32_t(z))}};
            if (number == CINE_STMT_GROUND)
                token.point.z =
                    MapGetScreens().MapQueryTerrainAltitude({token.point.x, token.point.y});
            auto& tokens = script->m_posTokens;
            // Keeps one token for each key; a redefined one moves to the end of the list.
            std::erase_if(tokens, [key](const CinePosToken& t) { return t.token == key; });
            tokens.push_back(token);
            continue;
        }
        CineStatement statement = {number, 0, 0, 0, {}};
        uint32_t ms = 0;
        const size_t poolBefore = script->m_textPool.size();
        bool ok = (!grouped || cursor.Read(CINE_ARG_U8, &statement.group)) &&
                  cursor.Read(CINE_ARG_U8, &statement.track) && cursor.Read(CINE_ARG_U32, &ms);
        for (uint32_t i = 0; ok && i < def->count; ++i) {
            const CineOperand& op = def->operands[i];
            uint32_t value = 0;
            ok = op.kind == CINE_ARG_TEXT ? cursor.ReadText(&script->m_textPool, &value)
                                          : cursor.Read(op.kind, &value);
            statement.a[op.slot] = CineConvert(op.kind, op.conv, value);
        }
        if (!ok) {
            script->m_textPool.resize(poolBefore);   // the dropped statement's texts go too
            CineLogInvalid();
            return;
        }
        statement.time = float(ms) / 1000.0f;
        // Grows to the highest track seen, at most 256 entries as the track is one byte. Numbers
        // in between get empty runs.
        if (script->m_tracks.size() < statement.track + 1)
            script->m_tracks.resize(statement.track + 1, CineTrack{0, 0});
        script->m_statements.push_back(statement);
    }
    // Statements of one track are consecutive: a track that recurs keeps only its last run.
    const auto& statements = script->m_statements;
    if (script->m_tracks.empty() || statements.empty())
        return;
    // Closes a run whenever the track changes. For tracks 0, 2, 0, 0 it stores {0, 1} for track 0
    // and {1, 1} for track 2, and the last line overwrites track 0 with {2, 2}.
    uint32_t track = statements[0].track, first = 0;
    for (uint32_t i = 1; i < statements.size(); ++i) {
        if (statements[i].track == track)
            continue;
        script->m_tracks[track] = {first, i - first};
        track = statements[i].track;
        first = i;
    }
    script->m_tracks[track] = {first, uint32_t(statements.size()) - first};
}
