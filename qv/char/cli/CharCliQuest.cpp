// The quest log, the mission list, the map markers, the map bit arrays, the last server marker
// and the explored map, with the server messages that fill them.
#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/msg/Msg.h"
#include "qv/char/cli/CharCliFields.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/const/Const.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// The bit arrays that the server indexes by map, quest or bit number grow no further.
constexpr uint32_t CHAR_BIT_LIMIT = 0x10000;
// An explored map holds at most 2^26 cells; its compressed data may not outgrow the bitmap.
constexpr uint64_t CHAR_EXPLORED_MAX_CELLS = uint64_t(1) << 26;
// 2^26 cells at one bit each make 8,388,608 bytes, so a header can make the client reserve 8 MiB
// of compressed data at most.
constexpr uint32_t CHAR_EXPLORED_MAX_BYTES = uint32_t(CHAR_EXPLORED_MAX_CELLS / 8);
// The compressed map comes in blocks of this many rows, each with its own length prefix.
constexpr uint32_t CHAR_EXPLORED_BLOCK_ROWS = 16;

// These three limits size the arrays inside the records and also bound the counts that the server
// sends, so changing one changes both the layout and the check.
constexpr uint32_t CHAR_DONE_BITS_WORDS = 64;
constexpr uint32_t CHAR_MAP_BITS_WORDS = 32;
constexpr uint32_t CHAR_EXPLORED_CHUNK_WORDS = 64;

// The native records.
struct MsgQuestMarker {   // 76, 80, 82
    uint32_t id, questId;
    float x, y;
    uint32_t plane, mapId;
};
// The handlers cast the raw record pointer to these structs, so the order and width of the fields
// must match the message layout exactly. The leading id is part of that layout even though no
// handler reads it through a struct.
struct MsgQuestAdd {
    uint32_t id, questId;
    float x, y;
    uint32_t plane, mapId, flags;
    char16_t name[8], second[8], third[8];
    uint32_t value;
};
struct MsgQuestUpdate {
    uint32_t id, questId, flags;
    char16_t name[8], second[8], third[8];
    uint32_t value;
};
struct MsgQuestDescription {
    uint32_t id, questId;
    char16_t description[128], second[128];
};
struct MsgQuestText {
    uint32_t id, questId;
    char16_t text[128];
};
// The count comes from the server and can exceed N, so a handler must check it before it copies
// from words.
template <uint32_t N>
struct MsgWords {
    uint32_t id, count, words[N];
};
struct MsgMarker {
    uint32_t id, markerId;
    float x, y;
    uint32_t plane, a, b, c;
    char16_t text[8];
};
struct MsgMission {
    uint32_t id, missionId, value;
    char16_t text[128];
};
struct MsgMissionText {
    uint32_t id, missionId;
    char16_t text[128];
};

CharCliQuestState& Quest() {
    return CharCliCtx().facets.quest;
}

// A text slot of a native record, up to its terminator or the slot's end.
const char16_t* OrEmpty(const std::u16string& text) {
    // The pointer borrows the string's own buffer. It goes stale when the text is replaced or when
    // its entry moves or is erased.
    return text.c_str();
}

// ---- Quest log ----
std::vector<CharCliChallenge>::iterator QuestLower(uint32_t questId) {
    // Relies on the log staying sorted by id, which holds because new entries go in at the
    // position found here.
    return CharCliSortedLower(Quest().challenges, questId, &CharCliChallenge::id);
}

// The pointer leads into the vector, so adding or removing a quest invalidates it.
CharCliChallenge* QuestFind(uint32_t questId) {
    return CharCliSortedFind(Quest().challenges, questId, &CharCliChallenge::id);
}

// The entry of a quest, inserted at its sorted place (with no marker and no map) when new.
CharCliChallenge* QuestFindOrAdd(uint32_t questId, bool* added) {
    // With quests 5 and 9 in the log, asking for 7 stops at 9 and inserts before it, which keeps
    // the order that the searches depend on.
    auto it = QuestLower(questId);
    *added = it == Quest().challenges.end() || it->id != questId;
    if (*added) {
        CharCliChallenge entry{};
        entry.id = questId;
        // Infinite coordinates mean that no marker is known; CharCliQuestSetActive tests for
        // exactly this value.
        entry.marker = {INFINITY, INFINITY, 0, 0};
        entry.mapId = MISSIONS;
        it = Quest().challenges.insert(it, std::move(entry));
    }
    return &*it;
}

// The entry that a message about an existing quest needs, else null (logged).
CharCliChallenge* QuestNeed(uint32_t questId, const char* operation) {
    // On null the handlers drop the message and still return 1, so a message about an unknown
    // quest never creates an entry.
    CharCliChallenge* quest = QuestFind(questId);
    if (!quest)
        LogMsg(2, "%s (quest %u): ptr: quest not in the log", operation, questId);
    return quest;
}

