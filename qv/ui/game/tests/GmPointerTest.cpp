// The game view's pointer: clicks that select, act or walk, interaction by allegiance and
// preference, the attack hint, drops and their prompts, the world map's fades and the observer's
// party frames, with synthetic frame messages against scripted modules.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/Time.h"
#include "base/services/Url.h"
#include "base/testing/TestFiles.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/EventTest.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/frame/tests/FrameTestSupport.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/item/tests/support/ItemCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/tests/support/UiFake.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/chat/tests/support/GmChatFake.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/ui/game/msg/GmBroadcast.h"
#include "qv/ui/game/start/tests/support/StartMenuFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/walk/tests/support/GmWalkFake.h"

namespace {

// PLAYER_AGENT is the agent that player 9 resolves to. CONTROLLED is in each fresh world from the
// start, but PLAYER_AGENT is not: a test must add 40 to the agents map itself, or the agent fakes
// answer as for an unknown agent.
constexpr uint32_t CONTROLLED = 1;
constexpr uint32_t PLAYER_AGENT = 40;

// Tests fill this by position, so {219, 1, 0x10, 0, 6} means allegiance 1, flags 0x10, no player
// and default action 6. Reordering the fields would still compile and quietly change what those
// tests set up. A plain {} has allegiance 3, one of the two on which a single click acts.
struct FakePointerAgent {
    uint32_t type = 219;
    uint32_t allegiance = 3;
    uint32_t flags = 0;
    uint32_t player = 0;
    uint32_t action = 0;   // the default world action
};

// The modules around the view; every call that acts is logged.
struct FakePointerWorld {
    bool observer = false;
    bool developer = false;
    uint32_t map = 1;
    uint32_t mapId = 100;
    uint32_t mapType = 0;
    uint32_t mapFlags = 0;
    uint32_t partyCount = 4;
    bool cinematic = false;
    // An agent exists for the fakes only while it has an entry here; picked, hover and target are
    // plain ids that nothing checks against this map.
    std::map<uint32_t, FakePointerAgent> agents = {{CONTROLLED, {}}};
    uint32_t picked = 0;
    uint32_t hover = 0;
    uint32_t target = 0;
    bool announceKey = false;
    // Item id to stack size. Having an entry is also what makes an item valid, so a test must set
    // a quantity before it drops the item.
    std::map<uint32_t, uint32_t> quantities;
    uint32_t gold = 0;
    bool partyLeader = false;
    uint32_t partyId = 1;
    bool observerParty = true;
    std::vector<std::string> log;
    std::vector<std::vector<uint32_t>> hints;
};
// Points at the running test's m_world. Log, Find and the fakes read it without a null check, so
// they may be called only between the assignment in SetUp and the reset in TearDown.
FakePointerWorld* s_fakePointer;

void Log(const std::string& line) {
    s_fakePointer->log.push_back(line);
}
std::string N(uint32_t v) {
    return std::to_string(v);
}
// Null for an agent without an entry. The fakes turn that null into fixed answers: type 0,
// allegiance 7, default action 6, no flags and no player.
const FakePointerAgent* Find(uint32_t agent) {
    auto it = s_fakePointer->agents.find(agent);
    return it == s_fakePointer->agents.end() ? nullptr : &it->second;
}

// The modules' fakes, answering from the world above and logging into its one log so that the
// order of calls across modules shows.
struct PointerMission : CMissionCliFake {
    uint32_t MissionCliGetMap() override { return s_fakePointer->map; }
    uint32_t MissionCliGetMapId() override { return s_fakePointer->mapId; }
    uint32_t MissionCliGetMapType() override { return s_fakePointer->mapType; }
    uint32_t MissionCliGetMapFlags() override { return s_fakePointer->mapFlags; }
    uint32_t MissionCliGetMapWorld() override { return 77; }
    bool MissionCliIsObserver() override { return s_fakePointer->observer; }
    bool MissionCliIsDeveloper() override { return s_fakePointer->developer; }
    uint32_t MissionCliGetPartyCount() override { return s_fakePointer->partyCount; }
};
struct PointerViews : CAvFake {
    bool AvIsCinematic() override { return s_fakePointer->cinematic; }
    // The filter is logged in hex so that a test can tell which kind of pick was made: an ordinary
    // click asks with 0x60026DB, the developers' camera click with 0xDB. The answer is whatever
    // the test put in picked, so the filter itself filters nothing here.
    uint32_t AvPick(uint32_t filter, const Vector2&) override {
        char text[16];
        snprintf(text, sizeof(text), "%X", filter);
        Log(std::string("pick 0x") + text);
        return s_fakePointer->picked;
    }
    uint32_t AvValidate(uint32_t agent) override { return Find(agent) ? agent : 0u; }
    void AvSelectSetManual(uint32_t agent) override { Log("manual " + N(agent)); }
    uint32_t AvSelectGetTarget() override { return s_fakePointer->target; }
    uint32_t AvSelectGetHighlight() override { return s_fakePointer->hover; }
    uint32_t AvGetType(uint32_t agent) override { return Find(agent) ? Find(agent)->type : 0u; }
    uint32_t AvGadgetGetFlags(uint32_t) override { return 4; }
    uint32_t AvCharGetPlayerId(uint32_t agent) override {
        return Find(agent) ? Find(agent)->player : 0u;
    }
    uint32_t AvCharGetAllegiance(uint32_t agent) override {
        return Find(agent) ? Find(agent)->allegiance : 7u;
    }
    uint32_t AvCharGetFlags(uint32_t agent) override {
        return Find(agent) ? Find(agent)->flags : 0u;
    }
};
struct PointerClient : CCharCliFake {
    uint32_t CharCliAgentGetControlled() override { return CONTROLLED; }
    // Player 9 is the one player with an agent. PointerGm uses the same number for its one
    // watchable player, so the two must change together.
    uint32_t CharCliPlayerGetAgent(uint32_t player) override {
        return player == 9 ? PLAYER_AGENT : 0u;
    }
    void CharCliSetWatchedAgent(uint32_t agent) override { Log("c2s 64 " + N(agent)); }
    void CharCliSetWatchedPlayer(uint32_t player) override { Log("c2s 66 " + N(player)); }
    void CharCliCallTarget(uint32_t kind, uint32_t agent) override {
        Log("call " + N(kind) + " " + N(agent));
    }
    void CharCliDropItem(uint32_t item, uint32_t quantity) override {
        Log("drop " + N(item) + " " + N(quantity));
    }
    void CharCliDropGold(uint32_t amount) override { Log("gold " + N(amount)); }
    void CharCliGadgetDrop(uint32_t gadget, uint32_t value) override {
        Log("gadget " + N(gadget) + " " + N(value));
    }
};
struct PointerGm : CGmFake {
    uint32_t GmPlayerIsWatchable(uint32_t player) override { return player == 9 ? 1u : 0u; }
    // Player 9 and agent 30 are the only things that can be watched. Selecting agent 20 therefore
    // leaves no "c2s" line, and tests that are not about watching can expect shorter logs.
    uint32_t GmAgentIsWatchable(uint32_t agent) override { return agent == 30 ? 1u : 0u; }
    uint32_t GmCoreActionGetDefault(uint32_t agent) override {
        return Find(agent) ? Find(agent)->action : 6u;
    }
    // The suffix keeps the two kinds of click apart: a single click on agent 20 logs "act 0 20
    // single", a double click or a key "act 0 20".
    void GmCoreActionDoWorld(uint32_t action, uint32_t agent, bool single) override {
        Log("act " + N(action) + " " + N(agent) + (single ? " single" : ""));
    }
    void GmItemMoveToBag(const GmItemMoveParam& move) override {
        Log("move " + N(move.sourceItemId) + " " + N(move.quantity) + " " + N(move.targetBag) +
            " " + N(move.targetSlot));
    }
};
struct PointerChat : CGmChatFake {
    bool GmChatIsAnnounceKeyDown() override { return s_fakePointer->announceKey; }
};
struct PointerStart : CStartMenuFake {
    void StartMenuPlaceShortcut(uint32_t item, FrameId, uint32_t code, const void*) override {
        Log("place " + N(item) + " " + N(code));
    }
    void StartMenuRemoveShortcut(uint32_t item, FrameId, uint32_t code) override {
        Log("remove " + N(item) + " " + N(code));
    }
};
struct PointerItems : CItemCliFake {
    uint32_t ItemCliValidate(uint32_t item) override {
        return s_fakePointer->quantities.count(item) ? 1u : 0u;
    }
    // The count comes before the index because operator[] would add a missing item with quantity
    // 0, and ItemCliValidate would then call it valid.
    uint32_t ItemCliGetQuantity(uint32_t item) override {
        return s_fakePointer->quantities.count(item) ? s_fakePointer->quantities[item] : 0u;
    }
    uint32_t ItemCliGetGold() override { return s_fakePointer->gold; }
    void ItemCliSalvageMaterials() override { Log("salvage materials"); }
    void ItemCliSalvageAccept() override { Log("salvage accept"); }
    void ItemCliSalvageCancel() override { Log("salvage cancel"); }
};
struct PointerParty : CPartyCliFake {
    bool PartyCliIsLeader() override { return s_fakePointer->partyLeader; }
    uint32_t PartyCliGetPartyId() override { return s_fakePointer->partyId; }
    bool PartyCliTestFlag100() override { return s_fakePointer->observerParty; }
};
struct PointerCamera : CGmCamFake {
    void GmCamNoteTarget() override { Log("note target"); }
    void GmCamNoteClick() override { Log("note click"); }
    void GmCamSetAgent(uint32_t agent) override { Log("camera follows " + N(agent)); }
    void GmCamSetMode(uint32_t mode, uint32_t on) override { Log("mode " + N(mode) + " " + N(on)); }
    // Uses std::to_string on the signed value. N takes uint32_t and would print -2 as 4294967294.
    void GmCamZoom(int32_t steps) override { Log("zoom " + std::to_string(steps)); }
};
struct PointerWalk : CGmWalkFake {
    void WalkPressGround(const Vector2&) override { Log("walk ground"); }
    void WalkPressBoth() override { Log("walk both"); }
    void WalkSetMouseButtons(uint32_t mask, uint32_t press) override {
        Log("buttons " + N(mask) + " " + N(press));
    }
    void WalkReleaseLeft() override { Log("walk release"); }
};

// Hears the view's broadcasts.
uint32_t ListenerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The coded text is reduced to 2243 when it matches that text and to 0 otherwise, so a hint
    // can be compared as a row of numbers: hint id, text id, a, duration in milliseconds, b.
    if (hdr->msgId == UI_MSG_HINT) {
        const UiMsgHint* hint = FrameBroadcastRead<UI_MSG_HINT>(payload);
        const uint32_t text = hint->text == std::u16string_view(TextEncode(2243)) ? 2243 : 0;
        s_fakePointer->hints.push_back({hint->hintId, text, hint->a, hint->ms, hint->b});
        return 0;
    }
    if (hdr->msgId == GM_MSG_TRADE_WITH_AGENT) {
        Log("trade " + N(FrameBroadcastRead<GM_MSG_TRADE_WITH_AGENT>(payload)));
        return 0;
    }
    // Logs flags before id. A single click shows as "select 2 20", a double click as "select 3
    // 20".
    if (hdr->msgId == GM_MSG_SELECT_AGENT) {
        const auto* select = static_cast<const UiMsgGameSelect*>(payload);
        Log("select " + N(select->flags) + " " + N(select->id));
        return 0;
    }
    // The broadcasts whose payload matters have returned by now; the others leave only their
    // number, as in "broadcast 268435832". The frame's own messages fall through to the default
    // procedure.
    if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST) {
        Log("broadcast " + N(hdr->msgId));
        return 0;
    }
    return FrameDefProc(hdr, payload, out);
}
// SetUp registers the listener for each of these ids. A new branch in ListenerProc needs its id
// here too, or the broadcast is not delivered to it.
constexpr uint32_t HEARD[] = {UI_MSG_HINT,
                              GM_MSG_SELECT_AGENT,
                              UI_MSG_TRAVEL_RETURN,
                              GM_MSG_TRADE_WITH_AGENT,
                              UI_MSG_OPEN_QUIT_DIALOG,
                              UI_MSG_OPEN_OPTIONS};

