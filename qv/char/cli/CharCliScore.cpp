// The score history of a competitive game: per score kind one record of three values per time
// slice. The values arrive in pieces (message 190); 192 replaces the whole history from them and
// 193 appends one slice. Data that does not fit the mask and slice count is logged and dropped,
// the history unchanged.
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "net/msg/Msg.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t CHAR_SCORE_PIECE_WORDS = 64;
constexpr uint32_t CHAR_SCORE_COLUMNS = 3;
constexpr size_t CHAR_SCORE_GROWTH = 21;
// A kind's slices are held to the accumulator's 1 MiB too: an append may zero-fill up to its
// slice, and a replace with no kinds may name any count.
constexpr uint32_t CHAR_SCORE_SLICE_LIMIT = uint32_t(CHAR_ACCUM_LIMIT_BYTES / 12);

CharCliScoreState& Score() {
    return CharCliCtx().facets.score;
}

uint32_t KindCount(uint32_t mask) {
    uint32_t count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

void GrowKinds(CharCliScoreState& score, uint32_t kind) {
    if (kind >= score.kinds.size())
        score.kinds.resize(size_t(kind) + 1);
}

void Reserve(std::vector<std::array<uint32_t, 3>>& slices, size_t count) {
    if (count > slices.capacity())
        slices.reserve((count + CHAR_SCORE_GROWTH - 1) / CHAR_SCORE_GROWTH * CHAR_SCORE_GROWTH);
}

int RecvScorePiece(const void* record, void*) {
    struct Msg {
        uint32_t id, count, words[CHAR_SCORE_PIECE_WORDS];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    auto& data = Score().scoreData;
    if (!CharCliServerCheck(msg.count <= CHAR_SCORE_PIECE_WORDS, "CharCliScoreAccumulate",
                            "word count over 64") ||
        !CharCliServerCheck((data.size() + msg.count) * 4 <= CHAR_ACCUM_LIMIT_BYTES,
                            "CharCliScoreAccumulate", "score data over 1 MiB"))
        return 1;
    data.insert(data.end(), msg.words, msg.words + msg.count);
    return 1;
}

// Replace: the values lie kind by kind (ascending), slice by slice, column by column.
int RecvScoreReplace(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const uint32_t sliceCount = w[1], mask = w[2];
    CharCliScoreState& score = Score();
    const bool fits =
        sliceCount <= CHAR_SCORE_SLICE_LIMIT &&
        uint64_t(KindCount(mask)) * sliceCount * CHAR_SCORE_COLUMNS == score.scoreData.size();
    if (CharCliServerCheck(fits, "CharCliScoreReplace",
                           "scoreDataCurr == scoreData + scoreCount")) {
        score.kinds.clear();
        const uint32_t* values = score.scoreData.data();
        for (uint32_t bits = mask; bits; bits &= bits - 1) {
            const uint32_t kind = MathLowBitPos(bits);
            GrowKinds(score, kind);
            auto& slices = score.kinds[kind];
            Reserve(slices, sliceCount);
            for (uint32_t slice = 0; slice < sliceCount; ++slice, values += CHAR_SCORE_COLUMNS)
                slices.push_back({values[0], values[1], values[2]});
        }
        score.timeSliceCount = sliceCount;
        CharCliUi::Send<UI_MSG_SCORE_REPLACED>();
    }
    score.scoreData.clear();
    score.scoreData.shrink_to_fit();
    return 1;
}

int RecvScoreAppend(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const uint32_t slice = w[1], mask = w[2];
    CharCliScoreState& score = Score();
    const bool fits = uint64_t(KindCount(mask)) * CHAR_SCORE_COLUMNS == score.scoreData.size();
    if (CharCliServerCheck(fits, "CharCliScoreAppend", "scoreDataCurr == scoreData + scoreCount") &&
        CharCliServerCheck(slice == score.timeSliceCount && slice < CHAR_SCORE_SLICE_LIMIT,
                           "CharCliScoreAppend", "timeSlice == m_timeSliceCount")) {
        const uint32_t* values = score.scoreData.data();
        for (uint32_t bits = mask; bits; bits &= bits - 1, values += CHAR_SCORE_COLUMNS) {
            const uint32_t kind = MathLowBitPos(bits);
            GrowKinds(score, kind);
            auto& slices = score.kinds[kind];
            Reserve(slices, size_t(slice) + 1);
            if (slices.size() < size_t(slice) + 1)
                slices.resize(size_t(slice) + 1);
            slices[slice] = {values[0], values[1], values[2]};
        }
        ++score.timeSliceCount;
        CharCliUi::Send<UI_MSG_SCORE_APPENDED>({score.timeSliceCount});
    }
    // The words stay allocated for the next sequence.
    score.scoreData.clear();
    return 1;
}

const MsgRecvEntry s_scoreMsgs[] = {
    R(CHAR_MSG_SCORE_PIECE_DEF, RecvScorePiece),
    R(CHAR_MSG_SCORE_REPLACE_DEF, RecvScoreReplace),
    R(CHAR_MSG_SCORE_APPEND_DEF, RecvScoreAppend),
};

}   // namespace

const MsgRecvEntry* CharCliScoreMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_scoreMsgs));
    return s_scoreMsgs;
}

uint32_t CharCliScoreEnumKinds(uint32_t* cursor) {
    const auto& kinds = Score().kinds;
    while (*cursor < kinds.size()) {
        const uint32_t kind = (*cursor)++;
        if (!kinds[kind].empty())
            return kind;
    }
    return 0;
}

void CharCliScoreGetColumn(uint32_t kind, uint32_t column, std::vector<uint32_t>* out) {
    ASSERT(column < CHAR_SCORE_COLUMNS);
    const auto& kinds = Score().kinds;
    if (kind >= kinds.size())
        return;
    const size_t start = out->size();
    for (const auto& slice : kinds[kind])
        out->push_back(slice[column]);
    ASSERT_TEXT(out->size() == start + kinds[kind].size(), "scoreDataPtr == scoreData->Term()");
}

uint32_t CharCliScoreGetSliceCount() {
    return Score().timeSliceCount;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
