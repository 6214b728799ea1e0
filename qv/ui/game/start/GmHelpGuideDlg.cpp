// The help guide dialog ("HelpGuide"): a search box that opens the wiki's search page, and a
// scrolling page of link groups about what the player deals with: quests and the current map,
// guilds, recent maps, recent skills, the character's professions and skill bar, fixed topics.
// Each group refills itself from the client modules and the guide's memory when the broadcasts
// that concern it arrive, and shows only while at least one of its links has a page.
//
// Invariants of a group:
// 1. availablePages counts the entries whose link reports its page available; only those are shown.
// 2. The group tells its parent (notify 6) when that count goes from 0 to 1 and from 1 to 0, so
//    the guide hides a group without pages.
// 3. Removing every entry brings the count back to 0 (asserted).
#include <algorithm>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "base/services/Url.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/UiScreens.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// Group types index s_groupTitles and s_fills and number the bits of sm_groupTypeOpenBits, so a
// new type needs an entry in both tables and a higher count here.
constexpr uint32_t HELP_ENTRY_GROUP_TYPES = 6;
// Set for the groups of the lower list only. GroupCreate makes a header just when it is set, so
// the topics group has nothing to close it by.
constexpr uint32_t GROUP_STYLE_HEADER = 0x1000;
// Capacity, in characters, of both the typed search text and the URL built from it.
constexpr uint32_t URL_CHARS = 256;
constexpr float SEARCH_BUTTON_MIN_W = 100;
constexpr float SEARCH_GAP = 3;
constexpr float GROUP_INDENT = 18;
constexpr float LISTS_GAP = 12;
// Takes one parameter, the coded name of the profession; TEXT_MAP_ENTRY below takes two, the map's
// name and its type word.
constexpr uint32_t TEXT_PROFESSION_ENTRY = 70157;
constexpr uint32_t TEXT_MAP_ENTRY = 70139;

// Each value is also the group's child code in its list. The order in which the groups are added
// is set apart from this, in ContentCreate.
enum : uint32_t {
    GROUP_QUESTS = 0,
    GROUP_GUILDS = 1,
    GROUP_RECENT_MAPS = 2,
    GROUP_RECENT_SKILLS = 3,
    GROUP_CHARACTER = 4,
    GROUP_TOPICS = 5,
};

// Codes for three different parents, unique only within one of them: 0 is the search button in the
// dialog, the topics list in the content and the header in a group.
enum : uint32_t {
    DLG_CHILD_SEARCH_BUTTON = 0,
    DLG_CHILD_SEARCH_BOX = 1,
    DLG_CHILD_SEPARATOR = 2,
    DLG_CHILD_VIEW = 3,
    CONTENT_CHILD_TOPICS = 0,
    CONTENT_CHILD_GROUPS = 1,
    CONTENT_CHILD_TOPICS_LABEL = 2,
    CONTENT_CHILD_GROUPS_LABEL = 3,
    GROUP_CHILD_HEADER = 0,
    GROUP_CHILD_ENTRIES = 1,
};

// Any of these makes the guild group read all names anew, so the handler need not know which one
// came.
constexpr uint32_t s_guildMsgs[] = {GUILD_UI_MSG_LINK_ADDED,    GUILD_UI_MSG_LINK_REMOVED,
                                    GUILD_UI_MSG_LINKS_CLEARED, GUILD_UI_MSG_HALL_JOINED,
                                    GUILD_UI_MSG_HALL_LEFT,     GUILD_UI_MSG_AUTH_REQUESTED,
                                    GUILD_UI_MSG_INVITE,        GUILD_UI_MSG_INVITE_REMOVED};

// Indexed by group type. The last title is the same text that ContentCreate puts as a label over
// the topics list, whose group has no header to show it.
const uint32_t s_groupTitles[HELP_ENTRY_GROUP_TYPES] = {69095, 70159, 70160, 70161, 70162, 69096};

// The fixed topics: {entry text, URL id}.
constexpr uint32_t s_topics[][2] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// Which group types are open, one bit each; made when the group class is first used, with every
// group open, and dropped with the class. UI thread.
CBitArray* sm_groupTypeOpenBits;

// State of one group frame, allocated on FRAME_MSG_CREATE and deleted on FRAME_MSG_DESTROY.
// nextEntryCode only rises, through refills too, so a new entry does not take the code of one just
// destroyed.
struct CHelpEntryGroupFrame {
    FrameId frame;
    uint32_t groupType;
    uint32_t nextEntryCode;
    uint32_t availablePageCount;
};

