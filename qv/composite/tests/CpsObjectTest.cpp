// Monster composites: the items of their slots shown as models linked at the action points,
// scaled to the character's height and rebuilt only when something changed.
#include <gtest/gtest.h>

#include "qv/composite/tests/CpsTesting.h"

namespace {

constexpr uint32_t LINK_POINT_0 = 0x0932B878, LINK_POINT_1 = 0x5F19EA9B;
constexpr uint32_t SKELETON_FILE = 100, ITEM_FILE = 200;
constexpr uint32_t ITEM_TWO_HANDED = 32, ITEM_SWORD = 5;

// A character of that height with the four action points.
MdwModel Character(float height) {
    MdwModel model = Triangle(height);
    for (uint32_t id : {LINK_POINT_0, LINK_POINT_1, 0x00009A20u, 0x002AE38Fu}) {
        MdwLinkPoint point;
        point.id = id;
        model.skeleton.linkPoints.push_back(point);
    }
    return model;
}

class CpsObjectTest : public CpsTest {
protected:
    // A monster composite of a character of that height, with the item file in the archive
    // (characters of other heights need their own file: loaded files are shared by name).
    CComposite* Monster(float height, uint32_t skeletonFile = SKELETON_FILE) {
        WriteModel(skeletonFile, Character(height));
        WriteModel(ITEM_FILE, Triangle());
        HModel model = nullptr;
        float scale = 0;
        m_handle = KeepComposite(CpsCreate(skeletonFile, 0, {0, 0, 0}, &model, &scale));
        Keep(model);
        EXPECT_EQ(scale, 1.0f);
        return CpsFromHandle(m_handle);
    }

    HComposite m_handle = nullptr;
};

TEST_F(CpsObjectTest, TwoHandedItemShowsOnLinksZeroAndOneAndLeavesBoth) {
    CComposite* monster = Monster(60);
    s_items[7] = {ITEM_FILE, ITEM_TWO_HANDED, 0, 0, 0, 0};
    CpsResolveSlot(m_handle, 0, 7, 0);
    CpsProcessPending();
    EXPECT_EQ(monster->m_linkSlots[0], 0);
    EXPECT_EQ(monster->m_linkSlots[1], 0);
    EXPECT_NE(monster->m_linkModels[0], nullptr);
    EXPECT_NE(monster->m_linkModels[1], nullptr);
    EXPECT_EQ(monster->m_linkModels[2], nullptr);
    EXPECT_EQ(monster->m_linkModels[3], nullptr);
    HModel shown = CpsGetSlotLinkModel(m_handle, 0);
    EXPECT_EQ(HandleGet(shown, MODEL_HANDLE_KEY),
              HandleGet(monster->m_linkModels[0], MODEL_HANDLE_KEY));
    HandleReleaseSafe(shown);
    EXPECT_EQ(CpsGetSlotItem(m_handle, 0), 7u);

    CpsResolveSlot(m_handle, 0, 0, 0);
    CpsProcessPending();
    for (uint32_t link = 0; link < CPS_LINKS; ++link) {
        EXPECT_EQ(monster->m_linkModels[link], nullptr) << link;
        EXPECT_EQ(monster->m_linkSlots[link], CPS_SLOT_NONE) << link;
    }
    EXPECT_EQ(CpsGetSlotLinkModel(m_handle, 0), nullptr);
    EXPECT_EQ(monster->m_linkInvalid, 0u);
}

// Characters of ordinary height keep their items' size; others scale them by height / 72 within
// 0.8 to 1.2.
TEST_F(CpsObjectTest, LinkScaleFollowsTheCharacterHeight) {
    struct Case {
        float height, scale;
    };
    for (const Case& c : {Case{50, 1.0f}, Case{30, 0.8f}, Case{120, 1.2f}, Case{48, 1.0f},
                          Case{96, 1.0f}, Case{47, 0.8f}, Case{97, 1.2f}}) {
        SCOPED_TRACE(c.height);
        CComposite* monster = Monster(c.height, SKELETON_FILE + uint32_t(c.height));
        s_items[3] = {ITEM_FILE, ITEM_SWORD, 0, 0, 0, 0};
        CpsResolveSlot(m_handle, 0, 3, 0);
        CpsProcessPending();
        ASSERT_NE(monster->m_linkModels[0], nullptr);
        EXPECT_NEAR(ModelGetScale(monster->m_linkModels[0]), c.scale, 1e-5f);
    }
}

TEST_F(CpsObjectTest, SameItemAndDyeTwiceDoesNothing) {
    CComposite* monster = Monster(60);
    s_items[3] = {ITEM_FILE, ITEM_SWORD, 0, 0, 0, 0};
    CpsResolveSlot(m_handle, 0, 3, 2);
    CpsProcessPending();
    const HModel first = monster->m_linkModels[0];
    ASSERT_NE(first, nullptr);

    CpsResolveSlot(m_handle, 0, 3, 2);
    EXPECT_FALSE(monster->m_pending);
    EXPECT_EQ(monster->m_linkInvalid, 0u);

    // Another dye rebuilds the link.
    CpsResolveSlot(m_handle, 0, 3, 0x21);
    EXPECT_TRUE(monster->m_pending);
    EXPECT_EQ(monster->m_linkInvalid, 0x1u);
    EXPECT_EQ(monster->m_slotItemData[0].dye, 0x21);
    EXPECT_TRUE(monster->m_slotItemData[0].itemFlags & ITEM_FLAG_DYE_COLOR);
    CpsProcessPending();
    EXPECT_NE(monster->m_linkModels[0], nullptr);
}

// A link's file that is not in the archive leaves the link empty until the slot changes again.
TEST_F(CpsObjectTest, ItemWithoutItsFileLeavesTheLinkEmpty) {
    CComposite* monster = Monster(60);
    s_items[3] = {ITEM_FILE + 1, ITEM_SWORD, 0, 0, 0, 0};
    CpsResolveSlot(m_handle, 0, 3, 0);
    CpsProcessPending();
    EXPECT_EQ(monster->m_linkSlots[0], 0);
    EXPECT_EQ(monster->m_linkModels[0], nullptr);
    EXPECT_FALSE(monster->m_pending);
}

TEST_F(CpsObjectTest, MisuseIsAnAssertion) {
    Monster(60);
    EXPECT_DEATH(CpsResolveSlot(m_handle, ITEM_EQUIP_SLOTS, 1, 0), "slot < arrsize");
    EXPECT_DEATH(CpsGetSlotLinkModel(m_handle, ITEM_EQUIP_SLOTS), "equipSlot < ITEM_EQUIP_SLOTS");
    EXPECT_DEATH(CpsGetModel(nullptr), "composite");
}

}   // namespace
