// The 1.x token assembler, token for token; the render-state lists the back end accepts; and the
// precompiled shader chunk's layout.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/amat/AmatAsm.h"
#include "tools/amat/AmatShader.h"

namespace {

// A refusal is recorded with the assembler's message but does not stop the test, so the comparison
// on whatever tokens came back still runs.
std::vector<uint32_t> Assemble(const std::string& source) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(AmatAssemble(source, &tokens, &error)) << error;
    return tokens;
}

// Copies the bit pattern: 1.0f gives 0x3F800000, where a cast would give 1.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Put together byte by byte, so neither the host's byte order nor the alignment of the offset
// matters. There is no bounds check: at + 3 must lie inside the bytes.
uint32_t ReadShader32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

}   // namespace

TEST(AmatAssemble, WritesTheTokensOfEachModel) {
    struct Case {
        const char* source;
        std::vector<uint32_t> tokens;
    };
    // In the operand tokens bits 16-19 of a destination are its write mask and bits 16-23 of a
    // source its swizzle, two bits a component. So r0.rgb has mask 7, and v1.xy has swizzle 0x54:
    // x, y, then y repeated. The result shift is a signed four-bit number in bits 24-27, 1 for _x2
    // and F (-1) for _d2; _sat sets bit 20, and the + of a co-issue sets bit 30 of the instruction
    // token.
    const Case cases[] = {
        {"ps_1_1\nmov r0, v0", {0xFFFF0101, 1, 0x800F0000, 0x90E40000, 0xFFFF}},
        {"vs_1_1 ; position only\n\n  mov oPos, v0  // as it comes",
         {0xFFFE0101, 1, 0xC00F0000, 0x90E40000, 0xFFFF}},
        // Saturate, write mask, negated biased source with a replicated swizzle.
        {"ps_1_1\nmad_sat r0.rgb, -t1_bias.a, c2, r1",
         {0xFFFF0101, 4, 0x80170000, 0xB3FF0001, 0xA0E40002, 0x80E40001, 0xFFFF}},
        // Co-issue, shifts, complement, sign-scaled source, a two-letter swizzle.
        {"ps_1_3\ntex t0\nmul_x2 r1.rgb, 1-t0, v1.xy\n+mov_d2 r1.a, t0_bx2",
         {0xFFFF0103, 66, 0xB00F0000, 5, 0x81070001, 0xB6E40000, 0x90540001, 0x40000001, 0x8F080001,
          0xB4E40000, 0xFFFF}},
        // Declarations, literals, output registers.
        {"vs_1_1\ndcl_texcoord1 v7\ndef c3, 1.0, -0.5, 0, 2\nm4x4 oPos, v0, c4\nmov oT2.xy, v7\n"
         "mov oD0, c3.w\nmov a0.x, v1",
         {0xFFFE0101, 31,          0x80010005, 0x900F0007, 81,         0xA00F0003,
          Bits(1.0f), Bits(-0.5f), Bits(0.0f), Bits(2.0f), 20,         0xC00F0000,
          0x90E40000, 0xA0E40004,  1,          0xE0030002, 0x90E40007, 1,
          0xD00F0000, 0xA0FF0003,  1,          0xB0010000, 0x90E40001, 0xFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Assemble(c.source), c.tokens);
    }
}

TEST(AmatAssemble, RefusesWhatIsNotAShaderNamingTheLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    // Several of these join parts that are accepted singly: 1- and _bx2 each pass in the test
    // above, but not on one source, and after _x2 it is the second shift that the message names.
    const Case cases[] = {
        {"", "no version"},
        {"mov r0, v0", "line 1: the first statement is not a version"},
        {"ps_2_0\nmov r0, v0", "line 1"},
        {"ps_1_1\nfoo r0, v0", "line 2: an unknown instruction 'foo'"},
        {"ps_1_1\nmov r0", "line 2: mov takes 2 operands"},
        {"ps_1_1\nmov r0, q0", "line 2: a bad source 'q0'"},
        {"ps_1_1\nmov r0.ar, v0", "line 2: a bad destination"},   // a mask out of order
        {"ps_1_1\nmov r0, v0.xyzwx", "line 2: a bad source"},
        {"ps_1_1\nmov r0, 1-v0_bx2", "line 2: a bad source"},
        {"ps_1_1\nmov_x2_x4 r0, v0", "line 2: a bad modifier 'x4'"},
        {"vs_1_1\n+mov r0, v0", "line 2: co-issue in a vertex shader"},
        {"ps_1_1\ndcl_position v0", "line 2: dcl outside a vertex shader"},
        {"vs_1_1\ndcl_colour v0", "line 2: an unknown usage 'colour'"},
        {"ps_1_1\ndef c0, 1, 2, x, 4", "line 2: 'x' is not a number"},
        {"ps_1_1\ndef r0, 1, 2, 3, 4", "line 2: def takes"},
        {"ps_1_1\nmov r0, , v0", "line 2: an empty operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Starts filled, so that the check for emptiness below proves that a refusal clears the
        // output and does not merely leave it untouched.
        std::vector<uint32_t> tokens = {1};
        std::string error;
        EXPECT_FALSE(AmatAssemble(c.source, &tokens, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(tokens.empty());
    }
}

TEST(AmatRenderStates, ListsOnlyTheManagedStatesAwayFromTheirDefaults) {
    std::vector<uint32_t> list;
    // Blending over the frame; the cull mode at its default is left out; fog colour in the
    // second mask word.
    ASSERT_TRUE(AmatRenderStates({{27, 1}, {20, 6}, {22, 3}, {19, 5}, {34, 0xFF808080}}, &list));
    // Two mask words, one bit a state, then the values in rising order of state, whatever order
    // they were given in: 19, 20 and 27 give 5, 6, 1, and state 34 is bit 34 - 32 = 2 of the
    // second word.
    EXPECT_EQ(list, (std::vector<uint32_t>{1u << 19 | 1u << 20 | 1u << 27, 1u << 2, 5, 6, 1,
                                           0xFF808080}));
    ASSERT_TRUE(AmatRenderStates({{8, 3}}, &list));
    // The masks are written even when no state is left, and the six words of the call before are
    // replaced, not added to.
    EXPECT_EQ(list, (std::vector<uint32_t>{0, 0}));
    EXPECT_FALSE(AmatRenderStates({{14, 1}}, &list));            // z writes: not managed
    EXPECT_FALSE(AmatRenderStates({{15, 0}, {15, 1}}, &list));   // named twice
    // Two 32-bit masks reach states 0 to 63, so 64 is the first that has no bit.
    EXPECT_FALSE(AmatRenderStates({{64, 1}}, &list));
}

TEST(AmatWriteShaderChunk, TablesPointAtTheirRecordsAndTheSizeCoversTheRest) {
    AmatShaderChunk chunk;
    chunk.samplers = {{1, {0x6, 3, 2}}};
    chunk.shaders = {{{0xFFFF0101, 0xFFFF}, {{"grModelColor", 0 | 1u << 16}}}};
    AmatPass pass;
    pass.samplers = {0};
    pass.sources = {0x101};
    pass.transforms = {0xFFFFFFFF};
    pass.stateWord = 1;
    chunk.techniques = {{"high", 0x0101, 0x0101, {pass}}};
    std::vector<uint8_t> bytes = AmatWriteShaderChunk(chunk);
    ASSERT_EQ(memcmp(bytes.data(), "DX9S", 4), 0);
    EXPECT_EQ(ReadShader32(bytes, 4), bytes.size() - 8);
    // The data without the tag and size is the same bytes, since self-relative offsets survive the
    // removal of the eight bytes before them.
    EXPECT_EQ(AmatShaderChunkData(chunk), std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
    auto target = [&](size_t field) { return field + ReadShader32(bytes, field); };
    // Two hops: the head's field leads to a table of offsets, and the table's first entry to the
    // record. Shaders, techniques and passes are reached in the same way.
    size_t sampler = target(target(12));
    EXPECT_EQ(ReadShader32(bytes, sampler), 1u);
    EXPECT_EQ(ReadShader32(bytes, sampler + 4), 3u);
    EXPECT_EQ(ReadShader32(bytes, target(sampler + 8) + 4), 3u);
    size_t shader = target(target(20));
    EXPECT_EQ(ReadShader32(bytes, target(shader + 12)), 0xFFFF0101u);
    EXPECT_EQ(ReadShader32(bytes, target(shader + 20)), 0x10000u);
    // The constant's name also takes two hops, through an array of name offsets, while the
    // technique's name below takes one.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[target(target(shader + 24))]),
                 "grModelColor");
    size_t technique = target(target(28));
    ASSERT_EQ(memcmp(&bytes[technique], "TECH", 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[target(technique + 8)]), "high");
    EXPECT_EQ(ReadShader32(bytes, technique + 24), 0x01010101u);
    size_t record = target(target(technique + 20));
    ASSERT_EQ(memcmp(&bytes[record], "PASS", 4), 0);
    // The pass above was given no shader, so the field must hold the marker and not 0, which would
    // be a valid index.
    EXPECT_EQ(ReadShader32(bytes, record + 28), AMAT_NO_SHADER);
    EXPECT_EQ(ReadShader32(bytes, target(record + 36)), 0x101u);
    EXPECT_EQ(ReadShader32(bytes, record + 44), 1u);
}
