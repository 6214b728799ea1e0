// The gadget client through its game messages: classes, names and dialogs, the gadget views it
// drives and the props it changes, seen through the owners' fakes, which record its effects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/agent/AgentRecords.h"
#include "engine/map/Map.h"
#include "engine/text/Text.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/composite/tests/support/CpsFake.h"
#include "qv/const/Const.h"
#include "qv/const/ConstColor.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/gadget/GadgetCliInt.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// One broadcast, boiled down to what the tests compare. What first and value hold depends on the
// message: speaker kind and value for speech, the kind and two packed numbers for a text with
// values. hasText tells a null text from an empty one.
struct GadgetSeen {
    uint32_t msgId;
    uint32_t first, value;
    bool hasText;
    std::u16string text;
};

// Builds the line a recorded call is compared by, with its numbers in decimal: Words("open", {10,
// 0x21}) gives "open 10 33".
std::string Words(const char* what, std::initializer_list<uint32_t> words) {
    std::string text = what;
    for (uint32_t word : words)
        text += " " + std::to_string(word);
    return text;
}

// The owners' fakes, each change recorded in the order the client makes it.
class CGadgetFrames : public CFrameFake {
public:
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override;
};
class CGadgetViews : public CAvFake {
public:
    void AvGadgetCreate(uint32_t agent, uint32_t classIndex) override;
    void AvGadgetDestroy(uint32_t agent) override;
    void AvGadgetLaunch(uint32_t agent) override;
    void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) override;
    void AvGadgetSetParty(uint32_t agent, uint32_t token) override;
    void AvGadgetPlayOpen(uint32_t agent, uint32_t flags) override;
    void AvGadgetPlayClose(uint32_t agent, uint32_t flags) override;
    void AvGadgetSetUntargetable(uint32_t agent, bool on) override;
};
class CGadgetMap : public CMapFake {
public:
    void MapPropPlaySequence(uint32_t prop, uint32_t sequence, uint32_t flags) override;
    void MapPropSetColorAdjust(uint32_t prop, const float adjust[5]) override;
    void MapPropSetTextureCallback(uint32_t prop, uint32_t value,
                                   FMapPropTextureCallback callback) override;
    void MapSetPropLayerOpen(uint32_t prop, uint32_t layer, bool open) override;
    void MapSetPropSightState(uint32_t prop, uint32_t state) override;
};
class CGadgetMission : public CMissionCliFake {
public:
    const void* MissionCliPartyGetTabard(uint32_t party) override;
};
class CGadgetComposites : public CCpsFake {
public:
    bool CpsDrawEmblemTexture(HHandle texture, uint32_t resolution, uint32_t colorId,
                              const CpsTabard* tabard) override;
};

class GadgetCliTest : public testing::Test {
protected:
    // Static because the recording fakes are objects of their own with no pointer to the running
    // test. SetUp empties the records, or those of one test would show up in the next.
    static inline std::vector<std::string> s_calls;
    static inline std::vector<GadgetSeen> s_seen;
    static inline FMapPropTextureCallback s_painter;
    static inline std::vector<std::string> s_emblems;
    // Serves twice: its value decides whether the mission fake hands out a tabard, and its address
    // is the tabard handed out.
    static inline bool s_tabard;

    void SetUp() override {
        // The flag outlives the fixture, which is made anew for each test, so the registrations
        // run once per process. They come before PropContextCreate so that the context is made
        // with the gadget client's slot known.
        static bool s_registered;
        if (!s_registered) {
            GadgetCliRegisterProps();
            GadgetCliRegisterMessages();
            s_registered = true;
        }
        s_calls.clear();
        s_seen.clear();
        s_emblems.clear();
        s_painter = nullptr;
        s_tabard = false;
        // Team token 77 is party 5's, of team colour 3, with a tabard when s_tabard is set.
        m_mission.teams.push_back({77, 5, 0, 0, 7, 3, u""});
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        AgentSetWorldDims({-8192, -8192, 8192, 8192});
        m_log = LogQueueCreate(0);
    }

    // The agents are cleared while the context is still current. The context is then detached
    // before it is destroyed, so the thread is not left pointing at freed memory.
    void TearDown() override {
        AgentClearAll(1);   // the gadgets go with their agents
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        LogQueueDestroy(m_log);
    }

