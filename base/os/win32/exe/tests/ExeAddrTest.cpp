#include "base/os/win32/exe/ExeAddr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "platform/win32/Win32Lookup.h"

namespace {
std::u16string AddrText(const ExeAddr& addr, uint32_t format = EXE_ADDR_FORMAT_WITH_PORT) {
    char16_t text[32];
    ExeAddrToString(&addr, text, 32, format);
    return text;
}
}   // namespace

// The text's octets fill the address from its most significant byte; a port in the text wins
// over the default; what is not an address or a usable port fails.
TEST(ExeAddrParse, ReadsDottedTextWithOptionalPort) {
    struct Case {
        const char16_t* text;
        uint32_t defaultPort;
        const char16_t* want;   // null: fails
    };
    for (const Case& c : {
             Case{u"127.0.0.1", 6112, u"127.0.0.1:6112"},
             Case{u"10.1", 80, u"10.1.0.0:80"},
             Case{u"9", 80, u"9.0.0.0:80"},
             Case{u" \t1.2.3.4:80", 6112, u"1.2.3.4:80"},
             Case{u"1.2.3.4:0x50", 6112, u"1.2.3.4:80"},
             Case{u"1.2.3.4:010", 6112, u"1.2.3.4:8"},
             Case{u"1.2.3.4:65535", 6112, u"1.2.3.4:65535"},
             Case{u"1.2.3.4 rest", 6112, u"1.2.3.4:6112"},
             Case{u"255.255.255.255", 1, u"255.255.255.255:1"},
             Case{u"1.2.3.4:0", 6112, nullptr},
             Case{u"1.2.3.4:65536", 6112, nullptr},
             Case{u"1.2.3.4:99999999999", 6112, nullptr},
             Case{u"1.2.3.4:", 6112, nullptr},
             Case{u"1.2.3.4", 0, nullptr},
             Case{u"1.2.3.4", 70000, nullptr},
             Case{u"0.0.0.0", 6112, nullptr},
             Case{u"256.1.1.1", 6112, nullptr},
             Case{u"1.2.3.4.5", 6112, nullptr},
             Case{u"1..2", 6112, nullptr},
             Case{u"1.2.", 6112, nullptr},
             Case{u"1.2.3.4x", 6112, nullptr},
             Case{u"host", 6112, nullptr},
             Case{u"", 6112, nullptr},
         }) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ExeAddr addr;
        memset(&addr, 0xCD, sizeof(addr));
        int ok = ExeAddrParse(&addr, c.text, c.defaultPort);
        EXPECT_EQ(ok, c.want ? 1 : 0);
        if (c.want) {
            EXPECT_EQ(AddrText(addr), c.want);
        }
        for (uint8_t byte : addr.zero)
            EXPECT_EQ(byte, 0);
    }
}

// The layout that crosses to the socket calls: family 2, then port and address as on the wire.
TEST(ExeAddrParse, LaysTheAddressOutAsOnTheWire) {
    ExeAddr addr;
    ASSERT_EQ(ExeAddrParse(&addr, u"127.0.0.1:6112", 0), 1);
    uint8_t bytes[sizeof(ExeAddr)];
    memcpy(bytes, &addr, sizeof(addr));
    const uint8_t want[8] = {2, 0, 0x17, 0xE0, 127, 0, 0, 1};
    EXPECT_EQ(memcmp(bytes, want, 8), 0);
    EXPECT_EQ(ExeAddrGetPort(&addr), 6112u);
    ExeAddrSetPort(0x1234, &addr);
    memcpy(bytes, &addr, sizeof(addr));
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0x34);
}

TEST(ExeAddrToString, FormatsAndCuts) {
    ExeAddr addr;
    ASSERT_EQ(ExeAddrParse(&addr, u"192.168.10.200:6112", 0), 1);
    EXPECT_EQ(AddrText(addr, EXE_ADDR_FORMAT_ADDRESS), u"192.168.10.200");
    EXPECT_EQ(AddrText(addr, EXE_ADDR_FORMAT_WITH_PORT), u"192.168.10.200:6112");
    char16_t small[8];
    ExeAddrToString(&addr, small, 8, EXE_ADDR_FORMAT_WITH_PORT);
    EXPECT_EQ(std::u16string(small), u"192.168");
}