uint32_t HelpEntryGroupProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Looked up by code each time instead of being stored; GroupRemoveEntries relies on getting 0 when
// there is no list.
FrameId GroupEntries(const CHelpEntryGroupFrame& group) {
    return FrameGetChild(group.frame, GROUP_CHILD_ENTRIES);
}

// Counts a link whose page became available or went away, telling the guide when the group
// gains its first page or loses its last.
void GroupCountPage(CHelpEntryGroupFrame& group, bool available) {
    // With three links turning up, only the step from 0 to 1 notifies the guide; 1 to 2 and 2 to 3
    // are silent. On the way down 3 to 2 and 2 to 1 are silent, and 1 to 0 notifies.
    if (available) {
        if (group.availablePageCount++ == 0)
            FrameMsgNotify(group.frame, FRAME_NOTIFY_EX, 1, 0);
    } else {
        // The count is unsigned: one removal too many would wrap it to 4294967295 and the group
        // would seem to have pages from then on.
        ASSERT(group.availablePageCount);
        if (--group.availablePageCount == 0)
            FrameMsgNotify(group.frame, FRAME_NOTIFY_EX, 0, 0);
    }
}

// Runs before every fill and when the entries list is being destroyed. Without a list there is
// nothing to count out.
void GroupRemoveEntries(CHelpEntryGroupFrame& group) {
    const FrameId entries = GroupEntries(group);
    if (!entries)
        return;
    // Asks for the first child anew on each pass, since the previous one has been destroyed; no
    // position is kept that could go stale.
    while (const FrameId entry = FrameGetRelative(entries, FRAME_REL_CHILD_FIRST, 0)) {
        // An entry's shown state is the record of whether it was counted, so it has to be read
        // before the entry is destroyed.
        if (FrameIsShown(entry))
            GroupCountPage(group, false);
        FrameDestroy(entry);
    }
    // Anything left here means that showing an entry and counting it got out of step somewhere.
    // Whoever changes one must change the other.
    ASSERT_TEXT(!group.availablePageCount, "!m_availablePageCount");
}

// A link entry: made hidden, shown only when its page is available.
FrameId GroupAddEntry(CHelpEntryGroupFrame& group, const char16_t* codedText) {
    // The entry starts out uncounted as well as hidden. The caller must give the link its target
    // and then call GroupEntryReady, or it stays that way.
    const FrameId entry = CtlFrameListAddItem(GroupEntries(group), 0x1000 | FRAME_STYLE_HIDDEN,
                                              group.nextEntryCode++, UiCtlWebLinkProc, nullptr);
    ASSERT(entry);
    FrameMsgSend(entry, UI_WEBLINK_MSG_SET_TEXT, const_cast<char16_t*>(codedText), nullptr);
    return entry;
}

// Asks the link about its page once it knows which page it opens.
void GroupEntryReady(CHelpEntryGroupFrame& group, FrameId entry) {
    // Starts at 0, so a link that writes no answer is taken as having no page.
    uint32_t available = 0;
    FrameMsgSend(entry, UI_WEBLINK_MSG_IS_AVAILABLE, nullptr, &available);
    // A link without a page stays in the list, hidden, so that GroupOnNotify can show and count it
    // if its page turns up later.
    if (available)
        GroupCountPage(group, true);
    FrameShow(entry, available != 0);
}

// Adds a link whose target is a single word. `msg` tells the link what `value` is: a quest, a
// skill, a profession or a URL id. The target is sent before the link is asked about its page,
// because the answer depends on it.
void GroupAddWordEntry(CHelpEntryGroupFrame& group, const char16_t* text, uint32_t msg,
                       uint32_t value) {
    const FrameId entry = GroupAddEntry(group, text);
    FrameMsgSend(entry, msg, FrameMsgWord(value), nullptr);
    GroupEntryReady(group, entry);
}

