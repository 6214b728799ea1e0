// Drop menus on an icon-slot button: the list opens on a press and the parent fills it, a chosen
// entry comes back as its value, and entries only go into an open list. The art box, their
// separator.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlFrameList.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

class UiCtlMenuTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        OnChildNote(PROC_A, [this](const FrameNotify& note) {
            if (note.notifyId == UI_DROPMENU_NOTIFY_OPENED) {
                for (UiDropMenuEntry& entry : m_entries)
                    FrameMsgSend(
                        note.childId,
                        entry.value == 99 ? UI_DROPMENU_MSG_ADD_DISABLED : UI_DROPMENU_MSG_ADD,
                        &entry, nullptr);
                FrameMsgSend(note.childId, UI_DROPMENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
            } else if (note.notifyId == UI_DROPMENU_NOTIFY_CHOSEN) {
                m_chosen.push_back(uint32_t(note.p1));
            }
        });
        UiDropMenuCreate create = {UiCtlIconSlotProc, nullptr};
        m_menu = FrameCreate(m_parent, 0, 0, UiCtlDropMenuProc, &create, nullptr);
        const Vector2 pos = {100, 300}, size = {24, 24};
        FrameSetRect(m_menu, &pos, &size);
        FrameLayoutUpdate();
        FrameMsgSend(m_menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &m_button);
    }
    FrameId List() const { return FrameGetChild(m_menu, 1); }
    void Press() {
        FrameMsgSend(m_button, UI_ICONSLOT_MSG_SET_PRESSED, FrameMsgWord(1), nullptr);
        FrameMsgNotify(m_button, UI_ICONSLOT_NOTIFY_PRESSED, 0, 0);
    }
    // The entry item of the list with the value.
    FrameId Entry(uint32_t value) const {
        for (FrameId item = FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(List(), FRAME_REL_CHILD_NEXT, item))
            if (FrameGetUserData(item) == value && FrameHasClass(item, UiCtlDropMenuEntryProc))
                return item;
        return 0;
    }

    std::vector<UiDropMenuEntry> m_entries = {{7, nullptr, nullptr, nullptr, nullptr},
                                              {99, nullptr, nullptr, nullptr, nullptr}};
    std::vector<uint32_t> m_chosen;
    FrameId m_menu = 0;
    FrameId m_button = 0;
};

TEST_F(UiCtlMenuTest, ChosenEntryClosesTheListAndReportsItsValue) {
    Press();
    ASSERT_TRUE(List());
    ASSERT_TRUE(Entry(7));
    ASSERT_TRUE(Entry(99));
    EXPECT_FALSE(FrameIsEnabled(Entry(99)));

    FrameMsgNotify(Entry(99), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);   // disabled: nothing
    EXPECT_TRUE(List());
    EXPECT_TRUE(m_chosen.empty());

    FrameMsgNotify(Entry(7), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    EXPECT_FALSE(List());
    EXPECT_EQ(m_chosen, (std::vector<uint32_t>{7}));
}

TEST_F(UiCtlMenuTest, DisablingClosesTheListAndTheSameClickDoesNotReopenIt) {
    Press();
    ASSERT_TRUE(List());
    FrameEnable(m_menu, 0);
    EXPECT_FALSE(List());
    EXPECT_FALSE(FrameIsEnabled(m_button));

    // The press that closed a list finds the button marked until the next render.
    FrameEnable(m_menu, 1);
    Press();
    EXPECT_FALSE(List());
    FrameMsgRenderBegin render = {};
    Broadcast(FRAME_MSG_RENDER_BEGIN, &render);   // the next frame
    Press();
    EXPECT_TRUE(List());
}

// A separator or a tab box is its art alone: no frame background under or over it, whose order
// against the art in the one layer would be the renderer's choice.
TEST_F(UiCtlTest, AnArtBoxDrawsOnlyItsArt) {
    for (uint32_t styles : {0u, uint32_t(UI_ARTBOX_STYLE_TAB)}) {
        SCOPED_TRACE(styles);
        const FrameId box = FrameCreate(m_parent, styles, 9, UiCtlArtBoxProc, nullptr, nullptr);
        const Vector2 pos = {10, 10}, size = {200, 12};
        FrameSetRect(box, &pos, &size);
        Update();
        EXPECT_EQ(Layer(box, 0).size(), 1u);
        FrameDestroy(box);
    }
}

TEST_F(UiCtlMenuTest, EntryAddedWhileClosedIsABrokenInvariant) {
    UiDropMenuEntry entry = {1, nullptr, nullptr, nullptr, nullptr};
    EXPECT_DEATH(FrameMsgSend(m_menu, UI_DROPMENU_MSG_ADD, &entry, nullptr), "listFrame");
}

}   // namespace