    // The expectation is that the record is taken, not that the client accepts its values: a class
    // index past the cap passes here too, and the tests look for the refusal in the log.
    void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    // A class whose name, when there is one, comes as the server sends names: coded text.
    void Class(uint32_t index, uint32_t fileId, uint32_t flags, uint32_t scale,
               const std::u16string& name) {
        // An empty name skips Coded, so the record holds an empty text, which the client takes as
        // leaving the old name in place.
        Send(CGcRecord(GADGET_MSG_CLASS)
                 .U32(index)
                 .U32(fileId)
                 .U32(flags)
                 .U32(scale)
                 .Text(name.empty() ? name : Coded(name), GADGET_NAME_CHARS));
    }
    // A name as coded text: the text as it is.
    static std::u16string Coded(const std::u16string& name) {
        // The name becomes the first string parameter of the literal text, and the closing 0 ends
        // the list of parameters.
        return TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, name.c_str(), 0);
    }
    void Words2(uint32_t id, uint32_t a, uint32_t b) { Send(CGcRecord(id).U32(a).U32(b)); }
    void Words3(uint32_t id, uint32_t a, uint32_t b, uint32_t c) {
        Send(CGcRecord(id).U32(a).U32(b).U32(c));
    }
    void Piece(const std::u16string& text) {
        Send(CGcRecord(GADGET_MSG_DIALOG_PIECE).Text(text, GADGET_TEXT_CHARS));
    }
    // The class index travels in the record's serverValue. agentDef decides whether the client
    // takes the agent for a gadget at all.
    static void CreateAgent(uint32_t agent, uint32_t agentDef, uint32_t classIndex) {
        AgentMsgCreate record = AgentRecCreate(agent, agentDef, 0, 0);
        record.serverValue = classIndex;
        AgentTestSend(record);
    }
    static void RemoveAgent(uint32_t agent) {
        AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, agent));
        AgentUpdate(0);
    }
    // Leaves the list empty, so an expectation covers what happened since the last take. Some
    // tests call it just to drop the create lines of their setup.
    static std::vector<std::string> TakeCalls() { return std::exchange(s_calls, {}); }
    bool Logged(const char* part) {
        for (const std::u16string& line : TestLogTake(m_log))
            if (std::string(line.begin(), line.end()).find(part) != std::string::npos)
                return true;
        return false;
    }

    PropContext* m_context = nullptr;
    LogQueueReader* m_log = nullptr;
    // Members, so that they live past TearDown: the destroy calls for agents cleared there still
    // find their fake.
    CGadgetFrames m_frames;
    CGadgetViews m_views;
    CGadgetMap m_map;
    CGadgetMission m_mission;
    CGadgetComposites m_composites;

    // The recorders reach the protected statics above, so each of them needs this.
    friend class CGadgetFrames;
    friend class CGadgetViews;
    friend class CGadgetMap;
    friend class CGadgetMission;
    friend class CGadgetComposites;
};

void CGadgetFrames::FrameMsgBroadcast(uint32_t msgId, void* payload) {
    GadgetSeen seen = {msgId, 0, 0, false, {}};
    // A text with values has a payload type of its own; anything else is read as GadgetCliSpeech.
    // A further message with another payload needs its own branch here, or its bytes are read as
    // the wrong type.
    if (msgId == UI_MSG_SERVER_TEXT_VALUES) {
        const auto* text = static_cast<const GadgetCliTextValues*>(payload);
        // Packs two numbers into one: a 7 with b 65535 gives 765535. The pair stays unambiguous as
        // long as b is below 100000.
        seen = {msgId, text->kind, text->a * 100000 + text->b, true, text->text};
    } else {
        const auto* speech = static_cast<const GadgetCliSpeech*>(payload);
        seen = {msgId, speech->speakerKind, speech->value, speech->text != nullptr,
                speech->text ? speech->text : u""};
    }
    GadgetCliTest::s_seen.push_back(seen);
}