// Shared by the current map and the recent maps. For a row of type 0, mapKind 0 gives the type
// word 70144 and any other kind gives 70143.
void GroupAddMapEntry(CHelpEntryGroupFrame& group, uint32_t missionId, uint32_t mapKind) {
    // The row is read at once, so missionId must be one the tables have. For recent maps
    // HelpGuideRememberMap has already turned away ids from MISSIONS up.
    const ConstMissionClientData* row = ConstMissionGetClientData(missionId);
    const uint32_t typeWord = HelpGuideGetMapTypeTextId(missionId, row->type, mapKind);
    // Both coded texts are needed at the same time as parameters of the entry's text, so each gets
    // a buffer of its own.
    TextBuffer name, type;
    TextEncodeToBuffer(&name, row->nameTextId);
    TextEncodeToBuffer(&type, typeWord);
    const FrameId entry =
        GroupAddEntry(group, TextEncodeParams(TEXT_MAP_ENTRY, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                                              TEXT_PARAM_CODED_FIRST + 1, type.Ptr(), 0));
    UiWebLinkMission mission = {missionId, mapKind};
    FrameMsgSend(entry, UI_WEBLINK_MSG_MISSION, &mission, nullptr);
    GroupEntryReady(group, entry);
}

// One link for each quest, then at most one for the current map.
void GroupFillQuests(CHelpEntryGroupFrame& group) {
    CharCliScreens& client = CharCliGetScreens();
    uint32_t iterator = 0;
    // The iterator starts at 0 and is carried from call to call; 0xffffffff marks the end, so it
    // cannot be used as a quest id.
    for (uint32_t quest; (quest = client.CharCliQuestEnum(&iterator)) != 0xffffffff;) {
        CharCliQuestTexts texts = {};
        client.CharCliQuestGetTexts(quest, &texts);
        GroupAddWordEntry(group, texts.name, UI_WEBLINK_MSG_QUEST, quest);
    }
    iterator = 0;
    // Only whether there is a mission quest matters here. One or several give the same single
    // entry, for the map the player is on.
    if (client.CharCliMissionQuestEnum(&iterator) != 0xffffffff) {
        MissionCliScreens& mission = MissionCliGetScreens();
        GroupAddMapEntry(group, mission.MissionCliGetMapId(), mission.MissionCliGetMap());
    }
}

void GroupFillGuilds(CHelpEntryGroupFrame& group) {
    // Holds pointers to the names and not copies, so the names must stay valid until the loop
    // ends.
    TArray<const char16_t*> seen;
    uint32_t cursor = 0;
    while (const char16_t* name = GuildCliGetScreens().GuildCliNextName(&cursor)) {
        // Compares the text and not the pointers, so one name met at two addresses is still listed
        // once.
        if (std::any_of(seen.begin(), seen.end(),
                        [name](const char16_t* other) { return StrCmp(other, name) == 0; }))
            continue;
        seen.Add(name);
        // A guild's name is plain text and not a coded one, so it is wrapped as a literal for
        // display. The link's target below is the bare name.
        const FrameId entry = GroupAddEntry(
            group, TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name, 0));
        FrameMsgSend(entry, UI_WEBLINK_MSG_GUILD, const_cast<char16_t*>(name), nullptr);
        GroupEntryReady(group, entry);
    }
}

void GroupFillRecentMaps(CHelpEntryGroupFrame& group) {
    HelpGuideMap maps[HELP_GUIDE_RECENT_MAPS];
    // The call returns how many maps are remembered, not how many it copied, so the minimum keeps
    // the loop within the array.
    const uint32_t count = std::min<uint32_t>(HelpGuideGetRecentMaps(maps, HELP_GUIDE_RECENT_MAPS),
                                              HELP_GUIDE_RECENT_MAPS);
    for (uint32_t i = 0; i < count; ++i)
        GroupAddMapEntry(group, maps[i].missionId, maps[i].mapKind);
}

// Used for both the recent skills and the bar. The skill's number picks its name and is also the
// link's target.
void GroupAddSkillEntry(CHelpEntryGroupFrame& group, uint32_t skill) {
    GroupAddWordEntry(group, TextEncode(ConstSkillGetData(skill)->nameTextId), UI_WEBLINK_MSG_SKILL,
                      skill);
}

// The controlled character's bar, slot by slot; 0 for an empty slot.
void GroupReadBar(uint32_t bar[HELP_GUIDE_BAR_SLOTS]) {
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t agent = client.CharCliAgentGetControlled();
    for (uint32_t slot = 0; slot < HELP_GUIDE_BAR_SLOTS; ++slot) {
        // The call wants a place for this second value, but the guide has no use for it.
        uint32_t copy = 0;
        bar[slot] = 0;
        // A slot that could not be read counts as empty, whatever the call left in it.
        if (!client.CharCliSkillBarGet(agent, slot, &bar[slot], &copy))
            bar[slot] = 0;
    }
}

