/*
 * Builds small frame trees and checks the relations between their frames: lookup by code and by
 * name, sibling order in the child list and by depth, ancestry, and the popup and overlay lists.
 * Orders are read back as lists of ids through Walk and Popups, so one comparison covers a whole
 * list. The popup tests also compare the message log, and there TakeLog is called before the step
 * under test to drop the messages that creation left behind.
 */
#include "base/rtl/Str.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;
using Ids = std::vector<FrameId>;

// The first step passes sibling 0, and each later step passes the id just returned. Id 0 ends the
// loop, so the two kinds must belong to the same list and direction, such as CHILD_LAST with
// CHILD_PREV.
static Ids Walk(FrameId parent, uint32_t firstKind, uint32_t nextKind) {
    Ids ids;
    for (FrameId id = FrameGetRelative(parent, firstKind, 0); id;
         id = FrameGetRelative(parent, nextKind, id))
        ids.push_back(id);
    return ids;
}
static Ids ChildOrder(FrameId parent) {
    return Walk(parent, FRAME_REL_CHILD_FIRST, FRAME_REL_CHILD_NEXT);
}
static Ids DepthOrder(FrameId parent) {
    return Walk(parent, FRAME_REL_DEPTH_FIRST, FRAME_REL_DEPTH_NEXT);
}

// The list runs from back to front: the last id is the popup nearest the front.
static Ids Popups() {
    std::vector<Frame*> frames;
    FrameRelCollectPopups(&frames);
    Ids ids;
    for (Frame* frame : frames)
        ids.push_back(frame->m_id);
    return ids;
}

TEST_F(FrameTest, GetChildFindsTheFirstCreatedLiveChildWithTheCode) {
    FrameId window = Make(0, PROC_A, 7);
    FrameId first = Make(window, PROC_B, 12);
    FrameId second = Make(window, PROC_B, 12);
    Make(Make(window, PROC_B, 3), PROC_B, 12);   // a grandchild with the same code is not a child
    // Parent 0 and FRAME_ID_ROOT both stand for the root here, so the same window is found through
    // either.
    EXPECT_EQ(FrameGetChild(0, 7), window);
    EXPECT_EQ(FrameGetChild(FRAME_ID_ROOT, 7), window);
    EXPECT_EQ(FrameGetChild(window, 12), first);
    EXPECT_EQ(FrameGetChild(window, 99), 0u);
    EXPECT_EQ(FrameGetChildCode(second), 12u);
    // Two children share code 12. Once the first is gone the search reaches the second, and after
    // that it finds nothing, although the grandchild with code 12 still exists.
    FrameDestroy(first);
    EXPECT_EQ(FrameGetChild(window, 12), second);
    FrameDestroy(second);
    EXPECT_EQ(FrameGetChild(window, 12), 0u);
}

TEST_F(FrameTest, OnlyTheFirstChildOfANameIsFoundByName) {
    FrameId window = Make(0, PROC_A);
    FrameId first = Make(window, PROC_B, 1, 0, u"Ok");
    Make(window, PROC_B, 2, 0, u"OK");   // names compare without case
    Frame* parent = FrameGet(window);
    EXPECT_EQ(FrameRelFindByName(parent, StrHashI(u"oK")), FrameGet(first));
    // The second child is still alive, yet the name no longer finds anything: a later child does
    // not inherit a name when its first holder goes.
    FrameDestroy(first);
    EXPECT_EQ(FrameRelFindByName(parent, StrHashI(u"ok")), nullptr);
}

TEST_F(FrameTest, DepthKeysOrderSiblingsAndTheLatestOfEqualKeysIsOnTop) {
    FrameId parent = Make(0, PROC_A);
    FrameId a = Make(parent, PROC_B);
    FrameId b = Make(parent, PROC_B);
    FrameId c = Make(parent, PROC_B);
    // All three start with key 0, so the order is that of creation, with the latest at the end,
    // which is the top.
    EXPECT_EQ(DepthOrder(parent), (Ids{a, b, c}));
    FrameSetDepth(b, 5);
    EXPECT_EQ(DepthOrder(parent), (Ids{a, c, b}));
    FrameSetDepth(a, 0);   // unchanged key: stays where it is
    EXPECT_EQ(DepthOrder(parent), (Ids{a, c, b}));
    // Key 5 now ties with b. a received it later, so it lands after b, on top.
    FrameSetDepth(a, 5);
    EXPECT_EQ(DepthOrder(parent), (Ids{c, b, a}));
    EXPECT_EQ(Walk(parent, FRAME_REL_DEPTH_LAST, FRAME_REL_DEPTH_PREV), (Ids{a, b, c}));
    EXPECT_EQ(ChildOrder(parent), (Ids{a, b, c}));   // the child list keeps creation order
}