void CGadgetViews::AvGadgetCreate(uint32_t agent, uint32_t classIndex) {
    GadgetCliTest::s_calls.push_back(Words("create", {agent, classIndex}));
}
void CGadgetViews::AvGadgetDestroy(uint32_t agent) {
    GadgetCliTest::s_calls.push_back(Words("destroy", {agent}));
}
void CGadgetViews::AvGadgetLaunch(uint32_t agent) {
    GadgetCliTest::s_calls.push_back(Words("launch", {agent}));
}
void CGadgetViews::AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) {
    GadgetCliTest::s_calls.push_back(Words("color", {agent, colorId}));
}
void CGadgetViews::AvGadgetSetParty(uint32_t agent, uint32_t token) {
    GadgetCliTest::s_calls.push_back(Words("party", {agent, token}));
}
void CGadgetViews::AvGadgetPlayOpen(uint32_t agent, uint32_t flags) {
    GadgetCliTest::s_calls.push_back(Words("open", {agent, flags}));
}
void CGadgetViews::AvGadgetPlayClose(uint32_t agent, uint32_t flags) {
    GadgetCliTest::s_calls.push_back(Words("close", {agent, flags}));
}
void CGadgetViews::AvGadgetSetUntargetable(uint32_t agent, bool on) {
    GadgetCliTest::s_calls.push_back(Words("untargetable", {agent, uint32_t(on)}));
}

void CGadgetMap::MapPropPlaySequence(uint32_t prop, uint32_t sequence, uint32_t flags) {
    GadgetCliTest::s_calls.push_back(Words("anim", {prop, sequence, flags}));
}
void CGadgetMap::MapPropSetColorAdjust(uint32_t prop, const float adjust[5]) {
    char text[96];
    // %g drops trailing zeros, so the neutral shift reads "adjust 40 0 1 0 1 1". The colour test
    // builds its expected line with the same format, so equal floats give equal text.
    snprintf(text, sizeof text, "adjust %u %g %g %g %g %g", prop, adjust[0], adjust[1], adjust[2],
             adjust[3], adjust[4]);
    GadgetCliTest::s_calls.push_back(text);
}
void CGadgetMap::MapPropSetTextureCallback(uint32_t prop, uint32_t value,
                                           FMapPropTextureCallback callback) {
    GadgetCliTest::s_calls.push_back(
        Words("painter", {prop, value, uint32_t(callback != nullptr)}));
    GadgetCliTest::s_painter = callback;
}
void CGadgetMap::MapSetPropLayerOpen(uint32_t prop, uint32_t layer, bool open) {
    GadgetCliTest::s_calls.push_back(Words("layer", {prop, layer, uint32_t(open)}));
}
void CGadgetMap::MapSetPropSightState(uint32_t prop, uint32_t state) {
    GadgetCliTest::s_calls.push_back(Words("sight", {prop, state}));
}

const void* CGadgetMission::MissionCliPartyGetTabard(uint32_t) {
    // The flag's address is an opaque token: the emblem fake compares the pointer and does not
    // read through it.
    return GadgetCliTest::s_tabard ? &GadgetCliTest::s_tabard : nullptr;
}

bool CGadgetComposites::CpsDrawEmblemTexture(HHandle, uint32_t, uint32_t colorId,
                                             const CpsTabard* tabard) {
    // True when the client passed on the very pointer the mission fake gave it; a null or another
    // tabard is recorded as 0.
    const bool ours = static_cast<const void*>(tabard) == &GadgetCliTest::s_tabard;
    GadgetCliTest::s_emblems.push_back(Words("emblem", {uint32_t(ours), colorId}));
    return true;
}

using Calls = std::vector<std::string>;

