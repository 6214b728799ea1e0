/*
 * Checks how frames are created and destroyed: their ids, the parent tree, the chain of class
 * procs and above all the order of messages. The fixture logs messages as text, so "A 47 f2 n3" is
 * proc A hearing message 47 for frame 2 with notification 3, and TakeLog returns the log and
 * empties it. A typical test makes frames, clears the log, does one thing and compares what was
 * heard. The root has id 1, so the frames of a fresh test count up from 2, and the expected logs
 * depend on that.
 */
#include <algorithm>
#include <functional>

#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;
using Log = std::vector<std::string>;

TEST_F(FrameTest, RootIsOneAndTopLevelFramesHangFromIt) {
    EXPECT_TRUE(FrameIsValid(FRAME_ID_ROOT));
    EXPECT_FALSE(FrameIsValid(0));
    EXPECT_FALSE(FrameIsValid(99));
    FrameId top = Make(0, PROC_A);
    EXPECT_EQ(top, 2u);
    EXPECT_EQ(FrameGetParent(top), FRAME_ID_ROOT);
    EXPECT_EQ(FrameGetParent(FRAME_ID_ROOT), 0u);
    EXPECT_EQ(FrameGetParent(Make(top, PROC_A)), top);
}

// C's base is B, B's base is A: new procs are introduced top down, created base first.
TEST_F(FrameTest, CreateBuildsTheClassChainAndSendsCreateMessagesInOrder) {
    SetBase(PROC_C, PROC_B);
    SetBase(PROC_B, PROC_A);
    FrameId frame = Make(0, PROC_C);
    // Messages 47 and 10 are logged for the frame's own proc alone, unlike 9, which goes to each
    // class in the chain. No 46 appears, since this frame's parent is the root; below, frame 2
    // does hear one for its child.
    EXPECT_THAT(TakeLog(), ElementsAre("C 5", "C 4", "B 5", "B 4", "A 5", "A 4", "A 9 f2", "B 9 f2",
                                       "C 9 f2", "C 47 f2 n2", "C 10 f2"));
    EXPECT_TRUE(FrameHasClass(frame, PROC_A));

    // Known procs are not introduced again; a child's notification reaches its parent.
    Make(frame, PROC_B);
    EXPECT_THAT(TakeLog(), ElementsAre("B 4", "A 4", "A 9 f3", "B 9 f3", "B 47 f3 n2", "C 46 f2 n2",
                                       "B 10 f3"));
}

TEST_F(FrameTest, CreateParamsFollowTheChainDown) {
    static int top = 1, below = 2;
    SetBase(PROC_B, PROC_A);
    // The query shows B what it was created with and lets it name its base, along with the flags
    // and the parameter that the base is to get.
    On(PROC_B, FRAME_MSG_CLASS_QUERY, [](const FrameMsgHdr*, void* payload, void*) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        EXPECT_EQ(query->createParam, &top);
        EXPECT_EQ(query->parentId, FRAME_ID_ROOT);
        query->baseProc = PROC_A;
        query->baseFlags = 0x5;
        query->baseCreateParam = &below;
        return 0u;
    });
    std::vector<std::pair<void*, uint32_t>> seen;
    // The payload points to the create parameter. The dispatchable bit is masked out, so that just
    // the flags handed down the chain are compared.
    auto create = [&](const FrameMsgHdr* hdr, void* payload, void*) {
        seen.push_back({*static_cast<void**>(payload), hdr->classFlags & ~CLASS_FLAG_DISPATCHABLE});
        return 0u;
    };
    On(PROC_A, FRAME_MSG_CREATE, create);
    On(PROC_B, FRAME_MSG_CREATE, create);
    FrameCreate(0, 0, 0, PROC_B, &top, nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<void*, uint32_t>>{{&below, 0x5u}, {&top, 0u}}));
}

