// The agent status bars and the target frame drawn by the render cycle on the software device with
// the realm's art: the HUD's health and energy bars with their numbers and rate arrows, a party
// row's bar with its name, condition dots and combo mark, and the target frame over a hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/agent/tests/support/AgentFake.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/agent/GmAgentDoll.h"
#include "qv/ui/game/agent/GmAgentStatus.h"
#include "qv/ui/game/chat/tests/support/GmChatFake.h"

namespace {

// Places agent status, target and doll frames on the root frame, renders a few cycles in software
// and compares the captured pixels with stored PNG files. The fixture fills fakes for the agent
// views, agents and character client, and teaches a fake text decoder the coded strings the frames
// are expected to ask for. Each test then creates frames, sends them messages and renders. Agents
// and text mappings therefore have to exist before any frame is placed.
constexpr Coord2u kStatusCapture = {320, 200};
constexpr uint32_t kStatusClear = 0xFF30402C;
constexpr uint32_t kPlayer = 2, kHenchman = 31, kWanderer = 40;

// Names as the character client keeps them: coded literal texts.
class CNamedClient : public CCharCliFake {
public:
    // Returns null for an agent without an entry, as for kPlayer here. The pointer refers to the
    // string held in the map, so it stays valid when other names are added but not once this one
    // is reassigned.
    const char16_t* CharCliAgentGetName(uint32_t agent) override {
        const auto found = names.find(agent);
        return found == names.end() ? nullptr : found->second.c_str();
    }
    std::map<uint32_t, std::u16string> names;
};

class GmAgentStatusGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        // The decoder is installed before the Agent and Name calls below, which register their
        // texts with it.
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        UseBuiltInFontAtCell();
        Agent(kPlayer, {0.75f, 480, 0.01f, 0.75f, 0}, {0.4f, 30, 0.05f, 0.4f, 0});
        Agent(kHenchman, {0.5f, 300, 0, 0.6f, 0x2 | 0x80}, {1, 20, 0, 1, 0});
        Agent(kWanderer, {0.3f, 200, -0.02f, 0.3f, 0}, {1, 20, 0, 1, 0});
        m_views.agents[kHenchman].stance = 2;
        m_views.agents[kWanderer].allegiance = 3;
        m_views.agents[kWanderer].nameColor = 0xFFE04030;
        Name(kHenchman, u"Henchman");
        Name(kWanderer, u"Wanderer");
    }
    void TearDown() override {
        // Frames go first, while the decoder and the software device are still set up; the fakes
        // are members and outlive this whole method.
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        CFrameFakeDecoder::Remove();
        UiArtSoftTest::TearDown();
    }
    // Registers the agent with both fakes and maps the text of each stat's current value. The
    // view's flags are taken from the health stat's status alone; the energy status is not copied
    // there.
    void Agent(uint32_t agent, AvCharStat health, AvCharStat energy) {
        CAvFake::Agent& view = m_views.agents[agent];
        view.type = AGENTVIEW_KIND_CHAR;
        view.exists = 1;
        view.health = health;
        view.energy = energy;
        view.flags = health.status;
        m_views.valid.insert(agent);
        m_agents.valid.insert(agent);
        for (const AvCharStat& stat : {health, energy}) {
            // The small addend keeps a float product just under a whole number from truncating one
            // too low: 0.75 of 480 gives 360, and 0.4 of 30 gives 12.
            const uint32_t number = uint32_t(stat.fraction * float(stat.maximum) + 0.001f);
            const std::string digits = std::to_string(number);
            // The key is built from the value alone, so agents with equal numbers share one
            // mapping; both energies of 20 map to the same digits.
            CFrameFakeDecoder::Map(TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, number, 0),
                                   std::u16string(digits.begin(), digits.end()).c_str());
        }
    }
    void Name(uint32_t agent, const char16_t* name) {
        // The client's name and the decoder's key are the same coded string, so the name a frame
        // reads from the client can be looked up.
        m_client.names[agent] = TextEncodeParams(8, TEXT_PARAM_STR_FIRST, name, 0);
        CFrameFakeDecoder::Map(m_client.names[agent].c_str(), name);
    }
    // A frame of styles at (x, y) from the screen's top-left corner.
    FrameId Place(FFrameProc proc, uint32_t styles, float x, float y, Vector2 size) {
        // The child id comes from the count of frames placed so far: 100, then 101, clear of the
        // 999 used for the render listener.
        const FrameId frame = FrameCreate(FRAME_ID_ROOT, styles, uint32_t(100 + m_frames.size()),
                                          proc, nullptr, nullptr);
        // Frame positions count up from the bottom of the screen, so y is flipped and the height
        // taken off: y 10 with height 24 puts the lower edge at kScreenH - 34.
        const Vector2 pos = {x, float(kScreenH) - y - size.y};
        FrameSetRect(frame, &pos, &size);
        m_frames.push_back(frame);
        return frame;
    }

    CAvFake m_views;
    CAgentFake m_agents;
    CNamedClient m_client;
    CMissionCliFake m_mission;
    CPartyCliFake m_party;
    CGmChatFake m_chat;
    std::vector<FrameId> m_frames;
};

}   // namespace

TEST_F(GmAgentStatusGoldenTest, BarsAndTheTargetFrameMatchTheirGoldenImage) {
    const FrameId health = Place(GmAgentStatusProc, 0xa2000, 10, 10, {300, 24});
    FrameMsgSend(health, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(kPlayer), nullptr);
    const FrameId energy = Place(GmAgentStatusProc, 0x92000, 10, 40, {300, 24});
    FrameMsgSend(energy, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(kPlayer), nullptr);
    const FrameId row = Place(GmAgentStatusProc, 0x28300, 10, 74, {300, 22});
    FrameMsgSend(row, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(kHenchman), nullptr);
    // This frame is sent no agent message, so the target is set in the view fake before the frame
    // is created.
    m_views.target = m_views.manual = kWanderer;
    // The lowest frame ends at y 166 and the frames end at x 310, inside the 320 by 200 capture.
    Place(GmAgentSelectionProc, 0, 10, 106, {300, 60});
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kStatusCapture, kStatusClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kStatusCapture.x, kStatusCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "agent-status.png"));
}

// The action button of a party row (its menu closed) and an empty agent doll with its background
// and both highlight frames.
TEST_F(GmAgentStatusGoldenTest, ActionButtonAndDollHighlightsMatchTheirGoldenImage) {
    // The style differs from the row in the first test only by the added 0x4000 bit.
    const FrameId row = Place(GmAgentStatusProc, 0x2C300, 10, 10, {300, 22});
    FrameMsgSend(row, GM_AGENT_STATUS_MSG_SET_AGENT, FrameMsgWord(kHenchman), nullptr);
    const FrameId doll =
        Place(GmAgentDollProc, AGENT_DOLL_STYLE_ENABLE_BACKGROUND, 40, 60, {80, 100});
    const uint32_t background[2] = {0xFF203040, 1};
    // The payload is a pointer to two words, unlike the highlight messages, which carry their
    // value in the pointer itself. The cast only satisfies the parameter type; the array is const,
    // so a handler must not write to it.
    FrameMsgSend(doll, GM_AGENT_DOLL_MSG_BACKGROUND, const_cast<uint32_t*>(background), nullptr);
    FrameMsgSend(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT, FrameMsgWord(1), nullptr);
    FrameMsgSend(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT_2, FrameMsgWord(1), nullptr);
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kStatusCapture, kStatusClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kStatusCapture.x, kStatusCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "agent-doll.png"));
}
