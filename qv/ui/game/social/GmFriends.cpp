// The friends dialog: the player's own name and status above five collapsible groups of the
// friends list (online and offline friends, ignored players, recent party members and trade
// partners), with an add box on the friends' and the ignored groups and a rename box per entry.
// While the authentication connection is not ready the dialog shows the re-authentication panel.
//
// Transitions of an add box:
//   1. open: its category has room (GroupSetLimit, from UpdateLimits) and the group is expanded;
//   2. pending: Enter sent a name (GroupOnBoxNotify), the box stays shown but disabled;
//   3. the friends list answered (FRIEND_UI_MSG_ADDED / _CHANGED / _REMOVED / _REFUSED): the box
//      is enabled again (GroupReopen), and it closes when the answer filled its category.
// The answer never opens a box the limit closed.
#include <algorithm>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "net/services/ConstFilterChat.h"
#include "net/services/GmName.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/comm/CommCli.h"
#include "qv/const/Const.h"
#include "qv/friend/Friend.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/UiReauth.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/msg/GmBroadcast.h"

namespace {

// The controlled player's own name as a coded string ("" without one).
const char16_t* SocialPlayerName() {
    const char16_t* name =
        CharCliGetScreens().CharCliPlayerGetName(MissionCliGetScreens().MissionCliGetPlayerId());
    return name ? name : u"";
}

// Declared ahead because each class creates child frames by procedure, while the procedures need
// the finished classes and so stand at the end of the namespace.
uint32_t FriendsContentProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FriendsHeaderProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FriendsGroupProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FriendsRowProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FriendsRenameProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The values are grouped by the frame that owns them and repeat between groups. GROUP_NOTIFY_NAME
// and ROW_NOTIFY_ACTION are both 6, and GROUP_MSG_ADD_ROW and ROW_MSG_GET_NAME are both
// FRAME_MSG_EX, which works because each is sent to or from a different kind of frame.
enum : uint32_t {
    DLG_CHILD_CONTENT = 0,
    DLG_CHILD_REAUTH = 1,
    // The rename box sits on the dialog, where no frame list takes it for an item of its own.
    DLG_CHILD_RENAME = 5,
    DLG_CHILD_STYLES = 0x80,

    CONTENT_CHILD_VIEW = 0,
    CONTENT_VIEW_STYLES = 0x20080,
    PAGE_ITEM_HEADER = 1,
    // Group index plus 2 gives the page item code, so groups 0 to 4 take codes 2 to 6. The switch
    // in AddName spells these codes out and has to change together with this value.
    PAGE_ITEM_GROUP_FIRST = 2,

    HEADER_CHILD_NAME = 0,
    HEADER_CHILD_LABEL = 1,
    HEADER_CHILD_STATUS = 2,
    HEADER_NAME_STYLES = 0xA0000,
    HEADER_NAME_COLOR = 0xFFFFEAB8,
    TEXT_STATUS_LABEL = 490,

    GROUP_ITEM_ADD_FRIEND = 1,
    GROUP_ITEM_ADD_IGNORED = 2,
    GROUP_ITEM_ROWS = 3,
    GROUP_ITEM_HEADER = 4,
    GROUP_STYLES = 0x300,
    GROUP_BOX_STYLES = 0x92E000,
    GROUP_RENAME_STYLES = 0x30,
    GROUP_MSG_ADD_ROW = FRAME_MSG_EX,   // const FriendRecord*
    GROUP_MSG_SET_LIMIT = 71,           // word: the add boxes have room
    GROUP_MSG_REMOVE_ROW = 72,          // word: the entry's id
    GROUP_MSG_REOPEN = 73,              // word: 1 also empties the boxes
    GROUP_NOTIFY_NAME = 6,              // p1: the typed name, normalised
    TEXT_ADD_FRIEND_HINT = 497,
    TEXT_ADD_IGNORED_HINT = 498,

    // The low six bits go to the action control of a row, and bit 0 is also tested alone by the
    // row to allow a whisper by double click. The two bits above them choose the add box of a
    // group.
    GROUP_FLAG_ACTIONS = 0x3F,
    GROUP_FLAG_ADD_FRIEND = 0x40,
    GROUP_FLAG_ADD_IGNORED = 0x80,

    ROW_CHILD_ACTION = 0,
    ROW_CHILD_NAME = 1,
    ROW_CHILD_STATUS = 2,
    ROW_MSG_GET_NAME = FRAME_MSG_EX,   // out const char16_t**
    ROW_NOTIFY_ACTION = 6,             // p1: the action
    ROW_NAME_STYLES_NORMAL = 0xA0000,
    ROW_NAME_STYLES_DIM = 0xA0002,
    ROW_COLOR_HOVER = 0xFFFFF5DF,
    ROW_COLOR_STATUS = 0xFFF0F0F0,
    ACTION_NOTIFY_CHOSEN = 9,
    TEXT_NAME_WITH_CHARACTER = 489,
    TEXT_MAP_AFTER_NAME = 2067,

    // These values arrive as p1 of ACTION_NOTIFY_CHOSEN, are passed on unchanged by the row, and
    // are carried out in CFriendsGroup::OnRowNotify.
    ACTION_WHISPER = 0,
    ACTION_MAKE_FRIEND = 1,
    ACTION_REMOVE = 2,
    ACTION_IGNORE = 3,
    ACTION_REMOVE_IGNORED = 4,
    ACTION_RENAME = 5,

    RENAME_CHILD_ACCEPT = 0,
    RENAME_CHILD_CANCEL = 1,
    RENAME_CHILD_OLD_LABEL = 2,
    RENAME_CHILD_OLD_NAME = 3,
    RENAME_CHILD_NEW_LABEL = 4,
    RENAME_CHILD_NEW_NAME = 5,
    RENAME_CHILD_WARNING = 6,
    RENAME_WARNING_COLOR = 0xFFFC423B,
    TEXT_RENAME_ACCEPT = 445,
    TEXT_RENAME_CANCEL = 444,
    TEXT_RENAME_OLD = 87531,
    TEXT_RENAME_NEW = 87532,
    TEXT_RENAME_INVALID = 715,
    TEXT_RENAME_FILTERED = 1275,

