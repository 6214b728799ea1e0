// qv/char/cli/CharCliBroadcast.h: the UI broadcasts of the character client (FrameMsgBroadcast),
// each with its declared payload (FRAME_BROADCAST_PAYLOAD, engine/frame/FrameBroadcast.h), through
// which it is sent and read. Texts and arrays a record points at are valid during the broadcast
// only.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"

// The values are written out and strictly ascending, with holes such as 0x10000033 and 0x10000050,
// so adding or removing an entry does not shift the others. An id is used as a template argument
// when sending, as in CharCliUi::Send<UI_MSG_ATTRIB_POINTS>, and so selects the payload type
// declared for it further down.
enum : uint32_t {
    UI_MSG_AGENT_TEXT = 0x1000000c,
    UI_MSG_AGENT_INIT_REPORTING = 0x10000013,
    UI_MSG_AGENT_SAYS = 0x10000017,
    UI_MSG_MONOLOGUE_END = 0x10000018,
    UI_MSG_AGENT_NAME = 0x1000001e,
    UI_MSG_CHAR_CONTROLLED = 0x10000021,
    // Carries the skill an agent used, as CharCliMsgSkillUsed, and not the general agent and value
    // pair its name suggests.
    UI_MSG_AGENT_VALUE_48 = 0x10000025,
    UI_MSG_SERVER_TEXT = 0x10000028,
    UI_MSG_TEXT_LINE = 0x10000029,
    UI_MSG_ACCOUNT_CREATED = 0x1000002a,
    UI_MSG_ACCOUNT_NAME = 0x1000002b,
    UI_MSG_ACCOUNT_VALUES = 0x1000002c,
    // Sent by the attribute facet when a refresh drops an attribute from an agent's list; an
    // attribute that joins the list is announced with UI_MSG_ATTRIB_CHANGED instead.
    UI_MSG_ATTRIB_LIST_REMOVED = 0x1000002d,
    // Sent each time a change is applied or undone as well as on the server's own figure, so one
    // click on a rank can lead to several of these.
    UI_MSG_ATTRIB_POINTS = 0x1000002e,
    UI_MSG_ATTRIB_POINTS_MAX = 0x1000002f,
    UI_MSG_ATTRIB_CHANGED = 0x10000030,
    UI_MSG_BUNDLE_TAKEN = 0x10000031,
    UI_MSG_BUNDLE_DROPPED = 0x10000032,
    UI_MSG_SERVER_VALUE_SCALED = 0x10000034,
    UI_MSG_SERVER_VALUE_111 = 0x10000035,
    UI_MSG_AGENT_SET_ADDED = 0x10000036,
    UI_MSG_AGENT_GONE = 0x10000037,
    UI_MSG_HERO_ACTIVATED = 0x10000038,
    UI_MSG_HERO_ADDED = 0x10000039,
    UI_MSG_HERO_AI_MODE = 0x1000003a,
    UI_MSG_HERO_DEACTIVATED = 0x1000003b,
    UI_MSG_HERO_DISABLED = 0x1000003c,
    UI_MSG_HERO_ENABLED = 0x1000003d,
    UI_MSG_HERO_VALUE = 0x1000003e,
    UI_MSG_HERO_TARGET = 0x1000003f,
    UI_MSG_AGENT_EVENT_FLAGS = 0x10000040,
    UI_MSG_AGENT_EVENT = 0x10000041,
    UI_MSG_AGENT_EVENT_VALUE = 0x10000042,
    UI_MSG_AGENT_EVENT_3 = 0x10000043,
    UI_MSG_MERCENARY_ROSTER = 0x10000044,
    UI_MSG_AGENT_EVENT_5 = 0x10000045,
    UI_MSG_AGENT_PAIR = 0x10000046,
    UI_MSG_MORALE = 0x10000047,
    UI_MSG_GROUP_CHANGED = 0x10000048,
    UI_MSG_PET_ADDED = 0x10000049,
    UI_MSG_PET_REMOVED = 0x1000004a,
    UI_MSG_PET_AI_MODE = 0x1000004b,
    UI_MSG_PET_TARGET = 0x1000004c,
    UI_MSG_SECONDARY_BITS = 0x1000004d,
    UI_MSG_PROFESSIONS = 0x1000004e,
    UI_MSG_CHAR_STOPPED = 0x1000004f,
    UI_MSG_SKILL_INV_ADDED = 0x10000051,
    UI_MSG_LISTS_SWAPPED = 0x10000052,
    UI_MSG_SKILL_CAPTURE = 0x10000053,
    UI_MSG_SKILL_REPLACED = 0x10000054,
    UI_MSG_BUFF_TARGET_ADDED = 0x10000055,
    UI_MSG_BUFF_EXTENDED = 0x10000056,
    UI_MSG_BUFF_TARGET_REMOVED = 0x10000057,
    UI_MSG_ADRENALINE_GAINED = 0x10000058,
    UI_MSG_ADRENALINE_SHOWN = 0x10000059,
    UI_MSG_HOTKEY_TOGGLE = 0x1000005a,
    UI_MSG_HOTKEY_PENDING = 0x1000005b,
    UI_MSG_HOTKEY_ACTIVE = 0x1000005c,
    UI_MSG_HOTKEY_RECHARGE = 0x1000005d,
    UI_MSG_HOTKEY_BAR = 0x1000005e,
    UI_MSG_SKILL_INV_BITS = 0x1000005f,
    UI_MSG_SKILL_INV_REMOVED = 0x10000060,
    UI_MSG_SEALED_SEED = 0x10000061,
    UI_MSG_BUFF_SOURCE_ADDED = 0x10000062,
    UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063,
    UI_MSG_PLAYER_TITLE = 0x10000064,
    UI_MSG_TITLE = 0x10000065,
    UI_MSG_STAT = 0x10000066,
    UI_MSG_FACTION0 = 0x10000067,
    UI_MSG_FACTION1 = 0x10000068,
    // The numbering is not in step with the names here: 3 comes before 2. An id computed as
    // UI_MSG_FACTION0 plus an index would swap these two.
    UI_MSG_FACTION3 = 0x10000069,
    UI_MSG_FACTION2 = 0x1000006a,
    UI_MSG_VISIBILITY = 0x1000006b,
    UI_MSG_SERVER_VALUE_PAIR = 0x1000006c,
    UI_MSG_VOTE = 0x1000006d,
    // This and UI_MSG_VIEW_PLACE carry camera shakes; the second adds the place the shake is felt
    // from.
    UI_MSG_VIEW_POINT = 0x10000070,
    UI_MSG_VIEW_PLACE = 0x10000073,
    UI_MSG_CHAR_CHAT_TEXT = 0x1000007e,
    UI_MSG_CHAR_CHAT_LINE = 0x1000007f,
    UI_MSG_CHAR_CHAT_NAMED_LINE = 0x10000080,
    UI_MSG_CHAR_CHAT_PLAYER_LINE = 0x10000081,
    UI_MSG_EXPLORED = 0x1000008e,
    UI_MSG_MARKER = 0x1000008f,
    UI_MSG_MINIMAP_DRAWING = 0x1000009c,
    UI_MSG_MINIMAP_POINT = 0x1000009d,
    UI_MSG_HERO_MOVE_ORDER = 0x1000009e,
    UI_MSG_SERVER_MARKER = 0x1000009f,
    UI_MSG_SERVER_TEXT_VALUES = 0x100000a1,
    UI_MSG_SKILL_SHOWN = 0x100000a3,
    UI_MSG_SPEECH = 0x100000a4,
    UI_MSG_PET_NAME = 0x100000ab,
    UI_MSG_DIALOG = 0x100000b3,
    UI_MSG_DIALOG_NOTE = 0x100000b4,
    UI_MSG_ITEM_OFFERS = 0x100000b5,
    UI_MSG_LIST = 0x100000b6,
    UI_MSG_LIST_PAIR = 0x100000b7,
    UI_MSG_LISTS = 0x100000b8,
    UI_MSG_DIALOG_CLOSE_NOTE = 0x100000b9,
    UI_MSG_SERVER_TRIPLE = 0x100000ba,
    UI_MSG_SERVER_PAIR = 0x100000bb,
    UI_MSG_MAP_BIT5 = 0x100000c0,
    UI_MSG_MAP_BITS = 0x100000c5,
    UI_MSG_HINT = 0x100000df,
    UI_MSG_SERVER_VALUE_122 = 0x100000e0,
    UI_MSG_OBSERVER_TEAMS = 0x1000010c,
    UI_MSG_NOTICE_ADDED = 0x10000147,
    UI_MSG_NOTICES_CLEARED = 0x10000148,
    UI_MSG_QUEST_ADDED = 0x10000149,
    UI_MSG_QUEST_DESCRIPTION = 0x1000014a,
    UI_MSG_QUEST_CLEARED = 0x1000014b,
    UI_MSG_QUEST_MARKER = 0x1000014c,
    UI_MSG_QUEST_REMOVED = 0x1000014d,
    UI_MSG_QUEST_ACTIVE = 0x1000014e,
    UI_MSG_QUEST_MARKER_SET = 0x1000014f,
    UI_MSG_QUEST_REWARD = 0x10000150,
    UI_MSG_QUEST_REWARD_2 = 0x10000151,
    UI_MSG_DIALOG_OFFERS = 0x10000152,
    UI_MSG_QUEST_REWARD_FLAGS = 0x10000153,
    // Shares its payload type with the quest rewards, unlike UI_MSG_MAP_BIT5, which carries a
    // plain pair of words.
    UI_MSG_MAP_BIT6 = 0x10000154,
    UI_MSG_MISSION_ADDED = 0x10000155,
    UI_MSG_MISSION_FLAGGED = 0x10000156,
    UI_MSG_QUEST_MISSION_TEXT = 0x10000157,
    UI_MSG_SERVER_TEXT_PAIR = 0x10000158,
    UI_MSG_SCORE_REPLACED = 0x10000159,
    UI_MSG_SCORE_APPENDED = 0x1000015a,
};

