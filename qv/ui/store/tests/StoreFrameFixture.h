// qv/ui/store/tests/StoreFrameFixture.h: the store frame under a test owner: the client, the
// sound system, the downloader and the UI services are fakes; the pages not built yet are the
// recording stand-ins. The store opens at its start page with a catalogue of one product (row 19).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/tests/support/SndFake.h"
#include "platform/stub/Stub.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"
#include "qv/ui/store/StoreMsg.h"
#include "qv/ui/store/StoreShopCart.h"
#include "qv/ui/store/UiStore.h"
#include "qv/ui/store/tests/StoreTestSupport.h"
#include "qv/ui/tests/support/UiFake.h"

class StoreFrameTest : public UiCtlTest {
protected:
    static constexpr uint32_t ENTRY_CODE = 5;
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    void SetUp() override {
        UiCtlTest::SetUp();
        ui.language = -1;
        sent.deliver = true;
        gc.accessMaskA = 1;   // the account owns the first base item
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode == UI_GAME_CHILD_STORE_CODE &&
                notify->notifyId == UI_STORE_NOTIFY_CLOSED)
                parentNotes.push_back(notify->notifyId);
            return 0u;
        });
        StubTakeCalls();
    }
    void TearDown() override {
        if (FrameIsValid(m_store))
            FrameDestroy(m_store);
        UiCtlTest::TearDown();
    }

    void Open(uint32_t offerFlags = 0, uint32_t promo = 0) {
        UiStoreParam param = {ENTRY_CODE, offerFlags, promo};
        m_store =
            FrameCreate(m_parent, 0, UI_GAME_CHILD_STORE_CODE, UiStoreProc, &param, u"Store-Base");
        FrameLayoutUpdate();
    }
    // A network result as the frame system hands it to the frames registered for it.
    static void Reply(uint32_t code, const void* data, uint32_t bytes) {
        FrameMsgAppEvent event = {code, 0, bytes, data};
        Broadcast(FRAME_MSG_APP_EVENT, &event);
    }
    // The store open's and the catalogue's replies.
    static void OpenReply(uint32_t error) {
        const GcStoreValueResult result = {error, 0};
        Reply(GC_CODE_STORE, &result, sizeof result);
    }
    void CatalogReply(uint32_t currency = 1, uint32_t discount = 0, uint32_t itemCount = 1) {
        auto catalog = std::make_unique<GcCatalogResult>();
        catalog->currency = currency;
        catalog->discount = discount;
        catalog->itemCount = itemCount;
        catalog->values[0] = 3;   // the product of row 19
        catalog->blocks[currency % NET_SHOP_CURS][0] = 4.95f;
        Reply(GC_CODE_STORE_CATALOG, catalog.get(), sizeof *catalog);
    }
    static void PurchaseReply(uint32_t error, uint32_t currency = 0) {
        GcPurchaseResult result = {};
        result.error = error;
        result.words[1] = currency;
        result.words[2] = 40001;   // the order
        result.figures[2] = -4.95f;
        Reply(GC_CODE_STORE_PURCHASE, &result, sizeof result);
    }
    void OpenAtStartPage(uint32_t openResult = 0) {
        Open();
        OpenReply(openResult);
        CatalogReply();
    }
    // Everything frame-side the state shows: a page exists, is enabled.
    FrameId Child(uint32_t code) const { return FrameGetChild(m_store, code); }
    bool Live(uint32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    // The pages live in a state, among the page table's rows.
    std::vector<uint32_t> LivePages() const {
        std::vector<uint32_t> live;
        for (uint32_t code = 0; code < STORE_PAGES; ++code)
            if (Live(code))
                live.push_back(code);
        return live;
    }
    void Notify(uint32_t code, uint32_t id, uintptr_t p1 = 0) {
        ASSERT_TRUE(Child(code)) << code;
        FrameMsgNotify(Child(code), id, p1, 0);
    }
    static CStoreShopCart& Cart() { return *StoreCart(); }
    // The store frame's messages to the NavBar (72, 73) as lines "72 0", "73 1", recorded on the
    // way in.
    void RecordNavBar() {
        s_navLines.clear();
        FramePushClass(Child(STORE_CHILD_NAV_BAR), NavRecorder, 0);
    }
    static uint32_t NavRecorder(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId == STORE_NAV_MSG_PRESS_CLOSE || hdr->msgId == STORE_NAV_MSG_PULSE)
            s_navLines.push_back(std::to_string(hdr->msgId) + " " +
                                 std::to_string(FrameMsgValue(payload)));
        return FrameMsgCallBase(hdr, payload, out);
    }
    static std::vector<std::string> NavLines() { return std::exchange(s_navLines, {}); }
    static inline std::vector<std::string> s_navLines;

    static std::vector<std::string> CallsOf(const std::string& prefix) {
        std::vector<std::string> calls;
        for (const std::string& call : StubTakeCalls())
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }

    static constexpr uint32_t UI_GAME_CHILD_STORE_CODE = 4;
    CGcFake gc;
    CSndFake snd;
    CDownloadFake download;
    CUiFake ui;
    CMissionCliFake mission;
    CStoreBroadcasts sent;
    FrameId m_store = 0;
    std::vector<uint32_t> parentNotes;
};
