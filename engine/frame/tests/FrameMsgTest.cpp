/*
 * Drives frame messages through sending, passing down to base classes, class changes on a live
 * frame, notifications and broadcasts, and checks who hears what, in which order. Handlers are
 * installed with On for a procedure and message, and the log records deliveries as procedure
 * letter, message number, then frame and notification where there is one, so "B 47 f3 n6" is
 * notification 6 reaching procedure B on frame 3. TakeLog also empties the log, so it is called
 * after setup to drop the creation messages before the part under test. The expected strings hold
 * literal frame ids and message numbers, so adding a frame or renumbering a message changes them.
 */
#include "engine/frame/FrameInt.h"

#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;
using testing::Pair;
using Log = std::vector<std::string>;

constexpr uint32_t MSG_TEST = FRAME_MSG_EX + 5;
constexpr uint32_t MSG_UI = FRAME_MSG_BROADCAST_FIRST + 1;

TEST_F(FrameTest, MessagesReachTheTopClassAndPassDownOnRequest) {
    SetBase(PROC_C, PROC_B);
    SetBase(PROC_B, PROC_A);
    std::vector<uint32_t> indexes;
    auto passDown = [&](const FrameMsgHdr* hdr, void* payload, void* out) {
        // For a class handler, reserved holds the index of the class being called; it falls from 2
        // to 0 as the message goes down from C to A.
        indexes.push_back(hdr->reserved);
        // Adding one per level makes the result count the classes reached: A gets 0 from below and
        // returns 1, B returns 2 and C returns 3.
        return FrameMsgCallBase(hdr, payload, out) + 1;
    };
    On(PROC_C, MSG_TEST, passDown);
    On(PROC_B, MSG_TEST, passDown);
    On(PROC_A, MSG_TEST, passDown);   // the base passes to nothing: 0
    FrameId frame = Make(0, PROC_C);
    TakeLog();
    EXPECT_EQ(FrameMsgSend(frame, MSG_TEST, nullptr, nullptr), 3u);
    EXPECT_EQ(indexes, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_THAT(TakeLog(), ElementsAre("C 75 f2", "B 75 f2", "A 75 f2"));

    // Create and destroy messages are never passed down.
    for (uint32_t msg : {FRAME_MSG_CREATE, FRAME_MSG_DESTROY}) {
        FrameMsgHdr hdr = {frame, msg, nullptr, 0, 0, 2};
        FrameMsgCallBase(&hdr, nullptr, nullptr);
    }
    // No frame has id 99 here, so passing down from it must return 0 without calling a procedure.
    // The empty log below covers this call and the two in the loop.
    FrameMsgHdr dead = {99, MSG_TEST, nullptr, 0, 0, 2};
    EXPECT_EQ(FrameMsgCallBase(&dead, nullptr, nullptr), 0u);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(FrameMsgSend(FRAME_ID_ROOT, MSG_TEST, nullptr, nullptr),
              0u);   // the root has no class
}

TEST_F(FrameTest, DuringItsCreateMessageAClassReachesItselfNotTheClassesAbove) {
    SetBase(PROC_C, PROC_B);
    On(PROC_B, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void*, void*) {
        // Sent while B is still handling its own create message. C is the top class but has not
        // had its create message yet, so the message must stop at B.
        return FrameMsgSend(hdr->frameId, MSG_TEST, nullptr, nullptr);
    });
    Make(0, PROC_C);
    // Messages 5 and 4 go from the top class to its base, while the create messages (9) run base
    // first. "B 75 f2" falls between the two creates, which shows that C was not reached.
    EXPECT_THAT(TakeLog(), ElementsAre("C 5", "C 4", "B 5", "B 4", "B 9 f2", "B 75 f2", "C 9 f2",
                                       "C 47 f2 n2", "C 10 f2"));
}