// Skills on the bar are left out here, as the character group lists them. With 5 and 9 on the bar
// and 9, 12, 5, 30 remembered, the links are 12 and 30, in that order.
void GroupFillRecentSkills(CHelpEntryGroupFrame& group) {
    uint32_t bar[HELP_GUIDE_BAR_SLOTS];
    GroupReadBar(bar);
    uint32_t listed[HELP_GUIDE_LISTED_SKILLS];
    const uint32_t count = HelpGuideListRecentSkills(bar, listed);
    for (uint32_t i = 0; i < count; ++i)
        GroupAddSkillEntry(group, listed[i]);
}

// The profession's name is encoded first and then set into the entry's text, so it needs a buffer
// that lasts until the entry is added.
void GroupAddProfession(CHelpEntryGroupFrame& group, uint32_t profession) {
    TextBuffer name;
    TextEncodeToBuffer(&name, ConstCharGetProfessionNameTextId(profession));
    GroupAddWordEntry(
        group, TextEncodeParams(TEXT_PROFESSION_ENTRY, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0),
        UI_WEBLINK_MSG_PROFESSION, profession);
}

// Links the primary profession, the secondary one if there is one, then the skills in slot order.
// This list is not sorted, so the order of these calls is the order of adding.
void GroupFillCharacter(CHelpEntryGroupFrame& group) {
    CharCliScreens& client = CharCliGetScreens();
    const uint32_t agent = client.CharCliAgentGetControlled();
    GroupAddProfession(group, client.CharCliAgentGetPrimaryProfession(agent));
    // 0 means that the character has no secondary profession.
    if (const uint32_t secondary = client.CharCliAgentGetSecondaryProfession(agent))
        GroupAddProfession(group, secondary);
    uint32_t bar[HELP_GUIDE_BAR_SLOTS];
    GroupReadBar(bar);
    for (uint32_t skill : bar)
        if (skill)
            GroupAddSkillEntry(group, skill);
}

// These links depend on nothing that changes during play, so GroupCreate registers no broadcast
// for them.
void GroupFillTopics(CHelpEntryGroupFrame& group) {
    for (const auto& topic : s_topics)
        GroupAddWordEntry(group, TextEncode(topic[0]), UI_WEBLINK_MSG_URL, topic[1]);
}

// Always rebuilds from nothing, so no caller has to work out what changed. A group that had pages
// therefore notifies 0 while it is emptied and 1 again with its first available page, even if the
// links end up the same.
void GroupFill(CHelpEntryGroupFrame& group) {
    GroupRemoveEntries(group);
    using FFill = void (*)(CHelpEntryGroupFrame&);
    // Must keep the order of the GROUP_ values, since the type is used as the index unchecked;
    // GroupCreate has asserted its range.
    static const FFill s_fills[HELP_ENTRY_GROUP_TYPES] = {
        GroupFillQuests,       GroupFillGuilds,    GroupFillRecentMaps,
        GroupFillRecentSkills, GroupFillCharacter, GroupFillTopics};
    s_fills[group.groupType](group);
    // The links were placed before they had their texts: sort them now that they have.
    if (group.groupType == GROUP_QUESTS || group.groupType == GROUP_GUILDS)
        CtlFrameListResort(GroupEntries(group));
}

// Entries of quests and guilds sort by their display text, digit runs read as numbers.
uint32_t GroupEntryAfter(FrameId a, FrameId b) {
    // Returns 1 when `a` belongs after `b`. "Guild 10" against "Guild 2" gives 1, where a plain
    // comparison of characters would put "Guild 10" first. A link without text compares as an
    // empty string.
    TArray<char16_t> textA, textB;
    FrameMsgSend(a, UI_WEBLINK_MSG_GET_TEXT, nullptr, &textA);
    FrameMsgSend(b, UI_WEBLINK_MSG_GET_TEXT, nullptr, &textB);
    return CtlStrCmpNatural(textA.Count() ? textA.Ptr() : u"", textB.Count() ? textB.Ptr() : u"") >
           0;
}

bool GroupIsOpen(uint32_t groupType) {
    return sm_groupTypeOpenBits->BitTest(groupType) != 0;
}