TEST_F(FrameTest, DestroyGoesChildrenLastFirstWhileTheParentStillHears) {
    FrameId parent = Make(0, PROC_A);
    FrameId first = Make(parent, PROC_B);
    FrameId second = Make(parent, PROC_B);
    FrameId grandchild = Make(first, PROC_C);
    ASSERT_EQ(grandchild, 5u);
    TakeLog();
    FrameDestroy(parent);
    // The parent hears of its own end first but gets message 11 last, so it can still take a 46
    // for each child. Frame 4, made after frame 3, goes completely before frame 3 starts, and
    // frame 3 loses frame 5 before its own 11.
    EXPECT_THAT(TakeLog(), ElementsAre("A 47 f2 n3",                                       //
                                       "B 47 f4 n3", "A 46 f2 n3", "B 11 f4",              //
                                       "B 47 f3 n3", "A 46 f2 n3",                         //
                                       "C 47 f5 n3", "B 46 f3 n3", "C 11 f5", "B 11 f3",   //
                                       "A 11 f2"));
    for (FrameId id : {parent, first, second, grandchild})
        EXPECT_FALSE(FrameIsValid(id));
    FrameDestroy(parent);   // a dead id is ignored
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(FrameTest, FreedIdsComeBackOnlyAfterTheNextTickLastFreedFirst) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_A);
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(a));
    // An id freed in this tick is held back, so a stale copy of it cannot name a new frame yet.
    // After the recycle the ids come off like a stack: b, freed last, is first.
    FrameId sameTick = Make(0, PROC_A);
    EXPECT_NE(sameTick, a);
    EXPECT_NE(sameTick, b);
    FrameIdsRecycle();
    EXPECT_EQ(Make(0, PROC_A), b);
    EXPECT_EQ(Make(0, PROC_A), a);
}

TEST_F(FrameTest, LastFrameGoneReleasesEveryKnownProcOnceFromTheTableEnd) {
    Make(0, PROC_C);
    FrameId b = Make(0, PROC_B);
    Make(b, PROC_A);
    FrameDestroy(b);   // frames remain: nothing is released
    TakeLog();
    FrameCtxEnd();
    std::vector<FFrameProc> procs = {PROC_A, PROC_B, PROC_C};
    // The expected order is computed because it follows the procs' addresses, which can differ
    // between builds. std::less gives a total order for unrelated pointers, which a plain < does
    // not promise.
    std::sort(procs.begin(), procs.end(), std::less<FFrameProc>());
    Log want;
    for (auto it = procs.rbegin(); it != procs.rend(); ++it)
        want.push_back(std::string(1, *it == PROC_A ? 'A' : *it == PROC_B ? 'B' : 'C') + " 6");
    Log log = TakeLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Log(log.end() - 3, log.end()), want);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& s) { return s.ends_with(" 6"); }),
              3);

    // A new frame brings message 5 again.
    FrameCtxBegin();
    Make(0, PROC_A);
    EXPECT_EQ(TakeLog().front(), "A 5");
}

TEST_F(FrameTest, EndingThePropertyBlockTakesTheTreeDown) {
    Make(Make(0, PROC_A), PROC_B);
    TakeLog();
    EndPropertyBlock();
    Log log = TakeLog();
    // Four lines are compared in order; the two message 6 lines at the end come in the order of
    // the procs' addresses, so the size alone covers them.
    EXPECT_EQ(Log(log.begin(), log.begin() + 4),
              (Log{"A 47 f2 n3", "B 47 f3 n3", "A 46 f2 n3", "B 11 f3"}));
    EXPECT_EQ(log.size(), 7u);   // then A's message 11 and message 6 to both procs
}

TEST_F(FrameTest, CreationStylesHoldFromTheFirstCreateMessage) {
    std::vector<std::pair<bool, bool>> seen;
    On(PROC_A, FRAME_MSG_CREATE, [&](const FrameMsgHdr* hdr, void*, void*) {
        seen.push_back({FrameIsShown(hdr->frameId), FrameIsEnabled(hdr->frameId)});
        return 0u;
    });
    Make(0, PROC_A, 0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    Make(0, PROC_A, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));
}

