// The controlled player's statistics, faction points, visibility flags, titles and title tiers.
// Statistic deltas add at once to a shown copy; one deferred flush publishes what changed.
#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "engine/text/Text.h"
#include "net/msg/Msg.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Server records are unpacked by the Recv handlers into the state behind Stats(), and the getters
// further down read that same state. A statistic has two copies: deltas go into shown, while
// CharCliGetStat reads value, which catches up when StatFlush runs. Changes are announced to the
// windows through CharCliUi::Send, though a title tier or a statistic first filled in from zero
// arrives silently. Titles and tiers sit in vectors that grow to the index received, so an entry
// must have arrived before its getter is called.
enum : uint32_t {
    TEXT_SPEAKER_FEMALE = 10,
    TEXT_SPEAKER_MALE = 11,
    TEXT_NUMBER = 4,
    TEXT_RANK_TENTHS = 33145,
    TEXT_TITLE_RANK = 33146,
    TEXT_STAT9_CHANGED = 84410,
};
constexpr uint32_t CHAR_STAT_SHOWN_IN_CHAT = 9;
constexpr uint32_t CHAR_COMM_STAT = 10;

// While this is null, RecvStatDelta schedules its flush through AvRunAfterSequences;
// CharCliSetDeferProc puts another scheduler in its place.
FCharCliDefer s_defer;

CharCliStatsState& Stats() {
    return CharCliCtx().facets.stats;
}

// Statistic 0 shows on the first gain display; these on the second, with their kinds.
uint32_t GainKind(uint32_t stat) {
    switch (stat) {
        case 1:
            return 0;
        case 3:
            return 1;
        case 5:
            return 3;
        case 11:
            return 2;
        default:
            // Means no gain display. Zero could not serve, being the kind of statistic 1.
            return UINT32_MAX;
    }
}

// Works in two passes, copying every changed statistic before sending the first message, so a
// window that reacts to one statistic by reading another finds both up to date.
void StatFlush(void*) {
    CharCliStatsState& stats = Stats();
    // Released before the messages go out, so a delta that arrives while they are handled can
    // queue a flush of its own. The count goes from 1 to 0; any other result means two flushes
    // were outstanding.
    --stats.pendingStat;
    ASSERT_TEXT(!stats.pendingStat, "!context->pendingStat");
    uint32_t changed[CHAR_STATS];
    uint32_t count = 0;
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat)
        if (stats.shown[stat] != stats.value[stat]) {
            stats.value[stat] = stats.shown[stat];
            changed[count++] = stat;
        }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t stat = changed[i];
        CharCliUi::Send<UI_MSG_STAT>(stat);
        if (stat == CHAR_STAT_SHOWN_IN_CHAT) {
            const uint32_t value = Stats().value[stat];
            // Bands start at 11 and 16: a value of 10 gives 5, 11 to 15 give 10, and 16 gives 15.
            const uint32_t band = value < 11 ? 5 : value < 16 ? 10 : 15;
            CharCliOuter().CommCliDisplayText(
                CHAR_COMM_STAT, TextEncodeParams(TEXT_STAT9_CHANGED, TEXT_PARAM_NUM_FIRST, value,
                                                 TEXT_PARAM_NUM_FIRST + 1, band, 0));
        }
    }
}

// w[0] is the record's leading word, so statistic n is in w[n + 1].
int RecvStatsAll(const void* record, void*) {
    uint32_t w[1 + CHAR_STATS];
    CharCliWords(record, w);
    CharCliStatsState& stats = Stats();
    for (uint32_t stat = 0; stat < CHAR_STATS; ++stat) {
        const uint32_t old = stats.value[stat];
        // Writing both copies drops deltas still waiting: a flush already queued finds no
        // difference and sends nothing for them.
        stats.shown[stat] = stats.value[stat] = w[1 + stat];
        // A statistic that was zero is filled in without a message: 0 to 50 is silent, while 50 to
        // 60 or 50 to 0 is sent.
        if (old && old != w[1 + stat])
            CharCliUi::Send<UI_MSG_STAT>(stat);
    }
    return 1;
}

int RecvStatDelta(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const uint32_t stat = w[1];
    const int32_t delta = int32_t(w[2]);
    if (!CharCliServerCheck(stat < CHAR_STATS, "CharCliStatAdd", "stat < CHAR_STATS"))
        return 1;
    CharCliContext& context = CharCliCtx();
    CharCliStatsState& stats = context.facets.stats;
    // Unsigned addition wraps, which makes a negative delta subtract: 100 plus 0xFFFFFFF6 (-10)
    // leaves 90.
    stats.shown[stat] += uint32_t(delta);
    // Losses get no gain display, and without a controlled character there is no agent to show one
    // on. The statistic itself changes either way.
    if (context.playerControlledChar && delta >= 0) {
        const uint32_t agent = context.playerControlledChar->m_agent;
        if (stat == 0)
            AvCharShowGain(agent, uint32_t(delta));
        else if (GainKind(stat) != UINT32_MAX)
            AvCharShowGainKind(agent, GainKind(stat), uint32_t(delta));
    }
    // Deltas that arrive before the flush share it: +5 and then +7 give one message for a rise of
    // 12. The mark is set before scheduling so that StatFlush finds it even if the scheduler calls
    // back at once.
    if (!stats.pendingStat) {
        stats.pendingStat = 1;
        (s_defer ? s_defer : AvRunAfterSequences)(StatFlush, nullptr);
    }
    return 1;
}