// Builds the header and the list, fills the list, and registers for broadcasts last.
void GroupCreate(FrameId frame, CHelpEntryGroupFrame& group, uint32_t styles) {
    // Checked before the type is first used, as a bit number here and as a table index further
    // down.
    ASSERT_TEXT(group.groupType < HELP_ENTRY_GROUP_TYPES, "m_groupType < HELP_ENTRY_GROUP_TYPES");
    const bool open = GroupIsOpen(group.groupType);
    FrameId header = 0;
    if (styles & GROUP_STYLE_HEADER) {
        header =
            FrameCreate(frame, 0x300, GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, nullptr, nullptr);
        // The open state is kept by type and not by frame, so a new group starts as the last one
        // of its type was left, until the class is released.
        FrameMsgSend(header, UI_GROUPHEADER_MSG_SET_OPEN, FrameMsgWord(open), nullptr);
    }
    const FrameId entries =
        FrameCreate(frame, 0x300, GROUP_CHILD_ENTRIES, CtlFrameListProc, nullptr, nullptr);
    ASSERT(entries);
    FrameShow(entries, open);
    // The list needs the comparator before GroupFill runs, because GroupFill ends by having these
    // two lists sorted again.
    if (group.groupType == GROUP_QUESTS || group.groupType == GROUP_GUILDS)
        FrameMsgSend(entries, 84, reinterpret_cast<void*>(GroupEntryAfter), nullptr);
    GroupFill(group);
    if (header)
        FrameMsgSend(header, UI_GROUPHEADER_MSG_SET_NAME,
                     const_cast<char16_t*>(TextEncode(s_groupTitles[group.groupType])), nullptr);
    // A broadcast refills the group only if it is registered here; GroupOnBroadcast itself does
    // not look at the group's type.
    const auto follow = [frame](uint32_t msg) { FrameMsgRegister(frame, msg); };
    switch (group.groupType) {
        case GROUP_QUESTS:
            for (uint32_t msg : {UI_MSG_QUEST_ADDED, UI_MSG_QUEST_REMOVED, UI_MSG_MISSION_ADDED})
                follow(msg);
            break;
        case GROUP_GUILDS:
            for (uint32_t msg : s_guildMsgs)
                follow(msg);
            break;
        case GROUP_RECENT_MAPS:
            follow(GM_MSG_RECENT_MAPS_CHANGED);
            break;
        case GROUP_RECENT_SKILLS:
            // A change of the bar matters here too: a skill put on the bar leaves this list, and
            // one taken off may come back to it.
            follow(UI_MSG_HOTKEY_BAR);
            follow(GM_MSG_RECENT_SKILLS_CHANGED);
            break;
        case GROUP_CHARACTER:
            follow(UI_MSG_PROFESSIONS);
            follow(UI_MSG_HOTKEY_BAR);
            break;
        default:
            break;
    }
}

// The broadcasts: the agent messages only for the controlled character.
void GroupOnBroadcast(CHelpEntryGroupFrame& group, uint32_t msgId, const void* payload) {
    // Both messages start with an agent's id. Without this test, a change to some other agent
    // would rebuild the links for nothing.
    if (msgId == UI_MSG_PROFESSIONS || msgId == UI_MSG_HOTKEY_BAR) {
        // A message without payload counts as agent 0.
        const uint32_t agent = payload ? *static_cast<const uint32_t*>(payload) : 0;
        if (agent != CharCliGetScreens().CharCliAgentGetControlled())
            return;
    }
    // The message's contents are not used: the new state is read from the client modules and the
    // guide's memory.
    GroupFill(group);
}

void GroupOnNotify(CHelpEntryGroupFrame& group, const FrameNotify& notify) {
    if (notify.childCode == GROUP_CHILD_HEADER && notify.notifyId == UI_GROUPHEADER_NOTIFY_OPEN) {
        const bool open = notify.p1 != 0;
        // Closing hides the list but keeps its entries and the page count, so the guide goes on
        // showing the group's header, by which it can be opened again.
        FrameShow(GroupEntries(group), open);
        if (open)
            sm_groupTypeOpenBits->BitSet(group.groupType);
        else
            sm_groupTypeOpenBits->BitClear(group.groupType);
        // Opening or closing changes both where the children go and how tall the group wants to
        // be.
        FrameInvalidateLayout(group.frame);
        FrameInvalidateSize(group.frame);
    } else if (notify.childCode == GROUP_CHILD_ENTRIES &&
               notify.notifyId == FRAME_NOTIFY_DESTROYING) {
        // Counts the entries out before the list is gone, so the count ends at 0 here as it does
        // on a refill.
        GroupRemoveEntries(group);
    } else if (notify.childCode == GROUP_CHILD_ENTRIES &&
               notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // A link's page came or went.
        const auto* item = reinterpret_cast<const FrameNotify*>(notify.p1);
        // The list wraps what its items report: p1 of its own notify is the address of the link's,
        // which holds the link's frame and the new state in p2.
        if (item->notifyId != UI_WEBLINK_NOTIFY_AVAILABLE)
            return;
        const bool available = item->p2 != 0;
        // A link may report the state it already has. Counting that again would leave the count
        // too high, or bring it to 0 while links are still shown.
        if (available == FrameIsShown(item->childId))
            return;
        GroupCountPage(group, available);
        FrameShow(item->childId, available);
    }
}