// Sends the state as stored in the entry, so callers must finish updating the quest before they
// call this.
template <uint32_t UiMsg>
void BroadcastQuest(const CharCliChallenge& quest) {
    CharCliUi::Send<UiMsg>({quest.id, quest.marker.x, quest.marker.y, quest.marker.plane,
                            quest.marker.extra, quest.mapId, quest.flags});
}

// Unlike BroadcastQuest, this sends 0 in the place of the map id, so a listener can't take the map
// from this message.
void BroadcastDescription(const CharCliChallenge& quest) {
    CharCliUi::Send<UI_MSG_QUEST_DESCRIPTION>({quest.id, quest.marker.x, quest.marker.y,
                                               quest.marker.plane, quest.marker.extra, 0,
                                               quest.flags});
}

// Shared by the done and remove messages. The UI is told even if the log did not hold the quest.
void QuestRemove(uint32_t questId) {
    CharCliSortedErase(Quest().challenges, questId, &CharCliChallenge::id);
    // Without this reset, a quest added again later under the same id would count as active at
    // once.
    if (Quest().activeQuest == questId)
        Quest().activeQuest = 0;
    CharCliUi::Send<UI_MSG_QUEST_REMOVED>({questId});
}

// Adds a quest or refreshes a known one, and makes it the active quest in either case.
int RecvQuestAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestAdd*>(record);
    bool added;
    CharCliChallenge* quest = QuestFindOrAdd(msg.questId, &added);
    // A known quest keeps its flags, so a description that has already arrived stays marked as
    // filled.
    if (added)
        quest->flags = msg.flags;
    quest->name = CharCliSlotText(msg.name);
    quest->second = CharCliSlotText(msg.second);
    quest->third = CharCliSlotText(msg.third);
    quest->marker = {msg.x, msg.y, msg.plane, 0};
    quest->mapId = msg.mapId;
    quest->value = msg.value;
    Quest().activeQuest = msg.questId;
    CharCliUi::Send<UI_MSG_QUEST_ADDED>(
        {msg.questId, msg.x, msg.y, msg.plane, 0, msg.mapId, msg.flags});
    return 1;
}

// Records the quest as done before taking it out of the log. The result of CharCliBitSet is
// ignored, so a refused bit number still leads to the removal.
int RecvQuestDone(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    CharCliBitSet(Quest().doneBits, w[1], true, "CharCliQuestDone");
    QuestRemove(w[1]);
    return 1;
}

// Replaces the whole array instead of merging, so bits set earlier by RecvQuestDone survive only
// if the server sends them again. Quest 70 is bit 6 of word 2.
int RecvQuestDoneBits(const void* record, void*) {
    const auto& msg = *static_cast<const MsgWords<CHAR_DONE_BITS_WORDS>*>(record);
    // A larger count would make the assign below read past the record's word array.
    if (!CharCliServerCheck(msg.count <= CHAR_DONE_BITS_WORDS, "CharCliQuestSetDoneBits",
                            "word count over 64"))
        return 1;
    Quest().doneBits.assign(msg.words, msg.words + msg.count);
    return 1;
}

int RecvQuestDescription(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestDescription*>(record);
    CharCliChallenge* quest = QuestNeed(msg.questId, "CharCliQuestSetDescription");
    if (!quest)
        return 1;
    // CharCliQuestGetDescription returns nothing until this flag is set, and RecvQuestDescription2
    // stores its text only when it is.
    quest->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    quest->description = CharCliSlotText(msg.description);
    quest->description2 = CharCliSlotText(msg.second);
    BroadcastDescription(*quest);
    return 1;
}

// Differs from RecvQuestMarker in that it also sets the marker flag and tells the UI whether or
// not the quest is active.
int RecvQuestMarkerSet(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestMarker*>(record);
    CharCliChallenge* quest = QuestNeed(msg.questId, "CharCliQuestSetMarkerFlag");
    if (!quest)
        return 1;
    quest->flags |= CHAR_CHALLENGE_FLAG_MARKER_SET;
    quest->marker = {msg.x, msg.y, msg.plane, 0};
    quest->mapId = msg.mapId;
    BroadcastQuest<UI_MSG_QUEST_MARKER_SET>(*quest);
    return 1;
}

// Adds a quest without a marker, or resets a known one to that state. The active quest does not
// change.
int RecvQuestUpdate(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestUpdate*>(record);
    // The filled flag is local knowledge, set when a description arrives. Accepting it from the
    // server would expose description texts that were never received.
    if (!CharCliServerCheck(!(msg.flags & CHAR_CHALLENGE_FLAG_DESC_FILLED), "CharCliQuestUpdate",
                            "!(flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)"))
        return 1;
    bool added;
    CharCliChallenge* quest = QuestFindOrAdd(msg.questId, &added);
    // Overwriting the flags also drops the filled flag of a known quest, so its old description is
    // withheld until a new one comes.
    quest->flags = msg.flags;
    quest->name = CharCliSlotText(msg.name);
    quest->second = CharCliSlotText(msg.second);
    quest->third = CharCliSlotText(msg.third);
    // An older marker must not outlive the update, so the entry goes back to the values that
    // QuestFindOrAdd gives a new one.
    quest->marker = {INFINITY, INFINITY, 0, 0};
    quest->mapId = MISSIONS;
    quest->value = msg.value;
    BroadcastQuest<UI_MSG_QUEST_ADDED>(*quest);
    return 1;
}