TEST_F(FrameTest, ClassesPushSetAndPop) {
    FrameId frame = Make(0, PROC_A);
    TakeLog();
    // Starts as a non-null pointer, so the null check below passes only if the create handler ran
    // and read a null param.
    void* created = &created;
    On(PROC_B, FRAME_MSG_CREATE, [&](const FrameMsgHdr*, void* payload, void*) {
        created = *static_cast<void**>(payload);
        // The push still returns index 1, so the create handler's answer is not what the caller
        // gets.
        return 7u;
    });
    uint32_t index = FramePushClass(frame, PROC_B, 0x3);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(created, nullptr);   // a pushed class gets a zero create param
    FrameMsgSend(frame, MSG_TEST, nullptr, nullptr);
    // Sets 0x10 and clears 0x1: 0x3 becomes 0x12. The dispatchable bit expected below was never
    // passed in; the frame code adds it itself.
    FrameSetClassFlags(frame, PROC_B, 0x10, 0x1);
    uint32_t flags = 0;
    On(PROC_B, MSG_TEST, [&](const FrameMsgHdr* hdr, void*, void*) {
        flags = hdr->classFlags;
        return 0u;
    });
    FrameMsgSend(frame, MSG_TEST, nullptr, nullptr);
    EXPECT_EQ(flags, 0x12u | CLASS_FLAG_DISPATCHABLE);
    EXPECT_EQ(FrameSetClass(frame, index, PROC_C, 0), 0u);   // B gets 11, C gets 5 and 9
    // A null procedure takes the class out of the slot, so C gets its 11 here and the later pop
    // logs nothing more. After the pop the next message lands on A.
    EXPECT_EQ(FrameSetClass(frame, index, nullptr, 0), 0u);
    EXPECT_FALSE(FrameHasClass(frame, PROC_B));
    FramePopClass(frame, index);
    FrameMsgSend(frame, MSG_TEST, nullptr, nullptr);
    EXPECT_THAT(TakeLog(), ElementsAre("B 5", "B 9 f2", "B 75 f2", "B 75 f2", "B 11 f2", "C 5",
                                       "C 9 f2", "C 11 f2", "A 75 f2"));
}

TEST_F(FrameTest, NotificationGoesToTheChildThenToTheParentUnlessHandled) {
    FrameId parent = Make(0, PROC_A);
    FrameId child = Make(parent, PROC_B);
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* notify = static_cast<FrameNotify*>(payload);
        EXPECT_EQ(notify->childId, child);
        // The parent's answer, 40 + 2, travels back through the child's notification to the
        // sender.
        return uint32_t(notify->p1 + notify->p2);
    });
    TakeLog();
    EXPECT_EQ(FrameMsgNotify(child, FRAME_NOTIFY_EX, 40, 2), 42u);
    // Writing 1 to the out value marks the notification as handled, so the second one logs "B 47"
    // with no "A 46" for the parent after it.
    On(PROC_B, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = 1;
        return 0u;
    });
    FrameMsgNotify(child, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(FrameMsgNotify(parent, FRAME_NOTIFY_EX, 5, 0),
              0u);   // its parent, the root, has no class
    EXPECT_THAT(TakeLog(), ElementsAre("B 47 f3 n6", "A 46 f2 n6", "B 47 f3 n6", "A 47 f2 n6"));
}

// F2's handler unregisters itself, destroys F3 and registers F5; F4 still gets the broadcast and F5
// waits for the next one. Registration order stays the delivery order.
TEST_F(FrameTest, BroadcastSurvivesReceiversThatUnregisterOrDestroy) {
    // Slot 0 stays unused so that the indexes match F1 to F5. The frames get ids 2 to 6, which is
    // why F4 shows up as f5 in the log.
    FrameId f[6] = {};
    for (int i = 1; i <= 5; ++i)
        f[i] = Make(0, i == 2 ? PROC_B : PROC_A);
    for (int i = 1; i <= 4; ++i)
        FrameMsgRegister(f[i], MSG_UI);
    FrameMsgRegister(f[1], MSG_UI);   // a second registration changes nothing
    On(PROC_B, MSG_UI, [&](const FrameMsgHdr* hdr, void*, void*) {
        FrameMsgUnregister(hdr->frameId, MSG_UI);
        FrameDestroy(f[3]);
        FrameMsgRegister(f[5], MSG_UI);
        return 0u;
    });
    TakeLog();
    FrameMsgBroadcast(MSG_UI, nullptr, nullptr);
    Log first = TakeLog();
    // Destroying F3 inside the handler logs other messages too, so only the broadcast lines are
    // kept before comparing. The second broadcast needs no filter, because B has unregistered and
    // nothing is destroyed.
    first.erase(std::remove_if(first.begin(), first.end(),
                               [](const std::string& line) {
                                   return !line.starts_with("A 268435457") &&
                                          !line.starts_with("B 268435457");
                               }),
                first.end());
    EXPECT_THAT(first, ElementsAre("A 268435457 f2", "B 268435457 f3", "A 268435457 f5"));
    FrameMsgBroadcast(MSG_UI, nullptr, nullptr);
    // F2 and F3 are gone, and F5 comes last because it registered last.
    EXPECT_THAT(TakeLog(), ElementsAre("A 268435457 f2", "A 268435457 f5", "A 268435457 f6"));
    FrameMsgBroadcast(MSG_UI + 1, nullptr, nullptr);   // nobody registered: nothing happens
    EXPECT_TRUE(TakeLog().empty());
}