// The header at the top on the left, the entries below it, indented. Measuring walks the same.
void GroupArrange(FrameId frame, float w, float h, Vector2* measured) {
    // When measuring, the lower edge is set far down, so the children's heights add up without
    // being cut off at the available height.
    RectF margins = measured ? RectF{0, -10000, w, h} : RectF{0, 0, w, h};
    Vector2 occupied = {0, 0};
    const uint32_t headerFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
    const uint32_t listFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
    // The topics group has no header, so its list starts right at the top.
    if (const FrameId header = FrameGetChild(frame, GROUP_CHILD_HEADER)) {
        FrameMarginsParams params = {};
        if (measured)
            FrameMarginsMeasure(header, headerFlags, &margins, &occupied, &params);
        else
            FrameMarginsPlace(header, headerFlags, &margins, &params);
    }
    // The indent narrows the room for the list in both modes; measuring also has to add it to the
    // occupied size.
    if (measured)
        FrameMarginsMeasureInset(GROUP_INDENT, FRAME_MARGINS_LEFT, &margins, &occupied);
    else
        FrameMarginsShrink(GROUP_INDENT, FRAME_MARGINS_LEFT, &margins);
    const FrameId entries = FrameGetChild(frame, GROUP_CHILD_ENTRIES);
    // A closed group takes no room for its entries and shrinks to its header.
    if (entries && FrameIsShown(entries)) {
        FrameMarginsParams params = {};
        if (measured)
            FrameMarginsMeasure(entries, listFlags, &margins, &occupied, &params);
        else
            FrameMarginsPlace(entries, listFlags, &margins, &params);
    }
    if (measured)
        *measured = occupied;
}