TEST_F(GadgetCliTest, ClassesGrowToTheIndexNamedAndAnEmptyNameKeepsTheOldOne) {
    // Index 3 on an empty table makes four records, with 0 to 2 blank. The scale 0x1C8 does not
    // fit a byte, which leaves 0xC8, that is 200.
    Class(3, 5001, 0x4, 0x1C8, u"Gate");
    ASSERT_EQ(GadgetCliGetClassCount(), 4u);
    EXPECT_EQ(GadgetCliGetClass(0).modelFileId, 0u);
    EXPECT_EQ(GadgetCliGetClass(0).name, nullptr);
    // This reference is read before the sends that follow. Afterwards the class is fetched anew,
    // because growing to index 20 may move the records.
    const GadgetCliClass& gate = GadgetCliGetClass(3);
    EXPECT_EQ(gate.modelFileId, 5001u);
    EXPECT_EQ(gate.flags, 0x4u);
    EXPECT_EQ(gate.scalePercent, 0xC8u);   // the scale is a byte
    EXPECT_EQ(std::u16string(gate.name), Coded(u"Gate"));

    Class(3, 5002, 0x2, 100, u"");
    Class(20, 1, 0, 100, u"Far");   // the table grows: the gate's name stays where it was
    EXPECT_EQ(GadgetCliGetClass(3).modelFileId, 5002u);
    EXPECT_EQ(std::u16string(GadgetCliGetClass(3).name), Coded(u"Gate"));
}

TEST_F(GadgetCliTest, AClassMadeViewlessPastTheTableGivesGadgetsWithoutViews) {
    Class(1, 5001, 0x4, 100, u"Chest");
    // The table holds two records here, so hiding class 6 has to grow it to seven. The records in
    // between keep flags 0: growth alone does not make a class viewless.
    Send(CGcRecord(GADGET_MSG_CLASS_HIDDEN).U32(6));
    ASSERT_EQ(GadgetCliGetClassCount(), 7u);
    EXPECT_EQ(GadgetCliGetClass(6).flags, GADGET_CLASS_NO_VIEW);
    EXPECT_EQ(GadgetCliGetClass(5).flags, 0u);

    CreateAgent(10, QV_AGENTDEF_GADGET, 1);
    CreateAgent(11, QV_AGENTDEF_GADGET, 6);
    Words2(GADGET_MSG_STATE, 11, 1);   // the state is kept, no view hears of it
    Send(CGcRecord(GADGET_MSG_TRIGGER).U32(11));
    RemoveAgent(11);
    RemoveAgent(10);
    // Agent 11 leaves no line, not even for its removal; the one create and the one destroy belong
    // to agent 10, whose class has a view.
    EXPECT_EQ(TakeCalls(), (Calls{"create 10 1", "destroy 10"}));
}

TEST_F(GadgetCliTest, ClassIndexesPastTheCapAreRefusedNotGrown) {
    Class(GADGET_CLASS_MAX, 5001, 0, 100, u"Huge");
    EXPECT_TRUE(Logged("GadgetOnClass: class 8192 refused"));
    // The largest index is the hard case: a size worked out as index + 1 would wrap round to 0 and
    // pass a check made on the size.
    Send(CGcRecord(GADGET_MSG_CLASS_HIDDEN).U32(0xFFFFFFFF));
    EXPECT_TRUE(Logged("GadgetOnClassHidden"));
    EXPECT_EQ(GadgetCliGetClassCount(), 0u);
    // An agent of a class the table does not hold has a view and no name.
    CreateAgent(10, QV_AGENTDEF_GADGET, 0x7FFFFFFF);
    // The name lookup has to check the agent's class index against the table, which is empty here,
    // while the view gets the raw index as it came.
    EXPECT_EQ(GadgetCliAgentGetName(10), nullptr);
    EXPECT_EQ(TakeCalls(), (Calls{"create 10 2147483647"}));
}

TEST_F(GadgetCliTest, AGadgetsOwnNameComesBeforeItsClassName) {
    Class(2, 5001, 0, 100, u"Lever");
    CreateAgent(10, QV_AGENTDEF_GADGET, 2);
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(10)), Coded(u"Lever"));
    // A name, then an empty name, then a name for an agent that does not exist: the first is kept
    // and the other two change nothing.
    Send(CGcRecord(GADGET_MSG_NAME).U32(10).Text(Coded(u"Old Gate"), GADGET_NAME_CHARS));
    Send(CGcRecord(GADGET_MSG_NAME).U32(10).Text(u"", GADGET_NAME_CHARS));
    Send(CGcRecord(GADGET_MSG_NAME).U32(99).Text(Coded(u"Nobody"), GADGET_NAME_CHARS));
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(10)), Coded(u"Old Gate"));
}

