// The realm's placeholder art of the small controls: each image shows what its control is, a
// window button its glyph, a drop list its arrow and a check box whether it is checked. And the
// fight's art: the footprints leave the ground round their prints as it is, and each ghost model
// the client asks for is served and downloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/gr/img/GrImage.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmFightArt.h"
#include "tools/realm/RealmUiArt.h"

namespace {

constexpr uint32_t WINDOW_BUTTONS = 143762;    // 128 x 32: six 21 x 21 images
constexpr uint32_t DIALOG_CLOSE = 171008;      // 64 x 16: three 16 x 16 images
constexpr uint32_t CHECK_IMAGES = 171019;      // 128 x 16: six 16 x 16 images
constexpr uint32_t DROPLIST_ARROW = 171031;    // 16 x 16
constexpr uint32_t BAR_FILL_HEALTH = 171040;   // 16 x 16: filled up to texel 6
constexpr uint32_t BAR_FILL_CAP = 171047;
constexpr uint32_t BAR_ACTION_FILL = 171057;   // 256 x 16: filled up to about texel 183
constexpr uint32_t BAR_ARROWS = 171056;        // 32 x 16: 10 x 16 left, then right

// A light, opaque pixel: glyph ink on the dark button faces.
bool Light(uint32_t argb) {
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return a == 255 && r >= 128 && g >= 128 && b >= 128;
}

class RealmUiArtTest : public testing::Test {
protected:
    void Load(uint32_t baseId, uint32_t width) {
        m_pixels = RealmUiArtPixels(baseId);
        m_width = width;
        ASSERT_FALSE(m_pixels.empty());
    }
    // Pixel (x, y) of image `image` of images `size` wide, from the image's top left.
    uint32_t At(uint32_t image, uint32_t size, uint32_t x, uint32_t y) const {
        return m_pixels[size_t(y) * m_width + image * size + x];
    }
    // Light pixels strictly inside an image's one-pixel edge.
    uint32_t Ink(uint32_t image, uint32_t size, uint32_t inset) const {
        uint32_t count = 0;
        for (uint32_t y = inset; y < size - inset; ++y)
            for (uint32_t x = inset; x < size - inset; ++x)
                count += Light(At(image, size, x, y));
        return count;
    }