uint32_t s_quits = 0;

// The trade dialog: it reports its state (message 71) while asked to.
bool s_tradeBusy = false;
uint32_t TradeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // A test switches s_tradeBusy after creating the frame, so the same dialog can be seen idle
    // and then busy. The variable outlives the fixture, which is why SetUp clears it.
    if (hdr->msgId == 71)
        return s_tradeBusy ? 1 : 0;
    return FrameDefProc(hdr, payload, out);
}

// The text a message dialog shows: its coded text's first word less the word base (its text id).
uint32_t DialogTextId(FrameId dialog) {
    TArray<char16_t> text;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(dialog, DLG_MSG_CHILD_TEXT)), &text);
    // For text 1112 the first word is WORD_VALUE_BASE + 1112, and the subtraction gives 1112 back.
    // This holds only for ids coded in a single word. An empty text gives 0, which none of the
    // tests expects.
    return text.Count() ? uint32_t(text[0]) - WORD_VALUE_BASE : 0;
}

// Holds one view frame, one listener frame and the fakes. Tests hand messages straight to
// GmViewOnPointer or call the GmView functions, then compare the shared log. The view frame runs
// PROC_A, so a selection broadcast caused by a click is only heard by the listener; what a
// selection does is tested through Select.
class GmPointerTest : public FrameTest {
protected:
    void SetUp() override {
        // The message dialogs' skins find no art and their texts stay coded.
        TestFilesInstall();
        FrameTest::SetUp();
        CFrameFakeDecoder::Install();
        UrlSetLanguage(0);   // the help guide's links show their pages' addresses
        PrefTestReset();
        PrefInitialize();
        EventTestSetQuitProc([] { ++s_quits; });
        s_quits = 0;
        // Set before the frames are made, since ListenerProc logs through this pointer.
        s_fakePointer = &m_world;
        HelpGuideContextCreate();
        m_view = Make(FRAME_ID_ROOT, PROC_A);
        const FrameId listener = Make(FRAME_ID_ROOT, ListenerProc);
        for (uint32_t msgId : HEARD)
            FrameMsgRegister(listener, msgId);
        *GmViewGetState() = GmViewState();
        // The view state is one object shared by all tests, so it is first reset to its defaults
        // and then given this test's frame. Skipping the reset would carry flags, hide masks and
        // the hint count over from the test before.
        GmViewGetState()->frame = m_view;
        // Puts the last trade prompt a full minute back, which is just outside the wait: a drop
        // asks nothing at 60000 ms but is held back at 59000. Tests that want the question move
        // this time forward.
        GmViewGetState()->tradePromptTime = TimeGetMs() - 60000;
        s_tradeBusy = false;
        (void)StubTakeCalls();
    }
    // The world pointer is cleared before FrameTest::TearDown, so nothing that runs from there may
    // reach Log or Find. The view state goes back to its defaults first, so it no longer names
    // this test's frame.
    void TearDown() override {
        *GmViewGetState() = GmViewState();
        HelpGuideContextDestroy();
        s_fakePointer = nullptr;
        FrameTest::TearDown();
        CFrameFakeDecoder::Remove();
        TestFilesRemove();
        EventTestSetQuitProc(nullptr);
        EventTestReset();
        PrefTestReset();
    }

