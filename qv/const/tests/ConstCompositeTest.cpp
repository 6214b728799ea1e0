// The composite textures' layout: sizes, formats and the rectangles of each component.
#include <gtest/gtest.h>

#include <vector>

#include "qv/const/Const.h"
#include "qv/const/ConstComposite.h"

namespace {

using Rects = std::vector<std::vector<uint32_t>>;

// Copies the rectangles into plain vectors of x0, y0, x1, y1 so they can be compared with
// literals; the order of the rectangles counts too. The count starts at 99, so a call that did not
// write it could not pass for an empty list, and with a count of 0 the returned pointer is never
// read.
Rects Blits(uint32_t profession, uint32_t sex, uint32_t blit, uint32_t component) {
    uint32_t count = 99;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlits(profession, sex, blit, component, &count);
    Rects out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back({rects[i].x0, rects[i].y0, rects[i].x1, rects[i].y1});
    return out;
}

TEST(ConstComposite, FirstLayoutAndItsSecondSex) {
    // These four professions share one layout, so a change to it has to hold for each of them.
    for (uint32_t profession : {0u, 1u, 2u, 9u}) {
        SCOPED_TRACE(profession);
        // The two rectangles meet at y = 128 without sharing a row: x1 and y1 lie one past the
        // last pixel.
        EXPECT_EQ(Blits(profession, 0, 0, 3), (Rects{{256, 128, 512, 256}, {384, 0, 512, 128}}));
        EXPECT_EQ(Blits(profession, 0, 0, 6), (Rects{{0, 128, 128, 256}}));
        EXPECT_TRUE(Blits(profession, 0, 0, 7).empty());
        EXPECT_EQ(Blits(profession, 0, 1, 0), (Rects{{384, 448, 512, 512}}));
        EXPECT_EQ(Blits(profession, 0, 1, 2), (Rects{{256, 256, 512, 384}, {256, 384, 512, 448}}));
        // The second sex paints no component 0 in blit 1; component 2 covers its place too.
        EXPECT_TRUE(Blits(profession, 1, 1, 0).empty());
        // The last rectangle, {384, 448, 512, 512}, is the one component 0 paints for the first
        // sex. The first, {256, 448, 384, 512}, fills the rest of that bottom strip.
        EXPECT_EQ(Blits(profession, 1, 1, 2), (Rects{{256, 448, 384, 512},
                                                     {256, 256, 512, 384},
                                                     {256, 384, 512, 448},
                                                     {384, 448, 512, 512}}));
    }
    // Other professions have rectangles of their own.
    EXPECT_NE(Blits(3, 0, 0, 5), Blits(0, 0, 0, 5));
}

// Each component is fed by its piece types; the skeletons feed none.
TEST(ConstComposite, PieceTypesMapToTheirComponents) {
    // The position in the list is the component and the numbers are its piece types; together they
    // name types 0 to 19 once each. Types 0 to 2 map to 8, one past the components that have
    // rectangles, so a caller must check the result before passing it to ConstCompositeGetBlits,
    // which asserts on 8.
    const std::vector<std::vector<uint32_t>> typesOf = {
        {10, 11}, {19}, {12, 13, 17}, {3, 15}, {5, 16}, {6, 18}, {4, 14}, {7, 8, 9}, {0, 1, 2}};
    for (uint32_t component = 0; component < typesOf.size(); ++component)
        for (uint32_t type : typesOf[component])
            EXPECT_EQ(ConstCompositeGetComponent(type), component) << "type " << type;
}

// Every rectangle lies inside its texture and halves evenly for the low resolution; blit 2 is
// component 7's alone, and blits 3 to 5 are never painted.
TEST(ConstComposite, RectanglesFitTheirTexturesAtBothResolutions) {
    // The scale is a divisor: resolution 1 halves each coordinate.
    EXPECT_EQ(ConstCompositeGetScale(0), 1u);
    EXPECT_EQ(ConstCompositeGetScale(1), 2u);
    EXPECT_EQ(ConstCompositeGetFormat(0), 15u);
    EXPECT_EQ(ConstCompositeGetFormat(5), 23u);
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            for (uint32_t blit = 0; blit < COMPOSITE_BLIT_IDS; ++blit) {
                SCOPED_TRACE(testing::Message() << profession << "/" << sex << "/" << blit);
                const ConstCompositeDims& dims = *ConstCompositeGetDims(blit);
                for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                    for (const std::vector<uint32_t>& r : Blits(profession, sex, blit, component)) {
                        // A rectangle must have some width and height; one with equal edges would
                        // paint nothing.
                        EXPECT_LT(r[0], r[2]);
                        EXPECT_LT(r[1], r[3]);
                        // Equality is allowed because the right and bottom edges are exclusive: x1
                        // = 512 fits a texture 512 wide.
                        EXPECT_LE(r[2], dims.width);
                        EXPECT_LE(r[3], dims.height);
                        // An odd coordinate would lose half a pixel at the low resolution and
                        // leave neighbouring rectangles overlapping or apart.
                        for (uint32_t v : r)
                            EXPECT_EQ(v % ConstCompositeGetScale(1), 0u);
                    }
                }
            }
            EXPECT_EQ(Blits(profession, sex, 2, 7), (Rects{{0, 0, 256, 128}}));
            // Blits 3 to 5 have sizes and formats but no rectangles, so asking for them is valid
            // and gives an empty list, unlike blit 6, which asserts.
            for (uint32_t blit = 3; blit < COMPOSITE_BLIT_IDS; ++blit)
                for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
                    EXPECT_TRUE(Blits(profession, sex, blit, component).empty());
        }
    }
}

TEST(ConstCompositeDeathTest, IndexesPastTheTablesEndTheProgram) {
    uint32_t count = 0;
    // Each index is the first one past its table with the other arguments valid, so the assertion
    // named is the one that index sets off.
    EXPECT_DEATH(ConstCompositeGetBlits(CHAR_PROFESSIONS, 0, 0, 0, &count),
                 "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCompositeGetBlits(0, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
    EXPECT_DEATH(ConstCompositeGetBlits(0, 0, 6, 0, &count), "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ConstCompositeGetBlits(0, 0, 0, 8, &count), "component < COMPOSITE_COMPONENTS");
    // The count is required even where a caller wants just the pointer, since nothing else tells
    // how many rectangles follow it.
    EXPECT_DEATH(ConstCompositeGetBlits(0, 0, 0, 0, nullptr), "count");
    EXPECT_DEATH(ConstCompositeGetDims(6), "blitId < arrsize\\(s_dims\\)");
    EXPECT_DEATH(ConstCompositeGetComponent(20), "type < arrsize\\(s_components\\)");
    EXPECT_DEATH(ConstCompositeGetScale(2), "resolution < arrsize\\(s_scaleR\\)");
}

}   // namespace