// A skill an agent used at once.
struct CharCliMsgSkillUsed {
    // The agent comes first here, while CharCliMsgSkillShown starts with the skill. Both are plain
    // words, so the compiler does not notice them swapped in a braced list.
    uint32_t agent;
    uint32_t skill;
};
static_assert(sizeof(CharCliMsgSkillUsed) == 8);

FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_VALUE_48, CharCliMsgSkillUsed);

// An agent or a player, alone in the payload word.
using CharCliMsgAgentId = uint32_t;
using CharCliMsgPlayerId = uint32_t;
using CharCliMsgBuffId = uint32_t;

// A resolved coded text in a chat channel (comm type). The texts of every chat record are valid
// during the broadcast only.
struct CharCliChatText {
    uint32_t channel;
    const char16_t* text;
};
// With 8-byte pointers this is 16 bytes: the channel, 4 bytes of padding, then the pointer. The
// sizes of the records with pointers are written in terms of sizeof(void*) because the padding
// follows the pointer's alignment.
static_assert(sizeof(CharCliChatText) == 2 * sizeof(void*));

// A line an agent said, with the speaker's name.
struct CharCliChatLine {
    uint32_t channel;
    const char16_t* line;
    const char16_t* speaker;
    uint32_t agent;
    uint32_t reserved;   // non-zero: a line that shows no speech over the agent
};
// With 8-byte pointers: channel and padding 8, two pointers 16, agent and reserved 8, together 32.
static_assert(sizeof(CharCliChatLine) == 8 + 3 * sizeof(void*));