// The name over a gadget is coded text: a name from the server that is not is logged and dropped,
// and the name shown stays (plain text would end the program where the name is drawn).
TEST_F(GadgetCliTest, NamesThatAreNoCodedTextAreLoggedAndDropped) {
    Class(2, 5001, 0, 100, u"Lever");
    CreateAgent(10, QV_AGENTDEF_GADGET, 2);
    // Made after the valid class and agent, so the two lines counted at the end belong to the two
    // bad names, one sent for the class and one for the agent itself.
    CTestLogLines log;
    Send(CGcRecord(GADGET_MSG_CLASS)
             .U32(2)
             .U32(5001)
             .U32(0)
             .U32(100)
             .Text(u"Gate Post", GADGET_NAME_CHARS));
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(10)), Coded(u"Lever"));
    Send(CGcRecord(GADGET_MSG_NAME).U32(10).Text(u"Old Gate", GADGET_NAME_CHARS));
    EXPECT_EQ(std::u16string(GadgetCliAgentGetName(10)), Coded(u"Lever"));
    EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(GadgetCliTest, DialogPiecesJoinIntoOneTextAndADialogWithoutPiecesIsNull) {
    // The pieces carry no agent id. They gather until a dialog record names the speaker and uses
    // them up, which is why the second dialog, with no pieces before it, has a null text.
    Piece(u"Who ");
    Piece(u"goes ");
    Piece(u"there?");
    Send(CGcRecord(GADGET_MSG_DIALOG).U32(10));
    Send(CGcRecord(GADGET_MSG_DIALOG).U32(11));
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msgId, UI_MSG_SPEECH);
    EXPECT_EQ(s_seen[0].first, GADGET_SPEAKER);
    EXPECT_EQ(s_seen[0].value, 10u);
    EXPECT_EQ(s_seen[0].text, u"Who goes there?");
    EXPECT_EQ(s_seen[1].value, 11u);
    EXPECT_FALSE(s_seen[1].hasText);
}

TEST_F(GadgetCliTest, ADialogStopsGrowingAtItsCapAndKeepsWhatCame) {
    // Pieces of 121 characters in one stream, one more than the cap holds.
    const std::u16string piece(GADGET_TEXT_CHARS - 1, u'x');
    // The cap is in bytes: half of it is the count of characters, less one for the terminator, and
    // the division gives the whole pieces that fit.
    const uint32_t fit = (GADGET_DIALOG_MAX_BYTES / 2 - 1) / uint32_t(piece.size());
    std::vector<uint8_t> stream;
    // Running to i <= fit sends fit + 1 pieces, the last of which has to be refused.
    for (uint32_t i = 0; i <= fit; ++i) {
        // The wire form: the u16 id, the text's u16 length and its characters.
        const uint16_t head[2] = {uint16_t(GADGET_MSG_DIALOG_PIECE), uint16_t(piece.size())};
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(head),
                      reinterpret_cast<const uint8_t*>(head) + 4);
        stream.insert(stream.end(), reinterpret_cast<const uint8_t*>(piece.data()),
                      reinterpret_cast<const uint8_t*>(piece.data() + piece.size()));
    }
    CGcTestDriver driver;
    EXPECT_TRUE(driver.SendStream(stream));
    EXPECT_TRUE(Logged("GadgetOnDialogPiece"));
    Send(CGcRecord(GADGET_MSG_DIALOG).U32(10));
    ASSERT_EQ(s_seen.size(), 1u);
    // The length is an exact multiple of the piece: the one that did not fit is dropped whole, not
    // cut to the room left.
    EXPECT_EQ(s_seen[0].text.size(), size_t(fit) * piece.size());
}

TEST_F(GadgetCliTest, TextsGoToTheInterfaceWithAGadgetAsTheSpeaker) {
    Send(CGcRecord(GADGET_MSG_TEXT).U32(42).Text(u"Locked.", GADGET_TEXT_CHARS));
    Send(CGcRecord(GADGET_MSG_TEXT_VALUES)
             .U32(3)
             .Text(u"Open?", GADGET_TEXT_CHARS)
             .U32(7)
             .U32(0xFFFF));
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msgId, GADGET_UI_MSG_TEXT);
    EXPECT_EQ(s_seen[0].first, GADGET_SPEAKER);
    EXPECT_EQ(s_seen[0].value, 42u);
    EXPECT_EQ(s_seen[0].text, u"Locked.");
    EXPECT_EQ(s_seen[1].msgId, UI_MSG_SERVER_TEXT_VALUES);
    EXPECT_EQ(s_seen[1].first, 3u);
    EXPECT_EQ(s_seen[1].value, 7u * 100000 + 0xFFFF);
    EXPECT_EQ(s_seen[1].text, u"Open?");
}