// Stores the new position for any quest in the log, but tells the UI only about the active one.
// CharCliQuestSetActive broadcasts the stored marker when another quest is chosen.
int RecvQuestMarker(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestMarker*>(record);
    CharCliChallenge* quest = QuestNeed(msg.questId, "CharCliQuestSetMarker");
    if (!quest)
        return 1;
    quest->marker = {msg.x, msg.y, msg.plane, 0};
    quest->mapId = msg.mapId;
    if (Quest().activeQuest == msg.questId)
        BroadcastQuest<UI_MSG_QUEST_MARKER>(*quest);
    return 1;
}

int RecvQuestRemove(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    QuestRemove(w[1]);
    return 1;
}

// Moves the marker and makes the quest active in one step. An unknown quest leaves the current
// active quest alone.
int RecvQuestActive(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestMarker*>(record);
    CharCliChallenge* quest = QuestNeed(msg.questId, "CharCliQuestSetActiveMarker");
    if (!quest)
        return 1;
    quest->marker = {msg.x, msg.y, msg.plane, 0};
    quest->mapId = msg.mapId;
    Quest().activeQuest = msg.questId;
    BroadcastQuest<UI_MSG_QUEST_ACTIVE>(*quest);
    return 1;
}

int RecvQuestDescription2(const void* record, void*) {
    const auto& msg = *static_cast<const MsgQuestText*>(record);
    CharCliChallenge* quest = QuestNeed(msg.questId, "CharCliQuestSetDescription2");
    if (!quest)
        return 1;
    // The second text is kept only beside a first one. The broadcast below goes out either way.
    if (quest->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED)
        quest->description2 = CharCliSlotText(msg.text);
    BroadcastDescription(*quest);
    return 1;
}

// ---- The last server marker ----
int RecvServerMarker(const void* record, void*) {
    struct Msg {
        uint32_t id;
        float x, y;
        uint32_t plane;
    };
    const auto& msg = *static_cast<const Msg*>(record);
    Quest().serverMarker = {msg.x, msg.y, msg.plane, 0};
    const CharCliMarkerPos payload = Quest().serverMarker;
    CharCliUi::Send<UI_MSG_SERVER_MARKER>(payload);
    return 1;
}

// ---- The explored map ----
void AccumClear(CharCliQuestState& quest) {
    // Clearing alone would keep the capacity, which can reach 8 MiB, hence the request to shrink.
    // The dimensions are left as they are, since the next accepted header overwrites them.
    quest.accumData.clear();
    quest.accumData.shrink_to_fit();
    quest.accumOffset = 0;
    quest.accumHeaded = false;
}

