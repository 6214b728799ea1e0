// The product control object: which operation each frame message drives and in what order with
// the class below, the object's life in its slot, and its checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/tests/FrameTestSupport.h"
#include "qv/ui/controls/UiCtlInstance.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::vector<std::string> s_events;   // "Op <name>" from the object, "B <id>" from the base
int s_live = 0;                      // recorder objects alive
void* s_createParam = nullptr;

class CRecorder : public UiCtlInstance {
public:
    CRecorder() { ++s_live; }
    ~CRecorder() override { --s_live; }

    void OnFrameUpdate(const FrameMsgRenderBegin*) override { Log("OnFrameUpdate"); }
    void OnTick(const FrameMsgTick*) override { Log("OnTick"); }
    void OnBuildContent(FrameContentBuildParams*) override { Log("OnBuildContent"); }
    void OnChar(const FrameMsgChar*) override { Log("OnChar"); }
    void OnCloseQuery(uint32_t* refuse) override {
        Log("OnCloseQuery");
        *refuse = 5;
    }
    void OnBuildLayers(const FrameContentLayersParams*) override { Log("OnBuildLayers"); }
    void OnCreate(void* createParam) override {
        Log("OnCreate");
        s_createParam = createParam;
        EXPECT_EQ(ThisFrame(), m_frameId);
        EXPECT_NE(m_frameId, 0u);
    }
    void OnReserved0() override { Log("OnReserved0"); }
    void OnDestroy() override { Log("OnDestroy"); }
    void OnEnable(uint32_t enabled) override { Log("OnEnable " + std::to_string(enabled)); }
    void OnGetInsets(RectF* insets) override {
        Log("OnGetInsets");
        *insets = {1, 2, 3, 4};
    }
    void OnReserved1(uintptr_t) override { Log("OnReserved1"); }
    void OnReserved2(uintptr_t) override { Log("OnReserved2"); }
    void OnKeyDown(const FrameMsgKey*) override { Log("OnKeyDown"); }
    void OnKeyMapChanged() override { Log("OnKeyMapChanged"); }
    void OnLanguageChanged(const FrameMsgFontSet*) override { Log("OnLanguageChanged"); }
    void OnMouseDown(const FrameMouseMsg*) override { Log("OnMouseDown"); }
    void OnMouseHover(uint32_t over) override { Log("OnMouseHover " + std::to_string(over)); }
    void OnMouseDrag(const FrameMouseMsg*) override { Log("OnMouseDrag"); }
    void OnMouseUp(const FrameMouseMsg*) override { Log("OnMouseUp"); }
    void OnServerReply(const FrameMsgAppEvent*) override { Log("OnServerReply"); }
    void OnChildNotify(const FrameNotify*) override { Log("OnChildNotify"); }
    void OnNotify(const FrameNotify*, uint32_t* handled) override {
        Log("OnNotify");
        *handled = 5;
    }
    void OnMove(const FrameMsgMoved*) override { Log("OnMove"); }
    void OnPreDraw(const FrameMsgRenderUpdate*) override { Log("OnPreDraw"); }
    void OnCacheViewport(const FrameCacheDrawParams*) override { Log("OnCacheViewport"); }
    void OnShow(uint32_t shown) override { Log("OnShow " + std::to_string(shown)); }
    void OnResize(FrameMsgLayout*) override { Log("OnResize"); }
    void OnGetContentSize(const FrameMsgIdealSize*) override { Log("OnGetContentSize"); }
    void OnDecodedText(const FrameMsgTextDecoded*) override { Log("OnDecodedText"); }
    void OnTimer(const FrameMsgTimer*) override { Log("OnTimer"); }

private:
    static void Log(const std::string& op) { s_events.push_back("Op " + op); }
};

uint32_t RecorderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = PROC_B;
    return UiCtlInstanceClassProc<CRecorder>(hdr, payload, out);
}

class UiCtlInstanceTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_events.clear();
        s_live = 0;
        s_createParam = nullptr;
    }
    // The base logs each listed message into s_events and answers 100 + id; an out word it
    // receives is logged with its value then.
    void LogBase(const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids)
            On(PROC_B, id, [id](const FrameMsgHdr*, void*, void* out) {
                std::string line = "B " + std::to_string(id);
                if (out && (id == FRAME_MSG_CLOSE_QUERY || id == FRAME_MSG_NOTIFY))
                    line += " out " + std::to_string(*static_cast<uint32_t*>(out));
                s_events.push_back(line);
                return 100 + id;
            });
    }
    std::vector<std::string> TakeEvents() {
        std::vector<std::string> events;
        events.swap(s_events);
        return events;
    }
    // The events without the frame system's own notifications (created, destroying).
    std::vector<std::string> TakeLifeEvents() {
        std::vector<std::string> events = TakeEvents();
        std::erase(events, "Op OnNotify");
        return events;
    }
};