TEST(ExeAddrDeathTest, UnknownFormatEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ExeAddr addr{};
    char16_t text[32];
    EXPECT_DEATH(ExeAddrToString(&addr, text, 32, 2), "format < arrsize");
}

// Addresses order by their u32 as it lies in memory, then by the stored port; equality
// ignores the port.
TEST(ExeAddrCompare, OrdersByAddressThenPort) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
        bool equal;
    };
    for (const Case& c :
         {Case{u"1.2.3.4:80", u"1.2.3.4:80", 0, true}, Case{u"1.2.3.4:80", u"1.2.3.4:81", -1, true},
          Case{u"1.2.3.5:80", u"1.2.3.4:80", 1, false},
          Case{u"2.0.0.0:80", u"1.0.0.1:80", -1, false}}) {
        ExeAddr a, b;
        ASSERT_EQ(ExeAddrParse(&a, c.a, 1), 1);
        ASSERT_EQ(ExeAddrParse(&b, c.b, 1), 1);
        int result = ExeAddrCompare(&a, &b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << std::string(c.a, c.a + 10);
        EXPECT_EQ(ExeAddrEqual(&a, &b), c.equal);
    }
}

// ---- Lookups ----

namespace {
struct CLookupResult {
    uintptr_t userValue;
    std::u16string name;
    std::vector<std::u16string> addrs;
};

std::mutex s_lookupLock;
std::vector<CLookupResult> s_lookups;

void RecordLookup(uintptr_t userValue, const char16_t* name, uint32_t count, const ExeAddr* addrs) {
    CLookupResult result{userValue, name, {}};
    EXPECT_EQ(count == 0, addrs == nullptr);
    for (uint32_t i = 0; i < count; ++i)
        result.addrs.push_back(AddrText(addrs[i]));
    std::lock_guard<std::mutex> guard(s_lookupLock);
    s_lookups.push_back(result);
}

class ExeAddrLookupTest : public testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(s_lookupLock);
        s_lookups.clear();
        m_pending = ExeGetPerfCounter(IOPERF_LOOKUPS_PENDING);
    }
    void TearDown() override {
        ExeAddrSetLookupHold(false);
        unsetenv("QV_HOSTS");
        Win32LookupSetHostFile(nullptr);
        EXPECT_TRUE(ExeTestWaitUntil(
            [&] { return ExeGetPerfCounter(IOPERF_LOOKUPS_PENDING) == m_pending; }));
    }
    static bool WaitForCount(size_t count) {
        return ExeTestWaitUntil([&] {
            std::lock_guard<std::mutex> guard(s_lookupLock);
            return s_lookups.size() >= count;
        });
    }
    static CLookupResult Find(uintptr_t userValue) {
        std::lock_guard<std::mutex> guard(s_lookupLock);
        for (const CLookupResult& result : s_lookups)
            if (result.userValue == userValue)
                return result;
        return {};
    }
    uint32_t m_pending = 0;
};
}   // namespace

// Server names of the installation resolve from the host table without asking the system: the
// variable first, then "hosts.ini"; a port in the name replaces the default.
TEST_F(ExeAddrLookupTest, ResolvesThroughTheHostTable) {
    CExeTestDir dir;
    {
        std::ofstream hosts(dir.Posix("hosts.ini"));
        hosts << "; servers of this installation\n"
              << "File1.qvtest.local = 127.0.0.1\n"
              << "File3.qvtest.local = 127.0.0\n"
              << "File3.qvtest.local = 127.0.0.4\n"
              << "File2.qvtest.local=127.0.0.2 # second\n"
              << "File2.qvtest.local = 127.0.0.3";
    }
    Win32LookupSetHostFile(dir.Posix("hosts.ini").c_str());
    setenv("QV_HOSTS", "auth1.qvtest.local=127.0.0.9; file1.qvtest.local = 127.0.0.8", 1);
    uint32_t started = ExeGetPerfCounter(IOPERF_LOOKUPS_STARTED);

    uint32_t ids[4];
    ExeAddrLookup(&ids[0], RecordLookup, u"AUTH1.qvtest.local", 6112, 1);
    ExeAddrLookup(&ids[1], RecordLookup, u"file2.qvtest.local:80", 6112, 2);
    ExeAddrLookup(&ids[2], RecordLookup, u"File1.qvtest.local", 6112, 3);
    ExeAddrLookup(&ids[3], RecordLookup, u"file3.qvtest.local:0x1F90", 6112, 4);
    ASSERT_TRUE(WaitForCount(4));
    for (uint32_t id : ids)
        EXPECT_EQ(id & 1, 1u);
    EXPECT_EQ(ExeGetPerfCounter(IOPERF_LOOKUPS_STARTED) - started, 4u);

    EXPECT_EQ(Find(1).addrs, std::vector<std::u16string>{u"127.0.0.9:6112"});
    EXPECT_EQ(Find(1).name, u"AUTH1.qvtest.local");
    EXPECT_EQ(Find(2).addrs, (std::vector<std::u16string>{u"127.0.0.2:80", u"127.0.0.3:80"}));
    EXPECT_EQ(Find(3).addrs, std::vector<std::u16string>{u"127.0.0.8:6112"});   // the variable wins
    // A malformed entry is skipped, not taken for an address.
    EXPECT_EQ(Find(4).addrs, std::vector<std::u16string>{u"127.0.0.4:8080"});
    EXPECT_EQ(Find(4).name, u"file3.qvtest.local:0x1F90");
}