// Writes one block's runs into its 16 rows at `words`, `limitBits` bits long. Runs alternate 0,
// 1, 0... from 0; a run's bytes add up to the first byte below 255, and each run after the first
// is one longer than its sum. A word is stored once its 32nd bit is in, so a word that the data
// leaves half filled stays 0.
void DecodeBlock(const uint8_t* data, const uint8_t* end, uint32_t* words, uint64_t limitBits) {
    // For bytes 3, 4, 255, 10 the runs are 3 zeros, 4 + 1 = 5 ones and 255 + 10 + 1 = 266 zeros.
    // Bits 3 to 7 are set, so word 0 becomes 0xF8. The 274 bits fill words 0 to 7, and the 18 bits
    // left over are never stored.
    uint64_t written = 0;
    uint32_t current = 0, filled = 0, value = 0;
    bool first = true;
    while (data < end && written < limitBits) {
        uint64_t run = 0;
        uint8_t byte;
        // A byte of 255 means that the sum goes on. If the data stops right after one, the run
        // ends there instead of reading past the end.
        do {
            byte = *data++;
            run += byte;
        } while (byte == 255 && data < end);
        // Only the first run may be empty, which lets a block start with ones. Later runs are
        // stored as their length less one.
        if (!first)
            ++run;
        first = false;
        // Cuts a run that is too long at the block's end, so bad data can't write into the next
        // block or past the bitmap.
        run = std::min(run, limitBits - written);
        while (run) {
            // Takes no more than the current word has room for, so a long run is spread over
            // several passes.
            const uint32_t take = uint32_t(std::min<uint64_t>(run, 32 - filled));
            // A full word needs its own case because shifting a 32-bit value by 32 is undefined.
            // It arises only when filled is 0.
            if (value)
                current |= (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << filled;
            filled += take;
            written += take;
            run -= take;
            if (filled == 32) {
                // written already counts this word's last bit, hence the minus one: at 64 bits
                // written, the finished word is number 1.
                words[(written - 1) / 32] = current;
                current = 0;
                filled = 0;
            }
        }
        value ^= 1;
    }
}

// Turns the collected data into the bitmap and replaces the previous map. Missing data leaves its
// cells at 0, so empty data gives a wholly unexplored map.
void ExploredDecode(CharCliQuestState& quest) {
    const uint32_t x = quest.accumDims[0], y = quest.accumDims[1];
    // The header was checked when it came.
    ASSERT(!(x % 32) && uint64_t(x) * y <= CHAR_EXPLORED_MAX_CELLS);
    quest.mapDims[0] = x;
    quest.mapDims[1] = y;
    // The width is a multiple of 32, so rows start on word boundaries and the division leaves no
    // remainder.
    quest.mapBits.assign(size_t(uint64_t(x) * y / 32), 0);
    const uint8_t* data = quest.accumData.data();
    const size_t size = quest.accumData.size();
    size_t at = 0;
    const uint64_t blockBits = uint64_t(x) * CHAR_EXPLORED_BLOCK_ROWS;
    // Rows beyond the last full block stay 0: with 40 rows, two blocks are decoded and rows 32 to
    // 39 are untouched. The clamp on end below keeps at from passing size, so the subtraction
    // can't wrap.
    for (uint32_t block = 0; block < y / CHAR_EXPLORED_BLOCK_ROWS && size - at >= 2; ++block) {
        // The length is two bytes, low byte first: 0x2C, 0x01 gives 300.
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        // A length that runs past the data is cut to what is there.
        const size_t end = std::min(size, at + length);
        // At a width of 64 a block has 1024 bits, so block 2 starts at word 64.
        DecodeBlock(data + at, data + end, quest.mapBits.data() + block * blockBits / 32,
                    blockBits);
        at = end;
    }
}

// Starts a new transfer. Any unfinished one is dropped first, even if this header is then refused,
// while the last decoded map stays in use until the new data is complete.
int RecvExploredHeader(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    CharCliQuestState& quest = Quest();
    AccumClear(quest);
    const uint32_t x = w[1], y = w[2], bytes = w[3];
    // These checks must come before the resize and the decoding, which rely on them for their
    // memory use and word alignment. The product is taken in 64 bits so that large dimensions
    // can't wrap to a small one.
    if (!CharCliServerCheck(!(x % 32), "CharCliExploredHeader",
                            "!(context->accumMapInitDims.x % (8 * sizeof(unsigned)))") ||
        !CharCliServerCheck(uint64_t(x) * y <= CHAR_EXPLORED_MAX_CELLS, "CharCliExploredHeader",
                            "map over 2^26 cells") ||
        !CharCliServerCheck(bytes <= CHAR_EXPLORED_MAX_BYTES, "CharCliExploredHeader",
                            "data larger than the map"))
        return 1;
    quest.accumDims[0] = x;
    quest.accumDims[1] = y;
    quest.accumData.resize(bytes);
    // Set only after the checks, so the chunks that follow a refused header are refused too.
    quest.accumHeaded = bytes != 0;
    // With no bytes announced no chunk can complete the transfer, so the blank map is built here.
    if (!bytes)
        ExploredDecode(quest);
    return 1;
}

// Appends one chunk to the transfer that RecvExploredHeader opened, and decodes the map when the
// announced size is reached.
int RecvExploredData(const void* record, void*) {
    const auto& msg = *static_cast<const MsgWords<CHAR_EXPLORED_CHUNK_WORDS>*>(record);
    CharCliQuestState& quest = Quest();
    if (!CharCliServerCheck(quest.accumHeaded && quest.accumOffset < quest.accumData.size(),
                            "CharCliExploredData",
                            "context->accumMapInitOffset < context->accumMapInitData.Count()") ||
        !CharCliServerCheck(msg.count <= CHAR_EXPLORED_CHUNK_WORDS, "CharCliExploredData",
                            "word count over 64"))
        return 1;
    // Chunks come in whole words, but the announced size is in bytes. If 10 bytes remain and 3
    // words arrive, 10 of the 12 bytes are copied.
    const size_t bytes =
        std::min<size_t>(size_t(msg.count) * 4, quest.accumData.size() - quest.accumOffset);
    memcpy(quest.accumData.data() + quest.accumOffset, msg.words, bytes);
    quest.accumOffset += uint32_t(bytes);
    if (quest.accumOffset == quest.accumData.size()) {
        // Decoding reads the collected data, so it must run before the clear. The clear also
        // closes the transfer, and further chunks are refused until the next header.
        ExploredDecode(quest);
        AccumClear(quest);
    }
    return 1;
}

// Marks the cell and its neighbours, a 3 by 3 square cut off at the map's edges.
int RecvExploredMark(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    CharCliQuestState& quest = Quest();
    // Without a decoded map there are no rows to mark, so the message is dropped without a server
    // check.
    if (quest.mapBits.empty())
        return 1;
    // In 64 bits, x + 2 and y + 1 can't wrap, even for the largest values that the server can
    // send.
    const uint64_t x = w[1], y = w[2];
    const uint64_t width = quest.mapDims[0], height = quest.mapDims[1];
    const uint64_t x0 = x ? x - 1 : 0, x1 = std::min(x + 2, width);
    if (!CharCliServerCheck(x0 < x1, "CharCliExploredMark", "markSpanCount") ||
        !CharCliServerCheck(y < height, "CharCliExploredMark", "y < context->mapDims.y"))
        return 1;
    // At an edge a row appears twice, which does no harm because marking is an OR. On a map 64
    // wide, cell (0, 0) gives rows 0, 0 and 1 and columns 0 and 1, which sets bits 0 and 1 of
    // words 0 and 2.
    const uint64_t rows[3] = {y ? y - 1 : 0, y, std::min(y + 1, height - 1)};
    for (uint64_t row : rows)
        for (uint64_t cell = row * width + x0; cell < row * width + x1; ++cell)
            quest.mapBits[cell / 32] |= 1u << (cell % 32);
    CharCliUi::Send<UI_MSG_EXPLORED>();
    return 1;
}

// ---- Map markers ----
CharCliMarkerEntry* MarkerPeek(uint32_t markerId) {
    auto& markers = Quest().markers;
    // Entries of id 0 are empty.
    if (!markerId || markerId >= markers.size() || markers[markerId].id != markerId)
        return nullptr;
    return &markers[markerId];
}

int RecvMarkerSet(const void* record, void*) {
    const auto& msg = *static_cast<const MsgMarker*>(record);
    // The id decides how far the vector grows, so this limit also bounds the memory.
    if (!CharCliServerCheck(msg.markerId < CHAR_MARKER_ID_LIMIT, "CharCliMarkerSet",
                            "marker id refused"))
        return 1;
    auto& markers = Quest().markers;
    // Growth fills the gap with empty entries and may move the existing ones, which invalidates
    // text pointers handed out by MarkerCopy.
    if (msg.markerId >= markers.size())
        markers.resize(size_t(msg.markerId) + 1);
    markers[msg.markerId] = {
        msg.markerId, msg.x, msg.y, msg.plane, 0, msg.a, msg.b, msg.c, CharCliSlotText(msg.text)};
    CharCliUi::Send<UI_MSG_MARKER>(msg.markerId);
    return 1;
}

// 141 empties a marker, 142 and 143 replace its a or c; none acts on an empty entry.
int RecvMarkerChange(const void* record, void*) {
    const uint32_t* w = static_cast<const uint32_t*>(record);
    CharCliMarkerEntry* marker = MarkerPeek(w[1]);
    if (!marker)
        return 1;
    // The entry is emptied in place, because erasing it would shift the later markers away from
    // their ids.
    if (w[0] == 141)
        *marker = CharCliMarkerEntry{};
    else
        (w[0] == 142 ? marker->a : marker->c) = w[2];
    // A listener that now calls CharCliMarkerGet sees the new state, and gets 0 if the marker was
    // removed.
    CharCliUi::Send<UI_MSG_MARKER>(w[1]);
    return 1;
}

// The text is borrowed, not copied, so the result holds only until the marker changes or the
// vector grows.
void MarkerCopy(const CharCliMarkerEntry& entry, CharCliMarker* out) {
    *out = {entry.id, entry.x, entry.y, entry.plane,       entry.extra,
            entry.a,  entry.b, entry.c, entry.text.c_str()};
}

// ---- Map bit arrays ----
int RecvMapBitsAll(const void* record, void*) {
    // After the id come five lists of 33 words, a count and then 32 slots whether used or not.
    // List 2 therefore starts at word 66.
    const uint32_t* words = static_cast<const uint32_t*>(record) + 1;
    constexpr uint32_t stride = 1 + CHAR_MAP_BITS_WORDS;
    // The counts are checked before anything is stored, so a refused message leaves all five
    // arrays as they were.
    for (uint32_t list = 0; list < 5; ++list)
        if (!CharCliServerCheck(words[list * stride] <= CHAR_MAP_BITS_WORDS, "CharCliMapSetBits",
                                "word count over 32"))
            return 1;
    for (uint32_t list = 0; list < 5; ++list) {
        const uint32_t* at = words + list * stride;
        // Depends on the five array indexes following one another from CHAR_BITS_PAIR1_A in the
        // order of the message.
        Quest().bits[CHAR_BITS_PAIR1_A + list].assign(at + 1, at + 1 + at[0]);
    }
    CharCliUi::Send<UI_MSG_MAP_BITS>();
    return 1;
}

// In w[2], bit 4 picks the pair, bit 1 is the value for its first array and bit 2 for its second.
// A value of 6 clears the map's bit in PAIR2_A and sets it in PAIR2_B.
int RecvMapBitsOne(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    const uint32_t pair = (w[2] & 4) ? CHAR_BITS_PAIR2_A : CHAR_BITS_PAIR1_A;
    // Both calls test the same bit number against the same limit, so the second can't be refused
    // after the first went through.
    if (!CharCliBitSet(Quest().bits[pair], w[1], (w[2] & 1) != 0, "CharCliMapSetBit") ||
        !CharCliBitSet(Quest().bits[pair + 1], w[1], (w[2] & 2) != 0, "CharCliMapSetBit"))
        return 1;
    CharCliUi::Send<UI_MSG_MAP_BITS>();
    return 1;
}

int RecvBit5(const void* record, void*) {
    uint32_t w[3];
    CharCliWords(record, w);
    if (!CharCliBitSet(Quest().bits[CHAR_BITS_FIFTH], w[1], true, "CharCliSetBit5"))
        return 1;
    // w[2] is passed on to the UI but not stored.
    CharCliUi::Send<UI_MSG_MAP_BIT5>({w[1], w[2]});
    return 1;
}

// Replaces the whole array and, unlike RecvMapBitsAll, sends nothing to the UI.
int RecvBits6(const void* record, void*) {
    const auto& msg = *static_cast<const MsgWords<CHAR_MAP_BITS_WORDS>*>(record);
    if (!CharCliServerCheck(msg.count <= CHAR_MAP_BITS_WORDS, "CharCliSetBits6",
                            "word count over 32"))
        return 1;
    Quest().bits[CHAR_BITS_SIXTH].assign(msg.words, msg.words + msg.count);
    return 1;
}

int RecvBit6(const void* record, void*) {
    uint32_t w[4];
    CharCliWords(record, w);
    if (!CharCliBitSet(Quest().bits[CHAR_BITS_SIXTH], w[1], true, "CharCliSetBit6"))
        return 1;
    CharCliRewardList payload = {0, 1, nullptr, {{4, w[2], 0, w[3]}}};
    // The payload points into itself, so the pointer can be set only once the object exists. It is
    // valid just for this call, as the payload lives on the stack.
    payload.item = &payload.storage;
    CharCliUi::Send<UI_MSG_MAP_BIT6>(payload);
    return 1;
}

// ---- Mission list ----
std::vector<CharCliMission>::iterator MissionLower(uint32_t id) {
    // The mission list sits in the context itself, not in the quest state, but is kept sorted by
    // id in the same way.
    return CharCliSortedLower(CharCliCtx().missionIds, id, &CharCliMission::id);
}

CharCliMission* MissionFind(uint32_t id) {
    return CharCliSortedFind(CharCliCtx().missionIds, id, &CharCliMission::id);
}

int RecvMissionAdd(const void* record, void*) {
    const auto& msg = *static_cast<const MsgMission*>(record);
    auto it = MissionLower(msg.missionId);
    // A mission already listed keeps its text and flags, and the UI is not told again.
    if (it != CharCliCtx().missionIds.end() && it->id == msg.missionId)
        return 1;
    it = CharCliCtx().missionIds.insert(it, {msg.missionId, CharCliSlotText(msg.text), msg.value});
    CharCliUi::Send<UI_MSG_MISSION_ADDED>({msg.missionId, it->text.c_str(), msg.value});
    return 1;
}

// Does nothing for a mission that is not in the list, without logging it.
int RecvMissionFlag(const void* record, void*) {
    uint32_t w[2];
    CharCliWords(record, w);
    if (CharCliMission* mission = MissionFind(w[1])) {
        mission->flags |= 2;
        CharCliUi::Send<UI_MSG_MISSION_FLAGGED>({w[1]});
    }
    return 1;
}

int RecvMissionText(const void* record, void*) {
    const auto& msg = *static_cast<const MsgMissionText*>(record);
    if (CharCliMission* mission = MissionFind(msg.missionId)) {
        mission->text = CharCliSlotText(msg.text);
        CharCliUi::Send<UI_MSG_QUEST_MISSION_TEXT>({msg.missionId});
    }
    return 1;
}

// The three marker messages share RecvMarkerChange, which tells them apart by the message number
// in the record's first word.
const MsgRecvEntry s_questMsgs[] = {
    R(CHAR_MSG_QUEST_ADD_DEF, RecvQuestAdd),
    R(CHAR_MSG_QUEST_DONE_DEF, RecvQuestDone),
    R(CHAR_MSG_QUEST_DONE_BITS_DEF, RecvQuestDoneBits),
    R(CHAR_MSG_QUEST_DESCRIPTION_DEF, RecvQuestDescription),
    R(CHAR_MSG_QUEST_MARKER_DEF, RecvQuestMarkerSet),
    R(CHAR_MSG_QUEST_ADD_UNMARKED_DEF, RecvQuestUpdate),
    R(CHAR_MSG_QUEST_MARKER_MOVE_DEF, RecvQuestMarker),
    R(CHAR_MSG_QUEST_REMOVE_DEF, RecvQuestRemove),
    R(CHAR_MSG_QUEST_MARKER_ACTIVE_DEF, RecvQuestActive),
    R(CHAR_MSG_QUEST_DESCRIPTION2_DEF, RecvQuestDescription2),
    R(CHAR_MSG_SERVER_MARKER_DEF, RecvServerMarker),
    R(CHAR_MSG_EXPLORED_CHUNK_DEF, RecvExploredData),
    R(CHAR_MSG_EXPLORED_HEADER_DEF, RecvExploredHeader),
    R(CHAR_MSG_EXPLORED_MARK_DEF, RecvExploredMark),
    R(CHAR_MSG_MARKER_SET_DEF, RecvMarkerSet),
    R(CHAR_MSG_MARKER_REMOVE_DEF, RecvMarkerChange),
    R(CHAR_MSG_MARKER_A_DEF, RecvMarkerChange),
    R(CHAR_MSG_MARKER_C_DEF, RecvMarkerChange),
    R(CHAR_MSG_MAP_BITS_DEF, RecvMapBitsAll),
    R(CHAR_MSG_MAP_BITS_ONE_DEF, RecvMapBitsOne),
    R(CHAR_MSG_BIT5_DEF, RecvBit5),
    R(CHAR_MSG_MISSION_ADD_DEF, RecvMissionAdd),
    R(CHAR_MSG_MISSION_FLAG_DEF, RecvMissionFlag),
    R(CHAR_MSG_MISSION_TEXT_DEF, RecvMissionText),
    R(CHAR_MSG_MAP_BITS6_DEF, RecvBits6),
    R(CHAR_MSG_MAP_BIT6_DEF, RecvBit6),
};

}   // namespace

