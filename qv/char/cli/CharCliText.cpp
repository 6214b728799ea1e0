// Server texts, the integer lists and dialog offers that arrive ahead of the message that uses
// them, the notices, and the one-off values that only the windows give a meaning. The closing
// message of a list always empties it, refused or not, so that a bad message cannot spill into
// the next.
#include <algorithm>
#include <bit>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Records are overlaid with a local Msg layout or copied into words, repacked as a payload and
// sent on to the windows by CharCliUi::Send. Some messages come in two stages: appends gather
// integers in accumIntList or offers in dialogOffers, and a later message sends what was gathered
// and then clears it. Payloads point into the record, the gathered lists or locals of the handler,
// so a receiver must copy whatever it needs after the call. Notices differ in that they stay
// stored until cleared and can be listed with CharCliNoticeEnum.
constexpr uint32_t CHAR_ITEM_OFFERS = 32;
constexpr uint32_t CHAR_NOTICE_CHARS = 128;

// Gives receivers a single form for a missing text, null, instead of an empty string.
const char16_t* OrNull(const char16_t* text) {
    return text[0] ? text : nullptr;
}

// ---- Integer lists ----
// A counted array of the record: {count, words[max]}; a count past max is refused.
template <uint32_t Max>
struct Counted {
    // Comes from the server, so it must be compared with Max before any loop or copy over words.
    uint32_t count;
    uint32_t words[Max];
};