// A port in the host table replaces the one the caller asked for, and one named with the host:
// one machine answers for servers that listen on well-known ports.
TEST_F(ExeAddrLookupTest, TablePortReplacesTheCallersPort) {
    setenv("QV_HOSTS", "whoami.qvtest.local=127.0.0.5:6180;whoami.qvtest.local=127.0.0.6", 1);
    uint32_t ids[2];
    ExeAddrLookup(&ids[0], RecordLookup, u"whoami.qvtest.local", 80, 1);
    ExeAddrLookup(&ids[1], RecordLookup, u"whoami.qvtest.local:8080", 80, 2);
    ASSERT_TRUE(WaitForCount(2));
    EXPECT_EQ(Find(1).addrs, (std::vector<std::u16string>{u"127.0.0.5:6180", u"127.0.0.6:80"}));
    EXPECT_EQ(Find(2).addrs, (std::vector<std::u16string>{u"127.0.0.5:6180", u"127.0.0.6:8080"}));
}

// Cancelled lookups still call their procedure (with nothing), by id only that one, with 0 all
// of that procedure's; a port that does not fit fails without asking; a long name comes back cut.
TEST_F(ExeAddrLookupTest, CancelledAndUnusableLookupsStillCallTheirProcedure) {
    // The long name below is cut to 127 characters before it is looked up.
    std::u16string longName(200, u'x');
    std::string hosts =
        "a.qvtest.local=127.0.0.1;" + std::string(EXE_ADDR_NAME_CHARS - 1, 'x') + "=127.0.0.5";
    setenv("QV_HOSTS", hosts.c_str(), 1);
    ExeAddrSetLookupHold(true);
    uint32_t first, second, third;
    ExeAddrLookup(&first, RecordLookup, u"a.qvtest.local", 1, 1);
    ExeAddrLookup(&second, RecordLookup, u"a.qvtest.local", 1, 2);
    ExeAddrLookup(&third, RecordLookup, u"a.qvtest.local:70000", 1, 3);
    EXPECT_NE(first, second);
    ASSERT_TRUE(WaitForCount(1));
    EXPECT_TRUE(Find(3).addrs.empty());
    EXPECT_EQ(Find(3).userValue, 3u);

    ExeAddrCancelLookup(RecordLookup, second);
    ASSERT_TRUE(WaitForCount(2));
    EXPECT_EQ(Find(2).userValue, 2u);
    EXPECT_TRUE(Find(2).addrs.empty());
    ExeAddrCancelLookup(RecordLookup, 0);
    ASSERT_TRUE(WaitForCount(3));
    EXPECT_TRUE(Find(1).addrs.empty());

    ExeAddrSetLookupHold(false);
    ExeAddrLookup(nullptr, RecordLookup, (longName + u":abc").c_str(), 1, 5);
    ExeAddrLookup(nullptr, RecordLookup, u"a.qvtest.local", 7, 6);
    ASSERT_TRUE(WaitForCount(5));
    EXPECT_EQ(Find(5).name, longName.substr(0, EXE_ADDR_NAME_CHARS - 1));
    EXPECT_EQ(Find(5).addrs, std::vector<std::u16string>{u"127.0.0.5:1"});
    EXPECT_EQ(Find(6).addrs, std::vector<std::u16string>{u"127.0.0.1:7"});
}
