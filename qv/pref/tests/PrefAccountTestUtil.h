// qv/pref/tests/PrefAccountTestUtil.h: the client layer's account record as after a login whose
// account data arrived, for the store's server writes and territory rules. The layer runs without
// connections: a request ahead in the queue waits for its connection for ever, so every account
// data request the store makes stays queued where the test finds it. Test thread, or the event
// context's thread while the test thread waits for its step.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefInt.h"

class CPrefTestAccount {
public:
    // Creates the account record (it must not exist) and holds the request queue.
    void Open() {
        GcAuthMsgInitialize();
        GcAuthGetAccount().authDataError = 0;   // the login's account data arrived
        GcTransactionSetLastId(0);
        m_taken = (new CHoldTrans())->m_transId;
    }

    // Drops every queued request and the account record.
    void Close() {
        GcTransactionDestroyAll();
        GcAuthMsgShutdown();
    }

    // A fresh preference store over this account, as after start-up without a local reset.
    void StartStore() {
        ParamParseCommandLine();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        Open();
        PrefTestReset();
        PrefInitialize();
        LogIn();
    }
    // The store takes the logged-in account's (empty) record: the account preferences are the
    // account's from now on, not kept for a login to come.
    static void LogIn() { PrefSetAccountData(0, nullptr); }
    void StopStore() {
        PrefTestReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        Close();
    }

    void SetTerritory(uint32_t territory) {
        GcAuthGetAccount().accountTerritory = int32_t(territory);
    }

    // The account data stored by the requests queued since the last take (empty: none was
    // made); the requests leave the queue, the record keeps the data as the server's copy.
    std::vector<uint8_t> TakeSetData() {
        uint32_t queued = 0;
        while (GcTransaction* trans = GcTransactionFind(m_taken + 1)) {
            EXPECT_EQ(trans->m_kind, GC_KIND_SET_AUTH_DATA);
            EXPECT_EQ(trans->m_state, uint32_t(GC_TRANS_NEW));   // held behind the waiting one
            delete trans;
            ++m_taken;
            ++queued;
        }
        EXPECT_EQ(GcTransactionGetCount(), 1u);
        if (!queued)
            return {};
        const GcAccount& account = GcAuthGetAccount();
        return std::vector<uint8_t>(account.authData, account.authData + account.authDataBytes);
    }

private:
    class CHoldTrans final : public GcTransaction {
    public:
        CHoldTrans() : GcTransaction(GC_KIND_ACCOUNT_CONTENT, GC_PROTOCOL_AUTH) {}
        bool Connect() override { return false; }
        void Send() override { ADD_FAILURE() << "the held request was sent"; }
        void Complete() override { ADD_FAILURE() << "the held request completed"; }
    };

    uint32_t m_taken = 0;   // id of the last request taken (or of the held one)
};
