// The icon caches: least recently used out first, reads that refresh an entry, removals that keep
// the count, pair keys, and the item caches' sources and broadcasts.
#include <gtest/gtest.h>

#include <list>
#include <numeric>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/gr/GrShape.h"
#include "platform/stub/Stub.h"
#include "base/testing/Testing.h"
#include "qv/composite/CpsTexture.h"
#include "qv/composite/tests/support/CpsTextureFake.h"
#include "qv/const/Const.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// Textures are solid colours whose colour is the key; every make is recorded.
class CRecordingCache : public UiIconCache {
public:
    explicit CRecordingCache(uint32_t maxCount) : UiIconCache(maxCount) {}
    std::vector<uint32_t> m_made;

protected:
    HGrTexture MakeTexture(uint32_t key) override {
        m_made.push_back(key);
        const uint32_t argb = 0xFF000000 | key;
        return GrTextureCreateSolid(&argb);
    }
    HGrTexture MakeTexturePair(uint32_t id, uint32_t variant) override {
        m_made.push_back(id * 1000 + variant);
        return nullptr;   // a texture that could not be made is kept as none
    }
};

std::list<uint32_t> Range(uint32_t first, uint32_t last) {
    std::list<uint32_t> keys(last - first + 1);
    std::iota(keys.begin(), keys.end(), first);
    return keys;
}

class UiIconTest : public UiCtlTest {
protected:
    void TearDown() override {
        UiIconShutdown();
        UiCtlTest::TearDown();
    }
    // Item icons look for their model files' interface images in the archive.
    CTestDefaultArchive m_archive;
};

TEST_F(UiIconTest, LeastRecentlyUsedGoesFirstAndReadsRefresh) {
    CRecordingCache cache(54);
    for (uint32_t key = 1; key <= 54; ++key)
        ASSERT_TRUE(cache.Get(key));
    EXPECT_EQ(cache.GetCount(), 54u);
    HGrTexture first = cache.Get(1);   // a read: made once, now the most recent
    EXPECT_EQ(cache.m_made.size(), 54u);
    EXPECT_EQ(cache.Get(1), first);

    cache.Get(55);   // the 55th evicts the oldest, which is 2 now
    std::list<uint32_t> want = Range(3, 54);
    want.push_back(1);
    want.push_back(55);
    EXPECT_EQ(cache.GetKeys(), want);
    EXPECT_EQ(cache.GetCount(), 54u);
    cache.Get(2);   // made again
    EXPECT_EQ(cache.m_made.back(), 2u);
    EXPECT_EQ(cache.m_made.size(), 56u);
}

TEST_F(UiIconTest, RemovedEntriesStillCount) {
    CRecordingCache cache(4);
    for (uint32_t key = 1; key <= 3; ++key)
        cache.Get(key);
    cache.Remove(2);
    cache.Remove(9);   // none: nothing happens
    EXPECT_EQ(cache.GetCount(), 3u);
    cache.Get(4);   // below the maximum: no eviction
    EXPECT_EQ(cache.GetKeys(), (std::list<uint32_t>{1, 3, 4}));
    cache.Get(5);   // at the maximum: the oldest goes although the cache holds only three
    EXPECT_EQ(cache.GetKeys(), (std::list<uint32_t>{3, 4, 5}));
    EXPECT_EQ(cache.GetCount(), 4u);
}

