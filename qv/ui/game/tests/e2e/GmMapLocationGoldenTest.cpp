// Location labels drawn by the render cycle on the software device with the realm's art: a
// mission of the first world done (both marks), one only unlocked (its first mark: the unlocked
// maps are the first progress array), an outpost of the factions' world held by a faction (the
// tinted fill; no emblem art is served), a map of no rule (the placeholder) and a mission in the
// other mode (a small variant). The names decode at once, to themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/map/MapHelpers.h"
#include "qv/ui/game/map/MapLocation.h"
#include "qv/ui/game/tests/support/GmFake.h"

namespace {

constexpr Coord2u kLocationCapture = {700, 180};
constexpr uint32_t kLocationClear = 0xFF8C7650;

// Each map's own display type.
class CGmTypesFake : public CGmFake {
public:
    uint32_t GmMapGetDisplayType(uint32_t mapId) override { return types[mapId]; }
    std::map<uint32_t, uint32_t> types;
};

void SetBit(std::vector<uint32_t>* bits, uint32_t index) {
    if (bits->size() <= index / 32)
        bits->resize(index / 32 + 1);
    (*bits)[index / 32] |= 1u << (index % 32);
}

class GmMapLocationGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
    }
    void TearDown() override {
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        UiArtSoftTest::TearDown();
        CFrameFakeDecoder::Remove();
    }
    // The n-th map of the world (counted from `after`) that has a place and is drawn by its own
    // rules, unlocked, shown as type t.
    uint32_t Pick(uint32_t world, uint32_t t, uint32_t after, bool held = false) {
        for (uint32_t map = after; map < MISSIONS; ++map) {
            const ConstMissionClientData& row = *ConstMissionGetClientData(map);
            if (row.world != world || (row.flags & (0x10000 | 0x8000000 | 0x20 | 0x40000000)) ||
                !(row.position.x || row.position.y) || row.type == 2 || row.type == 14 ||
                row.type == 17 || row.type == 18 || (held && row.value12 > 1))
                continue;
            m_game.types[map] = t;
            SetBit(&m_char.mapBits, map);
            return map;
        }
        ADD_FAILURE() << "no map of world " << world;
        return 0;
    }
    void Place(uint32_t map, float x, uint32_t mode = 0) {
        const FrameId label =
            FrameCreate(FRAME_ID_ROOT, 0x100, uint32_t(100 + m_frames.size()), LocationLabelProc,
                        reinterpret_cast<void*>(uintptr_t(map)), nullptr);
        FrameMsgSend(label, LOCATION_MSG_SET_MODE, &mode, nullptr);
        const Vector2 size = {130, 160}, pos = {x, float(kScreenH) - 10 - size.y};
        FrameSetRect(label, &pos, &size);
        m_frames.push_back(label);
    }

    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CGuildCliFake m_guild;
    CPartyCliFake m_party;
    CGmTypesFake m_game;
    std::vector<FrameId> m_frames;
};

}   // namespace

TEST_F(GmMapLocationGoldenTest, LabelsOfFiveKindsMatchTheirGoldenImage) {
    const uint32_t done = Pick(0, 5, 0);
    const uint32_t open = Pick(0, 5, done + 1);
    SetBit(&m_char.mapBits2, done);
    const uint32_t outpost = Pick(2, 7, 0, true);
    const uint32_t unknown = Pick(0, 3, open + 1);
    const uint32_t variant = Pick(0, 5, unknown + 1);
    Place(done, 10);
    Place(open, 150);
    Place(outpost, 290);
    Place(unknown, 430);
    Place(variant, 570, 1);
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kLocationCapture, kLocationClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kLocationCapture.x, kLocationCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "map-locations.png"));
}