// The table has static storage, so the caller may keep the pointer.
const MsgRecvEntry* CharCliQuestMsgTable(uint32_t* count) {
    *count = uint32_t(std::size(s_questMsgs));
    return s_questMsgs;
}

// Sets or clears one bit and grows the array as needed, with new words at 0. Bit 70 is bit 6 of
// word 2, so an empty array grows to three words. On false nothing has changed, and the map
// handlers then skip their UI message.
bool CharCliBitSet(std::vector<uint32_t>& bits, uint32_t bit, bool on, const char* operation) {
    // The limit keeps an array at 2048 words, or 8 KiB, whatever number the server sends.
    if (!CharCliServerCheck(bit < CHAR_BIT_LIMIT, operation, "bit number refused"))
        return false;
    const uint32_t word = bit / 32;
    if (word >= bits.size())
        bits.resize(size_t(word) + 1);
    if (on)
        bits[word] |= 1u << (bit % 32);
    else
        bits[word] &= ~(1u << (bit % 32));
    return true;
}

// ---- Commands ----
void CharCliQuestAbandon(uint32_t questId) {
    ASSERT_TEXT(QuestFind(questId), "context->challengeSortArray.Find(challenge)");
    const uint32_t record[] = {CHAR_CMD_QUEST_ABANDON, questId};
    CharCliSend(record, CharCliCmdGetBytes(15));
}

