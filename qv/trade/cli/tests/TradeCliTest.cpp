// The trade session client through its game messages: the session's flags and its one pending
// request, the offers, the broadcasts the windows hear, and the server's data it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/trade/cli/TradeCliInt.h"

namespace {

// Each test drives the client from both ends: the request functions on one side, server records on
// the other. The client's two hooks are plain function pointers without a context argument, so
// what they catch has to go to static members, which SetUp empties for each test.
class TradeCliTest : public testing::Test {
protected:
    static inline std::vector<std::string> s_heard;   // "id word..." in hex and decimal
    static inline std::vector<std::vector<uint32_t>> s_sent;

    // Turns a broadcast into one comparable line: TRADE_UI_MSG_START with the payload {1, 31}
    // becomes "10000160 1 31".
    static void Record(uint32_t msgId, void* payload) {
        // Eight hex digits and the terminator are the most a 32-bit id needs.
        char text[16];
        snprintf(text, sizeof text, "%x", msgId);
        std::string line = text;
        const auto* words = static_cast<const uint32_t*>(payload);
        // The payload arrives untyped, so its length in words follows from the id. A message that
        // gains a payload needs a case here, or its words go unrecorded; with count 0 the pointer
        // is not read.
        const uint32_t count = msgId == TRADE_UI_MSG_START ? 2
                               : msgId == TRADE_UI_MSG_ITEM_OFFERED ||
                                       msgId == TRADE_UI_MSG_ITEM_WITHDRAWN ||
                                       msgId == TRADE_UI_MSG_OFFER_COUNT
                                   ? 1
                                   : 0;
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(words[i]);
        s_heard.push_back(line);
    }

    void SetUp() override {
        // The procedures are registered once per process and before the first context is created,
        // since the slot is filled when a context is made.
        static bool s_props;
        if (!s_props) {
            TradeCliRegisterProps();
            s_props = true;
        }
        m_messages =
            std::make_unique<CGcTestRegistration>(TRADE_MSG_REPLY, TradeCliRegisterMessages);
        s_heard.clear();
        s_sent.clear();
        TradeCliSetBroadcastProc(Record);
        // The record is a local array of the sending function, so its words are copied: 12 bytes
        // become 3 words. The lambda captures nothing, as it must to convert to a function
        // pointer.
        TradeCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            s_sent.emplace_back(words, words + bytes / 4);
        });
        // A new context per test brings a new, zeroed trade session, so no flags, request or
        // offers carry over.
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    // The context is taken off the thread before it is destroyed, so the thread is not left
    // pointing at freed state.
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        TradeCliSetBroadcastProc(nullptr);
        TradeCliSetSendProc(nullptr);
        m_messages.reset();
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    // The id is field 0 of a record, so a and b are fields 1 and 2 as the handlers read them.
    static void Msg(uint32_t id) { Send(CGcRecord(id)); }
    static void Msg(uint32_t id, uint32_t a) { Send(CGcRecord(id).U32(a)); }
    static void Msg(uint32_t id, uint32_t a, uint32_t b) { Send(CGcRecord(id).U32(a).U32(b)); }
    // The client ignores replies while no session is open, so a test calls Open first.
    static void Reply(uint32_t result) { Msg(TRADE_MSG_REPLY, result); }
    // A session we asked for, its broadcasts forgotten.
    static void Open() {
        // This message draws no answer from the client, so s_sent needs no clearing here.
        Msg(TRADE_MSG_OPENED, 44);
        s_heard.clear();
    }
    // The own offer holds the items, each confirmed by the server.
    static void Offer(std::initializer_list<TradeOfferEntry> entries) {
        // Each item needs its reply before the next: a pending request would make
        // TradeCliOfferItem return 0.
        for (const TradeOfferEntry& entry : entries) {
            EXPECT_EQ(TradeCliOfferItem(entry.item, entry.quantity), 1u);
            Reply(TRADE_RESULT_DONE);
        }
        s_heard.clear();
        s_sent.clear();
    }
    // Returns a copy, because the client's pointer is good only until the next message or request.
    // An empty offer gives an empty range.
    static std::vector<TradeOfferEntry> OwnOffer(uint32_t* gold = nullptr) {
        uint32_t ownGold, count;
        const TradeOfferEntry* entries;
        TradeCliGetSessionOffer(&ownGold, &count, &entries);
        if (gold)
            *gold = ownGold;
        return {entries, entries + count};
    }
    static uint32_t Flags() { return TradeCtx().flags; }