TEST_F(GadgetCliTest, TheStateOpensAndClosesTheViewAndBitFiveTogglesTargeting) {
    Class(1, 5001, 0x4, 100, u"Gate");
    CreateAgent(10, QV_AGENTDEF_GADGET, 1);
    CreateAgent(12, QV_AGENTDEF_GADGET_2, 0);   // no gadget: ignored
    TakeCalls();
    // 0x21 has bit 0, which opens, and bit 5, which makes the view untargetable. The next state,
    // 0x23, keeps bit 5, so the view hears of opening again, with 35, but not of targeting. State
    // 0 then closes the view and makes it targetable again.
    Words2(GADGET_MSG_STATE, 10, 0x21);
    Words2(GADGET_MSG_STATE, 10, 0x23);
    Words2(GADGET_MSG_STATE, 10, 0);
    Words2(GADGET_MSG_STATE, 12, 1);
    Words2(GADGET_MSG_STATE, 99, 1);
    EXPECT_EQ(TakeCalls(), (Calls{"open 10 33", "untargetable 10 1", "open 10 35", "close 10 0",
                                  "untargetable 10 0"}));
    Words2(GADGET_MSG_STATE, 10, 1);
    Send(CGcRecord(GADGET_MSG_TRIGGER).U32(10));   // launches and leaves the on state
    EXPECT_EQ(GadgetCliAgentGetState(10), 0u);
    // 0x104 is cut to its low byte, 4, and the view gets it as a team colour.
    Words2(GADGET_MSG_VALUE, 10, 0x104);   // a byte
    EXPECT_EQ(TakeCalls(), (Calls{"open 10 1", "launch 10", "color 10 4"}));
}

TEST_F(GadgetCliTest, ATeamWithoutAPartyIsRefusedBeforeTheView) {
    Class(1, 5001, 0, 100, u"Banner");
    CreateAgent(10, QV_AGENTDEF_GADGET, 1);
    TakeCalls();
    // Token 78 is not among the teams SetUp made, so it is logged and the view hears nothing. For
    // 77 the view gets the token itself, not the party number 5.
    Words2(GADGET_MSG_TEAM, 10, 78);
    EXPECT_TRUE(Logged("GadgetOnTeam: no party of team token 78"));
    Words2(GADGET_MSG_TEAM, 10, 77);
    EXPECT_EQ(TakeCalls(), (Calls{"party 10 77"}));
}