TEST_F(FrameTest, RelativesAndMovesInTheChildList) {
    FrameId parent = Make(0, PROC_A);
    FrameId a = Make(parent, PROC_B);
    FrameId b = Make(parent, PROC_B);
    FrameId c = Make(parent, PROC_B);
    // a has no children, so even the last child is 0. The next two checks show that a step past
    // either end gives 0 and does not wrap around.
    EXPECT_EQ(FrameGetRelative(a, FRAME_REL_CHILD_LAST, 0), 0u);
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_CHILD_NEXT, c), 0u);
    EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_CHILD_PREV, a), 0u);
    EXPECT_EQ(Walk(parent, FRAME_REL_CHILD_LAST, FRAME_REL_CHILD_PREV), (Ids{c, b, a}));

    struct Case {
        FrameId frame;
        uint32_t where;
        FrameId sibling;
        Ids want;
    };
    // The cases share one parent, so each starts from the order the previous one left and they
    // can't be rearranged. With sibling 0, AFTER moves to the front of the list and BEFORE to its
    // end: from a, b, c the first case gives c, a, b and the second restores a, b, c. In the last
    // two, a where of 2 and a move next to itself change nothing.
    for (const Case& t :
         {Case{c, FRAME_MOVE_AFTER, 0, {c, a, b}}, Case{c, FRAME_MOVE_BEFORE, 0, {a, b, c}},
          Case{a, FRAME_MOVE_AFTER, b, {b, a, c}}, Case{c, FRAME_MOVE_BEFORE, b, {c, b, a}},
          Case{b, 2, a, {c, b, a}}, Case{b, FRAME_MOVE_AFTER, b, {c, b, a}}}) {
        SCOPED_TRACE(testing::Message() << t.frame << " " << t.where << " " << t.sibling);
        FrameMoveInChildList(t.frame, t.where, t.sibling);
        EXPECT_EQ(ChildOrder(parent), t.want);
    }
}

TEST_F(FrameTest, AWalkWithAMarkerSurvivesFramesDestroyedOnTheWay) {
    FrameId parent = Make(0, PROC_A);
    Ids kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(Make(parent, PROC_B));
    // The marker keeps the walk's place between steps, so the loop doesn't need the frame it has
    // just destroyed to find the next one.
    CFrameRel marker;
    Ids seen;
    CFrameRel* parentRel = &FrameGet(parent)->m_rel;
    for (CFrameRel* rel = FrameRelStep(parentRel, FRAME_REL_CHILD_FIRST, &marker); rel;
         rel = FrameRelStep(parentRel, FRAME_REL_CHILD_NEXT, &marker)) {
        seen.push_back(rel->m_frame->m_id);
        FrameDestroy(rel->m_frame->m_id);   // the frame and the marker's neighbour go
        // kids[1] dies before the walk reaches it, so the next step must give kids[2]. That makes
        // three rounds for four children.
        if (seen.size() == 1)
            FrameDestroy(kids[1]);
        // The child list looks empty only after the third round, even though the marker is still
        // in use then.
        EXPECT_EQ(FrameGetRelative(parent, FRAME_REL_CHILD_FIRST, 0) == 0, seen.size() == 3);
    }
    EXPECT_EQ(seen, (Ids{kids[0], kids[2], kids[3]}));
}

TEST_F(FrameTest, AncestorIsTheFrameItselfOrAnyFrameAboveIt) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(a, PROC_A);
    FrameId c = Make(b, PROC_A);
    FrameId other = Make(0, PROC_A);
    struct Case {
        FrameId frame, other;
        bool want;
    };
    // Each case asks whether the first frame is the second one or lies above it. Siblings under
    // the root don't count, and 0 as the second id gives false.
    for (const Case& t : {Case{a, c, true}, Case{c, c, true}, Case{FRAME_ID_ROOT, c, true},
                          Case{c, a, false}, Case{other, c, false}, Case{a, 0, false}}) {
        SCOPED_TRACE(testing::Message() << t.frame << " of " << t.other);
        EXPECT_EQ(FrameIsAncestor(t.frame, t.other), t.want);
    }
}

class FramePopupTest : public FrameTest {
protected:
    FrameId Popup(FrameId parent = 0, uint32_t code = 0) {
        return Make(parent, PROC_P, code, FRAME_STYLE_POPUP);
    }
};

// Builds the text TestProc logs, so both must change together. The tail brings its own leading
// space: proc "P", message 47, frame 5 and tail " n3" give "P 47 f5 n3".
static std::string Line(const char* proc, uint32_t msg, FrameId frame, const char* tail = "") {
    return std::string(proc) + " " + std::to_string(msg) + " f" + std::to_string(frame) + tail;
}