    NAME_FONT_FLAGS = 16,
    NAME_TEXT_STYLE = 8,
    // Both limits are compared with a strict less-than: the 99th friend still leaves the box open,
    // the 100th closes it.
    FRIEND_LIMIT = 100,
    IGNORED_LIMIT = 20,
    GROUPS = 5,
    // One more than GROUPS, since kind 5 stands for a record whose category belongs to no group.
    ROW_KINDS = 6,
    CHAT_FILTER_STRICT = 1,
};

// The title is a text id. The flags serve two readers: the group takes its add box from them, its
// rows take their actions and name style.
struct FriendGroup {
    uint32_t title;
    uint32_t flags;
};
// By group index (the page item code less 2); a row's kind indexes it too, kind 5 reading 3.
constexpr FriendGroup s_groups[GROUPS] = {
    {486, 0x6D}, {487, 0x2C}, {488, 0xB2}, {59771, 0x0B}, {59772, 0x0B},
};
// The name colour of a row while the pointer is not over it, by kind. Offline friends (kind 1) get
// the darker grey.
constexpr uint32_t s_kindColors[ROW_KINDS] = {0xFFFFEAB8, 0xFFA0A0A0, 0xFFF0F0F0,
                                              0xFFF0F0F0, 0xFFF0F0F0, 0xFFF0F0F0};

struct StatusItem {
    uint32_t text;
    uint32_t status;
};
// The order is that of the drop list and differs from the status values: index 0 is status 1,
// index 3 is status 0. The header therefore translates in both directions and must not use an
// index as a status.
constexpr StatusItem s_statusItems[FRIEND_STATUSES] = {{494, 1}, {491, 3}, {492, 2}, {493, 0}};

// Program-wide: at most one dialog, and the groups the player left expanded.
uint32_t s_instanceCount;
// One bit per group, starting at 31, which is all five expanded. It lives outside the frames, so
// the state survives both a rebuild of the content and closing the dialog, until the program ends.
uint32_t s_expandedMask = (1u << GROUPS) - 1;

// A status of FRIEND_STATUSES, one past the last index of the status table, counts as offline just
// like 0.
bool IsOffline(uint32_t status) {
    return status == 0 || status == FRIEND_STATUSES;
}

// The group an entry shows in, GROUPS for none.
uint32_t GroupOf(const FriendRecord& record) {
    // Category 1 is split by status over groups 0 and 1, so a mere status change can move an entry
    // to another group. The content handles this by removing and adding the row again on every
    // change.
    switch (record.category) {
        case 1:
            return IsOffline(record.status) ? 1 : 0;
        case 2:
            return 2;
        case 3:
            return 3;
        case 4:
            return 4;
        default:
            return GROUPS;
    }
}

// For a record that has a group the kind is the group index. CFriendsContent::AddRow drops records
// without one before a row is made, so kind 5 is only a fallback that keeps the table lookups in
// range.
uint32_t RowKind(const FriendRecord& record) {
    const uint32_t group = GroupOf(record);
    return group < GROUPS ? group : ROW_KINDS - 1;
}

uint32_t KindFlags(uint32_t kind) {
    return s_groups[kind < GROUPS ? kind : 3].flags;
}

// A name from the server as a literal can hold it: within the record's slot and without control
// words.
std::u16string LiteralOf(const char16_t* name) {
    // The cleaning works in place, so it is done on a local copy and the caller's record stays as
    // it was.
    char16_t copy[FRIEND_NAME_CHARS];
    StrCopy(copy, name, FRIEND_NAME_CHARS);
    TextCleanLiteral(copy, "FriendsRow");
    return copy;
}

// The frame list is the page inside the scrolling view and not a direct child of the content,
// hence the two steps.
FrameId PageOf(FrameId content) {
    return CtlViewGetPage(FrameGetChild(content, CONTENT_CHILD_VIEW));
}

// ---- Dialog ----

class CFriendsDlg : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // The assertion also does the counting. The first dialog finds 0 and leaves 1; a second
        // one would find 1 and fail. OnDestroy counts back down in the same way, so the two must
        // stay a pair.
        ASSERT_TEXT(!s_instanceCount++, "!s_instanceCount++");
        Fill(GcGetScreens().GcHasActiveCharacter() != 0);
        FrameMsgRegister(ThisFrame(), FRAME_MSG_APP_EVENT);
    }
    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_APP_EVENT);
        ASSERT_TEXT(!--s_instanceCount, "!--s_instanceCount");
    }
    // Replies of other kinds, or too short to hold the state word, are ignored. Otherwise the word
    // decides what the dialog shows: nonzero gives the friends list, zero the re-authentication
    // panel.
    void OnServerReply(const FrameMsgAppEvent* reply) override {
        if (reply->code != GC_CODE_CHARACTER_STATE || reply->bytes < sizeof(uint32_t))
            return;
        uint32_t state;
        memcpy(&state, reply->data, sizeof state);
        // The rename box is a child of the dialog, so destroying the content would leave it
        // standing; it has to be named here as well. Children that do not exist are skipped, as
        // only one of the first two is present at a time.
        for (uint32_t code : {DLG_CHILD_CONTENT, DLG_CHILD_REAUTH, DLG_CHILD_RENAME})
            if (const FrameId child = FrameGetChild(ThisFrame(), code))
                FrameDestroy(child);
        Fill(state != 0);
    }

private:
    // Creates exactly one of the two panels and removes nothing, so a caller must first have
    // destroyed whatever was there.
    void Fill(bool ready) {
        if (ready)
            FrameCreate(ThisFrame(), DLG_CHILD_STYLES, DLG_CHILD_CONTENT, FriendsContentProc,
                        nullptr, nullptr);
        else
            FrameCreate(ThisFrame(), DLG_CHILD_STYLES, DLG_CHILD_REAUTH, UiReauthPanelProc, nullptr,
                        nullptr);
    }
};

// ---- Content ----

class CFriendsContent : public UiCtlInstance {
public:
    // The order matters. The view must exist before PageOf can find its list, and all groups must
    // exist before the first record is added, because Group asserts that the frame is there. The
    // limits follow last because every group starts out with its box open.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        CtlViewChildDesc page = {0, CtlFrameListProc, nullptr};
        FrameCreate(self, CONTENT_VIEW_STYLES, CONTENT_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        const FrameId list = PageOf(self);
        CtlFrameListAddItem(list, 0, PAGE_ITEM_HEADER, FriendsHeaderProc, nullptr);
        // The creation parameter is the group index itself, stored in the pointer value.
        // CFriendsGroup::OnCreate casts it back and never dereferences it.
        for (uint32_t group = 0; group < GROUPS; ++group)
            CtlFrameListAddItem(list, 0, PAGE_ITEM_GROUP_FIRST + group, FriendsGroupProc,
                                reinterpret_cast<void*>(uintptr_t(group)));
        // The cursor starts at 0 and is advanced by FriendNext, which returns null at the end of
        // the list. This fills the groups with what is already known; later changes come through
        // the messages registered below.
        uint32_t cursor = 0;
        while (const FriendRecord* record = FriendNext(&cursor))
            AddRow(*record);
        UpdateLimits();
        for (uint32_t msg : {FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_REFUSED, FRIEND_UI_MSG_REMOVED,
                             FRIEND_UI_MSG_CHANGED})
            FrameMsgRegister(self, msg);
    }
    void OnDestroy() override {
        for (uint32_t msg : {FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_REFUSED, FRIEND_UI_MSG_REMOVED,
                             FRIEND_UI_MSG_CHANGED})
            FrameMsgUnregister(ThisFrame(), msg);
    }