    PropContext* m_context = nullptr;
    std::unique_ptr<CGcTestRegistration> m_messages;
};

using TradeHeard = std::vector<std::string>;
using TradeSent = std::vector<std::vector<uint32_t>>;

}   // namespace

TEST_F(TradeCliTest, AskedOrOpenedSessionAnswersAndAnnouncesWhoAsked) {
    Msg(TRADE_MSG_ASKED, 31);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_ANSWER, 31}}));
    EXPECT_EQ(s_heard, (TradeHeard{"10000160 1 31"}));

    // The handlers only add the open flag, so it has to be cleared for the second half to show
    // that s2c 5 sets it by itself.
    TradeCliReset();
    s_heard.clear();
    s_sent.clear();
    Msg(TRADE_MSG_OPENED, 32);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(s_heard, (TradeHeard{"10000160 0 32"}));
}

TEST_F(TradeCliTest, AcceptShowsBeforeTheReplyAndRefusalOrPartnerChangeVoidsIt) {
    Open();
    EXPECT_EQ(TradeCliAcceptOffer(), 1u);
    // The flags are 1 | 4 = 5 while the request is still pending; the refusal below brings them
    // back to 1.
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN | TRADE_FLAG_ACCEPTED));
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_ACCEPT}}));
    Reply(TRADE_RESULT_REFUSED);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    EXPECT_EQ(s_heard, (TradeHeard{"10000165"}));
    EXPECT_EQ(TradeCliIsRequestPending(), 0u);

    // Accepted by the server, then the partner changes the offer: the acceptance is void.
    EXPECT_EQ(TradeCliAcceptOffer(), 1u);
    // TradeReplyDone has nothing to apply for an acceptance: the flag set with the request simply
    // stays.
    Reply(TRADE_RESULT_DONE);
    Msg(TRADE_MSG_PARTNER_ITEM, 70, 2);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN | TRADE_FLAG_ACCEPTED));
    Msg(TRADE_MSG_PARTNER_CHANGED);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    // Starting from 9 shows that the zeros below were written by the query.
    uint32_t gold = 9, count = 9;
    const TradeOfferEntry* entries;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(gold, 0u);
    EXPECT_EQ(TradeCliRetractAccept(), 0u);   // nothing accepted to retract
}

TEST_F(TradeCliTest, OneRequestAtATimeAndResultThreeKeepsItPending) {
    Open();
    EXPECT_EQ(TradeCliSubmitOffer(100), 1u);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED));
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_SUBMIT_OFFER, 100}}));
    Reply(TRADE_RESULT_WAIT);
    EXPECT_EQ(s_heard, (TradeHeard{"10000163"}));
    EXPECT_EQ(TradeCliIsRequestPending(), 1u);
    // Every request is refused while one is pending, even a cancel.
    EXPECT_EQ(TradeCliOfferItem(5, 1), 0u);
    EXPECT_EQ(TradeCliAcceptOffer(), 0u);
    EXPECT_EQ(TradeCliCancel(), 0u);
    // The refused accept left no trace: the pending request is checked before the flag is set.
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED));
    EXPECT_EQ(s_sent.size(), 1u);

    // Only now does the amount kept with the request, 100, become the offer's gold.
    Reply(TRADE_RESULT_DONE);
    uint32_t gold = 0;
    EXPECT_TRUE(OwnOffer(&gold).empty());
    EXPECT_EQ(gold, 100u);
    EXPECT_EQ(TradeCliIsRequestPending(), 0u);
    // A second submit is refused with no request pending: the offer stands submitted.
    EXPECT_EQ(TradeCliSubmitOffer(200), 0u);
    EXPECT_EQ(TradeCliRetractOffer(), 1u);
    // Retracting clears the submitted flag and leaves the gold at 100, which the last check relies
    // on.
    Reply(TRADE_RESULT_DONE);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    EXPECT_EQ(TradeCliSubmitOffer(200), 1u);
    Reply(TRADE_RESULT_REFUSED);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN));
    EXPECT_EQ(OwnOffer(&gold).size(), 0u);
    EXPECT_EQ(gold, 100u);   // the refused amount never became the offer's
}