// A new popup comes to the front of the ordinary popups but stays behind the tip frame; the popup
// that was in front hears that it lost the front. The new popup's classes are not yet created when
// it is activated, so it hears nothing of it.
TEST_F(FramePopupTest, NewPopupsGoToTheFrontBehindTheTip) {
    FrameId p1 = Popup();
    FrameId p2 = Popup();
    EXPECT_EQ(Popups(), (Ids{p1, p2}));
    // The popup with code 0xFFFFFFFF stays last in the list, even when another popup is created or
    // activated after it.
    FrameId tip = Make(0, PROC_T, 0xFFFFFFFFu, FRAME_STYLE_POPUP);
    EXPECT_EQ(Popups(), (Ids{p1, p2, tip}));
    TakeLog();
    FrameId p3 = Popup();
    EXPECT_EQ(Popups(), (Ids{p1, p2, p3, tip}));
    // The first line has no frame part because its header carries frame id 0. The tip is told v0
    // although its place in the list doesn't change.
    EXPECT_THAT(TakeLog(), ElementsAre("P 4", Line("T", 2, tip, " v0"), Line("P", 9, p3),
                                       Line("P", 47, p3, " n2"), Line("P", 10, p3)));
    FrameId inner = Make(p1, PROC_A);
    TakeLog();
    FrameActivate(inner);   // activates its popup ancestor
    EXPECT_EQ(Popups(), (Ids{p2, p3, p1, tip}));
    EXPECT_THAT(TakeLog(), ElementsAre(Line("T", 2, tip, " v0"), Line("P", 2, p1, " v1")));
    // The tip is already last, yet activating it still sends it a v0 and then a v1.
    FrameActivate(tip);
    EXPECT_EQ(Popups(), (Ids{p2, p3, p1, tip}));
    EXPECT_THAT(TakeLog(), ElementsAre(Line("T", 2, tip, " v0"), Line("T", 2, tip, " v1")));
}

TEST_F(FramePopupTest, ActivatingAFrameOutsidePopupsOnlyTellsTheFrontPopup) {
    FrameId p1 = Popup();
    FrameId p2 = Popup();
    FrameId plain = Make(0, PROC_A);
    TakeLog();
    // No popup lies above plain, so the list keeps its order and no popup hears a v1.
    FrameActivate(plain);
    EXPECT_EQ(Popups(), (Ids{p1, p2}));
    EXPECT_THAT(TakeLog(), ElementsAre(Line("P", 2, p2, " v0")));
}

TEST_F(FramePopupTest, DestroyingTheFrontPopupHandsTheFrontToThePopupBehind) {
    FrameId p1 = Popup();
    FrameId p2 = Popup();
    FrameId p3 = Popup();
    // Brings the oldest popup to the front, so the popup behind it is p3 and not the next one
    // created.
    FrameActivate(p1);
    EXPECT_EQ(Popups(), (Ids{p2, p3, p1}));
    TakeLog();
    FrameDestroy(p1);
    EXPECT_EQ(Popups(), (Ids{p2, p3}));
    // The dying popup hears that it lost the front before p3 hears that it gained it, and message
    // 11 comes last.
    EXPECT_THAT(TakeLog(), ElementsAre(Line("P", 47, p1, " n3"), Line("P", 2, p1, " v0"),
                                       Line("P", 2, p3, " v1"), Line("P", 11, p1)));
    FrameDestroy(p2);   // not in front: nobody is told
    EXPECT_THAT(TakeLog(), ElementsAre(Line("P", 47, p2, " n3"), Line("P", 11, p2)));
    FrameDestroy(p3);
    // No popup is left to take the front, so the v0 has no matching v1.
    EXPECT_THAT(TakeLog(),
                ElementsAre(Line("P", 47, p3, " n3"), Line("P", 2, p3, " v0"), Line("P", 11, p3)));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(FramePopupTest, OverlaysAreKeptApartInCreationOrder) {
    FrameId a = Make(0, PROC_A, 0, FRAME_STYLE_OVERLAY);
    FrameId b = Make(0, PROC_A, 0, FRAME_STYLE_OVERLAY);
    std::vector<Frame*> overlays;
    FrameRelCollectOverlays(&overlays);
    // An assertion that ends the test, because the next lines index the vector.
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(overlays[0]->m_id, a);
    EXPECT_EQ(overlays[1]->m_id, b);
    EXPECT_TRUE(Popups().empty());
}

using FrameRelDeathTest = FrameTest;

// EXPECT_DEATH runs its statement in a child process, so the tree here stays intact for the next
// check. The patterns match the text of the assertions, so rewording an asserted expression breaks
// them.
TEST_F(FrameRelDeathTest, RelationMisuseIsAnAssertion) {
    FrameId a = Make(0, PROC_A);
    FrameId child = Make(a, PROC_A);
    FrameId stranger = Make(0, PROC_A);
    EXPECT_DEATH(FrameGetRelative(a, 8, 0), "No valid case for switch variable 'relation'");
    // child lies under a and stranger under the root, so they are not siblings and no move can
    // place one beside the other.
    EXPECT_DEATH(FrameMoveInChildList(child, FRAME_MOVE_AFTER, stranger), "m_keyParent == parent");
    EXPECT_DEATH(FrameMoveInChildList(FRAME_ID_ROOT, FRAME_MOVE_AFTER, 0), "parent");
    EXPECT_DEATH(Make(0, PROC_A, 0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY),
                 "FRAME_STYLE_OVERLAY");
    EXPECT_DEATH(FrameActivate(0), "frameId");
}