    // Applies one message of the friends list. The rows are updated first, then the limits, then
    // the boxes are enabled. ReopenAll does not show anything, so a box that UpdateLimits has just
    // hidden stays hidden.
    void OnFriendList(uint32_t msgId, void* payload) {
        switch (msgId) {
            case FRIEND_UI_MSG_ADDED:
                AddRow(*FrameBroadcastRead<FRIEND_UI_MSG_ADDED>(payload));
                UpdateLimits();
                ReopenAll(1);
                break;
            case FRIEND_UI_MSG_REFUSED:
                // Nothing in the list has changed, so rows and limits stay as they are. The 0
                // keeps the typed text in the box, where the player can correct it and send it
                // again.
                ReopenAll(0);
                break;
            case FRIEND_UI_MSG_REMOVED:
                RemoveRow(FrameBroadcastRead<FRIEND_UI_MSG_REMOVED>(payload));
                UpdateLimits();
                ReopenAll(1);
                break;
            case FRIEND_UI_MSG_CHANGED: {
                const FriendRecord& record =
                    *FrameBroadcastRead<FRIEND_UI_MSG_CHANGED>(payload)->record;
                // The record no longer tells which group it was in, so the row is removed wherever
                // it is and added where it belongs now. A friend whose status goes from 1 to 0
                // leaves group 0 and appears in group 1. If the group is the same, the new row
                // picks up the changed texts.
                RemoveRow(record.friendId);
                AddRow(record);
                UpdateLimits();
                ReopenAll(1);
                break;
            }
            default:
                break;
        }
    }

    // The notification is nested: the view reports an item of its page, and p1 points to the
    // notification that item sent. The inner childCode is the page item code, so the test against
    // PAGE_ITEM_GROUP_FIRST leaves out the header, which is item 1.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != CONTENT_CHILD_VIEW ||
            notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto* inner = reinterpret_cast<const FrameNotify*>(notify->p1);
        if (!inner || inner->notifyId != GROUP_NOTIFY_NAME ||
            inner->childCode < PAGE_ITEM_GROUP_FIRST)
            return;
        AddName(inner->childCode, reinterpret_cast<const char16_t*>(inner->p1));
    }

private:
    FrameId Group(uint32_t group) const {
        const FrameId frame =
            CtlFrameListGetItemFrameId(PageOf(ThisFrame()), PAGE_ITEM_GROUP_FIRST + group);
        ASSERT_TEXT(frame, "groupFrameId");
        return frame;
    }

    // Records whose category has no group are dropped silently and get no row.
    void AddRow(const FriendRecord& record) {
        const uint32_t group = GroupOf(record);
        if (group < GROUPS)
            FrameMsgSend(Group(group), GROUP_MSG_ADD_ROW, const_cast<FriendRecord*>(&record),
                         nullptr);
    }

    // Only the id is known here, not the group, so every group is asked; those without such a row
    // find no child and destroy nothing.
    void RemoveRow(uint32_t friendId) {
        for (uint32_t group = 0; group < GROUPS; ++group)
            CtlMsgSet72(Group(group), friendId);
    }

    // The answer of the friends list does not say which box sent the name, so every group with an
    // add box is reopened. By the flags these are groups 0 and 2.
    void ReopenAll(uint32_t empty) {
        for (uint32_t group = 0; group < GROUPS; ++group)
            if (s_groups[group].flags & (GROUP_FLAG_ADD_FRIEND | GROUP_FLAG_ADD_IGNORED))
                CtlMsgSet73(Group(group), empty);
    }

    // Room is counted per category, not per group: online and offline friends share the limit of
    // 100, though only group 0 has the box. With 70 online and 30 offline friends the count is
    // 100, and the box of group 0 closes.
    void UpdateLimits() {
        const bool friendRoom = FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIEND_LIMIT;
        const bool ignoredRoom = FriendGetCategoryCount(FRIEND_CATEGORY_IGNORED) < IGNORED_LIMIT;
        for (uint32_t group = 0; group < GROUPS; ++group) {
            if (s_groups[group].flags & GROUP_FLAG_ADD_FRIEND)
                CtlMsgSet71(Group(group), friendRoom ? 1u : 0u);
            if (s_groups[group].flags & GROUP_FLAG_ADD_IGNORED)
                CtlMsgSet71(Group(group), ignoredRoom ? 1u : 0u);
        }
    }

    // A name typed into a group's add box: a known name moves to the group's category.
    static void AddName(uint32_t groupCode, const char16_t* name) {
        // The group is given as its page item code, so 2 and 3 are both groups of friends and 4 is
        // the ignored players. Any other code leaves the category at none and fails the assertion.
        uint32_t newCategory = FRIEND_CATEGORY_NONE;
        switch (groupCode) {
            case 2:
            case 3:
                newCategory = FRIEND_CATEGORY_FRIEND;
                break;
            case 4:
                newCategory = FRIEND_CATEGORY_IGNORED;
                break;
            case 5:
                newCategory = 3;
                break;
            case 6:
                newCategory = 4;
                break;
            default:
                break;
        }
        ASSERT_TEXT(newCategory != FRIEND_CATEGORY_NONE, "newCategory != FRIEND_CATEGORY_NONE");
        // Looking the name up first keeps a player from being entered twice: typing the name of an
        // ignored player into the friends' box turns that entry into a friend. The rows are not
        // touched here; they follow when the list sends its message.
        if (const FriendRecord* known = FriendFindByName(name))
            FriendSetCategory(known->friendId, newCategory);
        else
            (void)FriendAdd(name, name, newCategory);
    }
};

// ---- Header ----