// A line under a name and its suffix (which may be empty).
struct CharCliChatNamedLine {
    uint32_t channel;
    const char16_t* line;
    const char16_t* name;
    const char16_t* suffix;
};
static_assert(sizeof(CharCliChatNamedLine) == 4 * sizeof(void*));

// A line a player said.
struct CharCliChatPlayerLine {
    uint32_t channel;
    const char16_t* line;
    uint32_t playerId;
};
static_assert(sizeof(CharCliChatPlayerLine) == 3 * sizeof(void*));

// An NPC's line over its agent.
struct CharCliAgentText {
    uint32_t agent;
    const char16_t* name;
    const char16_t* text;
    uint32_t zero;
    uint32_t value;   // non-zero: the first dialogue queue
};
// With 8-byte pointers the agent takes 8 bytes with its padding, the two texts 16, and the last
// two words share the final 8, which makes 32.
static_assert(sizeof(CharCliAgentText) == 4 * sizeof(void*));

// An agent's monologue.
struct CharCliAgentSays {
    uint32_t agent;
    const char16_t* text;
    uint32_t zero[2];
};
static_assert(sizeof(CharCliAgentSays) == 8 + 2 * sizeof(void*));

// A buff another agent put on the controlled character's side, owned by the character client.
struct CharCliBuffTarget;
struct CharCliMsgBuffAdded {
    uint32_t agent;
    // The type is only declared here, so a receiver that looks into the buff has to include its
    // definition; passing the pointer on does not need it.
    const CharCliBuffTarget* buff;
};
static_assert(sizeof(CharCliMsgBuffAdded) == 2 * sizeof(void*));

FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_TEXT, CharCliAgentText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_SAYS, CharCliAgentSays);
// The agent, player and buff ids are aliases of the same uint32_t, so the compiler accepts one for
// another. The alias in the declaration is what tells a receiver which kind of id it is given.
FRAME_BROADCAST_PAYLOAD(UI_MSG_MONOLOGUE_END, CharCliMsgAgentId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CONTROLLED, CharCliMsgPlayerId);
// Names a player, not an agent, although most neighbouring broadcasts of the enumeration are about
// agents.
FRAME_BROADCAST_PAYLOAD(UI_MSG_GROUP_CHANGED, CharCliMsgPlayerId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_STOPPED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_TARGET_ADDED, CharCliMsgBuffAdded);
// The removal brings only the buff's id, while its counterpart UI_MSG_BUFF_SOURCE_REMOVED also
// names the agent.
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_TARGET_REMOVED, CharCliMsgBuffId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_TEXT, CharCliChatText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_LINE, CharCliChatLine);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_NAMED_LINE, CharCliChatNamedLine);
FRAME_BROADCAST_PAYLOAD(UI_MSG_CHAR_CHAT_PLAYER_LINE, CharCliChatPlayerLine);

