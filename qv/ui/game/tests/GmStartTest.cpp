// The start menu (which items show, which work, where the menu opens, the shortcuts and their
// preferences), the quest complete frame (its reward texts, the chat lines, which completions
// show a model) and the unlock blurbs (how long they stay) against a scripted map and player.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qv/param/ParamInt.h"
#include "base/testing/TestFiles.h"
#include "base/testing/Testing.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameSoftTestSupport.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/ConstChar.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/ui/game/tests/GmStartFake.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

class GmStartTest : public FrameSoftTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        TestFilesInstall();   // art files, all missing: placeholders draw
        FrameSoftTest::SetUp();
        EvtHandlerHdr hdr = {};
        // The size event carries its payload separately, and hdr.bytes has to state its length:
        // two 32-bit values, width and height.
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        // Installed before the view exists, so whatever is created under it finds the scripted
        // answers from the start.
        m_script.Install();
        m_view = Make(FRAME_ID_ROOT, PROC_A, 6, FRAME_STYLE_FILL_PARENT);
        Step();
    }
    void TearDown() override {
        // The view and its children go while the scripted clients are still installed. The rest is
        // taken down so that the archive, made first, is dropped last.
        FrameDestroy(m_view);
        m_script.Remove();
        FrameSoftTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
        m_archive.reset();
    }
    // Advances in 50 ms steps so that fades and timers pass through their stages instead of
    // jumping. The margin of 0.001 absorbs rounding in the sum: without it, ten steps that add up
    // to slightly less than 0.5 would be followed by an eleventh.
    static void Run(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.05f)
            Step(50);
    }
    // The HUD's start menu bar at pos; the items it asks the view to carry out go to *chosen.
    FrameId MakeBar(Vector2 pos, std::vector<uint32_t>* chosen) {
        const FrameId bar = FrameCreate(m_view, 0x20, 110, StartMenuBarProc, nullptr, nullptr);
        const Vector2 size = {84, 21};
        FrameSetRect(bar, &pos, &size);
        Step();
        // The vector is filled by later notifications, not by this call. Code 110 is the bar's own
        // and 10 marks a chosen item, so notes from shortcuts or other children leave it alone.
        OnChildNote(PROC_A, [chosen](const FrameNotify& note) {
            if (note.childCode == 110 && note.notifyId == 10)
                chosen->push_back(uint32_t(note.p1));
        });
        return bar;
    }
    // Reads the coded text, so tests compare text ids and parameters and do not depend on a
    // translation. A frame without text yields an empty string, and the array's pointer is not
    // touched.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameMsgSend(text, CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    // Optional, so that SetUp and TearDown set its lifetime rather than the fixture's
    // construction.
    std::optional<CTestDefaultArchive> m_archive;   // holds no models: completions show texts alone
    CStartScript m_script;
    FrameId m_view = 0;
};

// ---- Items ----

