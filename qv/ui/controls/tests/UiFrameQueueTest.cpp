// Frame queues: which queued frame shows across the queues, what the items hear, and how they
// leave; the placement container's corners.
#include <gtest/gtest.h>

#include <vector>

#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

class UiFrameQueueTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        // Items are PROC_C frames; a listener (PROC_B) hears the shown broadcasts.
        const FrameId listener = Make(m_parent, PROC_B, 99);
        FrameMsgRegister(listener, UI_MSG_FRAME_QUEUE_SHOWN);
        On(PROC_B, UI_MSG_FRAME_QUEUE_SHOWN, [this](const FrameMsgHdr*, void* p, void*) {
            m_shown.push_back(static_cast<const UiMsgFrameQueueShown*>(p)->shown);
            return 0u;
        });
        On(PROC_C, UI_FRAME_QUEUE_ITEM_DISMISSED, [this](const FrameMsgHdr*, void*, void* out) {
            if (m_keepShown)
                *static_cast<uint32_t*>(out) = 0;
            return 0u;
        });
    }

    FrameId Queue(uint32_t priority, uint32_t code, uint32_t styles = 0) {
        return FrameCreate(m_parent, styles, code, UiFrameQueueProc, FrameMsgWord(priority),
                           nullptr);
    }
    static FrameId Add(FrameId queue, uint32_t code) {
        UiFrameQueueEntry entry = {0, code, PROC_C, nullptr};
        FrameId item = 0;
        FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_ADD, &entry, &item);
        return item;
    }
    static bool IsActive(FrameId item) {
        uint32_t active = 7;
        FrameMsgNotify(item, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, reinterpret_cast<uintptr_t>(&active),
                       0);
        return active != 0;
    }
    // The one item of the given ones that is active; each active item is shown.
    static FrameId Active(std::initializer_list<FrameId> items) {
        FrameId active = 0;
        for (FrameId item : items) {
            if (FrameIsValid(item) && IsActive(item)) {
                EXPECT_FALSE(active) << "two active items";
                EXPECT_TRUE(FrameIsShown(item));
                active = item;
            }
        }
        return active;
    }

    // The queue's messages an item received since the last call.
    std::vector<uint32_t> QueueMessages(FrameId item) {
        std::vector<uint32_t> ids;
        for (uint32_t id : TakeMessages(item)) {
            if (id >= UI_FRAME_QUEUE_ITEM_ACTIVATED && id <= UI_FRAME_QUEUE_ITEM_WAITING)
                ids.push_back(id);
        }
        return ids;
    }

    std::vector<uint32_t> m_shown;
    bool m_keepShown = false;
};

TEST_F(UiFrameQueueTest, EqualPriorityServesTheEarlierItemWhicheverQueueHoldsIt) {
    const FrameId first = Queue(0, 1);
    const FrameId second = Queue(0, 2);
    const FrameId a = Add(second, 1);
    const FrameId b = Add(first, 1);
    const FrameId c = Add(second, 2);
    const FrameId d = Add(first, 2);
    EXPECT_EQ(Active({a, b, c, d}), a);
    EXPECT_FALSE(FrameIsShown(b));
    // The active item heard of c, which joined its queue; b and d joined the other one.
    EXPECT_EQ(QueueMessages(a),
              (std::vector<uint32_t>{UI_FRAME_QUEUE_ITEM_ACTIVATED, UI_FRAME_QUEUE_ITEM_WAITING}));
    FrameMsgNotify(a, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_EQ(Active({a, b, c, d}), b);
    FrameMsgNotify(b, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(Active({a, b, c, d}), c);
    FrameMsgNotify(c, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(Active({a, b, c, d}), d);
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0, 1}));
}