class CFriendsHeader : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        // The character client keeps the player's name coded, ready to show as it is.
        const char16_t* name = SocialPlayerName();
        // An empty name is handed over as a null parameter instead of an empty coded string.
        const FrameId text =
            FrameCreate(self, HEADER_NAME_STYLES, HEADER_CHILD_NAME, CtlTextProc,
                        const_cast<char16_t*>(name && *name ? name : nullptr), u"CharName");
        FrameSetTextStyle(text, NAME_TEXT_STYLE);
        CtlMsgSet75(text, NAME_FONT_FLAGS);
        const uint32_t color = HEADER_NAME_COLOR;
        FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        FrameCreate(self, 0, HEADER_CHILD_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_STATUS_LABEL)), u"StatusLabel");
        const FrameId list =
            FrameCreate(self, 0, HEADER_CHILD_STATUS, UiCtlDropListProc, nullptr, u"StatusList");
        for (const StatusItem& item : s_statusItems)
            CtlDropListAddItem(list, TextEncode(item.text), item.status);
        const uint32_t status = FriendGetPlayerStatus();
        // Finds the list index that stands for the current status; status 0, for example, selects
        // index 3. If the status is not in the table, no item gets selected.
        for (uint32_t index = 0; index < FRIEND_STATUSES; ++index)
            if (s_statusItems[index].status == status)
                CtlMsgSet81(list, index);
        FrameApplyForm(self, u"FriendsListStatus");
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // p1 is the index of the chosen item and not a status. It is checked against the table
        // size before it is used to look up the status.
        if (notify->childCode == HEADER_CHILD_STATUS &&
            notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT && notify->p1 < FRIEND_STATUSES)
            FriendSetPlayerStatus(s_statusItems[notify->p1].status);
    }

    // The form "FriendsListStatus" sizes the header.
};

// ---- Group ----

uint32_t RowOrder(FrameId a, FrameId b) {
    // Tells whether row a belongs after row b: 1 if its name compares greater, 0 if it is smaller
    // or equal. The names are the cleaned friend names the rows hold. The empty strings keep the
    // comparison defined should a frame give no answer.
    const char16_t* nameA = u"";
    const char16_t* nameB = u"";
    FrameMsgSend(a, ROW_MSG_GET_NAME, nullptr, &nameA);
    FrameMsgSend(b, ROW_MSG_GET_NAME, nullptr, &nameB);
    return StrCmp(nameA, nameB) > 0;
}

// One collapsible group: a header, an add box if the flags ask for one, and a list of rows. Two
// states decide what shows: the group's bit in s_expandedMask, changed by the header, and
// m_boxesOpen, set by the content from the limits. Each change of either goes through
// ApplyExpanded, and each change of the rows through ApplyVisibility. The group never edits the
// friends list's rows on its own; it asks the friends list, and the content sends the result back
// as messages.
class CFriendsGroup : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_index = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        ASSERT(m_index < GROUPS);
        const FriendGroup& group = s_groups[m_index];
        const FrameId self = ThisFrame();
        const FrameId header =
            FrameCreate(self, GROUP_STYLES, GROUP_ITEM_HEADER, UiCtlGroupHeaderProc,
                        const_cast<char16_t*>(TextEncode(group.title)), nullptr);
        // Gives the new header the remembered state, so that it agrees with the items
        // ApplyExpanded shows or hides below.
        CtlMsgSet72(header, (s_expandedMask >> m_index) & 1);
        if (group.flags & GROUP_FLAG_ADD_FRIEND)
            CreateBox(GROUP_ITEM_ADD_FRIEND, TEXT_ADD_FRIEND_HINT);
        if (group.flags & GROUP_FLAG_ADD_IGNORED)
            CreateBox(GROUP_ITEM_ADD_IGNORED, TEXT_ADD_IGNORED_HINT);
        const FrameId rows =
            FrameCreate(self, GROUP_STYLES, GROUP_ITEM_ROWS, CtlFrameListProc, nullptr, nullptr);
        // The list receives RowOrder while it is still empty, before the content adds the first
        // row.
        FrameMsgSend(rows, 84, reinterpret_cast<void*>(&RowOrder), nullptr);
        // Has to come after the row list is created, since Rows asserts that it exists.
        ApplyExpanded();
    }

    // The friend id becomes the child code of the row. RemoveRow finds the row by it, and
    // OnRowNotify reads it back to know which entry an action is meant for.
    void AddRow(const FriendRecord* record) {
        CtlFrameListAddItem(Rows(), 0, record->friendId, FriendsRowProc,
                            const_cast<FriendRecord*>(record));
        ApplyVisibility();
    }

    // An id without a row in this group is normal, because the content asks all groups.
    void RemoveRow(uint32_t friendId) {
        if (const FrameId row = FrameGetChild(Rows(), friendId))
            FrameDestroy(row);
        ApplyVisibility();
    }

    // Changes only whether the box is shown. A box that is disabled while it waits for an answer
    // stays disabled until Reopen.
    void SetLimit(bool room) {
        m_boxesOpen = room;
        ApplyExpanded();
    }

    // Enables the boxes without showing them, so a box closed by the limit stays closed. After a
    // success the text is cleared and the focus given up; after a refusal both are left alone so
    // the player can go on typing.
    void Reopen(bool empty) {
        for (uint32_t code : {GROUP_ITEM_ADD_FRIEND, GROUP_ITEM_ADD_IGNORED}) {
            const FrameId box = FrameGetChild(ThisFrame(), code);
            if (!box)
                continue;
            FrameEnable(box, 1);
            if (!empty)
                continue;
            CtlEditSetText(box, u"");
            if (FrameIsFocused(box))
                FrameKeySetFocus(0);
        }
    }

    void OnChildNotify(const FrameNotify* notify) override {
        switch (notify->childCode) {
            case GROUP_ITEM_ADD_FRIEND:
            case GROUP_ITEM_ADD_IGNORED:
                OnBoxNotify(notify);
                break;
            case GROUP_ITEM_ROWS:
                // The row list wraps the notification of its row, so p1 points to the one the row
                // itself sent.
                if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
                    OnRowNotify(*reinterpret_cast<const FrameNotify*>(notify->p1));
                break;
            case GROUP_ITEM_HEADER:
                if (notify->notifyId == UI_GROUPHEADER_NOTIFY_OPEN) {
                    // Only this group's bit changes. Closing group 2 while all are open turns 31
                    // into 27.
                    if (notify->p1)
                        s_expandedMask |= 1u << m_index;
                    else
                        s_expandedMask &= ~(1u << m_index);
                    ApplyExpanded();
                }
                break;
            default:
                break;
        }
    }