// A text line as the mission client also sends it; color is the line's ARGB colour.
struct CharCliTextLine {
    const char16_t* title;   // null for none
    const char16_t* text;    // null for none
    uint32_t a;
    float seconds;   // -1.0
    uint32_t color;
};
// With 8-byte pointers the fields end at byte 28, and 4 bytes of padding at the end round the
// record up to 32.
static_assert(sizeof(CharCliTextLine) == 2 * sizeof(void*) + 16);
struct CharCliTextValues {
    uint32_t a;
    const char16_t* text;
    uint32_t b, c;
};
static_assert(sizeof(CharCliTextValues) == 3 * sizeof(void*));
struct CharCliTextPair {
    uint32_t a;
    const char16_t* first;
    uint32_t b;
    const char16_t* second;
    uint32_t c;
};
// Each single word in front of a pointer is padded to 8 bytes, and so is the last one, which gives
// five pointer widths, 40 bytes with 8-byte pointers.
static_assert(sizeof(CharCliTextPair) == 5 * sizeof(void*));
struct CharCliValueText {
    uint32_t value;
    const char16_t* text;
};
static_assert(sizeof(CharCliValueText) == 2 * sizeof(void*));
struct UiMsgHint {
    // A single bit of the id, so it is tested with a mask: 0x10000005 is hint 5 among the client's
    // own. As a static member it takes no room in the record.
    static constexpr uint32_t HINT_ID_BIT_CLIENT = 0x10000000;   // the client's own hints
    uint32_t hintId;
    const char16_t* text;
    uint32_t a;
    // A server value of 3 seconds arrives here as 3500.
    uint32_t ms;   // the server's seconds times 1000, plus 500
    uint32_t b;
};
static_assert(sizeof(UiMsgHint) == 3 * sizeof(void*) + 8);
struct CharCliNotice {
    const char16_t* text;
    uint32_t value;
};
static_assert(sizeof(CharCliNotice) == 2 * sizeof(void*));
// An item of a quest reward: {4, a, c, b}.
struct CharCliRewardItem {
    // The last two values are swapped against their letters: c sits in word 2 and b in word 3, so
    // the words cannot be filled in alphabetical order.
    uint32_t words[4];
};
static_assert(sizeof(CharCliRewardItem) == 16);
struct CharCliRewardList {
    uint32_t zero;
    uint32_t count;   // 1, or 0 with a null item
    // May be null, so count has to be looked at first. If it points at the storage below, a copied
    // record still points into the original, and the pointer has to be set again in the copy.
    const CharCliRewardItem* item;
    CharCliRewardItem storage;
};
static_assert(sizeof(CharCliRewardList) == 2 * sizeof(void*) + 16);
struct CharCliRewardFlags {
    uint32_t zero;
    uint32_t count;
    const CharCliRewardItem* item;
    // f2 stands before f1, which matters to a braced list: the values must be given in this order,
    // and both are plain words that the compiler cannot tell apart.
    uint32_t f2, f1;   // the low two bits of each
    CharCliRewardItem storage;
};
// With 8-byte pointers: zero and count 8, the pointer 8, the two flags 8 and the item's four words
// 16, together 40.
static_assert(sizeof(CharCliRewardFlags) == 3 * sizeof(void*) + 16);
struct CharCliDialogOffer {
    uint32_t a, b, c, d;
};
static_assert(sizeof(CharCliDialogOffer) == 16);
struct CharCliDialogOffers {
    const char16_t* text;
    // The number of offers behind the pointer, not of characters in the text. The text is a
    // pointer of its own and comes first in the record.
    uint32_t count;
    const CharCliDialogOffer* offers;
    uint32_t a;
};
static_assert(sizeof(CharCliDialogOffers) == 4 * sizeof(void*));
struct CharCliList {
    uint32_t a;
    uint32_t count;
    const uint32_t* words;
};
static_assert(sizeof(CharCliList) == 2 * sizeof(void*));
// One count serves both lists, so a sender cannot pass lists of different lengths this way;
// CharCliLists has a count for each.
struct CharCliListPair {   // both lists hold count words
    uint32_t a;
    uint32_t count;
    const uint32_t* first;
    const uint32_t* second;
};
static_assert(sizeof(CharCliListPair) == 3 * sizeof(void*));
// The second list comes before the first, each led by its own count. A braced list in the natural
// order would compile and hand the lists over exchanged.
struct CharCliListsSwapped {
    uint32_t secondCount;
    const uint32_t* second;
    uint32_t firstCount;
    const uint32_t* first;
};
static_assert(sizeof(CharCliListsSwapped) == 4 * sizeof(void*));
// The two lists may differ in length, and here the first one does come first, the reverse of
// CharCliListsSwapped.
struct CharCliLists {
    uint32_t a;
    uint32_t firstCount;
    const uint32_t* first;
    uint32_t secondCount;
    const uint32_t* second;
};
static_assert(sizeof(CharCliLists) == 4 * sizeof(void*));
struct CharCliMinimapKnot {
    int32_t x, y;
};
static_assert(sizeof(CharCliMinimapKnot) == 8);
struct CharCliMinimapDrawing {
    uint32_t a, b;
    // The number of knots, each a pair of signed whole coordinates; a knot takes 8 bytes, so 10
    // knots are 80 bytes behind the pointer.
    uint32_t count;
    const CharCliMinimapKnot* knots;
};
static_assert(sizeof(CharCliMinimapDrawing) == 2 * sizeof(void*) + 8);
// Thirty words an item; the server fills words 0, 3, 5, 6 and 8.
struct CharCliItemOffer {
    uint32_t words[30];
};
// Thirty words of 4 bytes. The items of CharCliItemOffers lie one after another at this distance,
// so the size has to hold even though just a few of the words are filled by the server.
static_assert(sizeof(CharCliItemOffer) == 120);
struct CharCliItemOffers {
    uint32_t a;
    uint32_t count;
    const CharCliItemOffer* items;
};
static_assert(sizeof(CharCliItemOffers) == 2 * sizeof(void*));

