#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "net/msg/Msg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian byte builder for records and expected wire bytes.
struct Builder {
    Bytes v;
    Builder& U8(uint32_t x) {
        v.push_back(uint8_t(x));
        return *this;
    }
    Builder& U16(uint32_t x) { return U8(x).U8(x >> 8); }
    Builder& U32(uint32_t x) { return U16(x).U16(x >> 16); }
    Builder& Raw(std::initializer_list<uint8_t> b) {
        v.insert(v.end(), b);
        return *this;
    }
    Builder& Fill(uint32_t n, uint8_t b = 0) {
        v.insert(v.end(), n, b);
        return *this;
    }
    // A string slot of `chars` characters, NUL-padded.
    Builder& Str(const char16_t* s, uint32_t chars) {
        uint32_t len = std::char_traits<char16_t>::length(s);
        for (uint32_t i = 0; i < chars; ++i)
            U16(i < len ? s[i] : 0);
        return *this;
    }
};

std::string Quote(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            out += '\\';
        out += c;
    }
    return out;
}

// One definition holding every field type, with a structure array at its end.
const uint32_t kAllTypes[] = {
    7,
    0x000,   // word (type 0)
    0x001,   // word
    0x002,   // two words
    0x003,   // three words
    0x104,   // 1-byte integer
    0x308,   // 3-byte integer
    0x305,   // 3 fixed bytes
    0x209,   // 2 fixed bytes
    0x41b,   // up to 4 elements of 2 bytes
    0x006,   // ... their bytes, slot 8
    0x417,   // string slot of 4 characters
    0x20b,   // up to 2 single bytes
    0x00a,   // ... their bytes, slot 2
    0x20c,   // up to 2 items of:
    0x104,   //   1-byte integer
    0x217,   //   string slot of 2 characters
};
const uint32_t kAllTypesCount = std::size(kAllTypes);

Bytes AllTypesRecord() {
    Builder b;
    b.U32(7).U32(0xA1A2A3A4).U32(0x11223344).U32(1).U32(2).U32(3).U32(4).U32(5);
    b.U32(0x7F).U32(0xABCDEF).Raw({'a', 'b', 'c'}).Raw({0xDE, 0xAD});
    b.U32(3).Raw({0x10, 0x11, 0x12, 0x13, 0x14, 0x15}).Fill(2);
    b.Str(u"hi", 4);
    b.U32(0).Fill(2);
    b.U32(2).U32(5).Str(u"x", 2).U32(6).Str(u"", 2);
    return b.v;
}

Bytes AllTypesWire() {
    return Builder()
        .Raw({0x07, 0x00})
        .Raw({0xA4, 0xA3, 0xA2, 0xA1})
        .Raw({0x44, 0x33, 0x22, 0x11})
        .Raw({1, 0, 0, 0, 2, 0, 0, 0})
        .Raw({3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0})
        .Raw({0x7F})
        .Raw({0xEF, 0xCD, 0xAB})
        .Raw({'a', 'b', 'c'})
        .Raw({0xDE, 0xAD})
        .Raw({3, 0, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15})
        .Raw({2, 0, 'h', 0, 'i', 0})
        .Raw({0, 0})
        .Raw({2})
        .Raw({5, 1, 0, 'x', 0})
        .Raw({6, 0, 0})
        .v;
}

// Receives into a zeroed record from a fixed table of definitions.
struct Receiver {
    std::map<uint32_t, std::vector<uint32_t>> defs;
    Bytes record;
    std::vector<Bytes> got;
    uint32_t keep = 0;   // bytes of each dispatched record to keep
    bool accept = true;

    static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
        auto* self = static_cast<Receiver*>(param);
        auto it = self->defs.find(id);
        if (it == self->defs.end())
            return false;
        *cmds = it->second.data();
        *count = uint32_t(it->second.size());
        return true;
    }
    static bool Dispatch(void* param, const void* record) {
        auto* self = static_cast<Receiver*>(param);
        const auto* p = static_cast<const uint8_t*>(record);
        self->got.emplace_back(p, p + self->keep);
        return self->accept;
    }
    CMsgUnpacker Make(uint32_t recordBytes, uint8_t fill = 0) {
        record.assign(recordBytes, fill);
        return CMsgUnpacker(record.data(), recordBytes, MsgUnpackHooks{Lookup, Dispatch, this});
    }
};

Bytes Wire(const Bytes& clientWire) {
    // Server messages carry the same bytes without the client flag.
    Bytes w = clientWire;
    w[1] &= 0x7f;
    return w;
}

}   // namespace