private:
    FrameId Rows() const {
        const FrameId rows = FrameGetChild(ThisFrame(), GROUP_ITEM_ROWS);
        ASSERT_TEXT(rows, "listFrameId");
        return rows;
    }

    void CreateBox(uint32_t code, uint32_t hint) {
        const FrameId box = FrameCreate(ThisFrame(), GROUP_BOX_STYLES | GROUP_STYLES, code,
                                        UiCtlEditProc, nullptr, nullptr);
        // The same size as the buffer OnBoxNotify reads the text into; the two should be changed
        // together.
        CtlMsgSet74(box, FRIEND_NAME_CHARS + 1);
        FrameMsgSend(box, CTL_EDIT_MSG_SET_HINT, const_cast<char16_t*>(TextEncode(hint)), nullptr);
    }

    bool Expanded() const { return (s_expandedMask >> m_index) & 1; }

    // Every item but the header shows only while the group is expanded, an add box only while its
    // category has room.
    void ApplyExpanded() {
        const FrameId self = ThisFrame();
        for (uint32_t code : {GROUP_ITEM_ADD_FRIEND, GROUP_ITEM_ADD_IGNORED})
            if (const FrameId box = FrameGetChild(self, code))
                FrameShow(box, Expanded() && m_boxesOpen);
        FrameShow(Rows(), Expanded());
        ApplyVisibility();
    }

    // Hides a group that has nothing to offer. An empty group of trade partners disappears because
    // it has no add box, while the empty ignored group stays, so that a first name can be entered.
    // With 100 friends who are all offline, the online group has neither rows nor an open box and
    // disappears too. A collapsed group still has its rows as children and keeps its header.
    void ApplyVisibility() {
        const bool hasBox =
            (s_groups[m_index].flags & (GROUP_FLAG_ADD_FRIEND | GROUP_FLAG_ADD_IGNORED)) != 0;
        const bool hasRows = FrameGetRelative(Rows(), FRAME_REL_CHILD_FIRST, 0) != 0;
        FrameShow(ThisFrame(), hasRows || (hasBox && m_boxesOpen));
        FrameInvalidateSize(ThisFrame());
    }

    void OnBoxNotify(const FrameNotify* notify) {
        const FrameId box = notify->childId;
        switch (notify->notifyId) {
            case CTL_EDIT_NOTIFY_ENTER: {
                char16_t name[FRIEND_NAME_CHARS + 1] = {};
                CtlEditGetText(box, name, FRIEND_NAME_CHARS + 1);
                if (!name[0])
                    return;
                // Normalising can leave nothing of the text, which is why the name is tested for
                // being empty a second time.
                GmNameNormalize(name);
                if (!name[0])
                    return;
                // The name lies on this function's stack and is passed as a bare pointer up to
                // CFriendsContent::AddName. A receiver must use or copy it before the notification
                // returns.
                FrameMsgNotify(ThisFrame(), GROUP_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name),
                               0);
                // Handling the name may have taken the box away, so it is checked before it is
                // touched. It stays disabled until an answer from the friends list leads to
                // Reopen, which prevents a second name from being sent meanwhile.
                if (FrameIsValid(box)) {
                    FrameEnable(box, 0);
                    FrameContentInvalidate(box);
                }
                return;
            }
            case CTL_EDIT_NOTIFY_ESCAPE:
                // Escape empties the box and then leaves it just as Tab does; Tab keeps the text.
                CtlEditSetText(box, u"");
                [[fallthrough]];
            case CTL_EDIT_NOTIFY_TAB:
                if (FrameIsFocused(box))
                    FrameKeySetFocus(0);
                return;
            default:
                return;
        }
    }

    // Carries out an action chosen on a row. The actions that change the entry only call the
    // friends list; the row itself moves or vanishes when the content receives the matching
    // message.
    void OnRowNotify(const FrameNotify& row) {
        if (row.notifyId != ROW_NOTIFY_ACTION)
            return;
        const uint32_t friendId = row.childCode;
        switch (row.p1) {
            case ACTION_WHISPER: {
                const FriendRecord* record = FriendGet(friendId);
                char16_t name[FRIEND_NAME_CHARS];
                // A whisper goes to the name of the character being played, which can differ from
                // the friend name the row is sorted by.
                StrCopy(name, record->characterName, FRIEND_NAME_CHARS);
                FrameBroadcastSend<GM_MSG_WHISPER_NAME>(name);
                break;
            }
            case ACTION_MAKE_FRIEND:
                FriendSetCategory(friendId, FRIEND_CATEGORY_FRIEND);
                break;
            // The two actions are told apart by the action control but end the same way: the entry
            // is deleted, whatever its category.
            case ACTION_REMOVE:
            case ACTION_REMOVE_IGNORED:
                FriendRemove(friendId);
                break;
            case ACTION_IGNORE:
                FriendSetCategory(friendId, FRIEND_CATEGORY_IGNORED);
                break;
            case ACTION_RENAME:
                OpenRename(FriendGet(friendId));
                break;
            default:
                break;
        }
    }

    void OpenRename(const FriendRecord* record) const {
        // The rename box has to be a child of the dialog, so the parents are climbed until one has
        // the dialog's class.
        FrameId dialog = ThisFrame();
        while (dialog && !FrameHasClass(dialog, FriendsDlgProc))
            dialog = FrameGetParent(dialog);
        ASSERT(dialog);
        // Only one rename box exists at a time; opening another discards the former one with
        // whatever was typed in it.
        if (const FrameId open = FrameGetChild(dialog, DLG_CHILD_RENAME))
            FrameDestroy(open);
        const FrameId box =
            FrameCreate(dialog, GROUP_RENAME_STYLES, DLG_CHILD_RENAME, FriendsRenameProc,
                        const_cast<FriendRecord*>(record), nullptr);
        const RectF rect = FrameGetClientRect(dialog);
        const Vector2 size = FrameGetIdealSizeUnbounded(box);
        // Centres the box in the client area: a box 320 wide in an area 400 wide starts at (400 -
        // 320) / 2 = 40.
        const Vector2 pos = {(rect.x1 - rect.x0 - size.x) / 2, (rect.y1 - rect.y0 - size.y) / 2};
        FrameSetRect(box, &pos, &size);
    }

    uint32_t m_index = 0;
    // Starts as true and is set by SetLimit. Groups without an add box are never sent a limit and
    // keep true, which has no effect because ApplyVisibility tests for a box first.
    bool m_boxesOpen = true;
};

// ---- Row ----

