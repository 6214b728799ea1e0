// qv/net/cli/tests/support/GcTestAuthServerFixture.h: a client event context driven step by step
// from the test thread (manual clock), a scratch data archive, and loopback authentication and
// game servers. Calls into the network layer run inside a step of the context (Call); every
// application event that reaches the interface is logged.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/File.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"
#include "engine/event/Event.h"
#include "engine/event/EventTest.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/srv/GcAuthServer.h"
#include "tools/realm/RealmGameServer.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Lookup.h"

struct GcTestEvent {
    uint32_t code;
    uint32_t source;
    std::vector<uint8_t> data;

    uint32_t Word(uint32_t index) const {
        uint32_t value = 0;
        if (index * 4 + 4 <= data.size())
            memcpy(&value, data.data() + index * 4, 4);
        return value;
    }
    template <class T>
    T As() const {
        T value{};
        memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
        return value;
    }
};

// A request of one command {command id, transaction id} (23, 45, 53... carry nothing else);
// posts `code` with {error, transaction id}.
class CGcTestTrans : public GcTransaction {
public:
    CGcTestTrans(uint32_t kind, uint32_t command, uint32_t code)
        : GcTransaction(kind, GC_PROTOCOL_AUTH), m_command(command), m_code(code) {
        m_reply = m_result;
        m_replyBytes = sizeof m_result;
        m_result[1] = m_transId;
    }
    void Send() override {
        const uintptr_t args[] = {m_command, m_transId};
        (void)GcAuthSendArgs(args, 2);
    }
    void Complete() override { PostResult(m_code); }

    uint32_t m_command;
    uint32_t m_code;
    uint32_t m_result[2] = {};
};

class GcClientTest : public testing::Test {
public:
    static inline uint64_t s_clock = 0;
    static inline std::vector<GcTestEvent> s_events;
    static inline std::deque<std::function<void()>> s_calls;
    // GcAuthGetStatus as of the last step (1 before the layer runs).
    static inline int32_t s_authStatus = 1;
    static inline uint32_t s_authId = 0;

protected:
    void SetUp() override {
        m_archive = ExeFileTestOpenDefaultArchive(m_dir, &m_archivePath);
        ASSERT_NE(m_archive, nullptr);
        ASSERT_TRUE(m_auth.Start());
        ASSERT_TRUE(m_game.Start());
        s_clock = 1000;
        s_events.clear();
        s_calls.clear();
        s_authStatus = 1;
        Win32ClockSetManual(&s_clock);
        EventTestSetManualSchedule(true);
        EventTestSetQuitProc([] {});
        EventTestSetPlayback(false);
        EventTestReset();
    }

    void TearDown() override {
        if (EventTestGetContextCount()) {
            Call([] { GcShutdown(); });
            EventQuit();
            for (uint32_t i = 0; i < 20 && EventTestGetContextCount(); ++i)
                Step(16, 1 + i % 2);
        }
        EXPECT_EQ(EventTestGetContextCount(), 0u);
        EventTestSetQuitProc(nullptr);
        EventTestSetManualSchedule(false);
        Win32ClockSetManual(nullptr);
        EventTestReset();
        if (m_hostFileSet)
            Win32LookupSetHostFile(nullptr);
        if (m_archive) {
            EXPECT_TRUE(ExeFileTestArchiveQuiet(m_archive));
            HandleRelease(m_archive);
        }
    }

    // Creates the client context; inside its first step the layer starts against the loopback
    // authentication server (explicit address) with the game server's port as the layer's port.
    void StartClient(const std::function<void()>& beforeInit = nullptr, uint16_t authPort = 0) {
        EventContextCreate(OnCreate, 0, nullptr, nullptr);
        std::u16string address = u"127.0.0.1:";
        for (char c : std::to_string(authPort ? authPort : m_auth.Port()))
            address += char16_t(c);
        uint16_t gamePort = m_game.Port();
        Call([=] {
            if (beforeInit)
                beforeInit();
            GcSetAuthServer(address.c_str());
            ASSERT_TRUE(GcInitialize(gamePort));
        });
    }

    // As StartClient, but the authentication server is found by the host-name lookup, in the
    // host table file `hosts` (lines "name = a.b.c.d"); the layer's port is the server's.
    void StartClientByLookup(const std::string& hosts) {
        std::filesystem::path file = m_dir.Posix("hosts.ini");
        std::ofstream(file) << hosts;
        Win32LookupSetHostFile(file.c_str());
        m_hostFileSet = true;
        EventContextCreate(OnCreate, 0, nullptr, nullptr);
        uint16_t port = m_auth.Port();
        Call([=] {
            GcSetAuthServer(u"");
            ASSERT_TRUE(GcInitialize(port));
        });
    }

    // Runs fn inside the next step of the client context.
    static void Call(std::function<void()> fn) {
        s_calls.push_back(std::move(fn));
        ASSERT_TRUE(RunUntil([] { return s_calls.empty(); }));
    }

    // One step of the context after ms of context time.
    static void Step(uint32_t ms = 16, uint32_t worker = 1) {
        s_clock += ms;
        EventSchedule(ExeTimeGetMs(), worker);
    }

    // Steps (with a short real pause for the socket threads) until pred holds; bounded.
    template <typename Pred>
    static bool RunUntil(Pred pred, uint32_t stepMs = 16) {
        for (int i = 0; i < 4000; ++i) {
            if (pred())
                return true;
            Step(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    static std::vector<GcTestEvent> Events(uint32_t code) {
        std::vector<GcTestEvent> out;
        for (const GcTestEvent& event : s_events)
            if (event.code == code)
                out.push_back(event);
        return out;
    }

    static bool WaitEvent(uint32_t code, size_t count = 1) {
        return RunUntil([=] { return Events(code).size() >= count; });
    }

    // The current authentication connection is up (its hello arrived).
    static bool WaitAuthCurrent() {
        return RunUntil([] { return s_authStatus == 0; });
    }

    CExeFileTestDir m_dir;
    std::u16string m_archivePath;
    HArchive m_archive = nullptr;
    bool m_hostFileSet = false;
    CGcAuthServer m_auth;
    CRealmGameServer m_game;

private:
    static void OnCreate(const EvtHandlerHdr*, const void*) {
        EventRegisterHandler(EVENT_TICK, OnTick, 0);
        EventRegisterHandler(EVENT_APP, OnApp, 0);
    }

    static void OnTick(const EvtHandlerHdr*, const void*) {
        while (!s_calls.empty()) {
            std::function<void()> fn = std::move(s_calls.front());
            s_calls.pop_front();
            fn();
        }
        s_authStatus = GcIsInitialized() ? GcAuthGetStatus(&s_authId) : 1;
    }

    static void OnApp(const EvtHandlerHdr* hdr, const void* payload) {
        EventAppHeader app;
        memcpy(&app, payload, sizeof app);
        const auto* data = static_cast<const uint8_t*>(payload) + sizeof app;
        s_events.push_back(
            GcTestEvent{app.code, app.source, std::vector<uint8_t>(data, data + app.bytes)});
    }
};