TEST_F(FrameTest, ProcMayDestroyItsFrameDuringCreatedMessages) {
    for (uint32_t msg : {FRAME_MSG_NOTIFY, FRAME_MSG_CREATED}) {
        SCOPED_TRACE(msg);
        // In the notification case this handler runs again for the notification 3 that its own
        // FrameDestroy sends. That nested call must do nothing, which is why message 11 is counted
        // and has to appear once.
        On(PROC_B, msg, [](const FrameMsgHdr* hdr, void*, void*) {
            FrameDestroy(hdr->frameId);
            return 0u;
        });
        FrameId parent = Make(0, PROC_A);
        TakeLog();
        FrameId frame = Make(parent, PROC_B);
        EXPECT_FALSE(FrameIsValid(frame));
        Log log = TakeLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "B 11 f" + std::to_string(frame)), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "B 10 f" + std::to_string(frame)),
                  msg == FRAME_MSG_CREATED ? 1 : 0);
        On(PROC_B, msg, nullptr);
        FrameDestroy(parent);
    }
}

// The child's proc destroys the parent while hearing its own notification 3: the destruction the
// child began stops, and no message reaches a dead frame.
TEST_F(FrameTest, DestroyStopsWhenAProcDestroysTheParentDuringNotification) {
    FrameId parent = Make(0, PROC_A);
    FrameId child = Make(parent, PROC_B);
    On(PROC_B, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr* hdr, void* payload, void*) {
        if (static_cast<FrameNotify*>(payload)->notifyId == FRAME_NOTIFY_DESTROYING &&
            FrameIsValid(parent))
            FrameDestroy(FrameGetParent(hdr->frameId));
        return 0u;
    });
    TakeLog();
    FrameDestroy(child);
    // The nested destruction finishes frame 3, without a second notification, and then frame 2.
    // When control returns to the outer call, its frame is dead, so neither a 46 to A nor another
    // 11 follows.
    EXPECT_THAT(TakeLog(), ElementsAre("B 47 f3 n3", "A 47 f2 n3", "B 11 f3", "A 11 f2"));
    EXPECT_FALSE(FrameIsValid(parent));
    EXPECT_FALSE(FrameIsValid(child));
}

// A proc that destroys its own frame while handling message 11 does not tear it down twice.
TEST_F(FrameTest, DestroyFromTheDestroyMessageIsIgnored) {
    On(PROC_A, FRAME_MSG_DESTROY, [](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(hdr->frameId);
        return 0u;
    });
    FrameId frame = Make(0, PROC_A);
    TakeLog();
    FrameDestroy(frame);
    EXPECT_THAT(TakeLog(), ElementsAre("A 47 f2 n3", "A 11 f2"));
}

TEST_F(FrameTest, DestroyChildrenKeepsTheFrame) {
    FrameId parent = Make(0, PROC_A);
    FrameId a = Make(parent, PROC_B);
    FrameId b = Make(parent, PROC_C);
    TakeLog();
    FrameDestroyChildren(parent);
    // The parent gets a 46 for each child but neither a notification 3 nor a message 11 of its
    // own.
    EXPECT_THAT(TakeLog(), ElementsAre("C 47 f4 n3", "A 46 f2 n3", "C 11 f4", "B 47 f3 n3",
                                       "A 46 f2 n3", "B 11 f3"));
    EXPECT_TRUE(FrameIsValid(parent));
    EXPECT_FALSE(FrameIsValid(a) || FrameIsValid(b));
}

using FrameDeathTest = FrameTest;

TEST_F(FrameDeathTest, MisuseIsAnAssertion) {
    // Zero is a caller's mistake, unlike the id of a frame that has already gone, which
    // FrameDestroy ignores.
    EXPECT_DEATH(FrameDestroy(0), "frameId");
    EXPECT_DEATH(FrameGetParent(42), "frame");
    EXPECT_DEATH(FrameCreate(42, 0, 0, PROC_A, nullptr, nullptr), "frame");
    // During the create message the frame does not count as created yet, so it may not be
    // destroyed. The notification that follows is already late enough, as an earlier test shows.
    On(PROC_A, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(hdr->frameId);
        return 0u;
    });
    EXPECT_DEATH(Make(0, PROC_A), "FRAME_STATE_CREATED");
}