class CFriendsRow : public UiCtlInstance {
public:
    // Everything the row needs is copied or turned into child frames here, and the record pointer
    // is not kept. A row therefore never refreshes itself; a changed record is shown by replacing
    // the row.
    void OnCreate(void* createParam) override {
        const auto* record = static_cast<const FriendRecord*>(createParam);
        ASSERT(record);
        const FrameId self = ThisFrame();
        m_kind = RowKind(*record);
        m_flags = KindFlags(m_kind);
        m_name = LiteralOf(record->friendName);
        const std::u16string character = LiteralOf(record->characterName);
        // Offline friends (kind 1) and ignored players (kind 2) show only the friend name, without
        // character or map.
        const bool present = m_kind != 1 && m_kind != 2;
        TextBuffer coded;
        // The character name is added only when it tells something new; if it is empty or equal to
        // the friend name, the name appears once.
        if (present && !character.empty() && character != m_name)
            TextEncodeParamsToBuffer(&coded, TEXT_NAME_WITH_CHARACTER, TEXT_PARAM_STR_FIRST,
                                     m_name.c_str(), TEXT_PARAM_STR_FIRST + 1, character.c_str(),
                                     0);
        else
            TextEncodeParamsToBuffer(&coded, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
                                     m_name.c_str(), 0);
        // A value of 0 means there is no map to name, so nothing is appended and nothing is
        // logged.
        if (present && record->locationValue) {
            // The map comes from the server: an id the tables lack shows no map.
            if (record->locationValue < MISSIONS)
                TextAppendParams(
                    &coded, TEXT_MAP_AFTER_NAME, TEXT_PARAM_STR_FIRST, u"",
                    TEXT_PARAM_CODED_FIRST + 1,
                    TextEncode(ConstMissionGetClientData(record->locationValue)->nameTextId), 0);
            else
                LogMsg(2, "FriendsRow: map %u is none", record->locationValue);
        }
        // The add box bits are masked off: an online friend's 0x6D becomes 0x2D. The name pointer
        // refers to the member, which outlives this function.
        const GmCharActionCreate action = {m_flags & GROUP_FLAG_ACTIONS, m_name.c_str()};
        FrameCreate(self, 0, ROW_CHILD_ACTION, GmCharActionProc,
                    const_cast<GmCharActionCreate*>(&action), nullptr);
        const FrameId name =
            FrameCreate(self, (m_flags & 1) ? ROW_NAME_STYLES_NORMAL : ROW_NAME_STYLES_DIM,
                        ROW_CHILD_NAME, CtlTextProc, coded.Ptr(), nullptr);
        CtlMsgSet75(name, NAME_FONT_FLAGS);
        SetNameColor(s_kindColors[m_kind]);
        // Only statuses 2 and 3 get a status text. For the others no child is created, and the
        // layout leaves its space to the name.
        uint32_t statusText = 0;
        if (record->status == 2)
            statusText = 496;
        else if (record->status == 3)
            statusText = 495;
        if (statusText) {
            const FrameId status =
                FrameCreate(self, 0, ROW_CHILD_STATUS, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(statusText)), nullptr);
            const uint32_t color = ROW_COLOR_STATUS;
            FrameMsgSend(status, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        }
    }

    // Points into the row's own string, so the result holds only as long as the row exists.
    // RowOrder uses it at once.
    const char16_t* Name() const { return m_name.c_str(); }

    void OnGetInsets(RectF* insets) override { *insets = {0, 1, 0, 1}; }

    void OnMouseDown(const FrameMouseMsg* mouse) override {
        // A double click with button 0 sends the same notification as choosing whisper in the
        // action control, and only on rows whose flags allow it.
        if (mouse->button == 0 && mouse->doubleClick && (m_flags & 1))
            FrameMsgNotify(ThisFrame(), ROW_NOTIFY_ACTION, ACTION_WHISPER, 0);
    }

    void OnMouseHover(uint32_t over) override {
        SetNameColor(over ? ROW_COLOR_HOVER : s_kindColors[m_kind]);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        // Passes the chosen action on as the row's own notification. The group then sees the row
        // as the sender and gets the friend id from its child code.
        if (notify->childCode == ROW_CHILD_ACTION && notify->notifyId == ACTION_NOTIFY_CHOSEN)
            FrameMsgNotify(ThisFrame(), ROW_NOTIFY_ACTION, notify->p1, 0);
    }

    // The row takes the full width offered and is as high as its tallest child; a missing status
    // text counts as 0.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        float height = 0;
        for (uint32_t code : {ROW_CHILD_ACTION, ROW_CHILD_NAME, ROW_CHILD_STATUS})
            height = std::max(height, Ideal(code, query->availW).y);
        *query->size = {query->availW, height};
    }

    // The action control sits at the left, the status at the right, and the name takes what lies
    // between. With a width of 300, an action of 20 and a status of 60, the status starts at 240
    // and the name gets 220 from 20 on.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        float left = 0, right = layout->clientW;
        if (const FrameId action = FrameGetChild(self, ROW_CHILD_ACTION)) {
            const Vector2 size = Ideal(ROW_CHILD_ACTION, layout->clientW);
            const Vector2 pos = {0, (layout->clientH - size.y) / 2};
            FrameSetRect(action, &pos, &size);
            left = size.x;
        }
        if (const FrameId status = FrameGetChild(self, ROW_CHILD_STATUS)) {
            const Vector2 size = Ideal(ROW_CHILD_STATUS, layout->clientW);
            // Keeps the name from getting a negative width in a narrow row: at a width of 70 the
            // status would start at 10, but is held at 20 and the name gets 0.
            right = std::max(left, layout->clientW - size.x);
            const Vector2 pos = {right, (layout->clientH - size.y) / 2};
            FrameSetRect(status, &pos, &size);
        }
        if (const FrameId name = FrameGetChild(self, ROW_CHILD_NAME)) {
            const Vector2 pos = {left, 0}, size = {right - left, layout->clientH};
            FrameSetRect(name, &pos, &size);
        }
    }

