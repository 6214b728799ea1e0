// The world map window drawn by the render cycle on the software device with the realm's art:
// the world's parchment (tiles the test paints), the paper over it and the player's arrow turned
// north-east, at his map's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "base/testing/TestGolden.h"
#include "engine/gr/img/GrImage.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/map/MapHelpers.h"
#include "qv/ui/game/map/MapWnd.h"
#include "qv/ui/game/tests/support/GmFake.h"

namespace {

// Paints the world's parchment, picks a map that suits the shot, draws the map window over it and
// compares the pixels with a stored image. The test first searches the constant tables for a map,
// then feeds its rectangle, the player's position and the camera's direction to the fakes. Tile
// images go to the file double before the window is made, so they are there whenever it asks for
// them. The fixture owns the fakes and the window, and its teardown ends the window first.
constexpr Coord2u kMapCapture = {440, 340};
constexpr uint32_t kMapClear = 0xFF30402C;
constexpr uint32_t kMapPlayer = 7;

// A parchment tile: warm paper, darker towards its edges, with a faint grid every 64 texels.
std::vector<uint8_t> MapParchmentTile(uint32_t index) {
    constexpr uint32_t side = 512;
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {side, side}, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            // Offsets from the tile's middle, -0.5 up to just under 0.5. At the corner of tile 0
            // the shade is 1 - 0.5 * 0.5 = 0.75, and a grid line there makes red 226 * 0.75 *
            // 0.85, stored as 144. The index term darkens neighbouring tiles by 0.01 steps, so a
            // swapped tile shows in the image.
            const float dx = float(x) / side - 0.5f, dy = float(y) / side - 0.5f;
            const float shade = 1.0f - 0.5f * (dx * dx + dy * dy) - 0.01f * float(index % 8);
            // The side is a multiple of 64, so the grid runs on across tile seams without a
            // doubled line.
            const bool grid = x % 64 == 0 || y % 64 == 0;
            const auto channel = [&](float base) {
                return uint32_t(std::clamp(base * shade * (grid ? 0.85f : 1.0f), 0.0f, 255.0f));
            };
            pixels[y * side + x] =
                0xFF000000 | channel(226) << 16 | channel(204) << 8 | channel(160);
        }
    TArray<uint8_t> data;
    // A failed write is recorded but does not return, so the pixels are still freed below.
    EXPECT_TRUE(GrImageWrite(&data, u"dds", bits, nullptr, GR_FORMAT_ARGB_8888, {side, side}, 1));
    GrImageFree(bits);
    return {data.begin(), data.end()};
}

class GmMapWindowGoldenTest : public UiArtSoftTest {
protected:
    // The window's title is not drawn here: texts decode at once, to themselves.
    void SetUp() override {
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
    }
    void TearDown() override {
        // Zero when the test stopped before making its window.
        if (m_window)
            FrameDestroy(m_window);
        UiArtSoftTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    CAvFake m_av;
    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CMapFake m_map;
    CGuildCliFake m_guild;
    CPartyCliFake m_party;
    CGmFake m_game;
    CGmCamFake m_camera;
    FrameId m_window = 0;
};

}   // namespace

TEST_F(GmMapWindowGoldenTest, TheWindowOverItsWorldMatchesItsGoldenImage) {
    // An outpost with a rectangle well inside its world's, the player at its middle.
    m_mission.map = 0;
    // MISSIONS is one past the last map id and marks "none found"; the loop ends at the first
    // match, which leaves rect holding that map's rectangle.
    uint32_t mapId = MISSIONS, world = 0;
    MapRect rect = {};
    for (uint32_t map = 0; map < MISSIONS && mapId == MISSIONS; ++map) {
        const ConstMissionClientData& row = *ConstMissionGetClientData(map);
        if ((row.flags & CONST_MISSION_FLAG_SUCCESSOR) || row.world > 6)
            continue;
        MapMissionRect(&rect, map);
        const ConstWorldData& data = *ConstWorldGetData(row.world);
        // At least 32 units each way, and more than 250 from the world's sides and 200 from its
        // other two edges.
        if (rect.x1 >= rect.x0 + 32 && rect.y1 >= rect.y0 + 32 && rect.x0 > data.x0 + 250 &&
            rect.x1 + 250 < data.x1 && rect.y0 > data.y0 + 200 && rect.y1 + 200 < data.y1) {
            mapId = map;
            world = row.world;
        }
    }
    ASSERT_NE(mapId, MISSIONS);
    m_mission.mapId = mapId;
    // 96 world units to one map unit: a rectangle 32 wide gives w = 3072 and puts the player at x
    // = 1536.
    const float w = float(rect.x1 - rect.x0) * 96, h = float(rect.y1 - rect.y0) * 96;
    m_map.rect = {0, 0, w, h};
    m_av.focus = kMapPlayer;
    m_av.valid = {kMapPlayer};
    m_av.agents[kMapPlayer].position = {w / 2, h / 2, 0};
    m_camera.direction = {0.7071f, 0.7071f, -0.3f};
    const ConstWorldData& data = *ConstWorldGetData(world);
    // Row by row: with 4 columns, tile 6 is column 2, row 1.
    for (uint32_t tile = 0; tile < data.parchmentCX * data.parchmentCY; ++tile) {
        char16_t path[3];
        BuildArchiveFilePath(*ConstWorldMapGetParchmentFile(
                                 world, {tile % data.parchmentCX, tile / data.parchmentCX}),
                             path);
        TestFilesAdd(path, MapParchmentTile(tile));
    }

    m_window = Make(FRAME_ID_ROOT, MapWindowProc, 100);
    // Positions count from the bottom, so this leaves 20 above the window; 400 by 300 with 20 on
    // each side fills the 440 by 340 capture.
    const Vector2 pos = {20, float(kScreenH) - 20 - 300}, size = {400, 300};
    FrameSetRect(m_window, &pos, &size);
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kMapCapture, kMapClear, 8);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), kMapCapture.x, kMapCapture.y),
                                  std::filesystem::path(GM_HUD_GOLDEN_DIR) / "map-window.png"));
}