    // Calls the handler directly with a header addressed to the view, and fails the test if the
    // handler does not claim the message. A message the view ignores on purpose must therefore
    // still be claimed, as the blocked clicks are.
    uint32_t Deliver(uint32_t msgId, void* payload) {
        FrameMsgHdr hdr = {m_view, msgId, nullptr, 0, 0, 0};
        uint32_t result = 0;
        EXPECT_TRUE(GmViewOnPointer(&hdr, payload, nullptr, &result)) << msgId;
        return result;
    }
    // The button is the one that changed, and the mask holds the buttons down after the change,
    // one bit each: the left is button 0 with bit 1, the right button 2 with bit 4. Pressing the
    // left while the right is held is Press(0, 5). Modifiers 7 stands for alt, ctrl and shift
    // together.
    void Press(uint32_t button, uint32_t mask, uint32_t modifiers = 0, bool doubleClick = false) {
        FrameMouseMsg mouse = {button, doubleClick ? 1u : 0u, 0.25f, -0.5f, 0, mask, modifiers};
        Deliver(FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    // The selection broadcast as the view answers it.
    void Select(uint32_t agent, uint32_t flags) { GmViewSelectAgent({flags, agent}); }
    std::vector<std::string> TakeLog() {
        // Empties the log, so each expectation covers only what happened since the previous call.
        // The explicit clear is needed because a moved-from vector is not guaranteed to be empty.
        auto log = std::move(m_world.log);
        m_world.log.clear();
        return log;
    }
    // The data word carries either a number or the address of a structure, depending on the
    // notification; the caller casts it.
    void Notify(uint32_t code, uint32_t notifyId, uintptr_t data = 0, FrameId child = 0) {
        FrameNotify notify = {child, code, notifyId, data, 0};
        Deliver(FRAME_MSG_CHILD_NOTIFY, &notify);
    }
    // The message carries the address of result, where the handler writes its answer. A start
    // value of 99 that comes back unchanged therefore shows that the handler left the answer
    // alone, which 0 could not show.
    uint32_t Drag(uint32_t type, const void* data, uint32_t start = 0) {
        uint32_t result = start;
        FrameDragMsg drag = {0, 0, type, data, reinterpret_cast<uintptr_t>(&result), 0, 0};
        Deliver(FRAME_MSG_DRAG_OVER, &drag);
        return result;
    }
    // Unlike Deliver, this does not check whether the handler claims the message; a drop is judged
    // by its log and the dialogs it opens.
    void Drop(uint32_t type, const void* data) {
        uint32_t result = 0;
        FrameDragMsg drag = {0, 0, type, data, reinterpret_cast<uintptr_t>(&result), 0, 0};
        FrameMsgHdr hdr = {m_view, FRAME_MSG_DROP, nullptr, 0, 0, 0};
        uint32_t answer = 0;
        GmViewOnPointer(&hdr, &drag, nullptr, &answer);
    }
    // Whether a floating dialog of the view is open.
    bool DialogOpen(uint32_t dialog) const {
        return FrameGetChild(m_view, uint32_t(CONTROL_DIALOG_FIRST) + dialog) != 0;
    }
    // The codes whose world-map bit is set in the view's hide masks.
    std::vector<uint32_t> HiddenForWorldMap() const {
        std::vector<uint32_t> codes;
        // Only the world map's bit is looked at, so a control hidden for another reason, such as
        // SHOW_TYPE_USER, is not listed.
        for (uint32_t code = 0; code < CONTROL_DIRECTLY_MAPPED_TERM; ++code)
            if (GmViewGetState()->hideMasks[code] & (1u << SHOW_TYPE_WORLD_MAP))
                codes.push_back(code);
        return codes;
    }

    // Declared ahead of the fakes, so it is built before them and destroyed after them. The
    // framework makes a new fixture for each test, so changes to the world need no undoing, unlike
    // the statics that SetUp resets.
    FakePointerWorld m_world;
    PointerMission m_mission;
    PointerViews m_views;
    PointerClient m_client;
    PointerGm m_gm;
    PointerChat m_chat;
    PointerStart m_start;
    PointerItems m_items;
    PointerParty m_party;
    PointerCamera m_camera;
    PointerWalk m_walk;
    CUiFake m_ui;
    FrameId m_view = 0;
};

using Log_ = std::vector<std::string>;

constexpr uint32_t CLICK = UiMsgGameSelect::FLAG_DUE_TO_CLICK;
// A double click carries the click flag as well. The double-click flag alone is refused by
// GmViewInteract, as the death test shows.
constexpr uint32_t DOUBLE = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK;

// ---- Clicks ----

TEST_F(GmPointerTest, AClickOnAnAgentSelectsItAndOnTheGroundWalksUnlessForbidden) {
    m_world.agents[20] = {};
    m_world.picked = 20;
    Press(0, 1, 0, true);
    // The order is part of the check: pick, then the selection, then the button state for walking.
    // A hit on an agent logs no "walk ground".
    EXPECT_EQ(TakeLog(), (Log_{"pick 0x60026DB", "select 3 20", "buttons 1 1"}));

    m_world.picked = 0;
    Press(0, 1);
    EXPECT_EQ(TakeLog(), (Log_{"pick 0x60026DB", "note click", "walk ground", "buttons 1 1"}));

    // Key command 208 held, ground walking off, map 467, an observer: no walk.
    struct Case {
        uint32_t flags, mapId;
        bool observer;
    };
    // Each row changes one thing from a state in which the walk works, so a failure names the
    // condition that stopped blocking it.
    const Case cases[] = {{GM_VIEW_FLAG_ACTIONS_SUPPRESSED, 100, false},
                          {GM_VIEW_FLAG_NO_GROUND_WALK, 100, false},
                          {0, 467, false},
                          {0, 100, true}};
    for (const Case& c : cases) {
        GmViewGetState()->flags = c.flags;
        m_world.mapId = c.mapId;
        m_world.observer = c.observer;
        Press(0, 1);
        for (const std::string& line : TakeLog())
            EXPECT_NE(line, "walk ground") << c.flags << " " << c.mapId;
        // An agent is still selected.
        m_world.picked = 20;
        Press(0, 1);
        const Log_ log = TakeLog();
        // Only the line after the pick is compared, because the end of the log differs: for an
        // observer no button state is passed on.
        EXPECT_EQ(log[1], "select 2 20");
        // Puts the ground back under the pointer for the next case's first press.
        m_world.picked = 0;
    }
}

TEST_F(GmPointerTest, ClicksWaitForTheWorldMapAndCinematicsAndOtherButtonsLookOrSteer) {
    GmViewGetState()->flags = GM_VIEW_FLAG_WORLD_MAP_SHOWN;
    Press(0, 1);
    GmViewGetState()->flags = 0;
    m_world.cinematic = true;
    Press(0, 1);
    // The wheel's movement travels in the unsigned button field, so a negative one is cast going
    // in and must be read back as signed.
    FrameMouseMsg wheel = {uint32_t(-240), 0, 0, 0, 0, 0, 0};
    Deliver(FRAME_MSG_MOUSE_WHEEL, &wheel);
    EXPECT_EQ(TakeLog(), Log_{});
    m_world.cinematic = false;

    // A step is 120 units and the division drops the remainder towards zero: -240 gives -2, 360
    // gives 3, and both 119 and -119 give 0. Rounding down would turn -119 into -1. The zero steps
    // are still passed to the camera.
    for (int32_t delta : {-240, 119, -119, 360}) {
        wheel.button = uint32_t(delta);
        Deliver(FRAME_MSG_MOUSE_WHEEL, &wheel);
    }
    EXPECT_EQ(TakeLog(), (Log_{"zoom -2", "zoom 0", "zoom 0", "zoom 3"}));

    Press(2, 4);
    EXPECT_EQ(TakeLog(), (Log_{"mode 5 1", "buttons 4 1"}));
    EXPECT_EQ(m_ui.lockedButtons, std::vector<uint32_t>{2});   // the mouse look holds the cursor
    // The left goes down while the right is held, mask 1 + 4 = 5. That walks at once without
    // picking, so no "pick" line appears even though this is a left click.
    Press(0, 5);
    EXPECT_EQ(TakeLog(), (Log_{"walk both", "buttons 5 1"}));
    // On release the mask names what is still held: 1 after the right goes up, 0 after the left.
    // Only the left's release logs "walk release", and only the right's ends mode 5.
    FrameMouseMsg up = {2, 0, 0, 0, 0, 1, 0};
    Deliver(FRAME_MSG_MOUSE_UP, &up);
    up = {0, 0, 0, 0, 0, 0, 0};
    Deliver(FRAME_MSG_MOUSE_UP, &up);
    EXPECT_EQ(TakeLog(), (Log_{"mode 5 0", "buttons 1 0", "walk release", "buttons 0 0"}));
    // An observer does not walk, but the mouse look ends with its button.
    m_world.observer = true;
    Press(2, 4);
    up = {2, 0, 0, 0, 0, 0, 0};
    Deliver(FRAME_MSG_MOUSE_UP, &up);
    up = {0, 0, 0, 0, 0, 0, 0};
    Deliver(FRAME_MSG_MOUSE_UP, &up);
    EXPECT_EQ(TakeLog(), (Log_{"mode 5 1", "mode 5 0"}));
    m_world.observer = false;

    // Developers with alt, ctrl and shift make the camera follow the agent under the pointer.
    m_world.developer = true;
    m_world.agents[20] = {};
    m_world.picked = 20;
    Press(0, 1, 7);
    // The filter differs from an ordinary click's and no "select" line follows: the agent is
    // followed by the camera but not selected.
    EXPECT_EQ(TakeLog(), (Log_{"pick 0xDB", "camera follows 20", "buttons 1 1"}));
}

// ---- Selection and interaction ----

TEST_F(GmPointerTest, SingleClicksActOnHostilesAndOnlySelectFriendsDoubleClicksActOnBoth) {
    for (uint32_t allegiance : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // Rewrites the whole agent for each allegiance, with default action 0, so only the
        // allegiance decides between acting and selecting.
        m_world.agents[20] = {219, allegiance, 0, 0, 0};
        Select(20, CLICK);
        const bool acts = allegiance == 3 || allegiance == 6;
        // Only the last line is compared, since the selection logs its own lines first. For a
        // friend the log ends at "note target"; for allegiances 3 and 6 the action follows it.
        const Log_ single = TakeLog();
        EXPECT_EQ(single.back(), acts ? "act 0 20 single" : "note target") << allegiance;
        Select(20, DOUBLE);
        EXPECT_EQ(TakeLog().back(), "act 0 20") << allegiance;
    }
    // Not on the controlled character, nor while dead.
    m_world.agents[CONTROLLED].allegiance = 3;
    Select(CONTROLLED, DOUBLE);
    // Flag 0x10 on the controlled character marks it dead. Agent 20 is still there with allegiance
    // 6 from the loop, so it is the character's own state that stops this double click.
    m_world.agents[CONTROLLED].flags = 0x10;
    Select(20, DOUBLE);
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix "act".
    for (const std::string& line : TakeLog())
        EXPECT_EQ(line.rfind("act", 0), std::string::npos) << line;
}

TEST_F(GmPointerTest, WithClickActionsOffSingleClicksNeverActButDoubleClicksAndKeysDo) {
    GmViewGetState()->flags = GM_VIEW_FLAG_CLICK_NO_ACTION;
    m_world.agents[20] = {219, 3, 0, 0, 0};
    Select(20, CLICK);
    EXPECT_EQ(TakeLog(), (Log_{"manual 20", "note target"}));
    Select(20, DOUBLE);
    EXPECT_EQ(TakeLog().back(), "act 0 20");
    // The interact key: from no click, attacks become moves.
    GmViewInteract(20, 1, 0);
    EXPECT_EQ(TakeLog(), (Log_{"act 1 20"}));
    // With the announce key a no-action double click calls the target to the party.
    m_world.announceKey = true;
    m_world.agents[21] = {219, 1, 0x10, 0, 6};
    m_world.agents[22] = {219, 1, 0, 0, 6};
    Select(21, DOUBLE);
    Select(22, DOUBLE);
    Log_ log = TakeLog();
    // Agents 21 and 22 differ only in flag 0x10: the dead one is called with kind 0, the living
    // one with kind 10. Index 2 skips the "manual" and "note target" lines that each selection
    // logs first.
    EXPECT_EQ(log[2], "call 0 21");
    EXPECT_EQ(log.back(), "call 10 22");
}

TEST_F(GmPointerTest, SelectionWatchesThePlayerOrAgentAndPlayersSelectTheirAgent) {
    m_world.agents[30] = {219, 3, 0, 0, 6};
    m_world.agents[PLAYER_AGENT] = {219, 1, 0, 9, 6};
    Select(30, UiMsgGameSelect::FLAG_NO_INTERACT);
    EXPECT_EQ(TakeLog(), (Log_{"manual 30", "c2s 64 30"}));
    // Takes a player id, not an agent id: 9 is resolved to agent 40, which is selected by hand.
    // The watch message then names the player, where agent 30, without a player, was watched as an
    // agent.
    GmViewSelectPlayer({UiMsgGameSelect::FLAG_NO_INTERACT, 9});
    EXPECT_EQ(TakeLog(), (Log_{"manual 40", "c2s 66 9"}));
    GmViewGetState()->flags = GM_VIEW_FLAG_ACTIONS_SUPPRESSED;
    Select(30, UiMsgGameSelect::FLAG_NO_INTERACT);
    // With actions suppressed the selection still takes effect locally, but no watch message is
    // sent.
    EXPECT_EQ(TakeLog(), (Log_{"manual 30"}));
}

TEST_F(GmPointerTest, EveryFifthAttackOnATrainingMapShowsTheHint) {
    m_world.agents[20] = {219, 3, 0, 0, 0};
    m_world.mapType = 7;
    for (int i = 0; i < 4; ++i)
        Select(20, DOUBLE);
    EXPECT_TRUE(m_world.hints.empty());
    // The four double clicks above and this call make five. With click flags 0 the attack does not
    // come from the mouse, so the count cannot depend on clicks.
    GmViewInteract(20, 0, 0);   // an attack by key counts too
    ASSERT_EQ(m_world.hints.size(), 1u);
    EXPECT_EQ(m_world.hints[0], (std::vector<uint32_t>{0x10000000, 2243, 0, 15000, 18}));
    // Attacks six to nine. They show nothing because the hint set the count back to zero; the
    // tenth is the one made with the hint hidden.
    for (int i = 0; i < 4; ++i)
        Select(20, DOUBLE);
    EXPECT_EQ(m_world.hints.size(), 1u);

    // Hidden by the HUD customisation: the count restarts silently.
    GmViewGetState()->hideMasks[CONTROL_HINT] = 1u << SHOW_TYPE_CUSTOMIZE;
    Select(20, DOUBLE);
    EXPECT_EQ(m_world.hints.size(), 1u);
    EXPECT_EQ(GmViewGetState()->hintCounter, 0.0f);
    GmViewGetState()->hideMasks[CONTROL_HINT] = 0;

    // Other maps, or the flag that turns the hint off, count nothing.
    m_world.mapType = 11;
    m_world.mapFlags = 0x40000;
    // The count starts from 0 here, so six attacks would pass the fifth and show a hint if they
    // were counted. The same holds for the second loop.
    for (int i = 0; i < 6; ++i)
        Select(20, DOUBLE);
    m_world.mapType = 3;
    m_world.mapFlags = 0;
    for (int i = 0; i < 6; ++i)
        Select(20, DOUBLE);
    EXPECT_EQ(m_world.hints.size(), 1u);
}

// Uses no fixture, so s_fakePointer is null here and both refusals must come before any fake is
// asked. The second argument of EXPECT_DEATH is matched against the failure's message.
TEST(GmPointerDeathTest, InteractionRefusesSelectionsThatMayNotInteract) {
    EXPECT_DEATH(GmViewInteract(1, 0, UiMsgGameSelect::FLAG_NO_INTERACT), "FLAG_NO_INTERACT");
    EXPECT_DEATH(GmViewInteract(1, 0, UiMsgGameSelect::FLAG_DBL_CLICK), "FLAG_DUE_TO_CLICK");
}

// ---- Drags and drops ----

TEST_F(GmPointerTest, DragsAreAnsweredByKindAndMap) {
    const uint32_t item[3] = {50, 0, 0};
    const uint32_t eight[3] = {0, 0, 8};
    const uint32_t full[3] = {51, 0, 0};
    const uint32_t loose[3] = {52, 0, 0};
    struct Case {
        uint32_t type;
        const void* data;
        uint32_t map;
        uint32_t want;
    };
    // Each row is drag type, payload, map and expected answer, with 99 meaning the answer was not
    // written. The same drag can be answered on one map only: type 3 gives 5 on map 1 and 0 on map
    // 0. For type 8 on map 0 the payload decides, item giving 5 and eight leaving 99.
    const Case cases[] = {
        {0, nullptr, 1, 1},
        {3, nullptr, 1, 5},
        {3, nullptr, 0, 0},
        {5, item, 1, 5},
        {5, item, 0, 0},
        {7, nullptr, 0, 5},
        {8, eight, 0, 99},
        {8, item, 0, 5},
        {8, item, 1, 99},
        {9, nullptr, 1, 9},
        {10, nullptr, 1, 10},
        {12, nullptr, 1, 99},
        // Bag items: 50 provides the empty bag of the first carried slot, 51 a full one, 52
        // none.
        {6, item, 1, 5},
        {6, item, 0, 0},
        {6, full, 1, 0},
        {6, loose, 1, 0},
    };
    m_items.bagSlots = {{50, 0}, {51, 1}};
    m_items.bagCounts = {{51, 2}};
    for (const Case& c : cases) {
        m_world.map = c.map;
        EXPECT_EQ(Drag(c.type, c.data, 99), c.want) << c.type << " map " << c.map;
    }
    m_world.map = 1;
    m_world.cinematic = true;
    // A cinematic refuses by writing 0, where the same drag on the same map gave 5 before; the 99
    // put in is overwritten.
    EXPECT_EQ(Drag(3, nullptr, 99), 0u);
}

TEST_F(GmPointerTest, ADropSoonAfterATradePromptAsksFirst) {
    const uint32_t item[1] = {50};
    // A quantity of 1 keeps the question about how many out of the way, so only the trade prompt
    // can hold the drop back.
    m_world.quantities[50] = 1;
    // Long after the last prompt: dropped at once.
    Drop(5, item);
    EXPECT_EQ(TakeLog(), (Log_{"drop 50 1"}));

    // The clock moves on: a prompt a second inside the wait.
    GmViewGetState()->tradePromptTime = TimeGetMs() - 59000;
    Drop(5, item);
    EXPECT_EQ(TakeLog(), Log_{});
    const FrameId confirm = FrameGetChild(m_view, CONTROL_ITEM_DROP_CONFIRM);
    ASSERT_NE(confirm, 0u);
    EXPECT_EQ(DialogTextId(confirm), 1112u);
    // Notification 11 is the dialog's yes. The drop held back above happens only now, with the
    // item and quantity first asked for.
    Notify(CONTROL_ITEM_DROP_CONFIRM, 11, 0, confirm);
    EXPECT_EQ(TakeLog(), (Log_{"drop 50 1"}));

    // The trade dialog reporting its state asks with its own text.
    FrameCreate(m_view, 0, uint32_t(CONTROL_DIALOG_FIRST) + DLG_TRADE, TradeProc, nullptr, nullptr);
    s_tradeBusy = true;
    // 70 seconds is outside the wait, so only the trade dialog's own report can cause the
    // question. The text shows which reason won: 1111 for the dialog, 1112 for the recent prompt.
    GmViewGetState()->tradePromptTime = TimeGetMs() - 70000;
    Drop(5, item);
    EXPECT_EQ(DialogTextId(FrameGetChild(m_view, CONTROL_ITEM_DROP_CONFIRM)), 1111u);

    // A stack asks how many; gold above 1 asks how much.
    m_world.quantities[51] = 7;
    const uint32_t stack[1] = {51};
    (void)StubTakeCalls();
    Drop(5, stack);
    m_world.gold = 2;
    Drop(3, nullptr);
    EXPECT_EQ(TakeLog(), Log_{});
    EXPECT_EQ(StubTakeCalls(), (Log_{"GmConfirmDlgProc"}));
    EXPECT_NE(FrameGetChild(m_view, CONTROL_STACK_SPLIT_A), 0u);
    EXPECT_NE(FrameGetChild(m_view, CONTROL_GOLD_DROP), 0u);
    m_world.gold = 1;
    Drop(3, nullptr);
    EXPECT_EQ(TakeLog(), (Log_{"gold 1"}));
    const GmItemSplitResult split = {51, 3};
    // The two answers travel differently: the split passes the address of an item and quantity
    // pair, the gold dialog the amount itself in the data word.
    Notify(CONTROL_STACK_SPLIT_A, 6, reinterpret_cast<uintptr_t>(&split));
    Notify(CONTROL_GOLD_DROP, 6, 40);
    EXPECT_EQ(TakeLog(), (Log_{"drop 51 3", "gold 40"}));
}

// ---- World map and party frames ----

TEST_F(GmPointerTest, TheWorldMapToggledTwiceWithinItsFadeNeverHidesTheHud) {
    GmViewToggleWorldMap(m_view);
    const FrameId map = FrameGetChild(m_view, CONTROL_WORLD_MAP);
    ASSERT_NE(map, 0u);
    // The map frame's user data holds its fade state: 0 while opening, 1 while closing, 2 once
    // fully shown.
    EXPECT_EQ(FrameGetUserData(map), 0u);
    GmViewToggleWorldMap(m_view);
    EXPECT_EQ(FrameGetUserData(map), 1u);
    // The timer that would mark it shown is gone.
    TakeMessages(m_view);
    // The queue was emptied just before, so a timer message found now was fired during this step.
    // If it came after the second toggle, it would mark a closing map as shown and hide the HUD
    // behind it.
    Step(400);
    for (uint32_t msgId : TakeMessages(m_view))
        EXPECT_NE(msgId, uint32_t(FRAME_MSG_TIMER));
    EXPECT_EQ(HiddenForWorldMap(), std::vector<uint32_t>{});
    EXPECT_FALSE(GmViewIsWorldMapShown(m_view));

    // Reopened while fading out, then closed once shown: the HUD comes back.
    GmViewToggleWorldMap(m_view);
    // The map was still fading out, so toggling turns the same frame round instead of making a
    // second one; its state goes from 1 back to 0.
    EXPECT_EQ(FrameGetChild(m_view, CONTROL_WORLD_MAP), map);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    // Sets by hand what the end of the fade would leave: state 2, the shown flag and the HUD group
    // hidden. The check that something is hidden matters, as the later empty list would otherwise
    // prove nothing.
    FrameSetUserData(map, 2);
    GmViewGetState()->flags |= GM_VIEW_FLAG_WORLD_MAP_SHOWN;
    GmViewShowGroup(m_view, SHOW_TYPE_WORLD_MAP, false);
    ASSERT_NE(HiddenForWorldMap(), std::vector<uint32_t>{});
    (void)StubTakeCalls();
    Notify(CONTROL_WORLD_MAP, 6);
    EXPECT_EQ(HiddenForWorldMap(), std::vector<uint32_t>{});
    EXPECT_EQ(StubTakeCalls(), Log_{"GmMapWorldProc(70)"});
    EXPECT_FALSE(GmViewIsWorldMapShown(m_view));
}

TEST_F(GmPointerTest, AnObserverClosingTheLastShownPartyFrameForgetsThePartyPreference) {
    m_world.observer = true;
    PrefSetFlag(36, 0);
    // The window starts hidden by the user's own choice with preference 36 off, so the toggle has
    // to undo both and create the frame.
    GmViewGetState()->hideMasks[CONTROL_PARTY_MAIN] = 1u << SHOW_TYPE_USER;
    GmViewTogglePartyWindow(m_view);   // shown again: created
    EXPECT_EQ(PrefGetFlag(36), 1u);
    const FrameId party = FrameGetChild(m_view, CONTROL_PARTY_MAIN);
    ASSERT_NE(party, 0u);
    // A tear-off spawns a frame.
    GmViewPartyTearOff tear = {2, {100, 50, 200, 80}};
    Notify(CONTROL_PARTY_MAIN, 7, reinterpret_cast<uintptr_t>(&tear), party);
    EXPECT_EQ(GmViewGetState()->spawnedPartyFrames, 1u);
    FrameId spawned = 0;
    // Walks the children to find the torn-off frame by its code. With one tear-off there is one
    // match; with several, the loop would keep the last.
    for (FrameId child = FrameGetRelative(m_view, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(m_view, FRAME_REL_CHILD_NEXT, child))
        if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
            spawned = child;
    ASSERT_NE(spawned, 0u);
    m_world.log.clear();

    // The preference is cleared only when neither the main window nor a torn-off frame is left.
    // Here one is still counted, so it stays 1; closing that one brings the count to 0 and the
    // preference follows.
    Notify(CONTROL_PARTY_MAIN, 6, 0, party);   // the window closes: a spawned frame remains
    EXPECT_EQ(PrefGetFlag(36), 1u);
    FrameDestroy(spawned);
    Notify(CONTROL_PARTY_SPAWNED, 6, 0, spawned);
    EXPECT_EQ(GmViewGetState()->spawnedPartyFrames, 0u);
    EXPECT_EQ(PrefGetFlag(36), 0u);
}

TEST_F(GmPointerTest, ChildNotificationsReachTheirActions) {
    // Replaces the counting handler from SetUp so that quitting shows up in the log like the other
    // actions. TearDown removes it.
    EventTestSetQuitProc([] { Log("quit"); });
    // Equals neither dialog's id, so a row with NONE expects both dialogs to stay closed.
    constexpr uint32_t NONE = ~0u;
    constexpr uint32_t DECK_BUILDER = 10, HELP_GUIDE = 16;
    struct Case {
        uint32_t code, notifyId;
        uintptr_t data;
        Log_ want;
        uint32_t opens;   // the floating dialog open afterwards, all closed before
    };
    // Rows give control code, notification, data and the outcome. The same code can lead to
    // different actions: 98 accepts with 11 and cancels with 9, and for 110 the data word chooses
    // the dialog. The last two rows, an idle notification and a code without an action, must be
    // claimed and do nothing.
    const Case cases[] = {
        {96, 11, 0, {"quit"}, NONE},
        {87, 11, 0, {"broadcast 268435832"}, NONE},
        {79, 6, 0, {}, DECK_BUILDER},
        {98, 11, 0, {"salvage materials"}, NONE},
        {99, 11, 0, {"salvage accept"}, NONE},
        {98, 9, 0, {"salvage cancel"}, NONE},
        {110, 10, 2, {}, DECK_BUILDER},
        {110, 10, 6, {}, HELP_GUIDE},   // Help: the help guide
        {116, 6, 0, {}, DECK_BUILDER},
        {116, 9, 0, {"remove 2 116"}, NONE},
        {112, 6, 0, {"trade 20"}, NONE},   // trade: the target travels as the payload word
        {96, 6, 0, {}, NONE},
        {200, 6, 0, {}, NONE},
    };
    m_world.target = 20;
    for (const Case& c : cases) {
        // Closes both dialogs before each row, so one left open by an earlier row cannot pass for
        // this row's result.
        for (uint32_t dialog : {DECK_BUILDER, HELP_GUIDE})
            DialogShow(m_view, dialog, false, nullptr);
        Notify(c.code, c.notifyId, c.data);
        EXPECT_EQ(TakeLog(), c.want) << c.code << " " << c.notifyId;
        for (uint32_t dialog : {DECK_BUILDER, HELP_GUIDE})
            EXPECT_EQ(DialogOpen(dialog), dialog == c.opens) << c.code << " " << c.notifyId;
    }
}

}   // namespace