TEST_F(GmStartTest, ItemsShowAndWorkByMapPlayerAndParty) {
    struct Case {
        const char* name;
        uint32_t map;
        bool observer, sealedDeck;
        uint32_t partyId;
        uint32_t item;
        // Three separate answers: an available item is also shown and enabled in these rows, but
        // not the other way round. Item 14 in an outpost without a party is shown and enabled yet
        // unavailable, and item 13 there is enabled but hidden.
        bool shown, enabled, available;
    };
    for (const Case& c : {
             // In an outpost without a party the party search shows and reads as enabled but
             // does nothing; the party window is for game maps only.
             Case{"outpost search", 0, false, false, 0, 14, true, true, false},
             Case{"outpost party", 0, false, false, 0, 13, false, true, false},
             Case{"outpost search in a party", 0, false, false, 5, 14, true, true, true},
             // An observer gets 11 in place of 10; the player's windows show greyed.
             Case{"observer 10", 1, true, false, 1, 10, false, false, false},
             Case{"player 10 in an outpost", 0, false, false, 1, 10, true, true, true},
             Case{"player 10 in a game", 1, false, false, 1, 10, true, false, false},
             Case{"observer 11", 1, true, false, 1, 11, true, true, true},
             Case{"observer inventory", 1, true, false, 1, 7, true, false, false},
             Case{"observer quests", 1, true, false, 1, 15, true, false, false},
             Case{"player 11", 1, false, false, 1, 11, false, true, false},
             // A sealed-deck game closes the equipment windows.
             Case{"sealed deck attributes", 1, false, true, 1, 1, true, false, false},
             Case{"sealed deck friends", 1, false, true, 1, 4, true, true, true},
         }) {
        SCOPED_TRACE(c.name);
        m_script.map = c.map;
        m_script.observer = c.observer;
        m_script.sealedDeck = c.sealedDeck;
        m_script.partyId = c.partyId;
        EXPECT_EQ(StartMenuIsItemShown(c.item), c.shown);
        EXPECT_EQ(StartMenuIsItemEnabled(c.item), c.enabled);
        EXPECT_EQ(StartMenuIsItemAvailable(c.item) != 0, c.available);
    }
    // Set again here so that the check does not depend on which row of the table ran last.
    m_script.sealedDeck = true;
    EXPECT_EQ(std::u16string(StartMenuGetText(2)), std::u16string(TextEncode(78943)));
    // Item numbers must stay below START_MENU_ITEMS, and 17 is already outside; the lookup faults
    // instead of returning some other item's preference.
    EXPECT_DEATH(StartMenuGetWindowPref(17), "item < START_MENU_ITEMS");
}

TEST_F(GmStartTest, ASharedKeyReachesTheFirstAvailableItem) {
    // The view's walk over the items bound to a key command.
    auto first = [](uint32_t key) {
        // The cursor starts at 0 and is advanced by the search, so each call goes on behind the
        // previous match. A result that is no valid item ends the walk.
        uint32_t cursor = 0;
        for (uint32_t item; (item = StartMenuFindItemByKey(key, &cursor)) < START_MENU_ITEMS;)
            if (StartMenuIsItemAvailable(item))
                return item;
        return uint32_t(START_MENU_NO_ITEM);
    };
    m_script.observer = true;
    // Items 10 and 11 share key 194. For an observer 10 is hidden, so the walk passes it over and
    // lands on 11.
    EXPECT_EQ(first(194), 11u);
    m_script.observer = false;
    m_script.map = 0;   // the observe window opens in outposts only
    EXPECT_EQ(first(194), 10u);
    m_script.map = 0;
    m_script.partyId = 0;
    EXPECT_EQ(first(191), uint32_t(START_MENU_NO_ITEM));   // 13 hidden, 14 without a party
    uint32_t cursor = 2;
    // A cursor of 2 finds nothing although items 10 and 11 have this key, so it counts the matches
    // already given and is not an item number.
    EXPECT_EQ(StartMenuFindItemByKey(194, &cursor), uint32_t(START_MENU_NO_ITEM));
}

// ---- The menu ----

TEST_F(GmStartTest, TheMenuRisesAboveALowerRightBarWithItsInsetsMirrored) {
    const FrameId bar = FrameCreate(m_view, 0x20, 110, StartMenuBarProc, nullptr, nullptr);
    ASSERT_TRUE(bar);
    // The y axis points up, so 10 is near the lower edge. The bar's top is then at 10 + 21 = 31
    // and the menu's bottom at 31 - 15 = 16.
    const Vector2 pos = {900, 10}, size = {84, 21};
    FrameSetRect(bar, &pos, &size);
    Step();
    StartMenuBarToggle(bar);
    Step();
    const FrameId menu = FrameGetChild(bar, 0);
    ASSERT_TRUE(menu);
    const RectF barRect = FrameGetFrameRect(bar);
    const RectF menuRect = FrameGetFrameRect(menu);
    EXPECT_GE(menuRect.x1 - menuRect.x0, 180);
    EXPECT_FLOAT_EQ(menuRect.x1, barRect.x1);        // right edges aligned
    EXPECT_FLOAT_EQ(menuRect.y0, barRect.y1 - 15);   // above, overlapping it by 15
    const RectF client = FrameGetClientRect(menu);
    EXPECT_FLOAT_EQ(client.x0 - menuRect.x0, 10);   // left
    EXPECT_FLOAT_EQ(menuRect.y1 - client.y1, 10);   // top
    EXPECT_FLOAT_EQ(menuRect.x1 - client.x1, 4);    // right
    // The wide inset lies on the side that overlaps the bar. With the menu's bottom at 16, the
    // entries start at 40, which is 9 above the bar's top, so the bar covers none of them.
    EXPECT_FLOAT_EQ(client.y0 - menuRect.y0, 24);   // bottom, toward the bar
    // Only the shown items have entries; the separators stay.
    EXPECT_TRUE(FrameGetChild(menu, 13));
    // The script's defaults apply here: a game map and a player who is no observer. Item 13
    // therefore has an entry, while 14 and 11 have none.
    EXPECT_FALSE(FrameGetChild(menu, 14));
    EXPECT_FALSE(FrameGetChild(menu, 11));
    StartMenuBarToggle(bar);
    EXPECT_FALSE(FrameGetChild(bar, 0));
}