// Records the character client keeps, handed as they stand.
struct CharCliAccountData;
// Defined in CharCliAttrib.h, which itself includes this header. A declaration is enough for the
// pointer in CharCliMsgAttribChanged and avoids including the two headers in a circle.
struct CharCliAttrib;
struct CharCliBuffSource;
struct CharCliHeroActive;
struct CharCliHeroData;
struct CharCliMarkerPos;

// One or two words about an agent, a player or a value, pointed at.
struct CharCliMsgForAgent {
    // Holds the same single word as CharCliMsgAgentId but is passed by address, where the alias
    // travels as the payload itself. Exchanging the two changes what a receiver has to read.
    uint32_t agent;
};
static_assert(sizeof(CharCliMsgForAgent) == 4);
struct CharCliMsgValue {
    uint32_t value;
};
static_assert(sizeof(CharCliMsgValue) == 4);
struct CharCliMsgAgentValue {
    uint32_t agent;
    // What this means depends on the broadcast: an attribute, unspent points, an item, an AI mode
    // or a title. For morale it has to be read as signed, so 0xFFFFFFF6 means -10.
    uint32_t value;
};
static_assert(sizeof(CharCliMsgAgentValue) == 8);
struct CharCliMsgPair {
    uint32_t a, b;
};
static_assert(sizeof(CharCliMsgPair) == 8);
// A markerId, an index, a stat or a seed, alone in the payload word.
using CharCliMsgWord = uint32_t;

struct CharCliMsgAgentName {
    uint32_t agent;
    const char16_t* name;
};
static_assert(sizeof(CharCliMsgAgentName) == 2 * sizeof(void*));

struct CharCliMsgAttribChanged {
    uint32_t agent;
    // Points at the record inside the attribute state, which already includes the changes the
    // server has not acknowledged, not at a snapshot of the server's values.
    const CharCliAttrib* record;
};
static_assert(sizeof(CharCliMsgAttribChanged) == 2 * sizeof(void*));

// A server value scaled to a strength: {index, f32 value / 5}.
struct CharCliMsgScaled {
    uint32_t index;
    // A server value of 10 arrives as 2.0.
    float strength;
};
static_assert(sizeof(CharCliMsgScaled) == 8);

// An agent event of kind 0: the value's two low bits.
struct CharCliMsgAgentFlags {
    uint32_t agent;
    uint32_t bit0, bit1;
};
static_assert(sizeof(CharCliMsgAgentFlags) == 12);

struct CharCliMsgProfessions {
    uint32_t agent;
    // Both professions are sent together, so a receiver does not have to remember one of them when
    // the other changes.
    uint32_t primary, secondary;
};
static_assert(sizeof(CharCliMsgProfessions) == 12);

// The skill bar and the skill inventory.
struct CharCliMsgSkillInvAdded {
    uint32_t skill;
    uint32_t copy;
    uint32_t slot;   // 0xFFFFFFFF
};
static_assert(sizeof(CharCliMsgSkillInvAdded) == 12);
struct CharCliMsgSkillInvRemoved {
    uint32_t skill;
    // Together with the skill this names the entry that went; the slot that the record for an
    // added skill carries is missing here.
    uint32_t copy;
};
static_assert(sizeof(CharCliMsgSkillInvRemoved) == 8);
struct CharCliMsgAdrenaline {
    uint32_t agent;
    float gained;
};
static_assert(sizeof(CharCliMsgAdrenaline) == 8);
struct CharCliMsgHotKeyBit {
    uint32_t agent;
    uint32_t slot;
    uint32_t bit;
};
static_assert(sizeof(CharCliMsgHotKeyBit) == 12);
// A pending (1 added, 0 removed) or active (1, 0) skill of the bar.
struct CharCliMsgHotKeySkill {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    // The same record serves the pending and the active broadcast, so the id of the broadcast
    // tells which of the two states is being switched on or off.
    uint32_t on;
};
static_assert(sizeof(CharCliMsgHotKeySkill) == 16);
struct CharCliMsgHotKeyRecharge {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    // The full time comes before the remaining one. Both are floats, so exchanging them would
    // compile.
    float total, left;
};
static_assert(sizeof(CharCliMsgHotKeyRecharge) == 20);