TEST_F(UiIconTest, EvictionWithNothingLeftToEvictOnlyAdds) {
    CRecordingCache cache(2);
    cache.Get(1);
    cache.Get(2);
    cache.Remove(1);
    cache.Remove(2);
    EXPECT_TRUE(cache.GetKeys().empty());
    HGrTexture texture = cache.Get(3);
    EXPECT_TRUE(texture);
    EXPECT_EQ(cache.GetKeys(), (std::list<uint32_t>{3}));
    EXPECT_EQ(cache.Get(3), texture);
    cache.Get(4);
    EXPECT_EQ(cache.GetKeys(), (std::list<uint32_t>{4}));
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST_F(UiIconTest, VariantsOfOneIdAreSeparateEntries) {
    CRecordingCache cache(54);
    EXPECT_FALSE(cache.GetPair(5, 1));
    cache.GetPair(5, 2);
    cache.GetPair(5, 1);
    EXPECT_EQ(cache.m_made, (std::vector<uint32_t>{5001, 5002}));
    EXPECT_EQ(cache.GetKeys(), (std::list<uint32_t>{5 * 340 + 2, 5 * 340 + 1}));
}

TEST_F(UiIconTest, ItemCachesAskTheCompositeAndAChangeMakesTheIconAnew) {
    // What the item caches ask of the composite textures: an item's look, a composite item's
    // geometry.
    CCpsTextureFake composites;
    CTestLogLines log;
    std::vector<uintptr_t> changed;
    On(PROC_A, UI_MSG_ICON_ITEM_CHANGED, [&](const FrameMsgHdr*, void* payload, void*) {
        changed.push_back(reinterpret_cast<uintptr_t>(payload));
        return 0u;
    });
    FrameMsgRegister(Make(m_parent, PROC_A), UI_MSG_ICON_ITEM_CHANGED);

    UiIconGetItem(12);
    UiIconGetItem(12);
    UiIconItemChanged(12);
    UiIconGetItem(12);
    EXPECT_EQ(changed, std::vector<uintptr_t>{12});
    // The removed entry still counts: making the icon anew counts once more.
    EXPECT_EQ(UiIconItemCacheGetCount(), 2u);

    // A PvP row names a composite item; the unlock row here names a model file.
    const ConstItemPvp* pvp = ConstItemPvpGetItem(3);
    UiIconGetPvpItem(3, 2);
    UiIconGetPvpItem(3, 2);
    const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(7);
    ASSERT_EQ(unlock->flags & 0x4, 0u);
    UiIconGetUnlock(7);
    EXPECT_EQ(composites.asked,
              (std::vector<std::string>{"item(12)", "item(12)",
                                        "geometry(" + std::to_string(pvp->itemId) + ")"}));
    char unlockLine[80];
    snprintf(unlockLine, sizeof(unlockLine),
             "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", unlock->value);
    bool unlockLogged = false;
    for (const std::u16string& line : log.Take())
        unlockLogged |= StubText(line.c_str()).find(unlockLine) != std::string::npos;
    EXPECT_TRUE(unlockLogged);
}

// Every way of drawing an icon runs through on the recording device.
TEST_F(UiIconTest, SkillIconsDrawWithTheirOverlays) {
    GcAuthMsgInitialize();   // the skill's icon file depends on the account's territory
    UiIconInitOverlays();
    EXPECT_DEATH(UiIconInitOverlays(), "!s_overlaysSkills");
    HFrameImageList list = UiIconImageListCreate(4, UI_ICON_LIST_BLENDED);
    ASSERT_TRUE(list);
    const Vector2 dims = FrameImgListGetImgDims(list);
    EXPECT_FLOAT_EQ(dims.x, 56);
    EXPECT_FLOAT_EQ(dims.y, 56);
    const uint32_t index = FrameImgListNewIndex(list);
    UiIconDrawSkill(list, index, 0, UI_ICON_DRAW_MARK_A | UI_ICON_DRAW_DARKEN);
    UiIconDrawSkill(list, index, 1, 0);
    UiIconDrawSkill(list, index, 0, UI_ICON_DRAW_SPECIAL);
    UiIconDrawFile(list, index, u"icon.atex");
    EXPECT_DEATH(UiIconDrawFile(list, index, u""), "filename && filename\\[0\\]");
    HandleRelease(list);
    GcAuthMsgShutdown();
}

TEST_F(UiIconTest, RefusedKeysDie) {
    EXPECT_DEATH(CRecordingCache(0), "maxCount");
    CRecordingCache cache(2);
    EXPECT_DEATH(cache.Get(0), "id");
    EXPECT_DEATH(cache.GetPair(0, 1), "id");
    EXPECT_DEATH(UiIconGetItem(0), "itemId");
    EXPECT_DEATH(UiIconGetPvpItem(0, 1), "pvpIndex");
    EXPECT_DEATH(UiIconGetUnlock(0), "unlockIndex");
}

}   // namespace