TEST_F(GmStartTest, ChoosingADisabledItemLeavesTheMenuOpen) {
    std::vector<uint32_t> chosen;
    const FrameId bar = MakeBar({10, 700}, &chosen);
    // Set before the menu opens, so that the inventory entry is already greyed when it is made.
    m_script.observer = true;
    StartMenuBarToggle(bar);
    Step();
    const FrameId menu = FrameGetChild(bar, 0);
    ASSERT_TRUE(menu);
    // An upper-left bar: the menu hangs below it from its left edge.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(menu).x0, FrameGetFrameRect(bar).x0);
    // y1 is the upper edge, so the menu's top lies 15 above the bar's bottom: 700 + 15 = 715, the
    // same overlap as when it rises.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(menu).y1, FrameGetFrameRect(bar).y0 + 15);
    FrameMsgNotify(FrameGetChild(menu, 7), 7, 0, 0);   // the inventory, greyed for an observer
    EXPECT_TRUE(FrameGetChild(bar, 0));
    // Item 4 works for an observer, so this choice closes the menu and is reported. That the list
    // below holds 4 alone shows that the refused 7 was not passed on.
    FrameMsgNotify(FrameGetChild(menu, 4), 7, 0, 0);
    EXPECT_FALSE(FrameGetChild(bar, 0));
    EXPECT_EQ(chosen, (std::vector<uint32_t>{4}));
}