private:
    Vector2 Ideal(uint32_t code, float width) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        if (!child)
            return {0, 0};
        const Vector2 max = {width, 0};
        return FrameGetIdealSize(child, &max);
    }

    void SetNameColor(uint32_t color) const {
        if (const FrameId name = FrameGetChild(ThisFrame(), ROW_CHILD_NAME))
            FrameMsgSend(name, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    uint32_t m_kind = 0;
    uint32_t m_flags = 0;
    // The cleaned friend name, kept because the action control is given a pointer to it and the
    // sorting asks for it later.
    std::u16string m_name;
};

// ---- Rename box ----

class CFriendsRename : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* record = static_cast<const FriendRecord*>(createParam);
        ASSERT(record);
        // The name and the account key are copied, since the record may change or vanish while the
        // box is open. The key is what finds the entry again when the player accepts.
        StrCopy(m_name, record->friendName, FRIEND_NAME_CHARS);
        memcpy(m_accountKey, record->accountKey, sizeof m_accountKey);
        const FrameId self = ThisFrame();
        const FrameId accept =
            FrameCreate(self, UI_BTN_STYLE_ART, RENAME_CHILD_ACCEPT, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(TEXT_RENAME_ACCEPT)), nullptr);
        // Stays disabled until Validate finds a usable name, so an untouched box cannot be
        // accepted.
        FrameEnable(accept, 0);
        FrameCreate(self, UI_BTN_STYLE_ART, RENAME_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_RENAME_CANCEL)), nullptr);
        FrameCreate(self, 0, RENAME_CHILD_OLD_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_RENAME_OLD)), nullptr);
        const FrameId old =
            FrameCreate(self, 0, RENAME_CHILD_OLD_NAME, UiCtlEditProc, nullptr, nullptr);
        CtlEditSetText(old, m_name);
        CtlMsgSet75(old, 1);
        FrameCreate(self, 0, RENAME_CHILD_NEW_LABEL, CtlTextProc,
                    const_cast<char16_t*>(TextEncode(TEXT_RENAME_NEW)), nullptr);
        const FrameId edit = FrameCreate(self, CTL_STYLE_TAB_STOP, RENAME_CHILD_NEW_NAME,
                                         UiCtlEditProc, nullptr, nullptr);
        CtlMsgSet74(edit, FRIEND_NAME_CHARS + 1);
        FrameKeySetFocus(edit);
        const FrameId warning = FrameCreate(self, FRAME_STYLE_HIDDEN, RENAME_CHILD_WARNING,
                                            CtlTextProc, nullptr, nullptr);
        const uint32_t color = RENAME_WARNING_COLOR;
        FrameMsgSend(warning, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        FramePushClass(self, UiCtlDlgProc, 0);
        FrameMsgRegister(self, FRIEND_UI_MSG_RENAMED);
    }
    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), FRIEND_UI_MSG_RENAMED); }

    void OnChildNotify(const FrameNotify* notify) override {
        const FrameId self = ThisFrame();
        if (notify->childCode == RENAME_CHILD_NEW_NAME &&
            notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Validate();
        } else if (notify->childCode == RENAME_CHILD_ACCEPT &&
                   notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The entry is looked up anew at the moment of the click. If it has gone from the
            // list, nothing is sent and the box stays usable, so it can still be cancelled.
            const FriendRecord* record = FriendFindByGuid(m_accountKey);
            if (!record)
                return;
            // Input and both buttons are locked while the request is under way; OnRenamed either
            // closes the box or unlocks it.
            for (uint32_t code : {RENAME_CHILD_NEW_NAME, RENAME_CHILD_CANCEL, RENAME_CHILD_ACCEPT})
                FrameEnable(FrameGetChild(self, code), 0);
            char16_t name[FRIEND_NAME_CHARS + 1] = {};
            CtlEditGetText(FrameGetChild(self, RENAME_CHILD_NEW_NAME), name, FRIEND_NAME_CHARS);
            FriendRename(record->friendId, name);
        } else if (notify->childCode == RENAME_CHILD_CANCEL &&
                   notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameDestroy(self);
        }
    }

    // Without an error the box closes. After an error only the input and the cancel button are
    // enabled again; the accept button waits for the next edit, when Validate judges the new text.
    void OnRenamed(const FriendMsgRenamed& renamed) {
        const FrameId self = ThisFrame();
        if (!renamed.error) {
            FrameDestroy(self);
            return;
        }
        for (uint32_t code : {RENAME_CHILD_NEW_NAME, RENAME_CHILD_CANCEL})
            FrameEnable(FrameGetChild(self, code), 1);
        const std::u16string name = LiteralOf(renamed.name ? renamed.name : u"");
        ShowWarning(TextEncodeParams(CommCliCodeText(renamed.error), TEXT_PARAM_STR_FIRST,
                                     name.c_str(), 0));
        // The warning now shows the server's error, so an invalid character typed next must
        // replace it instead of taking it for its own warning.
        m_warningForFlags = false;
    }

    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // The height follows the font: at a font height of 16 the box asks for 320 by 144.
        const float font = FrameGetFontHeight(ThisFrame());
        *query->size = {320, 9 * font};
    }

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId self = ThisFrame();
        const float font = FrameGetFontHeight(self);
        // Half a font height is kept free at the left, top and right. The children are then
        // stacked from the top with a quarter of a font height after each, so at a height of 16
        // the margins are 8 and the gaps 4.
        RectF margins = {font / 2, font / 2, layout->clientW - font / 2, layout->clientH};
        for (uint32_t code : {RENAME_CHILD_OLD_LABEL, RENAME_CHILD_OLD_NAME, RENAME_CHILD_NEW_LABEL,
                              RENAME_CHILD_NEW_NAME, RENAME_CHILD_WARNING}) {
            if (const FrameId child = FrameGetChild(self, code))
                FrameMarginsPlace(child, 0x130, &margins, nullptr);
            FrameMarginsShrink(font / 4, FRAME_MARGINS_TOP, &margins);
        }
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.inputW = 100;
        // Both buttons get a minimum width of 100 and are placed from the right, cancel first,
        // with half a font height between them.
        for (uint32_t code : {RENAME_CHILD_CANCEL, RENAME_CHILD_ACCEPT}) {
            if (const FrameId child = FrameGetChild(self, code))
                FrameMarginsPlace(child, 0x89, &margins, &params);
            FrameMarginsShrink(font / 2, FRAME_MARGINS_RIGHT, &margins);
        }
    }