void CharCliQuestChallengeRequest(uint32_t questId) {
    ASSERT_TEXT(QuestFind(questId), "ptr");
    const uint32_t record[] = {CHAR_CMD_QUEST_CHALLENGE, questId};
    CharCliSend(record, CharCliCmdGetBytes(16));
}

// Takes effect locally and tells the UI before the command goes out, without waiting for the
// server.
void CharCliQuestClearActive() {
    Quest().activeQuest = 0xFFFFFFFF;
    CharCliUi::Send<UI_MSG_QUEST_CLEARED>();
    const uint32_t record[] = {CHAR_CMD_QUEST_CLEAR_ACTIVE};
    CharCliSend(record, CharCliCmdGetBytes(17));
}

// The quest becomes active even if the log doesn't hold it; CharCliQuestGetActive then reports
// none until it is added.
void CharCliQuestSetActive(uint32_t questId) {
    Quest().activeQuest = questId;
    const CharCliChallenge* quest = QuestFind(questId);
    // One coordinate other than INFINITY is enough to count as a marker.
    const bool marked = quest && (quest->marker.x != INFINITY || quest->marker.y != INFINITY);
    if (marked)
        BroadcastQuest<UI_MSG_QUEST_MARKER>(*quest);
    // The last word tells the server whether a marker is missing here: 1 if the quest is unknown
    // or unmarked, 0 if its marker was just broadcast.
    const uint32_t record[] = {CHAR_CMD_QUEST_SET_ACTIVE, questId, marked ? 0u : 1u};
    CharCliSend(record, CharCliCmdGetBytes(18));
}