// Three broadcasts of a made-up sender, one of each payload kind.
enum : uint32_t {
    TEST_MSG_WORD = FRAME_MSG_BROADCAST_FIRST + 0xfff0,
    TEST_MSG_RECORD,
    TEST_MSG_NONE,
    TEST_MSG_ASK,
};
struct TestMsgRecord {
    uint32_t a;
    float b;
};
// LAST has all 32 bits set, so a word that was sign-extended into a 64-bit pointer would not match
// the expected payload.
enum class TestMsgKind : uint32_t { FIRST = 7, LAST = 0xffffffff };
FRAME_BROADCAST_PAYLOAD(TEST_MSG_WORD, TestMsgKind);
FRAME_BROADCAST_PAYLOAD(TEST_MSG_RECORD, TestMsgRecord);
FRAME_BROADCAST_PAYLOAD(TEST_MSG_NONE, FrameNoPayload);
// A query names two types: the uint32_t that is sent and the record that the receiver fills in.
FRAME_BROADCAST_QUERY(TEST_MSG_ASK, uint32_t, TestMsgRecord);

// Global because TestHook is passed as a template argument and cannot capture a test's locals; the
// test must clear it before use.
std::vector<std::pair<uint32_t, const void*>> s_hooked;
void TestHook(uint32_t msgId, void* payload) {
    s_hooked.emplace_back(msgId, payload);
}

// A word travels in the payload pointer itself, zero-extended as FrameMsgWord packs it, a record
// as a pointer to the sender's own copy, nothing as a null pointer; an answer comes back through
// the out record.
TEST_F(FrameTest, TypedBroadcastsCarryTheirDeclaredPayloads) {
    const FrameId frame = Make(0, PROC_A);
    for (uint32_t id : {TEST_MSG_WORD, TEST_MSG_RECORD, TEST_MSG_NONE, TEST_MSG_ASK})
        FrameMsgRegister(frame, id);
    std::vector<const void*> payloads;
    std::vector<TestMsgKind> kinds;
    std::vector<float> values;
    for (uint32_t id : {TEST_MSG_WORD, TEST_MSG_RECORD, TEST_MSG_NONE}) {
        // One handler body serves three ids, so it picks the typed reader by msgId; the reader's
        // type has to match the one declared for that id.
        On(PROC_A, id, [&](const FrameMsgHdr* hdr, void* payload, void*) {
            payloads.push_back(payload);
            if (hdr->msgId == TEST_MSG_WORD)
                kinds.push_back(FrameBroadcastRead<TEST_MSG_WORD>(payload));
            else if (hdr->msgId == TEST_MSG_RECORD)
                values.push_back(FrameBroadcastRead<TEST_MSG_RECORD>(payload)->b);
            return 0u;
        });
    }
    On(PROC_A, TEST_MSG_ASK, [&](const FrameMsgHdr*, void* payload, void* out) {
        *FrameBroadcastReadOut<TEST_MSG_ASK>(out) = {FrameBroadcastRead<TEST_MSG_ASK>(payload) + 1,
                                                     0.5f};
        return 0u;
    });
    FrameBroadcastSend<TEST_MSG_WORD>(TestMsgKind::LAST);
    // Has to outlive the sends, since the checks compare the payload pointers with its address.
    const TestMsgRecord record = {1, 2.5f};
    FrameBroadcastSend<TEST_MSG_RECORD>(record);
    FrameBroadcastSend<TEST_MSG_NONE>();
    EXPECT_THAT(payloads, ElementsAre(FrameMsgWord(0xffffffffu), &record, nullptr));
    EXPECT_THAT(kinds, ElementsAre(TestMsgKind::LAST));
    EXPECT_THAT(values, ElementsAre(2.5f));
    TestMsgRecord answer = {};
    FrameBroadcastAsk<TEST_MSG_ASK>(41, &answer);
    EXPECT_EQ(answer.a, 42u);
    // A module's own hook gets the same payload pointers and no frame the broadcast.
    s_hooked.clear();
    payloads.clear();
    FrameBroadcastVia<TestHook>::Send<TEST_MSG_RECORD>(record);
    FrameBroadcastVia<TestHook>::Send<TEST_MSG_NONE>();
    FrameBroadcastVia<TestHook>::Send<TEST_MSG_WORD>(TestMsgKind::FIRST);
    EXPECT_THAT(s_hooked, ElementsAre(Pair(TEST_MSG_RECORD, &record), Pair(TEST_MSG_NONE, nullptr),
                                      Pair(TEST_MSG_WORD, FrameMsgWord(7))));
    EXPECT_TRUE(payloads.empty());
}