// List picks the accumulator and Max is the room in that message's record, so one body serves
// several layouts. A refused count appends nothing and leaves what was gathered before in place.
template <uint32_t List, uint32_t Max>
int RecvAppend(const void* record, void*) {
    struct Msg {
        uint32_t id;
        Counted<Max> list;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (CharCliServerCheck(msg.list.count <= Max, "CharCliIntListAppend", "count over its room"))
        CharCliIntListAppend(List, msg.list.words, msg.list.count, "CharCliIntListAppend");
    return 1;
}

int RecvAppendChosen(const void* record, void*) {
    struct Msg {
        uint32_t id, list;
        Counted<16> words;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    if (CharCliServerCheck(msg.words.count <= 16, "CharCliIntListAppend", "count over its room"))
        CharCliIntListAppend(msg.list == 2 ? 1 : 0, msg.words.words, msg.words.count,
                             "CharCliIntListAppend");
    return 1;
}

void EmptyLists(CharCliContext& context) {
    context.accumIntList[0].clear();
    context.accumIntList[1].clear();
}

// Uses the first accumulator alone; anything gathered in the second stays for a later message.
int RecvList(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    auto& list = CharCliCtx().accumIntList[0];
    CharCliList payload = {w[1], uint32_t(list.size()), list.data()};
    CharCliUi::Send<UI_MSG_LIST>(payload);
    // Must follow the send, because the payload points straight at the list's storage.
    list.clear();
    return 1;
}

int RecvListPair(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliContext& context = CharCliCtx();
    const auto& first = context.accumIntList[0];
    const auto& second = context.accumIntList[1];
    // The payload has one count for both arrays, so unequal lengths would let a receiver read past
    // the shorter one. Lists of 3 and 2 entries are refused, and the clearing below still drops
    // both.
    if (CharCliServerCheck(
            first.size() == second.size(), "CharCliRecvListPair",
            "context->accumIntList[0].Count() == context->accumIntList[1].Count()")) {
        CharCliListPair payload = {w[1], uint32_t(first.size()), first.data(), second.data()};
        CharCliUi::Send<UI_MSG_LIST_PAIR>(payload);
    }
    EmptyLists(context);
    return 1;
}

int RecvListsSwapped(const void*, void*) {
    CharCliContext& context = CharCliCtx();
    const auto& first = context.accumIntList[0];
    const auto& second = context.accumIntList[1];
    // The second accumulator fills the leading fields here, the reverse of RecvLists. Each array
    // has its own count, so the lengths may differ.
    CharCliListsSwapped payload = {uint32_t(second.size()), second.data(), uint32_t(first.size()),
                                   first.data()};
    CharCliUi::Send<UI_MSG_LISTS_SWAPPED>(payload);
    EmptyLists(context);
    return 1;
}

int RecvLists(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliContext& context = CharCliCtx();
    const auto& first = context.accumIntList[0];
    const auto& second = context.accumIntList[1];
    // With a count for each array there is no need for the equal lengths that RecvListPair
    // demands.
    CharCliLists payload = {w[1], uint32_t(first.size()), first.data(), uint32_t(second.size()),
                            second.data()};
    CharCliUi::Send<UI_MSG_LISTS>(payload);
    EmptyLists(context);
    return 1;
}

// ---- Dialog offers and notices ----
int RecvDialogOffer(const void* record, void*) {
    uint32_t w[5];
    CharCliWords(record, w);
    auto& offers = CharCliCtx().dialogOffers;
    // Counts the offer about to be added, so the limit holds after the push as well. An offer over
    // it is dropped and the earlier ones are kept.
    if (CharCliServerCheck((offers.size() + 1) * sizeof(CharCliDialogOffer) <= CHAR_ACCUM_MAX_BYTES,
                           "CharCliRecvDialogOffer", "offers over 1 MiB"))
        offers.push_back({w[1], w[2], w[3], w[4]});
    return 1;
}

int RecvDialogOffers(const void* record, void*) {
    struct Msg {
        uint32_t id, a;
        char16_t text[128];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    auto& offers = CharCliCtx().dialogOffers;
    CharCliDialogOffers payload = {msg.text, uint32_t(offers.size()), offers.data(), msg.a};
    CharCliUi::Send<UI_MSG_DIALOG_OFFERS>(payload);
    offers.clear();
    // Clearing alone keeps the capacity, which may have grown to nearly 1 MiB; this asks for the
    // memory to be given back.
    offers.shrink_to_fit();
    return 1;
}

int RecvNotice(const void* record, void*) {
    struct Msg {
        uint32_t id;
        char16_t text[CHAR_NOTICE_CHARS];
        uint32_t value;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    auto& notices = CharCliCtx().notices;
    // Charges a notice its full 128 characters, or 256 bytes, however short the text is. At 1 MiB
    // that allows 4096 notices.
    if (!CharCliServerCheck(
            (notices.size() + 1) * CHAR_NOTICE_CHARS * sizeof(char16_t) <= CHAR_ACCUM_MAX_BYTES,
            "CharCliRecvNotice", "notices over 1 MiB"))
        return 1;
    // Copied because the notice outlives the record: CharCliNoticeEnum hands it out later.
    notices.emplace_back(msg.value, CharCliRecordText(msg.text, CHAR_NOTICE_CHARS));
    // Points at the stored copy, which is null-terminated even when the text fills its whole
    // field.
    CharCliNotice payload = {notices.back().second.c_str(), msg.value};
    CharCliUi::Send<UI_MSG_NOTICE_ADDED>(payload);
    return 1;
}

int RecvNoticesCleared(const void*, void*) {
    // Emptied before the message, so a window that lists the notices in response finds none.
    CharCliCtx().notices.clear();
    CharCliUi::Send<UI_MSG_NOTICES_CLEARED>();
    return 1;
}

// ---- Texts ----
int RecvServerText(const void* record, void*) {
    struct Msg {
        uint32_t id;
        char16_t text[64];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliUi::Send<UI_MSG_SERVER_TEXT>(msg.text);
    return 1;
}

int RecvTextLine(const void* record, void*) {
    struct Msg {
        uint32_t id;
        char16_t title[8];
        char16_t text[128];
        uint32_t a, color;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // The -1.0f is fixed here and does not come from the record.
    CharCliTextLine line = {OrNull(msg.title), OrNull(msg.text), msg.a, -1.0f, msg.color};
    CharCliUi::Send<UI_MSG_TEXT_LINE>(line);
    return 1;
}

int RecvHint(const void* record, void*) {
    struct Msg {
        uint32_t id, hintId;
        char16_t text[8];
        uint32_t seconds, a, b;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // Ids with this bit belong to hints raised on the client; refusing them from the server keeps
    // the two ranges from colliding.
    if (!CharCliServerCheck(!(msg.hintId & UiMsgHint::HINT_ID_BIT_CLIENT), "CharCliRecvHint",
                            "!(hintId & UiMsgHint::HINT_ID_BIT_CLIENT)"))
        return 1;
    // A time past the u32 range stays the longest one rather than wrapping to a short one.
    const uint64_t ms = uint64_t(msg.seconds) * 1000 + 500;
    // 3 seconds become 3500 ms. 4294966 seconds still fit as 4294966500, while 4294967 would give
    // 4294967500 and is held at 4294967295.
    UiMsgHint hint = {msg.hintId, msg.text, msg.a, uint32_t(std::min<uint64_t>(ms, ~0u)), msg.b};
    CharCliUi::Send<UI_MSG_HINT>(hint);
    return 1;
}

int RecvTextValues(const void* record, void*) {
    struct Msg {
        uint32_t id, a;
        char16_t text[128];
        uint32_t b, c;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliTextValues payload = {msg.a, msg.text, msg.b, msg.c};
    CharCliUi::Send<UI_MSG_SERVER_TEXT_VALUES>(payload);
    return 1;
}

int RecvAgentText(const void* record, void*) {
    struct Msg {
        uint32_t id, agent;
        char16_t name[32];
        uint32_t value;
        char16_t text[122];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliAgentText payload = {msg.agent, msg.name, msg.text, 0, msg.value};
    CharCliUi::Send<UI_MSG_AGENT_TEXT>(payload);
    return 1;
}

int RecvAgentSays(const void* record, void*) {
    struct Msg {
        uint32_t id, agent;
        char16_t text[122];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliAgentSays payload = {msg.agent, msg.text, {0, 0}};
    CharCliUi::Send<UI_MSG_AGENT_SAYS>(payload);
    return 1;
}

int RecvTextPair(const void* record, void*) {
    struct Msg {
        uint32_t id, a, b, c;
        char16_t first[128];
        char16_t second[128];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliTextPair payload = {msg.a, msg.first, msg.b, msg.second, msg.c};
    CharCliUi::Send<UI_MSG_SERVER_TEXT_PAIR>(payload);
    return 1;
}

int RecvNamedValue(const void* record, void*) {
    struct Msg {
        uint32_t id;
        char16_t text[32];
        uint32_t value;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    CharCliValueText payload = {msg.value, msg.text};
    CharCliUi::Send<UI_MSG_VOTE>(payload);
    return 1;
}

// ---- Values only the windows read ----
int RecvViewPoint(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The words hold the bit patterns of floats, so they are reinterpreted, not converted:
    // 0x3F800000 becomes 1.0, where a numeric conversion would give 1065353216.
    CharCliUi::Send<UI_MSG_VIEW_POINT>({std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2])});
    return 1;
}

int RecvViewAgentPoint(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    // Two floats and one plain integer; this goes out as an agent view message, unlike its
    // neighbours.
    CharCliUi::Send<AV_MSG_SHAKE>({std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]), w[3]});
    return 1;
}

int RecvViewPlace(const void* record, void*) {
    uint32_t w[6];
    CharCliWords(record, w);
    CharCliUi::Send<UI_MSG_VIEW_PLACE>({std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]),
                                        std::bit_cast<float>(w[3]), std::bit_cast<float>(w[4]),
                                        w[5], 0});
    return 1;
}

// A reward of one item {4, a, c, b}, or none when the server sends no item.
void FillReward(uint32_t a, uint32_t b, uint32_t c, bool present, uint32_t* count,
                const CharCliRewardItem** item, CharCliRewardItem* storage) {
    *storage = {{4, a, c, b}};
    *count = present ? 1 : 0;
    *item = present ? storage : nullptr;
}

// One body for both reward messages, which differ only in the message sent. Words 7, 8, 9 produce
// the item {4, 7, 9, 8}, since FillReward puts its third value ahead of its second.
template <uint32_t UiMsg>
int RecvReward(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliRewardList payload = {};
    // Three zero words mean no item: the count is 0 and the pointer null. Otherwise the pointer
    // refers to storage inside this same payload and is good only as long as the payload lives.
    FillReward(w[1], w[2], w[3], w[1] || w[2] || w[3], &payload.count, &payload.item,
               &payload.storage);
    CharCliUi::Send<UiMsg>(payload);
    return 1;
}

int RecvRewardFlags(const void* record, void*) {
    uint32_t w[6];
    CharCliWords(record, w);
    CharCliRewardFlags payload = {};
    // Only the low two bits of either flag word are kept: 7 becomes 3 and 4 becomes 0.
    payload.f2 = w[2] & 3;
    payload.f1 = w[1] & 3;
    // Presence rests on w[3] and w[5]; w[4] on its own does not make an item, whereas RecvReward
    // tests all three words.
    FillReward(w[3], w[4], w[5], w[3] || w[5], &payload.count, &payload.item, &payload.storage);
    CharCliUi::Send<UI_MSG_QUEST_REWARD_FLAGS>(payload);
    return 1;
}

int RecvValueScaled(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The value travels in fifths, so 12 arrives as 2.4. It follows w[2] in the payload although
    // it precedes it in the record.
    CharCliUi::Send<UI_MSG_SERVER_VALUE_SCALED>({w[2], float(w[1]) / 5});
    return 1;
}

int RecvItemOffers(const void* record, void*) {
    struct Item {
        uint32_t p, q, r, s, t;
    };
    struct Msg {
        uint32_t id, a, count;
        Item items[CHAR_ITEM_OFFERS];
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // Must pass before the count sizes the vector and bounds the loop, since the record has room
    // for 32 items.
    if (!CharCliServerCheck(msg.count <= CHAR_ITEM_OFFERS, "CharCliRecvItemOffers",
                            "count over 32"))
        return 1;
    // Zero-filled: the windows may read any of the thirty words.
    std::vector<CharCliItemOffer> offers(msg.count, CharCliItemOffer{});
    for (uint32_t i = 0; i < msg.count; ++i) {
        const Item& item = msg.items[i];
        // Spreads the five received values over a wider row. Positions not assigned below keep
        // their zero from the fill above.
        uint32_t* words = offers[i].words;
        words[0] = item.p;
        words[2] = 20;
        words[3] = item.q;
        words[5] = item.r;
        words[6] = item.s;
        // Reduced to two states: any nonzero t gives 2.
        words[8] = item.t ? 2 : 0;
    }
    // Points into the local vector, which is freed when the handler returns.
    CharCliItemOffers payload = {msg.a, msg.count, offers.data()};
    CharCliUi::Send<UI_MSG_ITEM_OFFERS>(payload);
    return 1;
}

int RecvValue122(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliUi::Send<UI_MSG_SERVER_VALUE_122>({w[1]});
    return 1;
}

int RecvSkillShown(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    // The payload puts w[2] first, and the last field is looked up at this moment, so it reflects
    // the skills known when the message arrived.
    CharCliUi::Send<UI_MSG_SKILL_SHOWN>(
        {w[2], w[1], CharCliSkillInvIsKnown(CharCliCtx().skills, w[2])});
    return 1;
}

// The kind picks which message is sent, and with it whether the agent and the value are passed on:
// kind 2 uses both, kind 1 the agent alone, and kinds 3 to 5 neither.
int RecvAgentEvent(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    const uint32_t agent = w[1], kind = w[2], value = w[3];
    switch (kind) {
        case 0:
            // The two flags are passed unshifted, so the second is 0 or 2: a value of 3 gives 1
            // and 2.
            CharCliUi::Send<UI_MSG_AGENT_EVENT_FLAGS>({agent, value & 1, value & 2});
            break;
        case 1:
            CharCliUi::Send<UI_MSG_AGENT_EVENT>({agent});
            break;
        case 2:
            CharCliUi::Send<UI_MSG_AGENT_EVENT_VALUE>({agent, value});
            break;
        case 3:
            CharCliUi::Send<UI_MSG_AGENT_EVENT_3>();
            break;
        case 4:
            CharCliUi::Send<UI_MSG_MERCENARY_ROSTER>();
            break;
        case 5:
            CharCliUi::Send<UI_MSG_AGENT_EVENT_5>();
            break;
        // An unknown kind is ignored without a message and still returns 1 like the others.
        default:
            break;
    }
    return 1;
}

// Unpacks two signed 16-bit coordinates, x from the low half and y from the high half: 0xFFFE0003
// gives x 3 and y -2.
CharCliMinimapKnot Knot(uint32_t word) {
    return {int16_t(word & 0xFFFF), int16_t(word >> 16)};
}

int RecvMinimapDrawing(const void* record, void*) {
    struct Msg {
        uint32_t id, a, b;
        Counted<CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT> knots;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    // Guards both arrays at once, the words read from the record and the local knots written
    // below, as they share the same size.
    if (!CharCliServerCheck(msg.knots.count <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
                            "CharCliRecvMinimapDrawing",
                            "message.knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT"))
        return 1;
    CharCliMinimapKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t i = 0; i < msg.knots.count; ++i)
        knots[i] = Knot(msg.knots.words[i]);
    // Entries of knots past the count are left unset, so a receiver must stop at the count.
    CharCliMinimapDrawing payload = {msg.a, msg.b, msg.knots.count, knots};
    CharCliUi::Send<UI_MSG_MINIMAP_DRAWING>(payload);
    return 1;
}

int RecvMinimapPoint(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const CharCliMinimapKnot knot = Knot(w[1]);
    CharCliUi::Send<UI_MSG_MINIMAP_POINT>({knot.x, knot.y, w[2]});
    return 1;
}

int RecvServerTriple(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliUi::Send<UI_MSG_SERVER_TRIPLE>({15, w[1], w[2]});
    return 1;
}

int RecvServerPair(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliUi::Send<UI_MSG_SERVER_PAIR>({w[1], w[2]});
    return 1;
}

int RecvSkillCapture(const void*, void*) {
    CharCliUi::Send<UI_MSG_SKILL_CAPTURE>();
    return 1;
}

// Connects message definitions to handlers, whose Msg layouts and word counts must agree with
// them. The append messages differ in list and room: the first list takes 16 or 8 words at a time,
// the second 4 or 16. Their inner parentheses keep the template comma from splitting the macro
// argument.
const MsgRecvEntry s_textMsgs[] = {
    R(CHAR_MSG_TEXT_64_DEF, RecvServerText),
    R(CHAR_MSG_TEXT_LINE_DEF, RecvTextLine),
    R(CHAR_MSG_FLOAT_PAIR_DEF, RecvViewPoint),
    R(CHAR_MSG_FLOAT_PAIR_AGENT_DEF, RecvViewAgentPoint),
    R(CHAR_MSG_FLOAT_PAIR_POINT_DEF, RecvViewPlace),
    R(CHAR_MSG_REWARD_DEF, RecvReward<UI_MSG_QUEST_REWARD>),
    R(CHAR_MSG_VALUE_FIFTHS_DEF, RecvValueScaled),
    R(CHAR_MSG_REWARD2_DEF, RecvReward<UI_MSG_QUEST_REWARD_2>),
    R(CHAR_MSG_ITEM_OFFERS_DEF, RecvItemOffers),
    R(CHAR_MSG_HINT_DEF, RecvHint),
    R(CHAR_MSG_VALUE122_DEF, RecvValue122),
    R(CHAR_MSG_TEXT_VALUES_DEF, RecvTextValues),
    R(CHAR_MSG_SKILL_KNOWN_DEF, RecvSkillShown),
    R(CHAR_MSG_AGENT_KIND_DEF, RecvAgentEvent),
    R(CHAR_MSG_LIST1_APPEND_DEF, (RecvAppend<0, 16>)),
    R(CHAR_MSG_LIST1_FLUSH_DEF, RecvList),
    R(CHAR_MSG_LISTS_FLUSH_DEF, RecvListPair),
    R(CHAR_MSG_MINIMAP_DRAWING_DEF, RecvMinimapDrawing),
    R(CHAR_MSG_MINIMAP_POINT_DEF, RecvMinimapPoint),
    R(CHAR_MSG_REWARD_FLAGS_DEF, RecvRewardFlags),
    R(CHAR_MSG_OFFERS_SHOW_DEF, RecvDialogOffers),
    R(CHAR_MSG_OFFER_ADD_DEF, RecvDialogOffer),
    R(CHAR_MSG_AGENT_TEXT_NAMED_DEF, RecvAgentText),
    R(CHAR_MSG_AGENT_TEXT_DEF, RecvAgentSays),
    R(CHAR_MSG_NOTICE_ADD_DEF, RecvNotice),
    R(CHAR_MSG_NOTICE_CLEAR_DEF, RecvNoticesCleared),
    R(CHAR_MSG_TEXT_PAIR_DEF, RecvTextPair),
    R(CHAR_MSG_VALUE_PAIR205_DEF, RecvServerTriple),
    R(CHAR_MSG_LISTS_FLUSH_SWAPPED_DEF, RecvListsSwapped),
    R(CHAR_MSG_LISTS_DONE_DEF, RecvSkillCapture),
    R(CHAR_MSG_LIST1_APPEND8_DEF, (RecvAppend<0, 8>)),
    R(CHAR_MSG_LIST2_APPEND4_DEF, (RecvAppend<1, 4>)),
    R(CHAR_MSG_LIST_APPEND_DEF, RecvAppendChosen),
    R(CHAR_MSG_LISTS_FLUSH_BOTH_DEF, RecvLists),
    R(CHAR_MSG_VALUE_PAIR246_DEF, RecvServerPair),
    R(CHAR_MSG_LIST2_APPEND16_DEF, (RecvAppend<1, 16>)),
    R(CHAR_MSG_TEXT_VALUE_DEF, RecvNamedValue),
};

}   // namespace

// Reads a fixed field that may lack a terminator. The length is tested before the character, so a
// full field of 128 yields 128 characters without a read beyond it.
std::u16string CharCliRecordText(const char16_t* field, uint32_t chars) {
    uint32_t length = 0;
    while (length < chars && field[length])
        ++length;
    return std::u16string(field, length);
}

// The list must be 0 or 1, and count must already be checked against the room in words, as this
// function tests the total size alone.
void CharCliIntListAppend(uint32_t list, const uint32_t* words, uint32_t count,
                          const char* operation) {
    auto& target = CharCliCtx().accumIntList[list];
    // An append is taken whole or not at all. At four bytes a word the limit is 262144 entries, so
    // 262140 plus 4 fits and 262140 plus 8 is refused with the list unchanged.
    if (CharCliServerCheck((target.size() + count) * sizeof(uint32_t) <= CHAR_ACCUM_MAX_BYTES,
                           operation, "list over 1 MiB"))
        target.insert(target.end(), words, words + count);
}

// The caller starts *iterator at 0 and repeats until 0 is returned, when *out is blanked too. The
// text handed out belongs to the stored notice and must not be used once the notices are cleared.
uint32_t CharCliNoticeEnum(uint32_t* iterator, CharCliNotice* out) {
    const auto& notices = CharCliCtx().notices;
    if (*iterator >= notices.size()) {
        *out = {};
        return 0;
    }
    const auto& notice = notices[(*iterator)++];
    *out = {notice.second.c_str(), notice.first};
    return 1;
}

const MsgRecvEntry* CharCliTextMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_textMsgs));
    return s_textMsgs;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