private:
    // The new name as the server would take it: allowed characters and no filtered word.
    void Validate() {
        const FrameId self = ThisFrame();
        const FrameId edit = FrameGetChild(self, RENAME_CHILD_NEW_NAME);
        char16_t typed[FRIEND_NAME_CHARS + 1] = {};
        CtlEditGetText(edit, typed, FRIEND_NAME_CHARS + 1);
        char16_t checked[FRIEND_NAME_CHARS + 1] = {};
        uint32_t failureFlags = 0;
        // The checks never judge the name directly. They write a corrected copy, and whatever
        // differs from the typed text is what was objected to. The chat filter works on the result
        // of the first check.
        GmChatTextClean(checked, typed, FRIEND_NAME_CHARS + 1,
                        unsigned(GcGetScreens().GcGetTerritory()), 1, &failureFlags);
        ConstFilterChat(checked, CHAT_FILTER_STRICT);
        uint32_t marks[FRIEND_NAME_CHARS + 1] = {};
        uint32_t length = 0;
        bool differs = false;
        // The buffers have one element more than the longest name and start zeroed, so reading
        // typed at the limit is still in range. If the checks alter the third of four characters,
        // marks becomes 0, 0, 1, 0 with a length of 4.
        for (; typed[length] && length < FRIEND_NAME_CHARS; ++length) {
            marks[length] = typed[length] != checked[length] ? 1 : 0;
            differs = differs || marks[length];
        }
        const FrameId accept = FrameGetChild(self, RENAME_CHILD_ACCEPT);
        const FrameId warning = FrameGetChild(self, RENAME_CHILD_WARNING);
        // A count of 0 goes out when nothing differs, which removes the marks an earlier text left
        // in the box.
        const CtlEditCharKinds kinds = {differs ? length : 0, marks};
        FrameMsgSend(edit, CTL_EDIT_MSG_SET_CHAR_KINDS, const_cast<CtlEditCharKinds*>(&kinds),
                     nullptr);
        if (!differs) {
            FrameShow(warning, 0);
            // An empty text has no differences either, so the length is tested as well: no warning
            // is shown, but the name cannot be accepted.
            FrameEnable(accept, length != 0);
            return;
        }
        FrameEnable(accept, 0);
        const bool forFlags = failureFlags != 0;
        // The text about invalid characters is fixed, so it is not set again while it already
        // shows. The text about filtered words contains the typed name and has to be renewed with
        // every edit.
        if (forFlags && !(FrameIsShown(warning) && m_warningForFlags)) {
            ShowWarning(TextEncode(TEXT_RENAME_INVALID));
        } else if (!forFlags) {
            const std::u16string name = LiteralOf(typed);
            ShowWarning(
                TextEncodeParams(TEXT_RENAME_FILTERED, TEXT_PARAM_STR_FIRST, name.c_str(), 0));
        }
        m_warningForFlags = forFlags;
    }

    void ShowWarning(const char16_t* coded) const {
        const FrameId warning = FrameGetChild(ThisFrame(), RENAME_CHILD_WARNING);
        CtlTextSetCodedText(warning, coded);
        FrameShow(warning, 1);
    }

    char16_t m_name[FRIEND_NAME_CHARS] = {};
    uint8_t m_accountKey[FRIEND_KEY_BYTES] = {};
    // Tells which warning the text frame holds, and means something only while that frame is
    // shown. Validate therefore tests both together.
    bool m_warningForFlags = false;
};

// Names the default control procedure as base when the class is queried and does nothing for other
// messages. The result is always 0 and the callers ignore it, going on with their own handling.
uint32_t BaseIsDefault(const FrameMsgHdr* hdr, void* payload) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return 0;
}

uint32_t FriendsContentProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    BaseIsDefault(hdr, payload);
    switch (hdr->msgId) {
        case FRIEND_UI_MSG_ADDED:
        case FRIEND_UI_MSG_REFUSED:
        case FRIEND_UI_MSG_REMOVED:
        case FRIEND_UI_MSG_CHANGED:
            // The friends list messages are finished here and do not go on to the general instance
            // procedure.
            UiCtlInstanceGet<CFriendsContent>(hdr)->OnFriendList(hdr->msgId, payload);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CFriendsContent>(hdr, payload, out);
}

uint32_t FriendsHeaderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    BaseIsDefault(hdr, payload);
    return UiCtlInstanceClassProc<CFriendsHeader>(hdr, payload, out);
}

// A frame list of its own items; its messages 70 to 73 are the group's, and it tells its parent
// only what the group says itself.
uint32_t FriendsGroupProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // With the frame list as base, the header, add box and rows of a group are laid out as items
    // of a list. Its own numbers must be caught before the instance procedure below, or the base
    // could take them for its own.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlFrameListProc;
    switch (hdr->msgId) {
        case GROUP_MSG_ADD_ROW:
            UiCtlInstanceGet<CFriendsGroup>(hdr)->AddRow(static_cast<const FriendRecord*>(payload));
            return 0;
        case GROUP_MSG_SET_LIMIT:
            UiCtlInstanceGet<CFriendsGroup>(hdr)->SetLimit(FrameMsgValue(payload) != 0);
            return 0;
        case GROUP_MSG_REMOVE_ROW:
            UiCtlInstanceGet<CFriendsGroup>(hdr)->RemoveRow(FrameMsgValue(payload));
            return 0;
        case GROUP_MSG_REOPEN:
            UiCtlInstanceGet<CFriendsGroup>(hdr)->Reopen(FrameMsgValue(payload) != 0);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            if (hdr->param && *hdr->param)
                UiCtlInstanceGet<CFriendsGroup>(hdr)->OnChildNotify(
                    static_cast<const FrameNotify*>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CFriendsGroup>(hdr, payload, out);
}

uint32_t FriendsRowProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    BaseIsDefault(hdr, payload);
    // Answers RowOrder by writing the pointer to out, which therefore must not be null.
    if (hdr->msgId == ROW_MSG_GET_NAME) {
        *static_cast<const char16_t**>(out) = UiCtlInstanceGet<CFriendsRow>(hdr)->Name();
        return 0;
    }
    return UiCtlInstanceClassProc<CFriendsRow>(hdr, payload, out);
}

uint32_t FriendsRenameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    BaseIsDefault(hdr, payload);
    if (hdr->msgId == FRIEND_UI_MSG_RENAMED) {
        UiCtlInstanceGet<CFriendsRename>(hdr)->OnRenamed(
            *FrameBroadcastRead<FRIEND_UI_MSG_RENAMED>(payload));
        return 0;
    }
    return UiCtlInstanceClassProc<CFriendsRename>(hdr, payload, out);
}

}   // namespace

// Stands outside the unnamed namespace so that other code can create the dialog. OpenRename also
// uses it as the mark by which it recognises the dialog among its parents.
uint32_t FriendsDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    BaseIsDefault(hdr, payload);
    return UiCtlInstanceClassProc<CFriendsDlg>(hdr, payload, out);
}

// The kind is used directly as the category, so 3 and 4 end up in the last two groups. No dialog
// needs to be open: the entry goes to the friends list, and an open dialog learns of it through
// the list's messages. A null or empty name is ignored.
void GmFriendAddRecent(uint32_t kind, const char16_t* name) {
    ASSERT(kind == 3 || kind == 4);
    if (name && *name)
        (void)FriendAdd(name, name, kind);
}