    std::vector<uint32_t> m_pixels;
    uint32_t m_width = 0;
};

// The realm serves each art file once and skips an id it already serves, so two pieces of art
// under one id, or art under a shell, font or string file's id, would lose one of them silently.
TEST(RealmUiArtIdTest, EveryArtIdIsTakenOnce) {
    std::map<uint32_t, uint32_t> uses;
    for (const RealmUiArtFile& art : RealmUiArtFiles())
        ++uses[art.baseId];
    for (uint32_t baseId : RealmUiShellBaseIds())
        ++uses[baseId];
    for (uint32_t fileId : RealmFontFileIds())
        ++uses[fileId - RealmFileId(0)];
    for (uint32_t fileId : RealmStringFileIds())
        ++uses[fileId];
    std::vector<uint32_t> twice;
    for (const auto& [baseId, count] : uses)
        if (count > 1)
            twice.push_back(baseId);
    EXPECT_EQ(twice, std::vector<uint32_t>{}) << "art ids taken more than once";
}

TEST_F(RealmUiArtTest, WindowButtonsShowACrossAWindowAndABar) {
    Load(WINDOW_BUTTONS, 128);
    for (uint32_t lit = 0; lit < 2; ++lit) {
        SCOPED_TRACE(lit ? "lit" : "normal");
        // Exit: the cross runs through the middle.
        EXPECT_TRUE(Light(At(0 + lit, 21, 10, 10)));
        EXPECT_TRUE(Light(At(0 + lit, 21, 6, 6)));
        // Restore: a window with a title band and an empty middle.
        EXPECT_TRUE(Light(At(2 + lit, 21, 10, 5)));
        EXPECT_TRUE(Light(At(2 + lit, 21, 5, 12)));
        EXPECT_FALSE(Light(At(2 + lit, 21, 10, 11)));
        // Minimise: a bar along the bottom only.
        EXPECT_TRUE(Light(At(4 + lit, 21, 10, 14)));
        EXPECT_FALSE(Light(At(4 + lit, 21, 10, 8)));
    }
    // A lit button's face is lighter than the normal one's.
    EXPECT_GT(At(1, 21, 3, 18) & 0xFF, At(0, 21, 3, 18) & 0xFF);
}

TEST_F(RealmUiArtTest, DialogCloseButtonShowsACrossInEachState) {
    Load(DIALOG_CLOSE, 64);
    for (uint32_t image = 0; image < 3; ++image)
        EXPECT_TRUE(Light(At(image, 16, 7, 7))) << image;
}

TEST_F(RealmUiArtTest, DropListArrowPointsDown) {
    Load(DROPLIST_ARROW, 16);
    // Wide at the top, a point at the bottom, nothing around it.
    EXPECT_TRUE(Light(At(0, 16, 3, 5)) && Light(At(0, 16, 12, 5)));
    EXPECT_TRUE(Light(At(0, 16, 7, 10)));
    EXPECT_FALSE(Light(At(0, 16, 3, 10)));
    EXPECT_EQ(At(0, 16, 0, 0), 0u);
}

TEST_F(RealmUiArtTest, CheckBoxesShowATickExactlyWhenChecked) {
    Load(CHECK_IMAGES, 128);
    struct Case {
        uint32_t image;
        bool checked;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true},
                          Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.image);
        // Every image has its box; inside it only a tick is drawn.
        EXPECT_NE(At(c.image, 16, 1, 8), 0u);
        EXPECT_EQ(Ink(c.image, 16, 2) > 8, c.checked);
        EXPECT_EQ(At(c.image, 16, 6, 10) != At(c.image, 16, 8, 13), c.checked);
    }
    // A disabled tick is dimmer than an enabled one.
    EXPECT_LT(At(4, 16, 6, 10) & 0xFF, At(2, 16, 6, 10) & 0xFF);
}

// The bars stretch a fill cell's first texel column to the start of the bar and its last to the
// end: the filled part must lie left of the edge column the bars place at the fill's end.
TEST_F(RealmUiArtTest, BarFillsEndAtTheirEdgeColumns) {
    struct Case {
        uint32_t baseId, width, edge;
    };
    for (const Case& c : {Case{BAR_FILL_HEALTH, 16, 6}, Case{BAR_ACTION_FILL, 256, 183}}) {
        SCOPED_TRACE(c.baseId);
        Load(c.baseId, c.width);
        EXPECT_EQ(At(0, c.width, 0, 10) >> 24, 0xFFu);
        EXPECT_NE(At(0, c.width, 0, 10), At(0, c.width, c.edge, 10));
        EXPECT_EQ(At(0, c.width, c.edge, 10), At(0, c.width, c.width - 1, 10));
    }
    // The cap shows nothing over the filled part.
    Load(BAR_FILL_CAP, 16);
    EXPECT_EQ(At(0, 16, 0, 10) >> 24, 0u);
    EXPECT_NE(At(0, 16, 15, 10) >> 24, 0u);
}

TEST_F(RealmUiArtTest, RateArrowsPointLeftThenRight) {
    Load(BAR_ARROWS, 32);
    auto height = [this](uint32_t x) {
        uint32_t count = 0;
        for (uint32_t y = 0; y < 16; ++y)
            count += Light(At(0, 32, x, y));
        return count;
    };
    // Each arrow is tall at its back and narrow at its tip.
    EXPECT_LT(height(2), height(8));     // image 0: the tip on the left
    EXPECT_GT(height(11), height(17));   // image 1: the tip on the right
    EXPECT_EQ(height(0) + height(19), 0u);
}