TEST_F(TradeCliTest, ItemsJoinAndLeaveTheOwnOfferOnTheServersWord) {
    Open();
    EXPECT_EQ(TradeCliOfferItem(7, 3), 1u);
    EXPECT_TRUE(OwnOffer().empty());   // not before the server agrees
    Reply(TRADE_RESULT_DONE);
    EXPECT_EQ(TradeCliOfferItem(8, 1), 1u);
    Reply(TRADE_RESULT_REFUSED);
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_ADD_ITEM, 7, 3}, {TRADE_CMD_ADD_ITEM, 8, 1}}));
    EXPECT_EQ(s_heard, (TradeHeard{"10000102 7", "10000166", "10000165"}));
    EXPECT_EQ(OwnOffer(), (std::vector<TradeOfferEntry>{{7, 3}}));

    s_heard.clear();
    s_sent.clear();
    EXPECT_EQ(TradeCliRemoveItem(8), 0u);   // not in the offer
    EXPECT_EQ(TradeCliRemoveItem(7), 1u);
    // The caller names only the item; the quantity 3 comes from the offer's own entry.
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_REMOVE_ITEM, 7, 3}}));
    Reply(TRADE_RESULT_DONE);
    EXPECT_EQ(s_heard, (TradeHeard{"10000103 7", "10000166"}));
    EXPECT_TRUE(OwnOffer().empty());

    // The entry's quantity changed meanwhile: the request ends, the entry stays.
    Offer({{9, 4}});
    EXPECT_EQ(TradeCliRemoveItem(9), 1u);
    // Written straight into the context, as no server message alters an own entry's quantity. The
    // request still carries 4, so it no longer matches the entry's 2.
    TradeCtx().own.entries[0].quantity = 2;
    Reply(TRADE_RESULT_DONE);
    EXPECT_EQ(s_heard, (TradeHeard{"10000166"}));
    EXPECT_EQ(OwnOffer(), (std::vector<TradeOfferEntry>{{9, 2}}));
}

TEST_F(TradeCliTest, EndOfSessionAnnouncesEveryOwnItemFirst) {
    struct Case {
        uint32_t msgId;   // s2c 9, or the reply
        uint32_t result;
        const char* ends;
    };
    // Both passes share one context, so the second also depends on the first having left nothing
    // behind.
    for (const Case& c : {Case{TRADE_MSG_CANCELLED, 0, "1000015f"},
                          Case{TRADE_MSG_REPLY, TRADE_RESULT_CLOSED, "1000015d"}}) {
        SCOPED_TRACE(c.ends);
        Open();
        Offer({{11, 1}, {12, 5}});
        Msg(TRADE_MSG_PARTNER_ITEM, 70, 2);
        // Leaves a request pending and the submitted flag set, so the end of the session has both
        // to clear. Neither this nor the partner's item is broadcast.
        EXPECT_EQ(TradeCliSubmitOffer(50), 1u);
        if (c.msgId == TRADE_MSG_CANCELLED)
            Msg(TRADE_MSG_CANCELLED);
        else
            Reply(c.result);
        EXPECT_EQ(s_heard, (TradeHeard{"10000103 11", "10000103 12", c.ends}));
        EXPECT_EQ(Flags(), 0u);
        EXPECT_EQ(TradeCliIsRequestPending(), 0u);
        EXPECT_TRUE(OwnOffer().empty());
        uint32_t gold, count;
        const TradeOfferEntry* entries;
        TradeCliGetPartnerOffer(&gold, &count, &entries);
        EXPECT_EQ(count, 0u);
        s_heard.clear();
    }
}