TEST_F(FrameTest, ABroadcastInsideABroadcastReachesEveryReceiverOnce) {
    FrameId a = Make(0, PROC_A);
    FrameId b = Make(0, PROC_B);
    FrameMsgRegister(a, MSG_UI);
    FrameMsgRegister(b, MSG_UI);
    // Lets only the first delivery to A broadcast again; without it the handler would recurse
    // without end.
    int depth = 0;
    On(PROC_A, MSG_UI, [&](const FrameMsgHdr*, void*, void*) {
        if (!depth++)
            FrameMsgBroadcast(MSG_UI, nullptr, nullptr);
        return 0u;
    });
    TakeLog();
    FrameMsgBroadcast(MSG_UI, nullptr, nullptr);
    // The order is outer A, then the whole inner broadcast (A, B), then outer B: the inner one
    // runs to its end without making the outer one lose its place.
    EXPECT_THAT(TakeLog(), ElementsAre("A 268435457 f2", "A 268435457 f2", "B 268435457 f3",
                                       "B 268435457 f3"));
}

using FrameDeathTest = FrameTest;

// EXPECT_DEATH runs its statement in a child process and matches the text against the assertion
// output, so these strings depend on the wording of the asserted conditions. The frame in the test
// process is not changed by the failing calls.
TEST_F(FrameDeathTest, MessageMisuseIsAnAssertion) {
    FrameId frame = Make(0, PROC_A);
    EXPECT_DEATH(FrameMsgSend(frame, FRAME_MSG_SHOW, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameMsgBroadcast(FRAME_MSG_TICK, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_DEATH(FrameMsgNotify(frame, FRAME_NOTIFY_CLICKED, 0, 0), "notifyId >= FRAME_NOTIFY_EX");
    EXPECT_DEATH(FramePopClass(frame, 5), "index");
    EXPECT_DEATH(FrameSetClassFlags(frame, PROC_A, CLASS_FLAG_DISPATCHABLE, 0),
                 "CLASS_FLAG_DISPATCHABLE");
    On(PROC_B, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void*, void*) {
        *hdr->param = hdr->param;   // the class keeps an instance and never releases it
        return 0u;
    });
    uint32_t index = FramePushClass(frame, PROC_B, 0);
    // A class may not be removed while its param is still set, since the instance it points to
    // would be lost.
    EXPECT_DEATH(FrameSetClass(frame, index, nullptr, 0), "param");
    // A class that names itself as its base would make the walk down the bases endless, so
    // creation stops at an assertion.
    SetBase(PROC_C, PROC_C);
    EXPECT_DEATH(Make(0, PROC_C), "baseProc != proc");
}