struct CharCliMsgBuffExtended {
    uint32_t buffId;
    uint32_t value;
    float duration;
};
static_assert(sizeof(CharCliMsgBuffExtended) == 12);
struct CharCliMsgBuffSourceAdded {
    uint32_t agent;
    // Points at a record of the character client that is only declared in this header; its
    // definition is needed to read it.
    const CharCliBuffSource* buff;
};
static_assert(sizeof(CharCliMsgBuffSourceAdded) == 2 * sizeof(void*));
struct CharCliMsgBuffSourceRemoved {
    uint32_t agent;
    uint32_t buffId;
};
static_assert(sizeof(CharCliMsgBuffSourceRemoved) == 8);

struct CharCliMsgVisibility {
    // A mask that limits what visibility says about this message: changed & visibility are the
    // named bits now set, changed & ~visibility the named bits now clear. With changed 6 and
    // visibility 2, bit 1 is set and bit 2 clear.
    uint32_t changed;   // the bits the server named
    uint32_t visibility;
};
static_assert(sizeof(CharCliMsgVisibility) == 8);

// A shake of the camera; the cinematic client sends it too.
struct CharCliMsgShake {
    // The amplitude comes before the time, as in CharCliMsgShakePlace, which starts with the same
    // two floats and adds the place behind them.
    float amplitude;
    float seconds;
};
static_assert(sizeof(CharCliMsgShake) == 8);

// A shake felt from a place: faded by the focus agent's distance from (x, y).
struct CharCliMsgShakePlace {
    float amplitude, seconds;
    float x, y;
    uint32_t plane, zero;
};
static_assert(sizeof(CharCliMsgShakePlace) == 24);

struct CharCliMsgMinimapPoint {
    // Whole numbers, while the place of a hero's order is held in floats. A braced list does not
    // convert a variable from one to the other silently; the sender has to cast.
    int32_t x, y;
    uint32_t b;
};
static_assert(sizeof(CharCliMsgMinimapPoint) == 12);

struct CharCliMsgHeroMoveOrder {
    uint32_t agent;
    // Coordinates on a plane: the pair alone does not give the place, and the plane follows as a
    // word of its own.
    float x, y;
    uint32_t plane, fourth;
};
static_assert(sizeof(CharCliMsgHeroMoveOrder) == 20);

struct CharCliMsgSkillShown {
    // The skill leads and the agent follows, the opposite of CharCliMsgSkillUsed.
    uint32_t skill;
    uint32_t agent;
    uint32_t known;
};
static_assert(sizeof(CharCliMsgSkillShown) == 12);

// An interaction text over an agent (kind 1 from the character client, 0 from a gadget); a null
// or empty text ends the interaction. The gadget client sends it too.
struct CharCliSpeech {
    uint32_t kind;
    uint32_t agent;
    const char16_t* text;
};
static_assert(sizeof(CharCliSpeech) == 2 * sizeof(void*));

// A dialog step: the four leading words, then the tail of the server message's kind.
struct CharCliDialogWords {   // a counted array
    uint32_t count;
    const uint32_t* words;
};
// The float takes the place that count has in CharCliDialogWords and pushes count to the second
// word. Read through the wrong member, a value of 1.0 would become a count of 1065353216.
struct CharCliDialogValued {   // a value with the accumulated list
    float value;
    uint32_t count;
    const uint32_t* words;
};
// The largest form of the tail: with 8-byte pointers the float and count take 8 bytes, the two
// pointers 16 and the last word 8 with its padding, 32 in all. It sets the size of the union.
struct CharCliDialogText {   // a text with the accumulated list, its first word apart
    float one;
    uint32_t count;
    const uint32_t* words;
    const char16_t* text;
    uint32_t first;
};
struct CharCliDialog {
    uint32_t kind, agent, word2, flag;
    // The kind decides which member is filled, so a receiver has to test it before it touches the
    // tail. Nothing in the union itself records the choice, and the pointers in it are meaningless
    // for a kind that uses plain words.
    union {
        uint32_t words[4];   // up to four words of the message's own
        CharCliDialogWords list;
        CharCliDialogValued valued;
        CharCliDialogText text;
    } tail;
};
// The four leading words take 16 bytes and the union four pointer widths, 48 in all with 8-byte
// pointers. A longer form of the tail would stop the build here.
static_assert(sizeof(CharCliDialog) == 16 + 4 * sizeof(void*));

struct CharCliMsgDialogNote {
    uint32_t kind;
    uint32_t value;
};
static_assert(sizeof(CharCliMsgDialogNote) == 8);

struct CharCliMsgTriple {
    uint32_t kind;   // 15
    uint32_t a, b;
};
static_assert(sizeof(CharCliMsgTriple) == 12);

struct CharCliMsgTeams {
    uint32_t count;
    // An array of count words that the record only points at, so a window that shows the teams
    // after the broadcast has to copy the tokens.
    const uint32_t* tokens;   // the team tokens, nearest action first
};
static_assert(sizeof(CharCliMsgTeams) == 2 * sizeof(void*));