// The footprints' material multiplies the ground by twice the texel, alpha unread: each print's
// cell is mid-grey round its sole and heel, which leaves the ground as it is, and only the print
// darkens it.
TEST(RealmPrintArtTest, PrintsDarkenTheGroundOnlyUnderTheSoleAndHeel) {
    const auto channels = [](uint32_t argb) {
        return std::vector<uint32_t>{argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF};
    };
    for (const uint32_t fileId : {REALM_ART_PRINTS, REALM_ART_PRINTS_SHADED}) {
        SCOPED_TRACE(fileId);
        uint32_t side = 0;
        const std::vector<uint32_t> pixels = RealmFightArtPixels(fileId, &side);
        ASSERT_EQ(pixels.size(), size_t(side) * side);
        const uint32_t cellW = side / REALM_ART_PRINT_COLUMNS, cellH = side / REALM_ART_PRINT_ROWS;
        for (uint32_t row = 0; row < REALM_ART_PRINT_ROWS; ++row)
            for (uint32_t column = 0; column < REALM_ART_PRINT_COLUMNS; ++column) {
                const uint32_t x0 = column * cellW, y0 = row * cellH;
                for (const auto& [x, y] :
                     {std::pair{x0, y0}, std::pair{x0 + cellW - 1, y0},
                      std::pair{x0, y0 + cellH - 1}, std::pair{x0 + cellW - 1, y0 + cellH - 1}})
                    EXPECT_EQ(channels(pixels[y * side + x]),
                              (std::vector<uint32_t>{128, 128, 128}))
                        << "corner " << x << ", " << y;
                // The middle of the sole and of the heel.
                for (const uint32_t y : {y0 + cellH / 3, y0 + cellH * 3 / 4})
                    for (const uint32_t channel : channels(pixels[y * side + x0 + cellW / 2]))
                        EXPECT_LT(channel, 80u) << column << ", " << y;
            }
    }
}

// The game view's cursors are textures the client reads by content: 32 x 32, two different ones.
TEST(RealmCursorTest, CursorsAreTexturesTheClientReads) {
    const std::vector<uint8_t> hostile = RealmCursorContent(true),
                               other = RealmCursorContent(false);
    EXPECT_NE(hostile, other);
    for (const std::vector<uint8_t>* file : {&hostile, &other}) {
        uint8_t** bits = nullptr;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_TRUE(GrImageRead(uint32_t(file->size()), file->data(), &bits, nullptr, &format,
                                &dims, &levels));
        EXPECT_EQ(dims.x, 32u);
        EXPECT_EQ(dims.y, 32u);
        GrImageFree(bits);
    }
}

// The models the characters show as ghosts in the realm's fight and walk: the client's fixed
// files of footfall dust, hit sparks, hurt, pool change and cast end, and the first effect of
// every skill on every profession's bar. Each is served with the later files and listed in the
// client's download manifests: a file the client does not have draws as the model loader's white
// box.
TEST(RealmFightGhostTest, EveryGhostOfTheFightIsServedAndDownloaded) {
    std::vector<uint32_t> ghosts = {REALM_ART_STEP_DUST, REALM_ART_HIT_SPARKS, REALM_ART_HURT,
                                    REALM_ART_POOL_CHANGE, REALM_ART_CAST_END};
    for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
        const std::vector<uint32_t> bar = RealmCharBarSkills(profession);
        EXPECT_GE(bar.size(), 3u) << profession;
        for (uint32_t skill : bar) {
            const uint32_t effect = ConstSkillGetData(skill)->effects[0];
            if (effect < CONST_EFFECTS && ConstEffectGetData(effect)->fileId)
                ghosts.push_back(ConstEffectGetData(effect)->fileId);
        }
    }
    const std::vector<uint32_t> served = RealmModelLaterFileIds();
    for (uint32_t fileId : ghosts) {
        SCOPED_TRACE(fileId);
        EXPECT_NE(std::find(served.begin(), served.end(), fileId), served.end());
        EXPECT_FALSE(RealmModelContent(fileId).empty());
        bool listed = false;
        for (uint32_t manifest = 0; manifest < CONST_MANIFESTS; ++manifest) {
            uint32_t count = 0;
            const uint32_t* ids = ConstManifestGetFiles(manifest, &count);
            listed = listed || std::find(ids, ids + count, fileId) != ids + count;
        }
        EXPECT_TRUE(listed);
    }
}

}   // namespace