TEST_F(GadgetCliTest, PropAnimationsComeFromTheTableAndAnIndexPastItIsRefused) {
    struct Case {
        uint32_t prop, index, flags;
        // The expected mode follows from the flags: 1 gives 3, 2 gives 4, and 3 gives both
        // together, 7.
        uint32_t anim, mode;   // mode 0xFF: refused
    };
    // Index 25 is accepted and 26 refused, so both sides of the table's end are covered.
    const Case cases[] = {
        {40, 1, 0, 0x35E6AE29, 0},  {0xFFFF, 15, 1, 0x3036B0EC, 3},   // a negative prop id's bits
        {40, 25, 3, 0x4312F307, 7}, {40, 9, 2, 0x36F05E31, 4},
        {40, 26, 1, 0, 0xFF},       {40, 255, 1, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Words3(GADGET_MSG_PROP_ANIM, c.prop, c.index, c.flags);
        const bool refused = c.mode == 0xFF;
        EXPECT_EQ(TakeCalls(), refused ? Calls{} : Calls{Words("anim", {c.prop, c.anim, c.mode})});
        EXPECT_EQ(Logged("GadgetOnPropAnim"), refused);
    }
}

TEST_F(GadgetCliTest, PropColoursShiftToTheTeamAndZeroTakesTheShiftOff) {
    const ConstColorShift& shift = ConstColorGetTeamShift(3);
    char want[96];
    snprintf(want, sizeof want, "adjust 40 %g %g %g %g %g", shift.brightness, shift.contrast,
             shift.hue, shift.saturation, shift.lightness);
    // Three records give two calls: colour 3 sets its shift, 0 sets the neutral one, and 8 is
    // refused before the map hears of it.
    Words2(GADGET_MSG_PROP_COLOR, 40, 3);
    Words2(GADGET_MSG_PROP_COLOR, 40, 0);
    Words2(GADGET_MSG_PROP_COLOR, 40, 8);
    EXPECT_EQ(TakeCalls(), (Calls{want, "adjust 40 0 1 0 1 1"}));
    EXPECT_TRUE(Logged("GadgetOnPropColor: colour 8 refused"));
}

TEST_F(GadgetCliTest, ThePainterDrawsTheTeamsEmblemOrNothingForATeamWithoutAParty) {
    Words2(GADGET_MSG_PROP_PAINTER, 40, 77);
    Words2(GADGET_MSG_PROP_PAINTER, 41, 0);
    EXPECT_EQ(TakeCalls(), (Calls{"painter 40 77 1", "painter 41 0 0"}));
    s_tabard = true;
    // The texture handle can be null because the fake ignores it. Token 77 leads to party 5, whose
    // tabard is drawn in team colour 3; 78 leads to no party, so nothing is drawn.
    GadgetCliPaintTeamTexture(nullptr, 77, 1);
    GadgetCliPaintTeamTexture(nullptr, 78, 1);
    EXPECT_EQ(s_emblems, (std::vector<std::string>{"emblem 1 3"}));
    EXPECT_TRUE(Logged("no party of team token 78"));
}

// A set state bit opens the blocker's layer (switched with 0) yet sets sight state 2, which the
// map takes for closed; a clear bit closes the layer (switched with 1) and sets sight state 1.
TEST_F(GadgetCliTest, BlockersFollowTheMaskedStateBitsLowestFirst) {
    // State 001 with mask 101 touches bits 0 and 2: bit 0 is set, bit 2 is clear, and bit 1 lies
    // outside the mask and gives no call.
    Words3(GADGET_MSG_PROP_BLOCKERS, 40, 0b001, 0b101);
    EXPECT_EQ(TakeCalls(), (Calls{"layer 40 0 1", "sight 40 2", "layer 40 2 0", "sight 40 1"}));
    // Bit 31 is the last a mask can hold; a loop over the bits that ended one too early would miss
    // it.
    Words3(GADGET_MSG_PROP_BLOCKERS, 40, 0xFFFFFFFF, 0x80000000);
    EXPECT_EQ(TakeCalls(), (Calls{"layer 40 31 1", "sight 40 2"}));
}

// The server's prop commands may come before a map is open: the map's own calls would assert.
TEST_F(GadgetCliTest, PropCommandsWithoutAMapChangeNothing) {
    MapSetScreens(nullptr);   // the program's map, with none open
    ASSERT_FALSE(MapIsCreated());
    Words3(GADGET_MSG_PROP_ANIM, 40, 1, 1);
    Words2(GADGET_MSG_PROP_COLOR, 40, 0);
    Words2(GADGET_MSG_PROP_PAINTER, 40, 77);
    Words3(GADGET_MSG_PROP_BLOCKERS, 40, 1, 1);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(GadgetCliTest, OurOwnCallersMustNameAClassOfTheTableAndAGadgetAgent) {
    Class(1, 5001, 0, 100, u"Gate");
    CreateAgent(12, QV_AGENTDEF_GADGET_2, 0);
    // EXPECT_DEATH runs the call in a child process and matches what it prints as it dies, so
    // these strings have to change along with the asserted expressions. Class 1 makes the table
    // two long, so 2 is the first index past it.
    EXPECT_DEATH(GadgetCliGetClass(2), "index < m_count");
    EXPECT_DEATH(GadgetCliAgentGetName(12), "agentDef == QV_AGENTDEF_GADGET");
    EXPECT_DEATH(GadgetCliAgentGetName(99), "result");
}

}   // namespace
