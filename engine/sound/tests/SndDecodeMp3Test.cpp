/*
 * Checks the MP3 layer directly, without starting the sound system: reading the lead and trail
 * header, choosing between a whole decode and a stream, and the bytes both produce. Input is
 * either built by hand or encoded with lame, and WithHeader puts a header in front of it. The
 * whole decode of the same MP3 is the reference against which trimmed decodes and the played ring
 * are compared byte for byte. Mp3Startup has to run before a decoder opens, so the fixture calls
 * it in SetUp and the plain tests call it themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/sound/SndDecodeMp3.h"
#include "engine/sound/tests/SndMp3Testing.h"
#include "engine/sound/mp3/tests/Mp3Corpus.h"

namespace {

std::vector<uint8_t> WithHeader(std::vector<uint8_t> header, const std::vector<uint8_t>& mp3) {
    header.insert(header.end(), mp3.begin(), mp3.end());
    return header;
}

TEST(SndDecodeMp3, TheHeaderAndTheChoiceToStream) {
    // Four different bytes in the lead, so a mix-up in their order would show.
    std::vector<uint8_t> h = SndTestAmpHeader(0x01020304, 500);
    const uint8_t* p = h.data();
    uint32_t bytes = uint32_t(h.size());
    uint32_t header[2] = {9, 9};
    ASSERT_TRUE(SndParseAmpHeader(&p, &bytes, header));
    EXPECT_EQ(header[0], 0x01020304u);
    EXPECT_EQ(header[1], 500u);
    // The header is 11 bytes, a tag of 3 and two values of 4. The pointer moves past it and the
    // count drops by as much, here to 0.
    EXPECT_EQ(p, h.data() + 11);
    EXPECT_EQ(bytes, 0u);

    // The right tag but one byte short. The lead left by the call above must be cleared, and the
    // count must stay as it was.
    std::vector<uint8_t> ten = {'A', 'M', 'P', 1, 2, 3, 4, 5, 6, 7};
    p = ten.data();
    bytes = 10;
    EXPECT_FALSE(SndParseAmpHeader(&p, &bytes, header));
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(bytes, 10u);

    // Empty data (an empty file has no pointer) is no header and nothing to decode.
    Mp3Startup();
    p = nullptr;
    bytes = 0;
    EXPECT_FALSE(SndParseAmpHeader(&p, &bytes, header));
    static CSndMp3Decode s_decode;
    static CSndMp3Stream s_stream;
    EXPECT_FALSE(s_decode.Open(nullptr, 0));
    EXPECT_FALSE(s_stream.Open(nullptr, 0, true));

    std::vector<uint8_t> plain(0x40001, 0);
    std::vector<uint8_t> trimmed = SndTestAmpHeader(1105, 500);
    trimmed.resize(0x40001, 0);
    std::vector<uint8_t> untrimmed = SndTestAmpHeader(0, 0);
    untrimmed.resize(0x40001, 0);
    // Data streams above 0x40000 bytes, unless it loops and has a lead or trail to cut, which
    // needs the whole decode. A header with both at zero cuts nothing, so its loop streams. The
    // size comes from the bytes column, not from the vector.
    struct {
        const std::vector<uint8_t>* data;
        uint32_t bytes;
        bool loops;
        bool stream;
    } cases[] = {
        {&plain, 0x40000, false, false},  {&plain, 0x40001, false, true},
        {&plain, 0x40001, true, true},    {&trimmed, 0x40001, false, true},
        {&trimmed, 0x40001, true, false}, {&untrimmed, 0x40001, true, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(SndShouldStream(c.data->data(), c.bytes, c.loops), c.stream)
            << c.bytes << " " << c.loops << " " << (c.data == &plain);
}

class SndDecodeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, and the test body does not run.
        if (!Mp3TestHaveLame())
            GTEST_SKIP() << "lame is not installed: the MP3 corpus cannot be made";
        Mp3Startup();
    }
    CTestScratch m_scratch;
};

TEST_F(SndDecodeFiles, LeadAndTrailTrimWholeSampleFrames) {
    std::vector<uint8_t> mono =
        Mp3TestEncode(m_scratch.Folder(), Mp3TestSweep(44100, 1, 1.0), 44100, 1, "-b 64 -t");
    std::vector<uint8_t> stereo =
        Mp3TestEncode(m_scratch.Folder(), Mp3TestSweep(44100, 2, 1.0), 44100, 2, "-m j -b 128 -t");
    // Lead and trail count 16-bit values, front and back count bytes. Mono 1105 is 2210 bytes;
    // stereo 1105 rounds down to 1104 values, 2208 bytes.
    struct {
        const std::vector<uint8_t>* mp3;
        uint32_t lead, trail;
        size_t front, back;
    } cases[] = {
        {&mono, 1105, 500, 2210, 1000},
        {&stereo, 1106, 500, 2212, 1000},
        {&stereo, 1105, 501, 2208, 1000},   // odd counts would swap the channels
    };
    for (auto& c : cases) {
        std::vector<uint8_t> whole = SndTestDecodeWhole(*c.mp3);
        std::vector<uint8_t> cut =
            SndTestDecodeWhole(WithHeader(SndTestAmpHeader(c.lead, c.trail), *c.mp3));
        // Keeps the unsigned subtraction in the next check from wrapping.
        ASSERT_GT(whole.size(), c.front + c.back);
        ASSERT_EQ(cut.size(), whole.size() - c.front - c.back) << c.lead;
        EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin() + ptrdiff_t(c.front)))
            << c.lead;
    }

    // Lead and trail that reach the decoded length leave nothing, however large they are.
    size_t values = SndTestDecodeWhole(mono).size() / 2;
    // The sum must not be taken in 32 bits: 0x80000000 twice would wrap to 0 and look like no trim
    // at all.
    struct {
        uint32_t lead, trail;
    } all[] = {{uint32_t(values), 0},
               {uint32_t(values) - 10, 10},
               {0xFFFFFFFF, 0xFFFFFFFF},
               {0x80000000, 0x80000000}};
    for (auto& c : all)
        EXPECT_TRUE(SndTestDecodeWhole(WithHeader(SndTestAmpHeader(c.lead, c.trail), mono)).empty())
            << c.lead;
    // One value fewer than the full length leaves a single mono value, 2 bytes.
    EXPECT_EQ(
        SndTestDecodeWhole(WithHeader(SndTestAmpHeader(uint32_t(values) - 11, 10), mono)).size(),
        2u);
}

TEST_F(SndDecodeFiles, AStreamOpensAfterTheHeader) {
    std::vector<uint8_t> mp3 =
        Mp3TestEncode(m_scratch.Folder(), Mp3TestSines(44100, 2, 0.5), 44100, 2, "-m j -b 128 -t");
    // A lead whose bytes read as a frame header of another length.
    std::vector<uint8_t> header = SndTestAmpHeader(0, 0);
    // Bytes 3 to 6 are the lead, directly after the tag. A stream that searched for its first
    // frame from the start of the data would stop here.
    header[3] = 0xFF, header[4] = 0xFB, header[5] = 0x50, header[6] = 0x44;
    static CSndMp3Stream s_plain, s_headed;
    ASSERT_TRUE(s_plain.Open(mp3.data(), uint32_t(mp3.size()), false));
    std::vector<uint8_t> headed = WithHeader(header, mp3);
    ASSERT_TRUE(s_headed.Open(headed.data(), uint32_t(headed.size()), false));
    // Eight chunks are 36,864 bytes, well within the 88,200 of half a second in stereo. Equal
    // output also shows that the stream skips the header without trimming by its lead.
    std::vector<uint8_t> a(4608 * 8), b(4608 * 8);
    uint32_t written;
    EXPECT_TRUE(s_plain.Read(a.data(), uint32_t(a.size()), &written));
    EXPECT_TRUE(s_headed.Read(b.data(), uint32_t(b.size()), &written));
    EXPECT_EQ(a, b);
}

TEST(SndDecodeMp3, ALoopingStreamWhoseDataYieldsNothingEnds) {
    Mp3Startup();
    // One frame header and side information whose main data lies before the data.
    std::vector<uint8_t> data = {0xFF, 0xFB, 0x90, 0x44, 0xFF, 0x80};
    // 4 bytes of header and 32 of side information. The first nine bits of the latter are all
    // ones, which places the main data 511 bytes back, before the 36 bytes there are.
    data.resize(4 + 32, 0);
    static CSndMp3Stream s_stream;
    ASSERT_TRUE(s_stream.Open(data.data(), uint32_t(data.size()), true));
    // Filled with a value other than zero, so the silence found below was written by Read.
    std::vector<uint8_t> dest(4608, 0x55);
    uint32_t written = 0;
    // Opening succeeds, since there is a frame header; the first read then has to report the end,
    // or a loop over data without sound would go round forever.
    EXPECT_FALSE(s_stream.Read(dest.data(), uint32_t(dest.size()), &written));
    EXPECT_EQ(written, dest.size());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](uint8_t v) { return v == 0; }));
}

TEST_F(SndDecodeFiles, ARingRefilledBehindThePlayPositionHasNoGap) {
    std::vector<uint8_t> mp3 =
        Mp3TestEncode(m_scratch.Folder(), Mp3TestSines(44100, 2, 6.0), 44100, 2, "-m j -b 96 -t");
    std::vector<uint8_t> linear = SndTestDecodeWhole(mp3);
    static CSndMp3Stream s_stream;
    ASSERT_TRUE(s_stream.Open(mp3.data(), uint32_t(mp3.size()), false));
    ASSERT_EQ(s_stream.ChunkBytes(), 4608u);
    // The ring is 700,416 bytes and six seconds of stereo are about 1,058,400, so playing it all
    // takes the position past the wrap.
    ASSERT_EQ(s_stream.BufferBytes(), 152u * 4608u);
    std::vector<uint8_t> ring(s_stream.BufferBytes());
    ASSERT_TRUE(s_stream.Fill(ring.data()));

    // Play the ring as a device would, refilling every 166 ms of play (29,282 bytes).
    std::vector<uint8_t> played;
    uint32_t play = 0;
    bool more = true;
    // The length bound ends the loop even if the stream never reports its end; the check after it
    // tells the two exits apart.
    while (more && played.size() < linear.size() + ring.size()) {
        // A step is about 6.35 chunks, so refills come with the play position inside a chunk.
        for (uint32_t i = 0; i < 29282; ++i) {
            played.push_back(ring[play]);
            play = (play + 1) % uint32_t(ring.size());
        }
        // Only bytes already played may be replaced. Overwriting any ahead of the position would
        // show as a difference from the whole decode.
        s_stream.Refill(ring.data(), play, &more);
    }
    EXPECT_FALSE(more);
    // Past the end of the data the buffer plays once more to its end and stops.
    played.insert(played.end(), ring.begin() + play, ring.end());
    // The comparison reads as many bytes from the played data as the whole decode has; what
    // follows them is not compared.
    ASSERT_GE(played.size(), linear.size());
    EXPECT_TRUE(std::equal(linear.begin(), linear.end(), played.begin()));
}

}   // namespace