uint32_t HelpEntryGroupProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Null until FRAME_MSG_CREATE has stored the state. The first-use and release cases work only
    // on the class-wide bits and do not touch it.
    auto* group = static_cast<CHelpEntryGroupFrame*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE:
            ASSERT(!sm_groupTypeOpenBits);
            sm_groupTypeOpenBits = new CBitArray;
            // (1 << 6) - 1 is 63, the six low bits set: one for each group type.
            sm_groupTypeOpenBits->SetBits(0, HELP_ENTRY_GROUP_TYPES,
                                          (1u << HELP_ENTRY_GROUP_TYPES) - 1);
            return 0;
        case FRAME_MSG_PROC_RELEASE:
            delete sm_groupTypeOpenBits;
            sm_groupTypeOpenBits = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CREATE:
            // The first word of the payload is the creation parameter, in which ContentAddGroup
            // passes the group type.
            group = new CHelpEntryGroupFrame{
                frame, FrameMsgValue(*static_cast<void* const*>(payload)), 0, 0};
            *hdr->param = group;
            // The state must be stored before this call: creating and filling children can send
            // notifies back to this procedure, which uses `group` without a test.
            GroupCreate(frame, *group, hdr->styles);
            return 0;
        case FRAME_MSG_DESTROY:
            delete group;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            GroupOnNotify(*group, *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            GroupArrange(frame, layout->clientW, layout->clientH, nullptr);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            GroupArrange(frame, ideal->availW, ideal->availH, ideal->size);
            return 0;
        }
        // Lets the parent ask for the state at any time, where the notifies tell it only about
        // changes.
        case HELP_GUIDE_GROUP_MSG_PAGES_AVAILABLE:
            ASSERT_TEXT(out, "pagesAreAvailable");
            *static_cast<uint32_t*>(out) = group->availablePageCount != 0;
            return 0;
        default:
            // The group gets only the broadcasts it registered for, so all of them are taken as a
            // reason to refill.
            if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST) {
                GroupOnBroadcast(*group, hdr->msgId, payload);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// ---- Guide content: the fixed topics, then the other groups under their headers ----

FrameId ContentAddGroup(FrameId list, uint32_t styles, uint32_t groupType) {
    // The type is given twice: as the child code, and as the parameter from which the new group
    // learns what it is.
    const FrameId group =
        CtlFrameListAddItem(list, styles, groupType, HelpEntryGroupProc, FrameMsgWord(groupType));
    ASSERT(group);
    // The group has filled itself while being created, so its first state is asked for here. Later
    // changes reach HelpGuideContentProc as notifies.
    uint32_t available = 0;
    FrameMsgSend(group, HELP_GUIDE_GROUP_MSG_PAGES_AVAILABLE, nullptr, &available);
    FrameShow(group, available != 0);
    return group;
}

void ContentCreate(FrameId frame) {
    const FrameId topics =
        FrameCreate(frame, 0, CONTENT_CHILD_TOPICS, CtlFrameListProc, nullptr, nullptr);
    ContentAddGroup(topics, 0, GROUP_TOPICS);
    const FrameId groups =
        FrameCreate(frame, 0x1000, CONTENT_CHILD_GROUPS, CtlFrameListProc, nullptr, nullptr);
    // The order of adding, which is not that of the enum.
    for (uint32_t type :
         {GROUP_QUESTS, GROUP_CHARACTER, GROUP_RECENT_SKILLS, GROUP_RECENT_MAPS, GROUP_GUILDS})
        ContentAddGroup(groups, GROUP_STYLE_HEADER, type);
    // The labels are made after the lists but stand above them: ContentArrange places the children
    // by code, so the order of creation does not matter.
    for (auto [code, textId] : {std::pair{CONTENT_CHILD_TOPICS_LABEL, 69096u},
                                std::pair{CONTENT_CHILD_GROUPS_LABEL, 70163u}}) {
        const FrameId label = FrameCreate(frame, 0x80300, code, CtlTextProc,
                                          const_cast<char16_t*>(TextEncode(textId)), nullptr);
        FrameSetTextStyle(label, 8);
    }
}

// Label and list of the topics from the top, a gap, then label and list of the other groups.
void ContentArrange(FrameId frame, float w, float h, Vector2* measured) {
    // Measures with an open lower edge, as GroupArrange does. The whole page may be taller than
    // the dialog, since it sits in a scrolling view.
    RectF margins = measured ? RectF{0, -10000, w, h} : RectF{0, 0, w, h};
    Vector2 occupied = {0, 0};
    const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
    // Placing and measuring share one walk, so the measured height cannot drift from the layout.
    // Each child takes its height off the top, and the next one starts below it.
    const auto place = [&](uint32_t code) {
        const FrameId child = FrameGetChild(frame, code);
        if (!child)
            return;
        FrameMarginsParams params = {};
        if (measured)
            FrameMarginsMeasure(child, flags, &margins, &occupied, &params);
        else
            FrameMarginsPlace(child, flags, &margins, &params);
    };
    place(CONTENT_CHILD_TOPICS_LABEL);
    place(CONTENT_CHILD_TOPICS);
    // The gap is not a child, so it has to be taken off the margins, and when measuring added to
    // the size, by hand.
    if (measured)
        FrameMarginsMeasureInset(LISTS_GAP, FRAME_MARGINS_TOP, &margins, &occupied);
    else
        FrameMarginsShrink(LISTS_GAP, FRAME_MARGINS_TOP, &margins);
    place(CONTENT_CHILD_GROUPS_LABEL);
    place(CONTENT_CHILD_GROUPS);
    if (measured)
        *measured = occupied;
}

uint32_t HelpGuideContentProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;
        case FRAME_MSG_CREATE:
            ContentCreate(frame);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            // A group gained its first page or lost its last.
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Only the two lists hold groups; notifies from the labels are dropped.
            if ((notify->childCode != CONTENT_CHILD_TOPICS &&
                 notify->childCode != CONTENT_CHILD_GROUPS) ||
                notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
                return 0;
            const auto* item = reinterpret_cast<const FrameNotify*>(notify->p1);
            // p1 is the 1 or 0 that GroupCountPage sent. childId is the group's own frame, so
            // nothing has to be looked up.
            if (item->notifyId == FRAME_NOTIFY_EX)
                FrameShow(item->childId, item->p1 != 0);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            ContentArrange(frame, layout->clientW, layout->clientH, nullptr);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            ContentArrange(frame, ideal->availW, ideal->availH, ideal->size);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// ---- Dialog ----

void DialogCreate(FrameId frame) {
    FrameCreate(frame, 0x20100, DLG_CHILD_SEARCH_BUTTON, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(70138)), nullptr);
    FrameCreate(frame, 0x100, DLG_CHILD_SEARCH_BOX, UiCtlEditProc, nullptr, nullptr);
    FrameCreate(frame, 0x2100, DLG_CHILD_SEPARATOR, UiCtlArtBoxProc, nullptr, nullptr);
    // The guide's page is not created here but described to the view, which is given the procedure
    // to run it with.
    CtlViewChildDesc page = {0, HelpGuideContentProc, nullptr};
    FrameCreate(frame, 0x20100, DLG_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
}

// The search button at the top right, at least 100 wide; the search box to its left up to 3
// units before it, centred on its height; under them the separator and the scrolling guide.
void DialogLayout(FrameId frame, float w, float h) {
    const FrameId button = FrameGetChild(frame, DLG_CHILD_SEARCH_BUTTON);
    const FrameId box = FrameGetChild(frame, DLG_CHILD_SEARCH_BOX);
    // In a dialog of 400 by 300 with an ideal button of 80 by 24, the button becomes 100 wide and
    // is placed at x 300, y 276.
    Vector2 buttonSize = FrameGetIdealSizeUnbounded(button);
    buttonSize.x = std::max(buttonSize.x, SEARCH_BUTTON_MIN_W);
    const Vector2 buttonPos = {w - buttonSize.x, h - buttonSize.y};   // y grows upward
    FrameSetRect(button, &buttonPos, &buttonSize);
    // In that example the box gets 297 of width. The lower bound of 0 is for a dialog too narrow
    // for button and gap together.
    const Vector2 room = {std::max(0.f, buttonPos.x - SEARCH_GAP), buttonSize.y};
    const Vector2 boxIdeal = FrameGetIdealSize(box, &room);
    // A box taller than the button is cut to its height. One 20 high is placed at y 276 + (24 -
    // 20) / 2 = 278.
    const Vector2 boxSize = {room.x, std::min(boxIdeal.y, buttonSize.y)};
    const Vector2 boxPos = {0, buttonPos.y + (buttonSize.y - boxSize.y) / 2};
    FrameSetRect(box, &boxPos, &boxSize);
    RectF margins = {0, 0, w, h};
    // Button and box were placed by hand, so their row has to be taken off before the margins are
    // used for the rest.
    FrameMarginsShrink(buttonSize.y, FRAME_MARGINS_TOP, &margins);
    FrameMarginsParams params = {};
    FrameMarginsPlace(FrameGetChild(frame, DLG_CHILD_SEPARATOR),
                      FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &margins,
                      &params);
    params = {};
    // Must come after the separator, which has used up its own height; the view fills all that is
    // left.
    FrameMarginsPlace(FrameGetChild(frame, DLG_CHILD_VIEW),
                      FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_Y,
                      &margins, &params);
}

// An empty box opens the wiki itself, a text its search page.
void DialogSearch(FrameId frame) {
    // Zeroed, so the text reads as empty if the box writes nothing. The capacity goes along in the
    // message.
    char16_t text[URL_CHARS] = {};
    FrameMsgSend(FrameGetChild(frame, DLG_CHILD_SEARCH_BOX), CTL_EDIT_MSG_GET_TEXT,
                 FrameMsgWord(URL_CHARS), text);
    char url[URL_CHARS];
    if (text[0])
        UrlBuildSearch(text, URL_CHARS, url);
    else
        UrlGet(URL_ID_WIKI, URL_CHARS, url);
    UiGetScreens().UiOpenUrlA(url);
}

}   // namespace

uint32_t HelpGuideDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            DialogCreate(frame);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Enter is passed on as a click of the button, so both ways of searching end in the
            // one call of DialogSearch below.
            if (notify->childCode == DLG_CHILD_SEARCH_BOX &&
                notify->notifyId == CTL_EDIT_NOTIFY_ENTER)
                FrameMsgSend(FrameGetChild(frame, DLG_CHILD_SEARCH_BUTTON), CTL_BTN_MSG_CLICK,
                             nullptr, nullptr);
            else if (notify->childCode == DLG_CHILD_SEARCH_BUTTON &&
                     notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
                DialogSearch(frame);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            DialogLayout(frame, layout->clientW, layout->clientH);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