TEST_F(GmStartTest, APressAnywhereOnAnEntryChoosesItsItem) {
    std::vector<uint32_t> chosen;
    const FrameId bar = MakeBar({10, 10}, &chosen);   // lower left: the menu rises above it
    struct Case {
        uint32_t item;
        float across;   // where along the entry, 0 its left edge, 1 its right
    };
    // The icon at the left, the label, and the key's name at the right.
    for (const Case& c : {Case{6, 0.05f}, Case{6, 0.5f}, Case{6, 0.95f}, Case{4, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.item << " at " << c.across);
        const RectF b = FrameGetFrameRect(bar);
        // Each round opens the menu afresh through a real press on the bar, since the previous
        // choice closed it.
        Click({(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2});
        Step();
        // Entry rectangles are read right after this, so the layout has to be current.
        FrameLayoutUpdate();
        ASSERT_TRUE(FrameGetChild(bar, 0));
        const RectF r = FrameGetFrameRect(FrameGetChild(FrameGetChild(bar, 0), c.item));
        chosen.clear();
        // A press on the icon, the label or the key's name must count as a press on the entry. At
        // 0.05 the point is just inside the left edge, at 0.95 just inside the right.
        Click({r.x0 + (r.x1 - r.x0) * c.across, (r.y0 + r.y1) / 2});
        Step();
        EXPECT_EQ(chosen, std::vector<uint32_t>{c.item});
        EXPECT_FALSE(FrameGetChild(bar, 0));
    }
}

// ---- Shortcuts ----

TEST_F(GmStartTest, AShortcutSitsWhereDroppedAnchoredToItsNearestEdgesAndComesBack) {
    struct Case {
        const char* name;
        uint32_t item;
        Vector2 point;      // the icon's corner: the drop point less (12, 12)
        // No bits at all means that the icon is tied to no edge: at (500, 372) its 24 by 24 square
        // is centred on (512, 384).
        uint32_t anchors;   // placement flags: 2 left, 4 bottom, 8 right, 0x10 top
    };
    for (const Case& c : {
             Case{"lower left", 4, {20, 30}, 0x2 | 0x4},
             Case{"upper right", 7, {980, 700}, 0x8 | 0x10},
             Case{"centre", 15, {500, 372}, 0},
         }) {
        SCOPED_TRACE(c.name);
        // Each item has its own child code, so item 4 is 118, the code that the drag test below
        // looks for.
        const uint32_t code = 114 + c.item;
        StartMenuPlaceShortcut(c.item, m_view, code, &c.point);
        Step();
        FrameId icon = FrameGetChild(m_view, code);
        ASSERT_TRUE(icon);
        RectF rect = FrameGetFrameRect(icon);
        EXPECT_FLOAT_EQ(rect.x0, c.point.x);
        EXPECT_FLOAT_EQ(rect.y0, c.point.y);
        EXPECT_FLOAT_EQ(rect.x1 - rect.x0, 24);
        PrefWindow record;
        PrefGetWindow(StartMenuGetWindowPref(c.item), &record);
        // Both bits are tested at once: the shortcut must be marked as shown and must no longer
        // use the default placement, or its position would not be taken from the record.
        EXPECT_EQ(record.flags & (PREF_WINDOW_SHOWN | PREF_WINDOW_DEFAULT_PLACEMENT),
                  PREF_WINDOW_SHOWN);
        FramePosition position;
        FrameGetPosition(icon, &position);
        // 0x1E is 2, 4, 8 and 0x10 together. It keeps the four edge flags and ignores other
        // placement bits.
        EXPECT_EQ(position.flags & 0x1E, c.anchors);
        EXPECT_TRUE(StartMenuItemHasShortcut(c.item));

        // A new game view makes it again from the preference, in the same place.
        FrameDestroy(icon);
        // Destroying the icon left the preference as it was, and no point is passed here, so the
        // position has to come from the record alone.
        StartMenuCreateShortcut(c.item, m_view, code);
        Step();
        // Ask for the child again: the earlier id belongs to the destroyed icon.
        icon = FrameGetChild(m_view, code);
        ASSERT_TRUE(icon);
        rect = FrameGetFrameRect(icon);
        EXPECT_FLOAT_EQ(rect.x0, c.point.x);
        EXPECT_FLOAT_EQ(rect.y0, c.point.y);

        // Dropped on the bar: removed, the preference back to its default.
        StartMenuRemoveShortcut(c.item, m_view, code);
        EXPECT_FALSE(FrameGetChild(m_view, code));
        PrefGetWindow(StartMenuGetWindowPref(c.item), &record);
        // Removal writes the default record back, and a default record counts as having no
        // shortcut.
        EXPECT_EQ(record.flags, 3u);
        EXPECT_EQ(record.left + record.bottom + record.right + record.top, 0);
        EXPECT_FALSE(StartMenuItemHasShortcut(c.item));
    }
}

TEST_F(GmStartTest, AShortcutDraggedOverTheViewMovesByItsDropPointLessTheGrab) {
    const Vector2 at = {100, 100};
    StartMenuPlaceShortcut(4, m_view, 118, &at);
    Step();
    Vector2 moved = {};
    OnChildNote(PROC_A, [&](const FrameNotify& note) {
        if (note.childCode == 118 && note.notifyId == 11)
            moved = *reinterpret_cast<const Vector2*>(note.p1);
    });
    const FrameId icon = FrameGetChild(m_view, 118);
    FrameDragMsg drag = {300, 200, 10, nullptr, 10, 0, 0};
    // The drop point in the icon's own coordinates.
    const Vector2 inView = {300, 200};
    // The drag message carries coordinates local to the frame that receives it, so the wanted
    // point in the view is converted first.
    const Vector2 inIcon = FrameConvertPoint(m_view, &inView, icon);
    drag.x = inIcon.x;
    drag.y = inIcon.y;
    Send(icon, FRAME_MSG_DRAG_END, &drag);
    // Half the icon's 24 is taken off the drop point: 300 - 12 = 288 and 200 - 12 = 188. The icon
    // thus ends up centred under the pointer.
    EXPECT_FLOAT_EQ(moved.x, 288);
    EXPECT_FLOAT_EQ(moved.y, 188);
    // An entry's icon dragged out of the open menu leaves that entry's shortcut where it fell.
    std::vector<uint32_t> chosen;
    const FrameId menuBar = MakeBar({10, 10}, &chosen);
    Vector2 placed = {};
    uint32_t placedItem = START_MENU_NO_ITEM;
    OnChildNote(PROC_A, [&](const FrameNotify& note) {
        if (note.childCode == 110 && note.notifyId == 9) {
            // This notification passes a record that names the item and points to its position.
            // Both are read inside the handler and copied to locals.
            const auto* place = reinterpret_cast<const GmViewShortcutPlace*>(note.p1);
            placedItem = place->item;
            placed = *static_cast<const Vector2*>(place->placement);
        }
    });
    StartMenuBarToggle(menuBar);
    Step();
    // The path is bar, menu 0, entry 6, icon 0. The menu has to be open, because the entries exist
    // only as its children.
    const FrameId entryIcon = FrameGetChild(FrameGetChild(FrameGetChild(menuBar, 0), 6), 0);
    ASSERT_TRUE(entryIcon);
    const Vector2 inEntryIcon = FrameConvertPoint(m_view, &inView, entryIcon);
    drag.x = inEntryIcon.x;
    drag.y = inEntryIcon.y;
    Send(entryIcon, FRAME_MSG_DRAG_END, &drag);
    EXPECT_EQ(placedItem, 6u);
    EXPECT_FLOAT_EQ(placed.x, 288);
    EXPECT_FLOAT_EQ(placed.y, 188);
    // The drag closes the menu as a choice would, but it must not also open the item's window, so
    // nothing is reported as chosen.
    EXPECT_FALSE(FrameGetChild(menuBar, 0));
    EXPECT_TRUE(chosen.empty());
    // The next bar uses the same child code, 110, so this one has to go first.
    FrameDestroy(menuBar);
    // The bar asks to remove a shortcut dropped on it.
    const FrameId bar = FrameCreate(m_view, 0x20, 110, StartMenuBarProc, nullptr, nullptr);
    uint32_t answer = 0;
    // The message carries the address of answer, and the bar writes its reply there. It starts at
    // 0, so the 9 must come from the bar.
    FrameDragMsg over = {0, 0, 10, nullptr, reinterpret_cast<uintptr_t>(&answer), 0, 0};
    Send(bar, FRAME_MSG_DRAG_OVER, &over);
    EXPECT_EQ(answer, 9u);
}

// ---- Quest complete ----

class GmQuestCompleteTest : public GmStartTest {
protected:
    // The first message goes straight to a newly made frame and later ones are broadcast, so a
    // frame that is still open takes them in. Once it has closed by itself, the next call makes
    // another.
    FrameId Complete(uint32_t msgId, void* payload) {
        if (!m_frame || !FrameIsValid(m_frame)) {
            m_frame = FrameCreate(m_view, 0x80, 8, QuestCompleteProc, nullptr, nullptr);
            Send(m_frame, msgId, payload);
        } else {
            Broadcast(msgId, payload);
        }
        return m_frame;
    }
    static CharCliRewardList Reward(uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
        CharCliRewardList list = {};
        list.storage = {{kind, a, b, c}};
        list.count = 1;
        list.item = &list.storage;
        return list;
    }
    // Child 1 holds the rewards and child 0 the notes.
    std::u16string Rewards() const { return Coded(FrameGetChild(m_frame, 1)); }

    FrameId m_frame = 0;
};

TEST_F(GmQuestCompleteTest, ASimpleRewardReadsByWhichValuesItHas) {
    struct Case {
        uint32_t a, b, c;
        std::u16string want;
    };
    // The values present pick the text, and those that are 0 are left out. With a = 5 and c = 7
    // the result is text 64899 with 5 and 7 as its parameters. When a is 0, b is itself the text
    // id, so {0, 3, 4} reads as text 3 and the 4 goes unused.
    for (const Case& c : {
             Case{5, 0, 7, TextEncodeParams(64899, 1, 5, 2, 7, 0)},
             Case{0, 3, 4, TextEncode(3)},
             Case{5, 6, 7, TextEncodeParams(61803, 1, 5, 2, 6, 3, 7, 0)},
             Case{5, 6, 0, TextEncodeParams(61802, 1, 5, 2, 6, 0)},
             Case{5, 0, 0, TextEncodeParams(1237, 1, 5, 0)},
         }) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        CharCliRewardList reward = Reward(4, c.a, c.b, c.c);
        Complete(UI_MSG_QUEST_REWARD, &reward);
        // From the second row on the frame is already open, so equality also proves that a new
        // reward replaces the old text rather than adding to it.
        EXPECT_EQ(Rewards(), c.want);
    }
    EXPECT_TRUE(m_script.chat.empty());   // 0x10000150 writes nothing to the chat log
    CharCliRewardList reward = Reward(4, 5, 0, 7);
    Complete(UI_MSG_QUEST_REWARD_2, &reward);
    EXPECT_EQ(m_script.chat, (std::vector<std::u16string>{TextEncodeParams(64899, 1, 5, 2, 7, 0)}));
}

TEST_F(GmQuestCompleteTest, ModelsFollowMessageMedalKindAndFlagsAndUnknownOnesShowNone) {
    struct Case {
        const char* name;
        // held and gained are bit sets in which 1 is the primary objective and 2 the secondary.
        // "secondary after primary" therefore has held 1 and gained 2.
        uint32_t msgId, medal, held, gained, kind;
        bool alternate;
        uint32_t file, sequence;   // 0: no model
    };
    for (const Case& c : {
             Case{"plain", UI_MSG_QUEST_REWARD, 0, 0, 0, 0, false, 301094, 0x35E6AE29},
             Case{"banner", UI_MSG_MAP_BIT6, 0, 0, 0, 0, false, 293044, 0xD08981E2},
             Case{"gold", UI_MSG_DIALOG_OFFERS, 1, 0, 0, 2, false, 175190, 0x31E4DA33},
             Case{"silver kind 5", UI_MSG_DIALOG_OFFERS, 2, 0, 0, 5, false, 229493, 0x36375250},
             Case{"alternate gold", UI_MSG_DIALOG_OFFERS, 1, 0, 0, 4, true, 293044, 0xEED59343},
             Case{"medal 4", UI_MSG_DIALOG_OFFERS, 4, 0, 0, 2, false, 0, 0},
             Case{"no medal", UI_MSG_DIALOG_OFFERS, 0, 0, 0, 2, false, 0, 0},
             Case{"unknown kind", UI_MSG_DIALOG_OFFERS, 1, 0, 0, 3, false, 0, 0},
             Case{"secondary after primary", UI_MSG_QUEST_REWARD_FLAGS, 0, 1, 2, 0, false, 9179,
                  0xB23844D1},
             Case{"primary after secondary", UI_MSG_QUEST_REWARD_FLAGS, 0, 2, 1, 1, false, 9179,
                  0xCB8A2E7F},
             Case{"secondary alone", UI_MSG_QUEST_REWARD_FLAGS, 0, 0, 2, 1, false, 9179,
                  0xEFFC3528},
             Case{"no flags", UI_MSG_QUEST_REWARD_FLAGS, 0, 1, 0, 0, false, 0, 0},
             Case{"alternate both", UI_MSG_QUEST_REWARD_FLAGS, 0, 2, 1, 0, true, 293044,
                  0x36375250},
             Case{"objectives of a medal kind", UI_MSG_QUEST_REWARD_FLAGS, 0, 0, 1, 2, false, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        // The mission's kind and the alternate mode are not arguments: the choice asks the clients
        // for them, so they go through the script.
        m_script.kind = c.kind;
        m_script.alternate = c.alternate;
        uint32_t file = 1, sequence = 1;
        const bool chosen =
            QuestCompleteChooseModel({c.msgId, c.medal, c.held, c.gained}, &file, &sequence);
        // A row with file 0 expects no model. What the call then leaves in file and sequence is
        // not checked.
        EXPECT_EQ(chosen, c.file != 0);
        if (chosen) {
            EXPECT_EQ(file, c.file);
            EXPECT_EQ(sequence, c.sequence);
        }
    }
}

TEST_F(GmQuestCompleteTest, WithoutAModelTheNotesAndRewardsStillShowAndTheFrameGoes) {
    // A medal of 4 names no model; a simple reward with a sibling shows as a list.
    const CharCliDialogOffer rewards[2] = {{4, 5, 0, 7}, {1, 2, 3, 4}};
    const std::u16string notes = TextEncode(5001);
    // The last member is the medal, the 2 before the rewards is their count. The notes string must
    // outlive the message, since only its pointer is passed.
    CharCliDialogOffers medal = {notes.c_str(), 2, rewards, 4};
    Complete(UI_MSG_DIALOG_OFFERS, &medal);
    uint32_t file = 1, sequence = 1;
    QuestCompleteGetModel(m_frame, &file, &sequence);
    // file was preset to 1, so a 0 shows that the call reported the absence of a model rather than
    // leaving the value alone.
    EXPECT_EQ(file, 0u);
    EXPECT_EQ(Coded(FrameGetChild(m_frame, 0)), notes);
    // A single reward would read as one plain text. Two are built as a heading, 33631, followed by
    // text 2 and a 33630 line for each reward. In a line, parameters 1 to 3 are the reward's
    // values, so the first has 5, 0 and 7.
    TextBuffer list;
    TextEncodeToBuffer(&list, 33631);
    TextAppend(&list, 2);
    TextAppendParams(&list, 33630, 1, 5, 2, 0, 3, 7, 10, TextEncode(100298), 0);
    TextAppend(&list, 2);
    TextAppendParams(&list, 33630, 1, 2, 2, 3, 3, 4, 10, TextEncode(ConstCharGetMedalTextId(1)), 0);
    EXPECT_EQ(Rewards(), std::u16string(list.Ptr()));
    // The notes, then one line per reward.
    ASSERT_EQ(m_script.chat.size(), 3u);
    EXPECT_EQ(m_script.chat[0], notes);

    Run(6.9f);
    EXPECT_TRUE(FrameGetChild(m_frame, 0));
    // Brings the total to 8.1 seconds, past the 7 of display and the 1 of fading. The texts are
    // gone by then, while the frame itself is checked only after the next run, at 9.2.
    Run(1.2f);   // faded out over a second after 7
    EXPECT_FALSE(FrameGetChild(m_frame, 0));
    EXPECT_FALSE(FrameGetChild(m_frame, 1));
    Run(1.1f);   // the next check finds nothing left
    EXPECT_FALSE(FrameIsValid(m_frame));
}

TEST_F(GmQuestCompleteTest, ObjectivesGainedWriteTheirLinesBeforeTheRewards) {
    CharCliRewardFlags flags = {};
    flags.f2 = 1;   // held
    flags.f1 = 2;   // gained
    flags.storage = {{4, 5, 0, 0}};
    flags.count = 1;
    flags.item = &flags.storage;
    // Kind 0 is one for which gained objectives have a model; the objective's line is written
    // although the archive cannot supply it.
    m_script.kind = 0;
    Complete(UI_MSG_QUEST_REWARD_FLAGS, &flags);
    // The order matters: 1236 for the objective, then the reward. Its values are a = 5 with the
    // others 0, which picks text 1237.
    EXPECT_EQ(m_script.chat,
              (std::vector<std::u16string>{TextEncode(1236), TextEncodeParams(1237, 1, 5, 0)}));
}

// ---- Unlock blurbs ----

class GmUnlockBlurbTest : public GmStartTest {
protected:
    FrameId Add(const UnlockBlurbRecord& unlock) {
        if (!m_queue || !FrameIsValid(m_queue))   // the queue goes with its last entry
            m_queue =
                FrameCreate(m_view, 0x1000, 97, UiFrameQueueProc, FrameMsgWord(1), u"UnlockBlurb");
        UiFrameQueueEntry entry = {0, 0, UnlockBlurbProc, &unlock};
        FrameId item = 0;
        // The queue returns the new blurb's frame through item, which stays 0 if nothing was made.
        FrameMsgSend(m_queue, UI_FRAME_QUEUE_MSG_ADD, &entry, &item);
        return item;
    }
    // Seconds from the start of the fade-in to the start of the fade-out.
    static float ShownFor(FrameId item) {
        float t = 0;
        // Waits for the fade-in for up to 2 seconds, so a blurb that never becomes visible cannot
        // hold the test up.
        while (FrameIsValid(item) && t < 2 && FrameGetOpacity(item) == 0)
            Step(50), t += 0.05f;
        const float start = t;
        float peak = 0;
        while (FrameIsValid(item) && t < 30) {
            const float opacity = FrameGetOpacity(item);
            // Opacity rises, stays level and then falls. Equal values do not end the loop, so the
            // first drop below the peak marks the start of the fade-out.
            if (opacity < peak)
                return t - start;
            peak = std::max(peak, opacity);
            Step(50), t += 0.05f;
        }
        // Reached when the blurb vanishes without fading or outlasts 30 seconds. No expected time
        // is negative, so the comparison then fails.
        return -1;
    }
    FrameId m_queue = 0;
};

// The data for an unlock of type 1. It reaches the blurb as a bare pointer, so the order and types
// of the members must match what the blurb reads.
struct PvpUnlock {
    uint32_t index;
    const char16_t* name;
    const char16_t* description;
    uint32_t modelFileId;
};

TEST_F(GmUnlockBlurbTest, ADescriptionKeepsTheBlurbByItsLengthAndNeverUnderSixSeconds) {
    struct Case {
        uint32_t characters;
        float shown;   // 1 s of fade-in plus the display time
    };
    // Of the 9.5 seconds for 100 characters, 8.5 are display time. 20 characters and none at all
    // both end at the floor of 6, which gives 7 with the fade-in.
    for (const Case& c : {Case{100, 9.5f}, Case{20, 7}, Case{0, 7}}) {
        SCOPED_TRACE(c.characters);
        const std::u16string name = TextEncode(6000);
        const std::u16string description = TextEncode(6001 + c.characters);
        // The coded text is short whatever the case, so the length that counts is that of the
        // decoded text. Adding the count to the id gives each case a text of its own to map.
        CFrameFakeDecoder::Map(description, std::u16string(c.characters, u'x'));
        PvpUnlock data = {3, name.c_str(), c.characters ? description.c_str() : nullptr, 0};
        m_script.chat.clear();
        const FrameId blurb = Add({1, &data});
        ASSERT_TRUE(blurb);
        // Time is sampled every 0.05 seconds at both ends, so the tolerance allows about two
        // steps.
        EXPECT_NEAR(ShownFor(blurb), c.shown, 0.12f);
        EXPECT_EQ(m_script.chat,
                  (std::vector<std::u16string>{TextEncodeParams(1157, 10, name.c_str(), 0)}));
        Run(1.2f);
        EXPECT_FALSE(FrameIsValid(blurb));
    }
}

TEST_F(GmUnlockBlurbTest, TheSecondBlurbWritesItsLineOnlyWhenShownAndAnUnknownKindIsRefused) {
    const uint32_t first[2] = {7, 0}, second[2] = {8, 0};
    const FrameId a = Add({2, first});
    const FrameId b = Add({2, second});
    Run(0.5f);
    // Both blurbs are in the queue by now, but the second still waits its turn and has written
    // nothing.
    EXPECT_EQ(m_script.chat.size(), 1u);
    MouseDown({FrameGetFrameRect(a).x0 + 2, FrameGetFrameRect(a).y0 + 2}, 0, 0, true);
    Step();
    EXPECT_FALSE(FrameIsValid(a));   // a left double click removes it at once
    Run(0.5f);
    // Removing the first let the second appear, and its line was written at that moment.
    EXPECT_EQ(m_script.chat.size(), 2u);
    EXPECT_TRUE(FrameIsValid(b));
    const uint32_t words[2] = {1, 0};
    // Type 4 has no case, so the blurb faults rather than showing an empty frame. The fault
    // happens in a child process and leaves the queue here as it was.
    EXPECT_DEATH(Add({4, words}), "No valid case for switch variable 'unlock.type'");
}

}   // namespace