TEST_F(TradeCliTest, RepliesWithoutASessionAndCancelWithoutOneDoNothing) {
    Reply(TRADE_RESULT_CLOSED);
    EXPECT_TRUE(s_heard.empty());
    // With no session there is nothing to cancel: the call returns 1, yet sends nothing and
    // records no request.
    EXPECT_EQ(TradeCliCancel(), 1u);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(TradeCliIsRequestPending(), 0u);

    Open();
    EXPECT_EQ(TradeCliCancel(), 1u);
    EXPECT_EQ(s_sent, (TradeSent{{TRADE_CMD_CANCEL}}));
    EXPECT_EQ(TradeCliIsRequestPending(), 1u);
    // The leave sequence's reset ends it all without a word to the windows.
    TradeCliReset();
    EXPECT_EQ(Flags(), 0u);
    EXPECT_EQ(TradeCliIsRequestPending(), 0u);
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(TradeCliTest, ServerFlagsCountAndNoticesReachTheWindows) {
    Open();
    // The server's value replaces the flags rather than adding to them, so the open bit has to be
    // part of it.
    Msg(TRADE_MSG_FLAGS, TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED);
    EXPECT_EQ(Flags(), uint32_t(TRADE_FLAG_OPEN | TRADE_FLAG_SUBMITTED));
    // The first word is the status, 0 for a valid count; only the second, 6, reaches the windows.
    Msg(TRADE_MSG_OFFER_COUNT, 0, 6);
    Msg(TRADE_MSG_NOTICE);
    Msg(TRADE_MSG_PARTNER_CLEARED);
    EXPECT_EQ(s_heard, (TradeHeard{"1000015e", "10000164 6", "10000161", "10000162"}));
}

TEST_F(TradeCliTest, RefusesAnOfferCountWithAStatusAndAnOverfullOffer) {
    CTestLogLines log;
    Open();
    Msg(TRADE_MSG_OFFER_COUNT, 1, 6);
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(log.Take().size(), 1u);

    // 1029 items arrive for 1024 places, so the last five are dropped with one log line each.
    for (uint32_t i = 0; i < TRADE_OFFER_ENTRIES_MAX + 5; ++i)
        Msg(TRADE_MSG_PARTNER_ITEM, 100 + i, 1);
    uint32_t gold, count;
    const TradeOfferEntry* entries;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(count, TRADE_OFFER_ENTRIES_MAX);
    // The earliest entries are the ones kept: the last, at index 1023, is item 100 + 1023 = 1123.
    EXPECT_EQ(entries[count - 1].item, 100 + TRADE_OFFER_ENTRIES_MAX - 1);
    EXPECT_EQ(log.Take().size(), 5u);
}

TEST_F(TradeCliTest, PartnerNameComparesTheWholeName) {
    EXPECT_EQ(TradeCliIsPartnerName(u"Ardan"), 0u);
    TradeCliSetPartnerName(u"Ardan");
    EXPECT_EQ(TradeCliIsPartnerName(u"Ardan"), 1u);
    EXPECT_EQ(TradeCliIsPartnerName(u"Arda"), 0u);
    EXPECT_EQ(TradeCliIsPartnerName(u"ardan"), 0u);
    EXPECT_EQ(TradeCliIsPartnerName(nullptr), 0u);
    TradeCliSetPartnerName(nullptr);
    // Null clears hasPartnerName, so the name set before no longer matches.
    EXPECT_EQ(TradeCliIsPartnerName(u"Ardan"), 0u);
    TradeCliSetPartnerName(u"");
    EXPECT_EQ(TradeCliIsPartnerName(u""), 1u);
}
