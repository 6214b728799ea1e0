#include "base/rtl/Bytes.h"

#include <gtest/gtest.h>

#include <cstring>

// The bytes sit at an odd address so that a reader that loads a whole word would misread or trap
// under the sanitizer, and their top bits are set so that a lost cast shows as sign extension.
TEST(Bytes, ReadsBothOrdersAtAnyAddress) {
    alignas(8) const uint8_t buffer[12] = {0x00, 0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
    const uint8_t* p = buffer + 1;
    EXPECT_EQ(BytesGetLe16(p), 0x9281u);
    EXPECT_EQ(BytesGetLe32(p), 0xB4A39281u);
    EXPECT_EQ(BytesGetLe64(p), 0xF8E7D6C5B4A39281ull);
    EXPECT_EQ(BytesGetBe16(p), 0x8192u);
    EXPECT_EQ(BytesGetBe32(p), 0x8192A3B4u);
}

TEST(Bytes, WritesOnlyTheirOwnBytesInTheirOrder) {
    struct Case {
        const char* name;
        void (*put)(uint8_t* p);
        uint8_t want[8];
        size_t bytes;
    };
    const Case cases[] = {
        {"Le16", [](uint8_t* p) { BytesPutLe16(p, 0x1234F281u); }, {0x81, 0xF2}, 2},
        {"Le32", [](uint8_t* p) { BytesPutLe32(p, 0xF1E2D3C4u); }, {0xC4, 0xD3, 0xE2, 0xF1}, 4},
        {"Le64",
         [](uint8_t* p) { BytesPutLe64(p, 0x8877665544332211ull); },
         {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
         8},
        {"Be16", [](uint8_t* p) { BytesPutBe16(p, 0x1234F281u); }, {0xF2, 0x81}, 2},
        {"Be32", [](uint8_t* p) { BytesPutBe32(p, 0xF1E2D3C4u); }, {0xF1, 0xE2, 0xD3, 0xC4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buffer[11];
        memset(buffer, 0x5A, sizeof(buffer));
        c.put(buffer + 1);
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(memcmp(buffer + 1, c.want, c.bytes), 0);
        for (size_t i = 1 + c.bytes; i < sizeof(buffer); ++i)
            EXPECT_EQ(buffer[i], 0x5A) << "byte " << i;
    }
}
