// The views' trigger queue: firing order, triggers made, fired and cancelled by handlers, float
// fire times, and triggers for agents without a view.
#include <algorithm>
#include <set>
#include <vector>

#include "qv/agentview/tests/AvCharTesting.h"
#include "qv/agentview/tests/AvTesting.h"

using IAgentView::CTrigger;

namespace {
std::vector<uint32_t> s_fired;
CTrigger* s_toCancel;

void Record(CTrigger* trigger) {
    s_fired.push_back(trigger->value);
}

class AvTriggerTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        s_fired.clear();
        s_toCancel = nullptr;
    }
};
}   // namespace

TEST_F(AvTriggerTest, DueTriggersFireByTimeAndOneMadeByAHandlerWithDelayZeroFiresAtOnce) {
    AvTriggerCreateCallback(1, 0.3f, 3, 0, Record);
    AvTriggerCreateCallback(1, 0.1f, 1, 0, [](CTrigger* trigger) {
        s_fired.push_back(trigger->value);
        AvTriggerCreateCallback(1, 0.0f, 2, 0, Record);
    });
    AvTriggerCreateCallback(1, 0.5f, 5, 0, Record);
    // The clock moves first: the handler's trigger is due at 0.2, the clock of this update.
    AvTriggerUpdate(0.2);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(AvTriggerQueuedCount(), 2u);
    AvTriggerUpdate(0.2);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2, 3}));
    AvTriggerUpdate(0.1);
    EXPECT_EQ(s_fired.back(), 5u);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, CancellingLeavesQueueAndOwnerListOnceWhetherFiringOrNot) {
    TList<CTrigger> owner{LIST_LINK_OFFSET(CTrigger, ownerLink)};
    // Cancelled from inside its own handler: unlinked there, freed once by the firing step
    // (a second free would stop the sanitizer's run).
    CTrigger* self = AvTriggerCreateCallback(1, 0.0f, 7, 0, [](CTrigger* trigger) {
        AvTriggerCancel(trigger);
        EXPECT_FALSE(trigger->priority.IsLinked());
        EXPECT_FALSE(trigger->ownerLink.IsLinked());
        s_fired.push_back(trigger->value);
    });
    owner.LinkTail(self);
    // A handler that cancels another trigger before it fires.
    s_toCancel = AvTriggerCreateCallback(1, 0.2f, 9, 0, Record);
    owner.LinkTail(s_toCancel);
    AvTriggerCreateCallback(1, 0.1f, 8, 0, [](CTrigger* trigger) {
        s_fired.push_back(trigger->value);
        AvTriggerCancel(s_toCancel);
    });
    EXPECT_EQ(AvTriggerQueuedCount(), 3u);
    AvTriggerUpdate(1.0);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(owner.Head(), nullptr);
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, FireTimeRoundsToFloatAfterALongRun) {
    AvTriggerUpdate(40000.0);
    // float(40000) + 0.001f is 40000 itself (the float's step there is 1/256).
    CTrigger* trigger = AvTriggerCreateCallback(1, 0.001f, 1, 0, Record);
    EXPECT_EQ(trigger->GetTime(), 40000.0f);
    AvTriggerUpdate(0.0);
    EXPECT_EQ(s_fired, std::vector<uint32_t>{1});
}

TEST_F(AvTriggerTest, AgentTriggersReachTheViewOrNothing) {
    MakeChar(4);
    AvCharSetPlayObserver(AvRecordPlay);
    StubTakeCalls();
    const uint32_t own = AvTriggerQueuedCount();   // the view's fidget
    AvTriggerCreate(21, 0.0f, 7, 9, 4);
    AvTriggerCreate(22, 0.0f, 0, 0, 5);   // no view: consumed without effect
    AvTriggerUpdate(0.01);
    EXPECT_EQ(StubTakeCalls(), std::vector<std::string>{"AvCharLinkFadeEnd(4,7,9)"});
    EXPECT_EQ(AvTriggerQueuedCount(), own);
    AvCharSetPlayObserver(nullptr);
}

TEST_F(AvTriggerTest, ManyCancelledTriggersLeaveTheOthersInTimeOrder) {
    // Enough cancellations, at every depth of the heap, to have it rebuilt without them.
    std::vector<CTrigger*> triggers;
    for (uint32_t i = 0; i < 3000; ++i)
        triggers.push_back(AvTriggerCreateCallback(1, float((i * 7919) % 3000) / 100.0f,
                                                   (i * 7919) % 3000, 0, Record));
    for (uint32_t i = 0; i < 3000; ++i)
        if (i % 6)
            AvTriggerCancel(triggers[i]);
    EXPECT_EQ(AvTriggerQueuedCount(), 500u);
    AvTriggerUpdate(31.0);
    ASSERT_EQ(s_fired.size(), 500u);
    EXPECT_TRUE(std::is_sorted(s_fired.begin(), s_fired.end()));
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, AHandlerThatCancelsItselfAndManyOthersKeepsItsRecordToTheEnd) {
    // So many cancellations that the heap is rebuilt while the handler runs.
    static std::vector<CTrigger*> s_others;
    s_others.clear();
    for (uint32_t i = 0; i < 2000; ++i)
        s_others.push_back(AvTriggerCreateCallback(1, 5.0f + float(i) / 1000.0f, i, 0, Record));
    // Fired ahead of its time from deep in the heap.
    CTrigger* self = AvTriggerCreateCallback(1, 20.0f, 99, 0, [](CTrigger* trigger) {
        AvTriggerCancel(trigger);
        for (auto other = s_others.rbegin(); other != s_others.rend(); ++other)
            AvTriggerCancel(*other);         // the latest first: they leave from deep in the heap
        s_fired.push_back(trigger->value);   // the sanitizer stops a read of a freed record
    });
    AvTriggerFire(self);
    AvTriggerUpdate(30.0);
    EXPECT_EQ(s_fired, std::vector<uint32_t>{99});
    EXPECT_EQ(AvTriggerQueuedCount(), 0u);
    // Freed once only: the records made next are all distinct.
    std::set<CTrigger*> made;
    for (uint32_t i = 0; i < 2100; ++i)
        made.insert(AvTriggerCreateCallback(1, 1.0f, i, 0, Record));
    EXPECT_EQ(made.size(), 2100u);
}

TEST_F(AvTriggerTest, EqualFireTimesComeOutInTheHeapsFixedOrder) {
    // Equal times do not fire in the order they were made but in the order the heap leaves them
    // in: pinned, so that work on the queue cannot change which of two equal triggers acts first.
    struct Case {
        std::vector<float> delays;
        std::vector<uint32_t> cancelled;
        std::vector<uint32_t> fired;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, {}, {0, 5, 4, 3, 2, 1}},
        {{1, 0.5f, 1, 0.5f, 1, 1, 0.5f, 1, 0.5f, 1}, {}, {1, 6, 8, 3, 0, 5, 4, 7, 2, 9}},
        // Cancelled entries keep their places until they reach the top.
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 5}, {0, 9, 8, 7, 6, 4, 3, 1}},
        {{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 3}, {1, 11, 5, 7, 9, 6, 4, 10, 8, 2}},
    };
    for (const Case& c : cases) {
        s_fired.clear();
        std::vector<CTrigger*> made;
        for (uint32_t i = 0; i < c.delays.size(); ++i)
            made.push_back(AvTriggerCreateCallback(1, c.delays[i], i, 0, Record));
        for (uint32_t i : c.cancelled)
            AvTriggerCancel(made[i]);
        AvTriggerUpdate(5.0);
        EXPECT_EQ(s_fired, c.fired);
    }
}