TEST_F(UiCtlInstanceTest, EachMappedMessageRunsItsOperationThenTheBase) {
    struct Case {
        uint32_t msgId;
        const char* op;
        uintptr_t word;   // the value of messages that carry it in the pointer, else 0
    };
    const Case cases[] = {
        {60, "OnFrameUpdate", 0},
        {61, "OnTick", 0},
        {1, "OnBuildContent", 0},
        {3, "OnChar", 0},
        {7, "OnCloseQuery", 0},
        {8, "OnBuildLayers", 0},
        {12, "OnEnable 1", 1},
        {19, "OnGetInsets", 0},
        {30, "OnKeyDown", 0},
        {63, "OnKeyMapChanged", 0},
        {64, "OnLanguageChanged", 0},
        {34, "OnMouseDown", 0},
        {35, "OnMouseHover 1", 1},
        {42, "OnMouseDrag", 0},
        {44, "OnMouseUp", 0},
        {66, "OnServerReply", 0},
        {46, "OnChildNotify", 0},
        {47, "OnNotify", 0},
        {48, "OnMove", 0},
        {67, "OnPreDraw", 0},
        {49, "OnCacheViewport", 0},
        {50, "OnShow 0", 0},
        {51, "OnResize", 0},
        {52, "OnGetContentSize", 0},
        {54, "OnDecodedText", 0},
        {55, "OnTimer", 0},
    };
    std::vector<uint32_t> ids;
    for (const Case& c : cases)
        ids.push_back(c.msgId);
    LogBase(ids);
    FrameId frame = FrameCreate(FRAME_ID_ROOT, 0, 0, RecorderProc, nullptr, nullptr);
    TakeEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.msgId);
        uint32_t outWord = 0;
        RectF insets = {};
        void* out = c.msgId == FRAME_MSG_INSETS ? static_cast<void*>(&insets) : &outWord;
        alignas(8) uint8_t record[128] = {};   // a zeroed record of any message's shape
        const bool byValue = c.msgId == FRAME_MSG_ENABLE || c.msgId == FRAME_MSG_MOUSE_OVER ||
                             c.msgId == FRAME_MSG_SHOW;
        void* payload = byValue ? FrameMsgWord(c.word) : record;
        EXPECT_EQ(Send(frame, c.msgId, payload, out), 100 + c.msgId);
        std::string base = "B " + std::to_string(c.msgId);
        if (c.msgId == FRAME_MSG_CLOSE_QUERY || c.msgId == FRAME_MSG_NOTIFY)
            base += " out 5";   // the operation wrote the out word before the base ran
        EXPECT_THAT(TakeEvents(), ElementsAre(std::string("Op ") + c.op, base));
        if (c.msgId == FRAME_MSG_INSETS)
            ExpectRectF(insets, {1, 2, 3, 4});
    }
}

TEST_F(UiCtlInstanceTest, UnmappedMessagesReachOnlyTheBase) {
    LogBase({2, 53, 70, 10, 65});
    FrameId frame = FrameCreate(FRAME_ID_ROOT, 0, 0, RecorderProc, nullptr, nullptr);
    TakeEvents();
    for (uint32_t id : {2u, 53u, 70u, 10u, 65u}) {
        SCOPED_TRACE(testing::Message() << "message " << id);
        alignas(8) uint8_t record[128] = {};
        EXPECT_EQ(Send(frame, id, record), 100 + id);
        EXPECT_THAT(TakeEvents(), ElementsAre("B " + std::to_string(id)));
    }
}

TEST_F(UiCtlInstanceTest, ObjectLivesFromCreateToDestroyAndSeesItsCreateParam) {
    LogBase({FRAME_MSG_CREATE, FRAME_MSG_DESTROY});
    int param = 0;
    FrameId frame = FrameCreate(FRAME_ID_ROOT, 0, 0, RecorderProc, &param, nullptr);
    // The base class is created first; the frame system sends 9 and 11 to each class itself.
    EXPECT_THAT(TakeLifeEvents(), ElementsAre("B 9", "Op OnCreate"));
    EXPECT_EQ(s_createParam, &param);
    EXPECT_EQ(s_live, 1);
    FrameDestroy(frame);
    EXPECT_THAT(TakeLifeEvents(), ElementsAre("Op OnDestroy", "B 11"));
    EXPECT_EQ(s_live, 0);
}

TEST_F(UiCtlInstanceTest, ClassPushedAfterCreationIsFreedWithTheFrame) {
    FrameId frame = Make(FRAME_ID_ROOT, PROC_A);
    FramePushClass(frame, RecorderProc, 0);
    EXPECT_THAT(TakeLifeEvents(), ElementsAre("Op OnCreate"));
    EXPECT_EQ(s_live, 1);
    // The object gets messages from now on, and the class below still sees them.
    EXPECT_EQ(Send(frame, FRAME_MSG_SHOW, FrameMsgWord(1)), 0u);
    EXPECT_THAT(TakeEvents(), ElementsAre("Op OnShow 1"));
    EXPECT_THAT(TakeMessages(frame), testing::Contains(uint32_t(FRAME_MSG_SHOW)));
    FrameDestroy(frame);
    EXPECT_THAT(TakeLifeEvents(), ElementsAre("Op OnDestroy"));
    EXPECT_EQ(s_live, 0);
}

TEST_F(UiCtlInstanceTest, GetReturnsTheSlotsObject) {
    FrameMsgHdr hdr = {};
    CRecorder object;
    object.m_frameId = 7;
    void* slot = &object;
    hdr.param = &slot;
    EXPECT_EQ(UiCtlInstanceGet(&hdr), &object);
    EXPECT_EQ(UiCtlInstanceGet<CRecorder>(&hdr)->ThisFrame(), 7u);
}

TEST_F(UiCtlInstanceTest, BrokenSlotsEndTheProgram) {
    FrameMsgHdr hdr = {};
    EXPECT_DEATH(UiCtlInstanceGet(&hdr), "hdr.param");
    void* slot = nullptr;
    hdr.param = &slot;
    EXPECT_DEATH(UiCtlInstanceGet(&hdr), "ptr");
    // A second creation on a filled slot.
    CRecorder object;
    slot = &object;
    hdr.msgId = FRAME_MSG_CREATE;
    EXPECT_DEATH(UiCtlInstanceClassProc<CRecorder>(&hdr, nullptr, nullptr), "!\\*hdr.param");
}

}   // namespace