// ---- Getters ----
uint32_t CharCliQuestEnum(uint32_t* iterator) {
    const auto& quests = Quest().challenges;
    if (*iterator >= quests.size())
        return CHAR_QUEST_ENUM_END;
    return quests[(*iterator)++].id;
}

// The quest must be in the log. The texts are borrowed from its entry and last only until that
// entry changes or moves.
void CharCliQuestGetTexts(uint32_t questId, CharCliQuestTexts* out) {
    const CharCliChallenge* ptr = QuestFind(questId);
    ASSERT(ptr);
    *out = {OrEmpty(ptr->name), OrEmpty(ptr->second), ptr->flags};
}

// Returns 0 and leaves out untouched if the quest is unknown or its description has not arrived.
uint32_t CharCliQuestGetDescription(uint32_t questId, CharCliQuestDescription* out) {
    const CharCliChallenge* quest = QuestFind(questId);
    if (!quest || !(quest->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return 0;
    *out = {OrEmpty(quest->description), OrEmpty(quest->description2), OrEmpty(quest->third),
            quest->value};
    return 1;
}

// Any of the three outputs may be null. If the active id is not in the log, they receive 0, an
// infinite marker and MISSIONS, the same values that mark an unset entry.
uint32_t CharCliQuestGetActive(uint32_t* questId, CharCliMarkerPos* marker, uint32_t* mapId) {
    const uint32_t active = Quest().activeQuest;
    const CharCliChallenge* quest = QuestFind(active);
    if (questId)
        *questId = quest ? active : 0;
    if (marker)
        *marker = quest ? quest->marker : CharCliMarkerPos{INFINITY, INFINITY, 0, 0};
    if (mapId)
        *mapId = quest ? quest->mapId : MISSIONS;
    return quest ? 1 : 0;
}

// The reference is to the live array, which later messages change or replace.
const std::vector<uint32_t>& CharCliGetQuestDoneBits() {
    return Quest().doneBits;
}

uint32_t CharCliMissionQuestEnum(uint32_t* iterator) {
    const auto& missions = CharCliCtx().missionIds;
    if (*iterator >= missions.size())
        return CHAR_QUEST_ENUM_END;
    return missions[(*iterator)++].id;
}

// The mission must exist, so callers should take the id from CharCliMissionQuestEnum. The text is
// borrowed from the list.
void CharCliMissionGet(uint32_t id, CharCliMissionEntry* out) {
    const CharCliMission* ptr = MissionFind(id);
    ASSERT(ptr);
    *out = {OrEmpty(ptr->text), ptr->flags};
}

// Skips empty entries and leaves the iterator after the one returned. With markers 2 and 5 set,
// calls from 0 give 2 (iterator 3), then 5 (iterator 6), then the end.
uint32_t CharCliMarkerEnum(uint32_t* iterator, CharCliMarker* out) {
    const auto& markers = Quest().markers;
    while (*iterator < markers.size()) {
        const CharCliMarkerEntry& entry = markers[(*iterator)++];
        if (entry.id) {
            MarkerCopy(entry, out);
            return 1;
        }
    }
    return 0;
}

// The output is reset first, so an unknown marker leaves default values and not old ones.
uint32_t CharCliMarkerGet(uint32_t markerId, CharCliMarker* out) {
    *out = CharCliMarker{};
    const CharCliMarkerEntry* marker = MarkerPeek(markerId);
    if (!marker)
        return 0;
    MarkerCopy(*marker, out);
    return 1;
}

// The first array weighs 2 and the second 1, the reverse of the bits in RecvMapBitsOne: a map sent
// with value 1 reads back as 2.
uint32_t CharCliMapTestBits(uint32_t mapId) {
    const auto& bits = Quest().bits;
    return CharCliBitTest(bits[CHAR_BITS_PAIR1_A], mapId) * 2 +
           CharCliBitTest(bits[CHAR_BITS_PAIR1_B], mapId);
}

// Same weights as CharCliMapTestBits, on the pair that RecvMapBitsOne writes when bit 4 is set.
uint32_t CharCliMapTestBitsAlt(uint32_t mapId) {
    const auto& bits = Quest().bits;
    return CharCliBitTest(bits[CHAR_BITS_PAIR2_A], mapId) * 2 +
           CharCliBitTest(bits[CHAR_BITS_PAIR2_B], mapId);
}

const std::vector<uint32_t>& CharCliGetMapBits() {
    return Quest().bits[CHAR_BITS_PAIR1_A];
}

const std::vector<uint32_t>& CharCliGetMapBits2() {
    return Quest().bits[CHAR_BITS_PAIR1_B];
}

const std::vector<uint32_t>& CharCliGetMapBitsAlt() {
    return Quest().bits[CHAR_BITS_PAIR2_A];
}

const std::vector<uint32_t>& CharCliGetMapBitsAlt2() {
    return Quest().bits[CHAR_BITS_PAIR2_B];
}

const std::vector<uint32_t>& CharCliGetBitArray5() {
    return Quest().bits[CHAR_BITS_FIFTH];
}

const std::vector<uint32_t>& CharCliGetBitArray6() {
    return Quest().bits[CHAR_BITS_SIXTH];
}

// Points to two values, the width and then the height in cells. They belong with
// CharCliGetExploredBits, as ExploredDecode replaces both together.
const uint32_t* CharCliGetExploredDims() {
    return Quest().mapDims;
}

// Cell (x, y) is bit y * width + x. At a width of 64, cell (5, 2) is bit 133, which is bit 5 of
// word 4.
const std::vector<uint32_t>& CharCliGetExploredBits() {
    return Quest().mapBits;
}

void CharCliGetServerMarker(CharCliMarkerPos* out) {
    *out = Quest().serverMarker;
}

#include "qv/char/cli/CharCliFieldsEnd.h"
