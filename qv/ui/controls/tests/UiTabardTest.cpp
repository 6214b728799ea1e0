// Tabard views: shared records by design and style, reused ids, refused designs, the drawn
// quad's place and the view's size.
#include <gtest/gtest.h>

#include "base/rtl/Handle.h"
#include "base/testing/Testing.h"
#include "qv/composite/CpsTexture.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/ui/controls/UiTabard.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

class UiTabardTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        UiTabardRegistryInit();
    }
    void TearDown() override {
        UiCtlTest::TearDown();
        UiTabardRegistryShutdown();
        CpsTextureCachesEmpty();
    }
    FrameId View(uint32_t styles, const uint32_t* design, uint32_t emblem = 3) {
        UiTabardEmblem record = {emblem, design};
        return FrameCreate(m_parent, styles, 0, UiTabardProc, &record, nullptr);
    }

    const uint32_t m_design[7] = {1, 2, 3, 4, 5, 6, 7};
    // The emblems' pieces come from the archive; none is there, so they draw once they arrive.
    CTestDefaultArchive m_archive;
};

TEST_F(UiTabardTest, EqualKeysShareOneRecordAndMaterialAndStylesSplitThem) {
    const FrameId first = View(0, m_design);
    const FrameId second = View(0, m_design);
    const uint32_t id = UiTabardGetId(first);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(UiTabardGetId(second), id);
    EXPECT_EQ(UiTabardGetRefCount(id), 2u);
    HGrMaterial a = UiTabardGetMaterial(id);
    HGrMaterial b = UiTabardGetMaterial(id);
    ASSERT_TRUE(a);
    EXPECT_TRUE(b);
    HandleRelease(a);
    HandleRelease(b);

    for (uint32_t styles : {UI_TABARD_STYLE_FULL, UI_TABARD_STYLE_OVERLAY}) {
        const FrameId other = View(styles, m_design);
        EXPECT_NE(UiTabardGetId(other), id) << styles;
        FrameDestroy(other);
    }
    const FrameId noDesign = View(0, nullptr);
    EXPECT_NE(UiTabardGetId(noDesign), id);

    // The record outlives the first view and goes with the second; its id comes back first.
    FrameDestroy(first);
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);
    FrameDestroy(second);
    const uint32_t changed[7] = {1, 2, 3, 4, 5, 6, 8};
    const FrameId next = View(0, changed);
    EXPECT_EQ(UiTabardGetId(next), id);
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);
    // A new emblem takes a new record and lets the old one go.
    UiTabardEmblem record = {3, m_design};
    FrameMsgSend(next, UI_TABARD_MSG_SET, &record, nullptr);
    EXPECT_EQ(UiTabardGetRefCount(UiTabardGetId(next)), 1u);
    EXPECT_DEATH(UiTabardGetRefCount(id), "m_idMgr.Validate\\(tabardId\\)");
}

TEST_F(UiTabardTest, OutOfRangeDesignsDrawNothing) {
    struct Case {
        const char* name;
        uint32_t design[7];
        uint32_t emblem;
    };
    for (const Case& c : {Case{"pattern", {1, 2, 3, 4, 5, 6, 14}, 3},
                          Case{"guild colour", {256, 2, 3, 4, 5, 6, 7}, 3}}) {
        SCOPED_TRACE(c.name);
        const FrameId view = View(0, c.design, c.emblem);
        EXPECT_FALSE(UiTabardGetMaterial(UiTabardGetId(view)));
        FrameDestroy(view);
    }
    const FrameId team = View(0, nullptr, 0);   // a team emblem without a team colour
    EXPECT_FALSE(UiTabardGetMaterial(UiTabardGetId(team)));
    Step();   // drawing the refused view is harmless
}

// A view of the own guild's tabard stays empty while the guild has none, fills in when the guild's
// broadcast comes with one, and takes the new design at the next.
TEST_F(UiTabardTest, TheGuildsViewFollowsTheGuildsTabardBroadcast) {
    CGuildCliFake guild;
    const FrameId view = View(UI_TABARD_STYLE_GUILD, nullptr);
    EXPECT_EQ(UiTabardGetId(view), 0u);
    FrameMsgBroadcast(GUILD_UI_MSG_TABARD, nullptr, nullptr);
    EXPECT_EQ(UiTabardGetId(view), 0u);

    guild.ownTabard = m_design;
    FrameMsgBroadcast(GUILD_UI_MSG_TABARD, nullptr, nullptr);
    const uint32_t id = UiTabardGetId(view);
    ASSERT_NE(id, 0u);
    const FrameId second = View(UI_TABARD_STYLE_GUILD, nullptr);
    EXPECT_EQ(UiTabardGetId(second), id);   // shown from its creation
    const FrameId plain = View(0, m_design, 0);
    EXPECT_EQ(UiTabardGetId(plain), id);   // {0, the design}

    // A new design: both guild views take it, the plain view keeps the old one.
    const uint32_t changed[7] = {1, 2, 3, 4, 5, 6, 8};
    guild.ownTabard = changed;
    FrameMsgBroadcast(GUILD_UI_MSG_TABARD, nullptr, nullptr);
    EXPECT_NE(UiTabardGetId(view), id);
    EXPECT_EQ(UiTabardGetId(second), UiTabardGetId(view));
    EXPECT_EQ(UiTabardGetRefCount(id), 1u);
}

TEST_F(UiTabardTest, TheTabardIsHalfAsWideAsHighAndCentred) {
    struct Case {
        float w, h;
        RectF want;
    };
    for (const Case& c : {Case{100, 100, {25, 0, 75, 100}}, Case{50, 100, {0, 0, 50, 100}},
                          Case{40, 100, {0, 10, 40, 90}}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        ExpectRectF(UiTabardDrawRect(c.w, c.h), c.want);
    }
    const FrameId view = View(0, m_design);
    struct SizeCase {
        Vector2 offered;
        Vector2 want;
    };
    for (const SizeCase& c : {SizeCase{{200, 300}, {64, 128}}, SizeCase{{30, 300}, {30, 60}},
                              SizeCase{{200, 64}, {32, 64}}}) {
        const Vector2 size = FrameGetIdealSize(view, &c.offered);
        EXPECT_FLOAT_EQ(size.x, c.want.x);
        EXPECT_FLOAT_EQ(size.y, c.want.y);
    }
}

}   // namespace