TEST(MsgDefGetMaxBytes, SizesEveryLayout) {
    struct Case {
        std::vector<uint32_t> cmds;
        uint32_t maxField;
        uint32_t bytes;
    } cases[] = {
        {{1}, 512, 4},
        {{1, 0x404, 0x104, 0x000}, 512, 16},
        {{1, 0x002, 0x003}, 512, 24},
        {{1, 0x505}, 512, 9},   // no padding after odd fixed bytes
        {{1, 0x20005}, 512, 516},
        {{1, 0x1417}, 512, 44},
        {{1, 0x102b, 0x6}, 512, 72},   // 16 elements of 4 bytes
        {{1, 0x10000b, 0xa}, 4096, 4104},
        {{1, 0x80017}, 4096, 4100},   // 2048 characters fill a 4096 slot
        {{1, 0xa0c, 0x404}, 512, 4 + 4 + 4 * 11},
        {{1, 0x400c, 0x417, 0x41b, 0x6}, 512, 8 + 20 * 65},
        {std::vector<uint32_t>(kAllTypes, kAllTypes + kAllTypesCount), 512, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsgDefGetMaxBytes(c.cmds.data(), uint32_t(c.cmds.size()), c.maxField), c.bytes)
            << "first field " << std::hex << (c.cmds.size() > 1 ? c.cmds[1] : 0);
}

TEST(MsgDefGetMaxBytesDeathTest, RejectsBrokenLayouts) {
    struct Case {
        std::vector<uint32_t> cmds;
        const char* text;
    } cases[] = {
        {{1, 0x004}, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {{1, 0x504}, "cmdBytes <= sizeof(dword)"},
        {{1, 0x20105}, "cmdBytes && (cmdBytes <= maxFieldBytes)"},
        {{1, 0x006}, "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0x10217}, "strChars && (strChars <= maxFieldBytes / sizeof(wchar))"},
        {{1, 0x317}, "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))"},
        {{1, 0x407}, "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)"},
        {{1, 0x00b, 0x006}, "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0x1011b, 0x006}, "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0xfffffffb, 0x006}, "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, 0x41b}, "!lastFieldMaxVarBytes"},
        {{1, 0x41b, 0x404, 0x006}, "!lastFieldMaxVarBytes"},
        {{1, 0x41b, 0x41b, 0x006}, "!lastFieldMaxVarBytes"},
        {{1, 0x10c, 0x104, 0x10c, 0x104}, "!structCmdStartBytes"},
        {{1, 0x810c, 0x104}, "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {{1, 0x00c, 0x104}, "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {{1, 0x10c}, "structItemBytes"},
        {{1, 0x00d}, "No valid case for switch variable 'cmds[i]'"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(MsgDefGetMaxBytes(c.cmds.data(), uint32_t(c.cmds.size()), 512), Quote(c.text))
            << c.text;
}

TEST(MsgPack, EveryFieldTypeFromRecordAndArgs) {
    Bytes record = AllTypesRecord();
    ASSERT_EQ(record.size(), 91u);
    Bytes wire;
    MsgPackRecord(kAllTypes, kAllTypesCount, record.data(), uint32_t(record.size()), wire);
    Bytes expected = AllTypesWire();
    expected[1] |= 0x80;
    EXPECT_EQ(wire, expected);

    const uint8_t fixed3[] = {'a', 'b', 'c'}, fixed2[] = {0xDE, 0xAD};
    const uint8_t var[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    const uintptr_t args[] = {7,
                              0xA1A2A3A4,
                              0x11223344,
                              1,
                              2,
                              3,
                              4,
                              5,
                              0x7F,
                              0xABCDEF,
                              uintptr_t(fixed3),
                              uintptr_t(fixed2),
                              3,
                              uintptr_t(var),
                              uintptr_t(u"hi"),
                              0,
                              uintptr_t(var),
                              2,
                              5,
                              uintptr_t(u"x"),
                              6,
                              uintptr_t(u"")};
    Bytes fromArgs;
    MsgPackArgs(kAllTypes, kAllTypesCount, args, std::size(args), fromArgs);
    EXPECT_EQ(fromArgs, expected);
}

TEST(MsgPack, SmallCases) {
    struct Case {
        std::vector<uint32_t> cmds;
        Bytes record;
        Bytes wire;
    } cases[] = {
        {{0x1234}, Builder().U32(0x1234).v, {0x34, 0x92}},
        // Only the low byte of a 1-byte integer travels.
        {{2, 0x104}, Builder().U32(2).U32(0xFFFFFF7F).v, {0x02, 0x80, 0x7F}},
        {{2, 0x417}, Builder().U32(2).Str(u"", 4).v, {0x02, 0x80, 0, 0}},
        {{2, 0x1417},
         Builder().U32(2).Str(u"abcdefghijklmnopqrs", 20).v,
         Builder().Raw({0x02, 0x80, 19, 0}).Str(u"abcdefghijklmnopqrs", 19).v},
        // An empty structure array ends the message; the record size is not checked.
        {{2, 0x40c, 0x404}, Builder().U32(2).U32(0).v, {0x02, 0x80, 0}},
        // One item of two: the record still holds both slots, the second is not sent.
        {{2, 0x20c, 0x104}, Builder().U32(2).U32(1).U32(9).U32(0xEE).v, {0x02, 0x80, 1, 9}},
    };
    for (const Case& c : cases) {
        Bytes wire;
        MsgPackRecord(c.cmds.data(), uint32_t(c.cmds.size()), c.record.data(),
                      uint32_t(c.record.size()), wire);
        EXPECT_EQ(wire, c.wire) << "message " << c.cmds[0];
    }
}

TEST(MsgPackDeathTest, RecordsThatBreakTheDefinition) {
    const uint32_t str[] = {2, 0x417};
    Bytes noNul = Builder().U32(2).Str(u"abcd", 4).v;
    Bytes out;
    EXPECT_DEATH(MsgPackRecord(str, 2, noNul.data(), uint32_t(noNul.size()), out),
                 Quote("strLen < MSG_FIELD_COUNT_GET(*cmd)"));
    const uint32_t var[] = {2, 0x41b, 0x006};
    Bytes tooMany = Builder().U32(2).U32(5).Fill(8).v;
    EXPECT_DEATH(MsgPackRecord(var, 3, tooMany.data(), uint32_t(tooMany.size()), out),
                 "varBytes <= maxVarBytes");
    const uint32_t items[] = {2, 0x20c, 0x104};
    Bytes threeItems = Builder().U32(2).U32(3).Fill(8).v;
    EXPECT_DEATH(MsgPackRecord(items, 3, threeItems.data(), uint32_t(threeItems.size()), out),
                 Quote("structCount <= MSG_FIELD_COUNT_GET(*cmd)"));
    // Records one byte short and one byte long; the short one would have been read past.
    const uint32_t words[] = {0x8002, 0x001, 0x002};
    Bytes exact = Builder().U32(2).Fill(12).v;
    Bytes shortRecord(exact.begin(), exact.end() - 1), longRecord = exact;
    longRecord.push_back(0);
    EXPECT_DEATH(MsgPackRecord(words, 3, shortRecord.data(), uint32_t(shortRecord.size()), out),
                 "MsgDefErr: 2");
    EXPECT_DEATH(MsgPackRecord(words, 3, longRecord.data(), uint32_t(longRecord.size()), out),
                 "MsgDefErr: 2");
}

TEST(MsgPackDeathTest, ArgumentListsThatBreakTheDefinition) {
    const uint32_t cmds[] = {2, 0x41b, 0x006};
    const uint8_t data[8] = {};
    const uintptr_t tooFew[] = {2, 1};
    const uintptr_t tooMany[] = {2, 1, uintptr_t(data), 9};
    const uintptr_t overCount[] = {2, 5, uintptr_t(data)};
    Bytes out;
    EXPECT_DEATH(MsgPackArgs(cmds, 3, tooFew, 2, out), "MsgDefErr: 2");
    EXPECT_DEATH(MsgPackArgs(cmds, 3, tooMany, 4, out), "MsgDefErr: 2");
    EXPECT_DEATH(MsgPackArgs(cmds, 3, overCount, 3, out),
                 Quote("*msg <= MSG_FIELD_COUNT_GET(*cmd)"));
}

TEST(MsgUnpack, SameRecordAtEverySplitDispatchedOnce) {
    const Bytes wire = Wire(AllTypesWire());
    const Bytes expected = AllTypesRecord();
    Receiver rx;
    rx.defs[7].assign(kAllTypes, kAllTypes + kAllTypesCount);
    rx.keep = uint32_t(expected.size());
    for (size_t split = 0; split <= wire.size(); ++split) {
        rx.got.clear();
        CMsgUnpacker unpacker = rx.Make(99);
        EXPECT_TRUE(unpacker.Feed(wire.data(), uint32_t(split)));
        EXPECT_TRUE(unpacker.Feed(wire.data() + split, uint32_t(wire.size() - split)));
        ASSERT_EQ(rx.got.size(), 1u) << "split at " << split;
        EXPECT_EQ(rx.got[0], expected) << "split at " << split;
    }
    // Byte by byte, then two messages in one chunk.
    rx.got.clear();
    CMsgUnpacker unpacker = rx.Make(99);
    for (uint8_t b : wire)
        EXPECT_TRUE(unpacker.Feed(&b, 1));
    Bytes twice = wire;
    twice.insert(twice.end(), wire.begin(), wire.end());
    EXPECT_TRUE(unpacker.Feed(twice.data(), uint32_t(twice.size())));
    ASSERT_EQ(rx.got.size(), 3u);
    EXPECT_EQ(rx.got[2], expected);
}

TEST(MsgUnpack, IntegersZeroExtendAndUnusedSlotsKeepOldBytes) {
    Receiver rx;
    rx.defs[1] = {1, 0x104, 0x204};
    rx.defs[6] = {6, 0x40c, 0x404};
    rx.keep = 24;
    CMsgUnpacker unpacker = rx.Make(24, 0xEE);
    const uint8_t ints[] = {1, 0, 0x7F, 0x34, 0x12};
    const uint8_t items[] = {6, 0, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    ASSERT_TRUE(unpacker.Feed(ints, sizeof(ints)));
    ASSERT_TRUE(unpacker.Feed(items, sizeof(items)));
    ASSERT_EQ(rx.got.size(), 2u);
    Bytes first = Builder().U32(1).U32(0x7F).U32(0x1234).Fill(12, 0xEE).v;
    EXPECT_EQ(rx.got[0], first);
    Bytes second = Builder().U32(6).U32(3).U32(1).U32(2).U32(3).Fill(4, 0xEE).v;
    EXPECT_EQ(rx.got[1], second);
}

TEST(MsgUnpack, ProtocolFailuresStopReceiving) {
    struct Case {
        const char* what;
        Bytes wire;
        bool ok;
    } cases[] = {
        {"string one shorter than its slot", {4, 0, 3, 0, 'a', 0, 'b', 0, 'c', 0}, true},
        {"string length equal to its slot", {4, 0, 4, 0}, false},
        {"string length far above its slot", {4, 0, 0xff, 0xff}, false},
        {"element count at its maximum", {5, 0, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {"element count above its maximum", {5, 0, 5, 0}, false},
        {"item count at its maximum", {6, 0, 2, 1, 2}, true},
        {"item count above its maximum", {6, 0, 3}, false},
        {"undefined id", {9, 0}, false},
        {"id beyond every table", {0xff, 0x7f}, false},
        {"client flag from the server", {4, 0x80, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Receiver rx;
        rx.defs[4] = {4, 0x417};
        rx.defs[5] = {5, 0x41b, 0x006};
        rx.defs[6] = {6, 0x20c, 0x104};
        CMsgUnpacker unpacker = rx.Make(64);
        EXPECT_EQ(unpacker.Feed(c.wire.data(), uint32_t(c.wire.size())), c.ok) << c.what;
        EXPECT_EQ(rx.got.size(), c.ok ? 1u : 0u) << c.what;
        if (!c.ok) {
            // Once failed, nothing more is read.
            const uint8_t good[] = {6, 0, 0};
            EXPECT_FALSE(unpacker.Feed(good, sizeof(good))) << c.what;
            EXPECT_TRUE(rx.got.empty()) << c.what;
        }
    }
}

TEST(MsgUnpack, RefusedDispatchAndUndersizedRecordFail) {
    Receiver rx;
    rx.defs[4] = {4, 0x417};
    rx.accept = false;
    CMsgUnpacker refused = rx.Make(64);
    const uint8_t wire[] = {4, 0, 1, 0, 'a', 0};
    EXPECT_FALSE(refused.Feed(wire, sizeof(wire)));
    EXPECT_EQ(rx.got.size(), 1u);

    // A record smaller than the definition's slots is refused rather than overrun.
    Receiver small;
    small.defs[4] = {4, 0x417};
    CMsgUnpacker unpacker = small.Make(8);
    EXPECT_FALSE(unpacker.Feed(wire, sizeof(wire)));
    EXPECT_TRUE(small.got.empty());
}