// The record carries the new total, not a delta, so the slot is overwritten.
template <uint32_t Index, uint32_t UiMsg>
int RecvFaction(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    Stats().faction[Index] = w[1];
    CharCliUi::Send<UiMsg>();
    return 1;
}

int RecvVisibility(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliStatsState& stats = Stats();
    // w[2] masks the bits to replace and w[1] gives their new state. With flags 1100, mask 0110
    // and bits 0010, the kept part is 1000 and the result 1010.
    stats.visibility = w[1] | (stats.visibility & ~w[2]);
    CharCliUi::Send<UI_MSG_VISIBILITY>({w[2], stats.visibility});
    return 1;
}

int RecvTier(const void* record, void*) {
    struct Msg {
        uint32_t id, index, flags, rank;
        char16_t text[8];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // Checked ahead of the resize below, so the index cannot make the vector grow past
    // CHAR_TITLE_LIMIT.
    if (!CharCliServerCheck(msg.index < CHAR_TITLE_LIMIT, "CharCliTitleSetTier",
                            "tier index refused"))
        return 1;
    std::u16string text = CharCliSlotText(msg.text);
    // The rank text nests it as a coded string.
    if (!CharCliServerCheck(text.empty() || TextValidateCoded(text.c_str()), "CharCliTitleSetTier",
                            "Invalid coded string received from server"))
        return 1;
    auto& tiers = Stats().tiers;
    // Tiers may come in any order: index 5 on an empty vector makes six entries, and the earlier
    // five stay blank until their own records arrive.
    if (msg.index >= tiers.size())
        tiers.resize(size_t(msg.index) + 1);
    tiers[msg.index] = {msg.flags, msg.rank, std::move(text)};
    return 1;
}

int RecvTitleValue(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    auto& titles = Stats().titles;
    // A value is taken only for a title that RecvTitle has already stored with a second text;
    // otherwise the record is dropped without a message.
    if (w[1] >= titles.size() || titles[w[1]].second.empty())
        return 1;
    titles[w[1]].words[1] = w[2];
    CharCliUi::Send<UI_MSG_TITLE>(w[1]);
    return 1;
}

int RecvTitle(const void* record, void*) {
    struct Msg {
        uint32_t id, index, words[CHAR_TITLE_WORDS];
        char16_t first[8], second[8];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (!CharCliServerCheck(msg.index < CHAR_TITLE_LIMIT, "CharCliTitleSet", "title index refused"))
        return 1;
    auto& titles = Stats().titles;
    if (msg.index >= titles.size())
        titles.resize(size_t(msg.index) + 1);
    // Bound after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    CharCliTitleEntry& title = titles[msg.index];
    std::copy(std::begin(msg.words), std::end(msg.words), title.words);
    title.first = CharCliSlotText(msg.first);
    title.second = CharCliSlotText(msg.second);
    CharCliUi::Send<UI_MSG_TITLE>(msg.index);
    return 1;
}

// The RecvFaction entries need their inner parentheses, as the comma between the template
// arguments would otherwise split the argument of the R macro.
const MsgRecvEntry s_statsMsgs[] = {
    R(CHAR_MSG_STATS_DEF, RecvStatsAll),
    R(CHAR_MSG_FACTION0_DEF, (RecvFaction<0, UI_MSG_FACTION0>)),
    R(CHAR_MSG_FACTION1_DEF, (RecvFaction<1, UI_MSG_FACTION1>)),
    R(CHAR_MSG_FACTION3_DEF, (RecvFaction<3, UI_MSG_FACTION3>)),
    R(CHAR_MSG_FACTION2_DEF, (RecvFaction<2, UI_MSG_FACTION2>)),
    R(CHAR_MSG_STAT_DELTA_DEF, RecvStatDelta),
    R(CHAR_MSG_VISIBILITY_DEF, RecvVisibility),
    R(CHAR_MSG_TITLE_TIER_DEF, RecvTier),
    R(CHAR_MSG_TITLE_TRACK_DEF, RecvTitleValue),
    R(CHAR_MSG_TITLE_DEF, RecvTitle),
};

// The pointer borrows from the stored string, so it goes stale once that entry is replaced or its
// vector reallocates.
const char16_t* TextOrNull(const std::u16string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}   // namespace

const MsgRecvEntry* CharCliStatsMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_statsMsgs));
    return s_statsMsgs;
}