// A quest of the log as the windows see it.
struct CharCliMsgQuest {
    // The same record goes out when a quest is added, described, marked, made active or given a
    // marker, so a receiver finds the full quest each time and needs no earlier message to
    // complete it.
    uint32_t questId;
    float x, y;
    uint32_t plane, extra, mapId, flags;
};
static_assert(sizeof(CharCliMsgQuest) == 28);
struct CharCliMsgQuestId {
    // Enough for a removed quest: the receiver finds its own entry by the id and gets no other
    // data about it.
    uint32_t questId;
};
static_assert(sizeof(CharCliMsgQuestId) == 4);

struct CharCliMsgMission {
    uint32_t missionId;
    const char16_t* text;
    uint32_t value;
};
// With 8-byte pointers the id and the value are each padded to 8 bytes around the text, which
// gives 24.
static_assert(sizeof(CharCliMsgMission) == 3 * sizeof(void*));
struct CharCliMsgMissionId {
    uint32_t missionId;
};
static_assert(sizeof(CharCliMsgMissionId) == 4);

// FrameNoPayload marks a bare signal: the receiver learns that something happened but gets no
// values with it.
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_INIT_REPORTING, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_NAME, CharCliMsgAgentName);
// The payload type is the text pointer itself, with no record around it, so there is no channel,
// agent or colour to go with the text.
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_TEXT, const char16_t*);
FRAME_BROADCAST_PAYLOAD(UI_MSG_TEXT_LINE, CharCliTextLine);
// The three account broadcasts hand over the same whole record; the id tells which part of it gave
// rise to the message.
FRAME_BROADCAST_PAYLOAD(UI_MSG_ACCOUNT_CREATED, CharCliAccountData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ACCOUNT_NAME, CharCliAccountData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ACCOUNT_VALUES, CharCliAccountData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ATTRIB_LIST_REMOVED, CharCliMsgAgentValue);   // {agent, attribute}
FRAME_BROADCAST_PAYLOAD(UI_MSG_ATTRIB_POINTS, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ATTRIB_POINTS_MAX, CharCliMsgAgentValue);
// The one attribute broadcast with a record of its own. The other three use the agent and value
// pair, because a single number is all they have to say.
FRAME_BROADCAST_PAYLOAD(UI_MSG_ATTRIB_CHANGED, CharCliMsgAttribChanged);
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUNDLE_TAKEN, CharCliMsgAgentValue);   // {agent, item}
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUNDLE_DROPPED, CharCliMsgForAgent);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_VALUE_SCALED, CharCliMsgScaled);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_VALUE_111, CharCliMsgValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_SET_ADDED, CharCliMsgForAgent);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_GONE, CharCliMsgAgentId);
// The hero broadcasts use two types: activation, deactivation, AI mode and target carry
// CharCliHeroActive, while adding, enabling, disabling and the value carry CharCliHeroData. A
// handler shared by several ids has to tell the two groups apart.
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_ACTIVATED, CharCliHeroActive);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_ADDED, CharCliHeroData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_AI_MODE, CharCliHeroActive);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_DEACTIVATED, CharCliHeroActive);   // a copy of the removed one
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_DISABLED, CharCliHeroData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_ENABLED, CharCliHeroData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_VALUE, CharCliHeroData);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_TARGET, CharCliHeroActive);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_EVENT_FLAGS, CharCliMsgAgentFlags);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_EVENT, CharCliMsgForAgent);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_EVENT_VALUE, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_EVENT_3, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MERCENARY_ROSTER, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_EVENT_5, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_AGENT_PAIR, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MORALE, CharCliMsgAgentValue);      // the value is signed
FRAME_BROADCAST_PAYLOAD(UI_MSG_PET_ADDED, CharCliMsgAgentValue);   // {agent, AI mode}
FRAME_BROADCAST_PAYLOAD(UI_MSG_PET_REMOVED, CharCliMsgAgentId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PET_AI_MODE, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PET_TARGET, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SECONDARY_BITS, CharCliMsgAgentValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PROFESSIONS, CharCliMsgProfessions);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_INV_ADDED, CharCliMsgSkillInvAdded);
FRAME_BROADCAST_PAYLOAD(UI_MSG_LISTS_SWAPPED, CharCliListsSwapped);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_CAPTURE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_REPLACED, CharCliMsgWord);   // the target skill
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_EXTENDED, CharCliMsgBuffExtended);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ADRENALINE_GAINED, CharCliMsgAdrenaline);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ADRENALINE_SHOWN, CharCliMsgForAgent);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HOTKEY_TOGGLE, CharCliMsgHotKeyBit);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HOTKEY_PENDING, CharCliMsgHotKeySkill);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HOTKEY_ACTIVE, CharCliMsgHotKeySkill);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HOTKEY_RECHARGE, CharCliMsgHotKeyRecharge);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HOTKEY_BAR, CharCliMsgForAgent);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_INV_BITS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_INV_REMOVED, CharCliMsgSkillInvRemoved);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SEALED_SEED, CharCliMsgWord);
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_SOURCE_ADDED, CharCliMsgBuffSourceAdded);
// Names the buff by agent and id instead of pointing at its record, unlike the broadcast for an
// added one, so a receiver does not depend on the record at this point.
FRAME_BROADCAST_PAYLOAD(UI_MSG_BUFF_SOURCE_REMOVED, CharCliMsgBuffSourceRemoved);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PLAYER_TITLE, CharCliMsgAgentValue);   // {player, title}
FRAME_BROADCAST_PAYLOAD(UI_MSG_TITLE, CharCliMsgWord);                // the title's index
FRAME_BROADCAST_PAYLOAD(UI_MSG_STAT, CharCliMsgWord);                 // the statistic
FRAME_BROADCAST_PAYLOAD(UI_MSG_FACTION0, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_FACTION1, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_FACTION3, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_FACTION2, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_VISIBILITY, CharCliMsgVisibility);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_VALUE_PAIR, CharCliMsgPair);
// Pairs a number with a text, and the text is valid during the broadcast only, so a window that
// keeps the vote on show has to copy it.
FRAME_BROADCAST_PAYLOAD(UI_MSG_VOTE, CharCliValueText);
FRAME_BROADCAST_PAYLOAD(UI_MSG_VIEW_POINT, CharCliMsgShake);
FRAME_BROADCAST_PAYLOAD(UI_MSG_VIEW_PLACE, CharCliMsgShakePlace);
FRAME_BROADCAST_PAYLOAD(UI_MSG_EXPLORED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MARKER, CharCliMsgWord);   // the marker
FRAME_BROADCAST_PAYLOAD(UI_MSG_MINIMAP_DRAWING, CharCliMinimapDrawing);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MINIMAP_POINT, CharCliMsgMinimapPoint);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HERO_MOVE_ORDER, CharCliMsgHeroMoveOrder);
// Hands over a marker's record, while UI_MSG_MARKER above gives just a word that names the marker.
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_MARKER, CharCliMarkerPos);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_TEXT_VALUES, CharCliTextValues);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SKILL_SHOWN, CharCliMsgSkillShown);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SPEECH, CharCliSpeech);
FRAME_BROADCAST_PAYLOAD(UI_MSG_PET_NAME, CharCliMsgAgentId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_DIALOG, CharCliDialog);
FRAME_BROADCAST_PAYLOAD(UI_MSG_DIALOG_NOTE, CharCliMsgDialogNote);
FRAME_BROADCAST_PAYLOAD(UI_MSG_ITEM_OFFERS, CharCliItemOffers);
FRAME_BROADCAST_PAYLOAD(UI_MSG_LIST, CharCliList);
FRAME_BROADCAST_PAYLOAD(UI_MSG_LIST_PAIR, CharCliListPair);
FRAME_BROADCAST_PAYLOAD(UI_MSG_LISTS, CharCliLists);
FRAME_BROADCAST_PAYLOAD(UI_MSG_DIALOG_CLOSE_NOTE, CharCliMsgValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_TRIPLE, CharCliMsgTriple);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_PAIR, CharCliMsgPair);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MAP_BIT5, CharCliMsgPair);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MAP_BITS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_HINT, UiMsgHint);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_VALUE_122, CharCliMsgValue);
FRAME_BROADCAST_PAYLOAD(UI_MSG_OBSERVER_TEAMS, CharCliMsgTeams);
FRAME_BROADCAST_PAYLOAD(UI_MSG_NOTICE_ADDED, CharCliNotice);
FRAME_BROADCAST_PAYLOAD(UI_MSG_NOTICES_CLEARED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_ADDED, CharCliMsgQuest);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_DESCRIPTION, CharCliMsgQuest);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_CLEARED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_MARKER, CharCliMsgQuest);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_REMOVED, CharCliMsgQuestId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_ACTIVE, CharCliMsgQuest);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_MARKER_SET, CharCliMsgQuest);
// The two plain reward broadcasts share a type; UI_MSG_QUEST_REWARD_FLAGS needs another one
// because two flags stand between its item pointer and its storage.
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_REWARD, CharCliRewardList);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_REWARD_2, CharCliRewardList);
FRAME_BROADCAST_PAYLOAD(UI_MSG_DIALOG_OFFERS, CharCliDialogOffers);
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_REWARD_FLAGS, CharCliRewardFlags);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MAP_BIT6, CharCliRewardList);   // the item it unlocks
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_ADDED, CharCliMsgMission);
FRAME_BROADCAST_PAYLOAD(UI_MSG_MISSION_FLAGGED, CharCliMsgMissionId);
// Despite the name no text travels here, just the mission's id; the text is part of
// CharCliMsgMission, sent when a mission is added.
FRAME_BROADCAST_PAYLOAD(UI_MSG_QUEST_MISSION_TEXT, CharCliMsgMissionId);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SERVER_TEXT_PAIR, CharCliTextPair);
// Replacing the score is a bare signal, while appending to it brings a count, so a shared handler
// must not read a payload before it has looked at the id.
FRAME_BROADCAST_PAYLOAD(UI_MSG_SCORE_REPLACED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(UI_MSG_SCORE_APPENDED, CharCliMsgValue);   // the slice count