TEST_F(UiFrameQueueTest, AHigherPriorityItemWaitsForTheActiveOneToLeave) {
    const FrameId low = Queue(0, 1);
    const FrameId high = Queue(2, 2);
    const FrameId shown = Add(low, 1);
    const FrameId second = Add(low, 2);
    EXPECT_EQ(Active({shown, second}), shown);
    const FrameId urgent = Add(high, 1);
    EXPECT_EQ(Active({shown, second, urgent}), shown);
    EXPECT_FALSE(FrameIsShown(urgent));
    // Leaving but staying visible still lets the next one in: the higher priority first.
    FrameMsgNotify(shown, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
    EXPECT_TRUE(FrameIsShown(shown));
    EXPECT_EQ(Active({shown, second, urgent}), urgent);
    FrameMsgNotify(urgent, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(Active({shown, second, urgent}), second);
}

TEST_F(UiFrameQueueTest, DismissingHidesUnlessTheItemKeepsItselfShown) {
    const FrameId queue = Queue(0, 1);
    const FrameId first = Add(queue, 1);
    const FrameId second = Add(queue, 2);
    const FrameId third = Add(queue, 3);
    // The active item heard of both later ones, and knows one is queued after it.
    EXPECT_EQ(QueueMessages(first),
              (std::vector<uint32_t>{UI_FRAME_QUEUE_ITEM_ACTIVATED, UI_FRAME_QUEUE_ITEM_WAITING,
                                     UI_FRAME_QUEUE_ITEM_WAITING}));
    uint32_t later = 0;
    FrameMsgNotify(first, UI_FRAME_QUEUE_NOTIFY_HAS_LATER, reinterpret_cast<uintptr_t>(&later), 0);
    EXPECT_EQ(later, 1u);

    m_keepShown = true;
    FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_DISMISS, FrameMsgWord(1), nullptr);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_EQ(Active({first, second, third}), second);

    m_keepShown = false;
    FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_DISMISS, FrameMsgWord(2), nullptr);
    EXPECT_FALSE(FrameIsShown(second));
    EXPECT_TRUE(FrameIsValid(second));
    EXPECT_EQ(Active({first, second, third}), third);
    // A hidden item that is no longer queued goes.
    FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_DISMISS, FrameMsgWord(2), nullptr);
    EXPECT_FALSE(FrameIsValid(second));

    // Asking it back puts it at the end; destroying the active one passes the turn on.
    FrameMsgNotify(first, UI_FRAME_QUEUE_NOTIFY_REQUEUE, 0, 0);
    FrameDestroy(third);
    EXPECT_EQ(Active({first}), first);
    FrameId got = 0;
    FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_GET_ITEM, FrameMsgWord(1), &got);
    EXPECT_EQ(got, first);
}

TEST_F(UiFrameQueueTest, AQueueWithStyle0x1000GoesWithItsLastItem) {
    const FrameId queue = Queue(1, 1, 0x1000);
    const FrameId item = Add(queue, 1);
    const FrameId other = Queue(1, 2);
    const FrameId next = Add(other, 1);
    FrameDestroy(item);
    EXPECT_FALSE(FrameIsValid(queue));
    EXPECT_EQ(Active({next}), next);
    // Clearing the remaining queue destroys its items and keeps the queue.
    FrameMsgSend(other, UI_FRAME_QUEUE_MSG_CLEAR, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(next));
    EXPECT_TRUE(FrameIsValid(other));
}

TEST_F(UiFrameQueueTest, PlacementContainerKeepsItsItemAtTheNearestEdges) {
    On(PROC_C, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* p, void*) {
        *static_cast<const FrameMsgIdealSize*>(p)->size = {20, 10};
        return 0u;
    });
    struct Case {
        Vector2 pos;
        RectF want;   // the item within the 100 by 50 container
    };
    for (const Case& c : {Case{{0, 0}, {0, 0, 20, 10}}, Case{{700, 550}, {80, 40, 100, 50}},
                          Case{{350, 275}, {40, 20, 60, 30}}, Case{{0, 550}, {0, 40, 20, 50}}}) {
        SCOPED_TRACE(testing::Message() << c.pos.x << "," << c.pos.y);
        const FrameId container =
            FrameCreate(m_parent, 0, 5, UiPlacementContainerProc, nullptr, nullptr);
        const Vector2 size = {100, 50};
        FrameSetRect(container, &c.pos, &size);
        const FrameId item = UiPlacementContainerAdd(container, PROC_C);
        FrameLayoutUpdate();
        FrameLayoutUpdate();
        const RectF rect = FrameGetFrameRect(item);
        ExpectRectF(rect, {c.pos.x + c.want.x0, c.pos.y + c.want.y0, c.pos.x + c.want.x1,
                           c.pos.y + c.want.y1});
        FrameMsgSend(container, UI_PLACEMENT_MSG_DESTROY, FrameMsgWord(0), nullptr);
        EXPECT_FALSE(FrameIsValid(item));
        FrameDestroy(container);
    }
}

}   // namespace