void CharCliSetDeferProc(FCharCliDefer proc) {
    s_defer = proc;
}

uint32_t CharCliGetStat(uint32_t stat) {
    ASSERT_TEXT(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    return Stats().value[stat];
}

// Compares the published statistics 1 and 3: 4 for a tie, 1 when statistic 3 is ahead, 0 when
// statistic 1 is ahead.
uint32_t CharCliFactionCompare() {
    const uint32_t a = Stats().value[1], b = Stats().value[3];
    return a == b ? 4 : b > a ? 1 : 0;
}

uint32_t CharCliGetFactionPoints0() {
    return Stats().faction[0];
}

uint32_t CharCliGetFactionPoints1() {
    return Stats().faction[1];
}

uint32_t CharCliGetFactionPoints2() {
    return Stats().faction[2];
}

uint32_t CharCliGetFactionPoints3() {
    return Stats().faction[3];
}

uint32_t CharCliTestVisibility(uint32_t bit) {
    ASSERT_TEXT(bit < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    return (Stats().visibility >> bit) & 1;
}

uint32_t CharCliGetEquipFlags() {
    return Stats().visibility;
}

// The caller starts *iterator at 0 and passes it back unchanged. Titles whose words[1] is zero are
// skipped: with values 0, 7, 0, 3 the calls return 1, 3 and then CHAR_TITLE_ENUM_END.
uint32_t CharCliTitleEnum(uint32_t* iterator) {
    const auto& titles = Stats().titles;
    while (*iterator < titles.size()) {
        const uint32_t index = (*iterator)++;
        if (titles[index].words[1])
            return index;
    }
    return CHAR_TITLE_ENUM_END;
}

// The words are copied, but both texts point into the stored entry and are null when empty.
CharCliTitle CharCliTitleGet(uint32_t index) {
    const auto& titles = Stats().titles;
    ASSERT(index < titles.size());
    CharCliTitle title;
    std::copy(std::begin(titles[index].words), std::end(titles[index].words), title.words);
    title.firstText = TextOrNull(titles[index].first);
    title.secondText = TextOrNull(titles[index].second);
    return title;
}

const char16_t* CharCliTitleGetFirstText(uint32_t index) {
    return CharCliTitleGet(index).firstText;
}

const char16_t* CharCliTitleGetSecondText(uint32_t index) {
    return CharCliTitleGet(index).secondText;
}

// Unlike CharCliTitleGet, this accepts an index not received yet and answers 0.
uint32_t CharCliTitleGetValue(uint32_t index) {
    const auto& titles = Stats().titles;
    return index < titles.size() ? titles[index].words[1] : 0;
}

uint32_t CharCliTitleGetTierCount() {
    return uint32_t(Stats().tiers.size());
}

CharCliTitleTier CharCliTitleGetTier(uint32_t index) {
    const auto& tiers = Stats().tiers;
    ASSERT(index < tiers.size());
    return {tiers[index].flags, tiers[index].rank, TextOrNull(tiers[index].text)};
}

const char16_t* CharCliTitleFormatRank(uint32_t flags, uint32_t rank) {
    // Bit 0 marks a rank kept in tenths: 37 is passed as 3 and 7.
    if (flags & 1)
        return TextEncodeParams(TEXT_RANK_TENTHS, TEXT_PARAM_NUM_FIRST, rank / 10,
                                TEXT_PARAM_NUM_FIRST + 1, rank % 10, 0);
    return TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, rank, 0);
}

const char16_t* CharCliTitleGetRankText(uint32_t tier, uint32_t sexFlag, uint32_t withRank) {
    const CharCliTitleTier record = CharCliTitleGetTier(tier);
    // Without the rank the bare tier text is returned, which is null for a tier that has none;
    // with it, CONST_TEXT_NONE fills that gap.
    if (!withRank)
        return record.text;
    const char16_t* text = record.text ? record.text : TextEncode(CONST_TEXT_NONE);
    const char16_t* speaker = TextEncode(sexFlag ? TEXT_SPEAKER_FEMALE : TEXT_SPEAKER_MALE);
    return TextConcatParams(speaker, TEXT_TITLE_RANK, TEXT_PARAM_CODED_FIRST, text,
                            TEXT_PARAM_CODED_FIRST + 1,
                            CharCliTitleFormatRank(record.flags, record.rank), 0);
}

void CharCliExperienceGetSkillBounds(uint32_t experience, uint32_t* low, uint32_t* high) {
    CharDataExperienceGetSkillBounds(experience, low, high);
}

#include "qv/char/cli/CharCliFieldsEnd.h"
