// The expansion of downloaded model files: the key-time and angle decoders, the chunk map into
// streams 2 and 11, the stepped type-5 expansion with its UI images, the skeleton's sections and
// the combination of animation files, over a scratch archive; damaged files never end the
// program.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/services/Chunk.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelProps.h"
#include "tools/model/ModelRealm.h"
#include "tools/model/ModelWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Looks for the text anywhere within a line, so callers can leave out the changing parts of a
// message.
bool Logged(const std::vector<std::u16string>& lines, const std::u16string& text) {
    for (const std::u16string& line : lines) {
        if (line.find(text) != std::u16string::npos)
            return true;
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice adds 1.
size_t CountLogged(const std::vector<std::u16string>& lines, const std::u16string& text) {
    size_t count = 0;
    for (const std::u16string& line : lines)
        count += line.find(text) != std::u16string::npos;
    return count;
}

// Returns the first chunk with the id, appending an empty one if there is none. The reference
// points into the vector, so a later call that appends may leave it dangling.
Bytes& Find(MdwChunks* chunks, uint32_t id) {
    for (auto& chunk : *chunks) {
        if (chunk.first == id)
            return chunk.second;
    }
    chunks->push_back({id, {}});
    return chunks->back().second;
}

// The name of an archive file is at most two UTF-16 units and a terminator; the string is built up
// to that terminator.
std::u16string IdPath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// A code changes the step, and the step changes the time. In the first byte 0x40 means plus, 0x80
// means more bytes follow, and 6 bits carry value; later bytes carry 7. So 0x45 0x41 0x40 is +5,
// +1, +0: steps 5, 6, 6 and times 5, 11, 17. With 0x07 last, the step is 6 - 7 = -1 and the time
// would fall to 10, which fails.
TEST(MdlDecompCodes, KeyTimesDecodeAsDeltasOfDeltas) {
    struct Case {
        Bytes codes;
        uint32_t count;
        std::vector<uint32_t> times;   // empty: fails
        const char16_t* message;       // null: none
    };
    // The five-byte cases test the 32-bit limit: four bytes carry 6 + 7 + 7 + 7 = 27 bits, so the
    // fifth may add 5. 0x1f shifted by 27 is 0xf8000000, while 0x20 no longer fits. The shorter
    // runs of 0x80 end while a further byte is still due, one level deeper each time.
    const Case cases[] = {
        {{0x45, 0x41, 0x40}, 3, {5, 11, 17}, nullptr},
        {{0x45, 0x41, 0x07}, 3, {}, u"parse error lvl(5)"},
        {{0x05}, 1, {0xfffffffbu}, nullptr},   // minus 5 wraps and is not below 0
        {{0xc1, 0x02}, 1, {129}, nullptr},     // 1 + 2 x 64
        {{0xc0, 0x80, 0x80, 0x80, 0x1f}, 1, {0xf8000000u}, nullptr},
        {{}, 1, {}, nullptr},   // a missing first byte is silent
        {{0x80}, 1, {}, u"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"},
        {{0x80, 0x80}, 1, {}, u"parse error lvl(1)"},
        {{0x80, 0x80, 0x80}, 1, {}, u"parse error lvl(2)"},
        {{0x80, 0x80, 0x80, 0x80}, 1, {}, u"parse error lvl(3)"},
        {{0x80, 0x80, 0x80, 0x80, 0x20}, 1, {}, u"parse error lvl(4)"},
    };
    for (const Case& c : cases) {
        CTestLogLines log;
        // The fill value makes an element that the decoder left unwritten differ from the expected
        // times.
        std::vector<uint32_t> out(c.count, 0xdeadbeef);
        uint32_t* cursor = out.data();
        const uint8_t* in = c.codes.data();
        int ok = ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &in, in + c.codes.size(), c.count);
        std::vector<std::u16string> lines = log.Take();
        EXPECT_EQ(ok, !c.times.empty()) << c.codes.size();
        if (ok) {
            EXPECT_EQ(out, c.times);
            // The decoder moves the caller's pointer, and the next section is read from there, so
            // it must stop right behind the last code.
            EXPECT_EQ(in, c.codes.data() + c.codes.size());
        }
        if (c.message) {
            EXPECT_TRUE(Logged(lines, c.message));
        } else if (!ok) {
            // A failure without a message in the table has to be silent, not just different from
            // the expected text.
            EXPECT_TRUE(lines.empty());
        }
    }
    // The decreasing value is named before the level.
    CTestLogLines log;
    // The same codes as the second case. The 10 and 11 in the message are the time that came out
    // and the one before it.
    const Bytes codes = {0x45, 0x41, 0x07};
    uint32_t out[3];
    uint32_t* cursor = out;
    const uint8_t* in = codes.data();
    EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &in, in + 3, 3));
    EXPECT_TRUE(Logged(log.Take(), u"decomp error 10 11 5 7"));
}

// The sign bit is the reverse of the key times' one: here 0x40 means minus. 0x43 after 2 is 2 - 3,
// or 0xffff, and 0x05 after 0xfffe wraps to 3. Unlike the key times, empty input is logged, as
// level 0.
TEST(MdlDecompCodes, SignedDeltasAreSixteenBitSteps) {
    struct Case {
        Bytes codes;
        uint16_t previous;
        int result;   // -1: fails
        int level;
    };
    // Three bytes are the most a step takes: 6 + 7 bits leave 3 for the third byte. 0xff 0xff 0x07
    // is minus (63 + 127 x 64 + 7 x 8192) = minus 65,535, which wraps from 0 to 1. A third byte of
    // 8 would add 65,536 and fails at level 3.
    const Case cases[] = {
        {{0x43}, 2, 0xffff, 0},         {{0x05}, 0xfffe, 3, 0}, {{0x81, 0x02}, 0, 129, 0},
        {{0xff, 0xff, 0x07}, 0, 1, 0},   // minus 0xffff
        {{0x81, 0x80, 0x08}, 0, -1, 3}, {{}, 0, -1, 0},         {{0x80}, 0, -1, 1},
        {{0x80, 0x80}, 0, -1, 2},
    };
    for (const Case& c : cases) {
        CTestLogLines log;
        uint16_t result = 0x1234;
        const uint8_t* in = c.codes.data();
        int ok = ExpandSignedDeltaVLEToWord(&in, in + c.codes.size(), &result, c.previous);
        std::vector<std::u16string> lines = log.Take();
        // For a failing case only the return value and the logged level matter; the result word is
        // not looked at.
        if (c.result < 0) {
            EXPECT_FALSE(ok);
            std::string expected =
                "ExpandSignedDeltaVLEToWord() parse error lvl(" + std::to_string(c.level) + ")";
            EXPECT_TRUE(Logged(lines, std::u16string(expected.begin(), expected.end())))
                << expected;
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(in, c.codes.data() + c.codes.size());
        }
    }
}

// Rotation keys from their angle words: the quaternions, after the R times.
std::vector<float> Rotations(const Bytes& codes, uint32_t count) {
    // The output holds count times of 4 bytes each, then four floats for each key. For 4 keys the
    // quaternions start at byte 16 and make 16 floats. The input has to be used up exactly.
    TArray<uint8_t> out;
    const uint8_t* in = codes.data();
    EXPECT_TRUE(IMdlDecompExpandRotationKeys(&in, in + codes.size(), count, &out));
    EXPECT_EQ(in, codes.data() + codes.size());
    std::vector<float> q;
    for (uint32_t i = count * 4; i < out.Count(); i += 4)
        q.push_back(BytesGetLeF32(out.Ptr() + i));
    return q;
}

// A key is stored as three 16-bit angle words, each the step from the same axis's word of the key
// before. The expansion turns the words into quaternions and picks the sign that keeps neighbours
// on one side.
TEST(MdlDecompCodes, RotationKeysBecomeUnitQuaternionsOnOneHemisphere) {
    // Words of 0x7fff are angles of about -0.000048: no turn.
    Bytes codes;
    MdwPutKeyTimes(&codes, {0});
    for (int i = 0; i < 3; ++i)
        MdwPutSignedDelta(&codes, 0x7fff, 0);
    std::vector<float> q = Rotations(codes, 1);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[0], 0, 1e-4);
    EXPECT_NEAR(q[1], 0, 1e-4);
    EXPECT_NEAR(q[2], 0, 1e-4);
    // The bound on w is tighter because the cosine of a tiny angle differs from 1 only by about
    // its square.
    EXPECT_NEAR(q[3], 1, 1e-6);

    // Turns about each axis and a mixed one come back within the words' step; the third key is
    // the second's negation, which the expansion puts back beside it.
    const float h = std::sqrt(0.5f);
    // The third key is the same turn as the second with its four signs reversed. Left like that,
    // blending between the two would pass through zero, hence the positive form in the expected
    // list.
    const std::vector<std::vector<float>> keys = {
        {h, 0, 0, h}, {0, 0.6f, 0, 0.8f}, {0, -0.6f, 0, -0.8f}, {0.1f, 0.2f, -0.3f, 0.927362f}};
    codes.clear();
    MdwPutKeyTimes(&codes, {0, 100, 200, 300});
    // The running words start at 0, as the decoder's do, and are kept for each axis separately.
    uint16_t previous[3] = {0, 0, 0};
    for (const std::vector<float>& key : keys) {
        uint16_t words[3];
        MdwAngleWords(key.data(), words);
        for (int i = 0; i < 3; ++i) {
            MdwPutSignedDelta(&codes, words[i], previous[i]);
            // The next step counts from the word just written. Without this line the decoder,
            // which adds steps up, would drift away from the second key on.
            previous[i] = words[i];
        }
    }
    q = Rotations(codes, 4);
    ASSERT_EQ(q.size(), 16u);
    const std::vector<float> expected[] = {
        {h, 0, 0, h}, {0, 0.6f, 0, 0.8f}, {0, 0.6f, 0, 0.8f}, {0.1f, 0.2f, -0.3f, 0.927362f}};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(q[k * 4 + i], expected[k][i], 2e-4) << k << " " << i;
    }
}

// Zero bytes give back the seed, and a null pointer is accepted with them. For the byte 1,
// 0xa20b56f5 ^ 1 ^ 4 is 0xa20b56f0; doubled it is 0x14416ade0, whose top bit is lost in 32 bits.
TEST(MdlDecompCodes, TheFailureChecksumStartsFromItsSeed) {
    EXPECT_EQ(IMdlDecompChecksum(nullptr, 0), 0xa20b56f5u);
    const uint8_t one = 1;
    EXPECT_EQ(IMdlDecompChecksum(&one, 1), 0x4416ade0u);   // (seed ^ 1 ^ 4) x 2
}

// The model tests' fixture over a scratch archive.
class MdlDecompTest : public MdlModelTest {
protected:
    // Writes the content as one stream of an archive file, replacing nothing in the file's other
    // streams that a test relies on.
    void Put(uint32_t fileId, uint8_t stream, const Bytes& content) {
        HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
    }
    static bool Has(uint32_t fileId, uint8_t stream) {
        return FileIdExists(nullptr, fileId, stream) != 0;
    }
    // A copy of the whole stream, taken before the lock is given back. An absent stream comes back
    // empty as well, so use Has() where the difference matters.
    static Bytes Stream(uint32_t fileId, uint8_t stream) {
        HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        void* data = FileLock(file, &bytes);
        Bytes content(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
        FileUnlock(file, data);
        HandleRelease(file);
        return content;
    }
    // The chunk of a stream, or none (absent and empty are alike).
    static Bytes Chunk(uint32_t fileId, uint8_t stream, uint32_t id) {
        // The reader is given a pointer into this vector, which therefore has to live until the
        // reader is released below.
        Bytes content = Stream(fileId, stream);
        HRiff riff = RiffOpen(0, uint32_t(content.size()), content.data());
        if (!riff)
            return {};
        uint32_t bytes = 0;
        const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
        // For a chunk that is not there data is null and the size 0, which makes an empty copy;
        // the unlock is then skipped.
        Bytes chunk(data, data + bytes);
        if (data)
            RiffChunkUnlock(riff, id);
        HandleRelease(riff);
        return chunk;
    }
    // Passing no state makes the expansion run to its end in one call, UI images included. The
    // type-5 test passes one to see the steps.
    static int Bloat(uint32_t fileId, const Bytes& data) {
        return MdlBloatFile(fileId, uint32_t(data.size()), data.data(), nullptr);
    }
    // Bloats the compressed model under the id and returns its expanded skeleton.
    static Bytes BloatSkeleton(uint32_t fileId, const MdwChunks& chunks) {
        // The call must succeed as a whole, but a skeleton left empty by some other cause still
        // shows only in the returned bytes.
        EXPECT_TRUE(Bloat(fileId, MdwWriteFile(chunks)));
        return Chunk(fileId, MDL_STREAM_EXPANDED, MDL_CHUNK_SKELETON);
    }
    // The sequences of an expanded skeleton: {skeleton index, id, first event, end event}.
    static std::vector<std::vector<uint32_t>> Sequences(const Bytes& skeleton) {
        std::vector<std::vector<uint32_t>> sequences;
        // The parser needs a full header. A skeleton that failed to expand is empty and gives no
        // sequences, so a comparison fails cleanly.
        if (skeleton.size() < MDL_SKELETON_HEADER_BYTES)
            return sequences;
        MdlSkeletonRef ref;
        EXPECT_TRUE(IMdlDecompParsePartialSkeleton(skeleton.data(),
                                                   skeleton.data() + skeleton.size(), &ref));
        // A sequence record has 23 bytes: the index of its file at byte 0, the id at 1, and the
        // event range at 13 and 14. Index and range are single bytes, which is where the limits of
        // 255 in the animation tests come from.
        for (uint32_t i = 0; i < ref.sequenceCount; ++i) {
            const uint8_t* s = ref.sequences + i * 23;
            sequences.push_back({s[0], BytesGetLe32(s + 1), s[13], s[14]});
        }
        return sequences;
    }

    // The helpers pass a null archive to the file calls; this member provides the scratch archive
    // that they work on during a test.
    CTestDefaultArchive m_archive;
};

// A small model that expands without failure, used as the base for damage. Its collision cylinders
// repeat the skeleton's because the expansion fills the collision stream from the skeleton.
MdwModel Small() {
    MdwModel m;
    m.textureNames = {u"skin.tex"};
    m.soundNames = {u"step.wav"};
    m.skeleton.cylinders = {{0, 20.0f, 70.0f, 0.0f}};
    m.skeleton.sequences = {{0, 0x10, 0, 100000, 0, 0, 0, 1.0f}};
    m.collision.cylinders = m.skeleton.cylinders;
    return m;
}

// Other file types, unreadable data and empty input count as nothing to do: the result is not
// zero, yet no stream appears. Zero is kept for a chunk that failed.
TEST_F(MdlDecompTest, FilesThatAreNoModelFilesWriteNothing) {
    for (uint8_t type : {1, 3, 8}) {
        EXPECT_NE(Bloat(0x100 + type, MdwWriteFile({{3001, {1, 2, 3, 4, 5}}}, type)), 0);
        EXPECT_FALSE(Has(0x100 + type, MDL_STREAM_EXPANDED)) << int(type);
        EXPECT_FALSE(Has(0x100 + type, MDL_STREAM_COLLISION)) << int(type);
    }
    EXPECT_NE(Bloat(0x109, {'n', 'o', 'p', 'e', 0, 0}), 0);
    EXPECT_NE(Bloat(0x10a, {}), 0);
    EXPECT_FALSE(Has(0x109, MDL_STREAM_EXPANDED));
}

TEST_F(MdlDecompTest, TheCompressedHumanoidLoadsAsTheExpandedOne) {
    MdwModel humanoid = ModelRealmHumanoid(2, 1, u"skin");
    // The compressed form goes to one file and the writer's expanded form to another, so that the
    // loader can be run on both and its results compared.
    Put(0x200, MDL_STREAM_COMPRESSED, MdwWriteCompressed(humanoid));
    Put(0x201, MDL_STREAM_EXPANDED, MdwWriteExpanded(humanoid));
    CTestLogLines log;
    EXPECT_TRUE(Bloat(0x200, Stream(0x200, MDL_STREAM_COMPRESSED)));
    // A sound model must expand without a single log line, since failures of chunks are reported
    // there.
    EXPECT_TRUE(log.Take().empty());

    // Only the quaternions differ, by the angle words' step.
    Bytes expanded = Chunk(0x200, MDL_STREAM_EXPANDED, MDL_CHUNK_SKELETON);
    Bytes original = MdwWriteSkeleton(humanoid.skeleton);
    ASSERT_EQ(expanded.size(), original.size());
    // Compares the header from byte 12 on. The key data behind it cannot be compared this way,
    // because the quaternions went through 16-bit angles.
    EXPECT_TRUE(std::equal(expanded.begin() + 12, expanded.begin() + 88, original.begin() + 12));
    ModelSkeleton* skeletons[2] = {};
    ModelGeometry* geometries[2] = {};
    MdlLoad(IdPath(0x200).c_str(), &geometries[0], &skeletons[0], nullptr);
    MdlLoad(IdPath(0x201).c_str(), &geometries[1], &skeletons[1], nullptr);
    // The loader is the real judge of the expanded skeleton; a chunk of the right size could still
    // hold wrong offsets or counts.
    ASSERT_TRUE(skeletons[0]->IsValid());
    EXPECT_EQ(skeletons[0]->m_nodes.Count(), skeletons[1]->m_nodes.Count());
    EXPECT_EQ(skeletons[0]->m_sequences.Count(), skeletons[1]->m_sequences.Count());
    EXPECT_EQ(geometries[0]->m_textureNames.count, geometries[1]->m_textureNames.count);
    // The collision file: class flags and the skeleton's cylinders.
    EXPECT_EQ(Chunk(0x200, MDL_STREAM_COLLISION, MDL_CHUNK_CLASS_FLAGS).size(), 12u);
    EXPECT_EQ(Chunk(0x200, MDL_STREAM_COLLISION, MDL_CHUNK_CYLINDERS).size(),
              8 + 16 * humanoid.skeleton.cylinders.size());
}

// One bad chunk does not stop the others: the call returns 0 and the chunk is left empty, while
// sound names, skeleton and class flags are still written.
TEST_F(MdlDecompTest, AFailedChunkIsLoggedWithItsChecksumAndLeftEmpty) {
    MdwChunks chunks = MdwCompressedChunks(Small());
    // The first word is the version. The texture names need 1, so the 2 makes this chunk fail
    // whatever comes after it.
    Bytes bad = {2, 0, 0, 0, 'x', 0, 0, 0};
    Find(&chunks, 3003) = bad;
    CTestLogLines log;
    EXPECT_EQ(Bloat(0x300, MdwWriteFile(chunks)), 0);
    std::vector<std::u16string> lines = log.Take();
    EXPECT_TRUE(Logged(lines, u"Model Decomp failed on '0x000300' chunk 3003 size 8 flags 0"));
    char checksum[32];
    // The logged checksum is taken over the downloaded chunk's 8 bytes, printed as hex without
    // padding.
    snprintf(checksum, sizeof(checksum), "checksum %x", IMdlDecompChecksum(bad.data(), 8));
    EXPECT_TRUE(Logged(lines, std::u16string(checksum, checksum + strlen(checksum))));
    EXPECT_TRUE(Chunk(0x300, MDL_STREAM_EXPANDED, MDL_CHUNK_TEXTURE_NAMES).empty());
    EXPECT_FALSE(Chunk(0x300, MDL_STREAM_EXPANDED, MDL_CHUNK_SOUND_NAMES).empty());
    EXPECT_FALSE(Chunk(0x300, MDL_STREAM_EXPANDED, MDL_CHUNK_SKELETON).empty());
    EXPECT_FALSE(Chunk(0x300, MDL_STREAM_COLLISION, MDL_CHUNK_CLASS_FLAGS).empty());
}

TEST_F(MdlDecompTest, ACompressedClothGetsItsSecondLevelOrFailsItsChunk) {
    // The flag prop: 7 x 5 vertices, the column along the pole locked.
    MdwModel prop = ModelPropsFlag(u"flag.tga");
    // A reference into the model, so that the damage done further down reaches the second file
    // written from the same prop.
    MdwCloth& cloth = prop.geometry.cloths.at(0);
    CTestLogLines log;
    EXPECT_TRUE(Bloat(0x380, MdwWriteCompressed(prop)));
    EXPECT_TRUE(log.Take().empty());
    ModelGeometry* geometry = nullptr;
    MdlLoad(IdPath(0x380).c_str(), &geometry, nullptr, nullptr);
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->m_cloths.count, 1u);
    // The offsets below are those of the expanded record: a flag byte at 12, the second level's
    // vertex count at 40 and a 32-bit count at 42.
    const uint8_t* record = geometry->m_cloths.records[0];
    EXPECT_EQ(record[12] & 0x02, 0);
    EXPECT_LT(BytesGetLe16(record + 40), 35u);   // the second level drops vertices
    EXPECT_GT(BytesGetLe32(record + 42), 0u);

    // An index past the vertices fails the geometry chunk, which is left empty.
    cloth.indices.back() = 35;
    EXPECT_EQ(Bloat(0x381, MdwWriteCompressed(prop)), 0);
    EXPECT_TRUE(Logged(log.Take(), u"chunk 3000"));
    EXPECT_TRUE(Chunk(0x381, MDL_STREAM_EXPANDED, MDL_CHUNK_GEOMETRY).empty());
    EXPECT_FALSE(Chunk(0x381, MDL_STREAM_EXPANDED, MDL_CHUNK_SKELETON).empty());
}

// Checks chunks that are copied with little change, each in a file of its own. They differ in
// whether the version word is dropped, how short a chunk may be, and whether a count that the data
// cannot fill is an error.
TEST_F(MdlDecompTest, PassThroughChunksFollowTheirRules) {
    struct Case {
        uint32_t id;
        Bytes data;
        int result;
        uint8_t stream;
        uint32_t out;
        size_t outBytes;
    };
    // 3003 drops its 4-byte version, so a version alone succeeds with nothing left, while 3006
    // keeps all 5 bytes. 3002 needs version 2: 6 bytes succeed empty, 8 bytes with a count of 0
    // are kept whole, and a count of 1 without data fails. For 3007 the version alone passes, but
    // a count of 0 does not.
    const Case cases[] = {
        {3003, {1, 0, 0, 0}, 1, MDL_STREAM_EXPANDED, MDL_CHUNK_TEXTURE_NAMES, 0},
        {3003, {1, 0, 0}, 0, MDL_STREAM_EXPANDED, MDL_CHUNK_TEXTURE_NAMES, 0},
        {3006, {1, 0, 0, 0, 7}, 1, MDL_STREAM_EXPANDED, MDL_CHUNK_EXPANDED_4009, 5},
        {3002, {2, 0, 0, 0, 0, 0}, 1, MDL_STREAM_COLLISION, MDL_CHUNK_PATH_POINTS, 0},
        {3002, {2, 0, 0, 0, 0, 0, 0, 0}, 1, MDL_STREAM_COLLISION, MDL_CHUNK_PATH_POINTS, 8},
        {3002, {2, 0, 0, 0, 1, 0, 0, 0}, 0, MDL_STREAM_COLLISION, MDL_CHUNK_PATH_POINTS, 0},
        {3002, {3, 0, 0, 0, 0, 0, 0, 0}, 0, MDL_STREAM_COLLISION, MDL_CHUNK_PATH_POINTS, 0},
        {3007, {1, 0, 0, 0}, 1, MDL_STREAM_COLLISION, MDL_CHUNK_HULLS, 0},
        {3007, {1, 0, 0, 0, 0, 0, 0, 0}, 0, MDL_STREAM_COLLISION, MDL_CHUNK_HULLS, 0},
        {3007,
         {1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0},
         0,
         MDL_STREAM_COLLISION,
         MDL_CHUNK_HULLS,
         0},
    };
    uint32_t fileId = 0x400;
    for (const Case& c : cases) {
        // A new id for each case, so that a chunk left by the case before cannot pass for this
        // one's output.
        ++fileId;
        EXPECT_EQ(Bloat(fileId, MdwWriteFile({{c.id, c.data}})), c.result) << fileId;
        // An expected size of 0 covers both a missing and an empty chunk, since Chunk() treats
        // them alike.
        EXPECT_EQ(Chunk(fileId, c.stream, c.out).size(), c.outBytes) << fileId;
    }
    // A hull list keeps its entries and nothing after the last.
    MdwModel m = Small();
    m.collision.hulls = {{3, {0, 0, 1, 5, 0, 1, 0, 6}}};
    Bytes hulls;
    // Takes the expected hull bytes from the writer of expanded collision files.
    for (const auto& chunk : MdwCollisionChunks(m.collision)) {
        if (chunk.first == MDL_CHUNK_HULLS)
            hulls = chunk.second;
    }
    Bytes padded = hulls;
    // One byte behind the last hull. The expansion must still succeed and must leave it out, so
    // the copy is bounded by the entries and not by the chunk's size.
    padded.push_back(0xee);
    EXPECT_TRUE(Bloat(0x4ff, MdwWriteFile({{3007, padded}})));
    EXPECT_EQ(Chunk(0x4ff, MDL_STREAM_COLLISION, MDL_CHUNK_HULLS), hulls);
    // No geometry: no 4000, and the class flags still.
    EXPECT_FALSE(Chunk(0x4ff, MDL_STREAM_COLLISION, MDL_CHUNK_CLASS_FLAGS).empty());
    EXPECT_TRUE(Chunk(0x4ff, MDL_STREAM_EXPANDED, MDL_CHUNK_GEOMETRY).empty());
}

// With a state pointer the work is split in two calls. The first writes streams 2 and 11 and hands
// back a state; the second, given the same data, writes the images and sets the state to null,
// which tells the caller to stop.
TEST_F(MdlDecompTest, ATypeFiveFileStepsThroughItsStreamsAndImages) {
    MdwCompressedExtras extras;
    // These bytes are no decodable image. They still arrive unchanged, so this step copies images
    // without looking into them.
    extras.uiImage = {'I', 'M', 'G', 1, 2, 3};
    extras.uiImageSecond = {'S', 'E', 'C'};
    Bytes file = MdwWriteCompressed(Small(), 5, extras);
    MdlBloatState* state = nullptr;
    EXPECT_TRUE(MdlBloatFile(0x500, uint32_t(file.size()), file.data(), &state));
    EXPECT_NE(state, nullptr);
    EXPECT_TRUE(Has(0x500, MDL_STREAM_EXPANDED));
    EXPECT_TRUE(Has(0x500, MDL_STREAM_COLLISION));
    EXPECT_FALSE(Has(0x500, MDL_STREAM_UI_IMAGE));
    EXPECT_FALSE(Has(0x500, MDL_STREAM_UI_IMAGE_SECOND));
    Bytes expanded = Stream(0x500, MDL_STREAM_EXPANDED);
    // The expanded stream keeps the type of the file it came from.
    EXPECT_EQ(RiffGetType(uint32_t(expanded.size()), expanded.data()), 5);

    EXPECT_TRUE(MdlBloatFile(0x500, uint32_t(file.size()), file.data(), &state));
    // A null state is the sign that nothing is left to do; a caller looping on it would not end
    // otherwise.
    EXPECT_EQ(state, nullptr);
    // The streams hold image files: the chunks' headers stay behind.
    EXPECT_EQ(Stream(0x500, MDL_STREAM_UI_IMAGE), extras.uiImage);
    EXPECT_EQ(Stream(0x500, MDL_STREAM_UI_IMAGE_SECOND), extras.uiImageSecond);

    // Without the second image stream 12 is not written; a damaged header writes no image.
    extras.uiImageSecond.clear();
    EXPECT_TRUE(Bloat(0x501, MdwWriteCompressed(Small(), 5, extras)));
    EXPECT_TRUE(Has(0x501, MDL_STREAM_UI_IMAGE));
    EXPECT_FALSE(Has(0x501, MDL_STREAM_UI_IMAGE_SECOND));
    MdwChunks chunks = MdwCompressedChunks(Small(), extras);
    Bytes& image = Find(&chunks, MDL_CHUNK_UI_IMAGE);
    // Word 12 of the image chunk now claims more bytes than the chunk holds. The call still
    // succeeds, since a bad image costs the image and not the model.
    BytesPutLe32(image.data() + 12, uint32_t(image.size() + 1));
    EXPECT_TRUE(Bloat(0x502, MdwWriteFile(chunks, 5)));
    EXPECT_FALSE(Has(0x502, MDL_STREAM_UI_IMAGE));
}

// An 8 x 4 image file.
Bytes TgaImage() {
    // 32 pixels of 4 bytes, filled with 0x80, are encoded to a file in memory. The pixels can be
    // freed before the return because the file array holds its own bytes.
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {8, 4}, 1, nullptr);
    memset(bits[0], 0x80, 8 * 4 * 4);
    TArray<uint8_t> file;
    EXPECT_TRUE(GrImageWrite(&file, u"tga", bits, nullptr, GR_FORMAT_ARGB_8888, {8, 4}, 1));
    GrImageFree(bits);
    return Bytes(file.Ptr(), file.Ptr() + file.Count());
}

// Covers both sources of the UI textures: archive files, whose images are first extracted to their
// streams, and loose files, which are read directly.
TEST_F(MdlDecompTest, UiTexturesComeFromTheImageStreamsOrALooseFile) {
    MdwCompressedExtras extras;
    extras.uiImage = TgaImage();
    extras.uiImageSecond = TgaImage();
    // Stream 0 only: the images are extracted, as image files.
    Put(0x580, MDL_STREAM_COMPRESSED, MdwWriteCompressed(Small(), 5, extras));
    HGrTexture first = nullptr, second = nullptr;
    // No image stream exists yet at this point, so the load itself has to unpack stream 0. The
    // streams it leaves are checked afterwards.
    MdlLoadUiTextures(IdPath(0x580).c_str(), &first, 0, &second, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    HandleReleaseSafe(first);
    HandleReleaseSafe(second);
    Bytes image = Stream(0x580, MDL_STREAM_UI_IMAGE);
    Coord2u dims = {};
    // Asks for the dimensions alone, which is enough to show that the stream holds an image file
    // without the chunk's header.
    EXPECT_TRUE(GrImageRead(uint32_t(image.size()), image.data(), nullptr, nullptr, nullptr, &dims,
                            nullptr));
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(dims.y, 4u);

    // A type-2 file has no images.
    Put(0x581, MDL_STREAM_COMPRESSED, MdwWriteCompressed(Small()));
    EXPECT_EQ(IMdlDecompUnpackUiImpostor(0x581), 0);
    // Markers that are not null, so the test can see that the load clears both outputs when there
    // is no image. They are not real handles and must not be released.
    first = second = reinterpret_cast<HGrTexture>(1);
    MdlLoadUiTextures(IdPath(0x581).c_str(), &first, 0, &second, 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);

    // A loose file: its first image, the placeholder when it does not decode, none when its
    // header is not version 1.
    struct Case {
        Bytes image;
        uint32_t version;
        bool texture;
    };
    const Case cases[] = {{TgaImage(), 1, true}, {{'?', '?'}, 1, true}, {TgaImage(), 2, false}};
    for (const Case& c : cases) {
        // The second image is left as it was, but only the first is asked for: the call below
        // passes null for the other.
        extras.uiImage = c.image;
        MdwChunks chunks = MdwCompressedChunks(Small(), extras);
        // The version is the first word of the image chunk, so it is overwritten after the writer
        // has built the chunk.
        BytesPutLe32(Find(&chunks, MDL_CHUNK_UI_IMAGE).data(), c.version);
        m_dir.Write("ui.mdl", MdwWriteFile(chunks, 5));
        first = nullptr;
        MdlLoadUiTextures(m_dir.Path("ui.mdl").c_str(), &first, 0, nullptr, 0);
        EXPECT_EQ(first != nullptr, c.texture) << c.version;
        HandleReleaseSafe(first);
    }
}

// Sound events name their sequence by id in the download and by index once expanded. The expansion
// looks the ids up, drops and logs events without a match, and sorts the rest. The model events
// are widened on the way.
TEST_F(MdlDecompTest, SkeletonSectionsResolveAndWiden) {
    MdwModel m = Small();
    MdwSkeleton& s = m.skeleton;
    s.sequences = {{0, 0x10, 0, 100, 0, 0, 0, 1.0f}, {0, 0x20, 0, 100, 0, 0, 0, 1.0f}};
    s.soundEvents = {{1, 50, 0, 10.0f, {1, 2, 3}},
                     {0, 70, 0, 10.0f, {0, 0, 0}},
                     {0x10000, 90, 0, 10.0f, {0, 0, 0}},
                     {0x99, 30, 0, 10.0f, {0, 0, 0}}};   // no sequence of this id
    s.soundFileEvents = {{0, 0, 7}};
    s.modelEvents = {{7, {1, 0, 0, 0, 3, 0, 0, 0}}, {9, {2, 0, 0, 0, 4, 0, 0, 0}}};
    CTestLogLines log;
    Bytes skeleton = BloatSkeleton(0x600, MdwCompressedChunks(m));
    // 0x99 is 153, the id that no sequence has.
    EXPECT_TRUE(Logged(log.Take(), u"Model (0x000600): Sound effect missing sequence 153:0"));
    ASSERT_GE(skeleton.size(), 88u);
    // Four sound events went in and three remain, since the one with the unknown id is dropped;
    // the count in the header has to follow.
    EXPECT_EQ(BytesGetLe32(skeleton.data() + 64), 3u);
    EXPECT_EQ(BytesGetLe32(skeleton.data() + 68), 1u);
    // The model events end the chunk: times, then each a and b widened.
    EXPECT_EQ(BytesGetLe16(skeleton.data() + 62), 2u);
    // Two model events of 12 bytes each are the last 24 bytes. The times stand together first, 7
    // and 9, and then the pairs 1, 3 and 2, 4.
    Bytes tail(skeleton.end() - 24, skeleton.end());
    const uint32_t words[] = {7, 9, 1, 3, 2, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(BytesGetLe32(tail.data() + i * 4), words[i]);
    // Kept events sorted by sequence index, then time; the sequence-less one keeps 0x10000.
    MdwSkeleton resolved = s;
    // The event at 70 now precedes the one at 50, because the sequence index sorts before the
    // time. The event without a sequence goes last, and its time of 90 comes out as 0.
    resolved.soundEvents = {{0, 70, 0, 10.0f, {0, 0, 0}},
                            {1, 50, 0, 10.0f, {1, 2, 3}},
                            {0x10000, 0, 0, 10.0f, {0, 0, 0}}};
    Bytes expected = MdwWriteSkeleton(resolved);
    ASSERT_EQ(skeleton.size(), expected.size());
    EXPECT_TRUE(std::equal(skeleton.begin() + 12, skeleton.end(), expected.begin() + 12));

    // No sequences fail the chunk.
    MdwChunks chunks = MdwCompressedChunks(Small());
    // Sets the sequence count to 0 and takes the single 22-byte packed record off the end, so that
    // the chunk fails for having no sequences and not for bytes left over.
    Bytes& packed = Find(&chunks, 3001);
    BytesPutLe32(packed.data() + 24, 0);
    packed.resize(packed.size() - 22);
    EXPECT_EQ(Bloat(0x601, MdwWriteFile(chunks)), 0);
    EXPECT_TRUE(Chunk(0x601, MDL_STREAM_EXPANDED, MDL_CHUNK_SKELETON).empty());
}

// Animation files: expanded (stream 2) for their sequences and downloaded (stream 0) for their
// own lists.
class MdlDecompAnimTest : public MdlDecompTest {
protected:
    // A file lists its sequences by id, as the writer insists; the merge across files is what
    // the tests order.
    static MdwModel Anim(std::vector<uint32_t> ids, std::vector<std::u16string> lists = {}) {
        // Ids may be passed in any order; sorting here lets the tests list them as they read best.
        std::sort(ids.begin(), ids.end());
        MdwModel m = Small();
        m.skeleton.sequences.clear();
        for (uint32_t id : ids)
            m.skeleton.sequences.push_back({0, id, 0, 100, 0, 0, 0, 1.0f});
        m.lineage = std::move(lists);
        return m;
    }
    // Both streams come from the same model, so the sequences and the list of further files agree
    // with each other.
    void PutAnim(uint32_t fileId, const MdwModel& model) {
        Put(fileId, MDL_STREAM_EXPANDED, MdwWriteExpanded(model));
        Put(fileId, MDL_STREAM_COMPRESSED, MdwWriteCompressed(model));
    }
    static std::vector<std::u16string> Lineage(uint32_t fileId) {
        Bytes chunk = Chunk(fileId, MDL_STREAM_EXPANDED, MDL_CHUNK_LINEAGE);
        std::vector<std::u16string> names;
        if (chunk.size() < 4)
            return names;
        std::u16string name;
        // The names follow a 4-byte count as UTF-16 units, each name ended by a zero unit. A last
        // name without its zero is not added, and the count check below would then fail.
        for (size_t i = 4; i + 1 < chunk.size(); i += 2) {
            char16_t unit = char16_t(BytesGetLe16(chunk.data() + i));
            if (unit) {
                name += unit;
            } else {
                names.push_back(name);
                name.clear();
            }
        }
        EXPECT_EQ(BytesGetLe32(chunk.data()), names.size());
        return names;
    }
};

// Files are numbered in the order they are reached: the model 0, 0x701 as 1, its nested 0x703 as 2
// and 0x702 as 3. The sequences are merged by id, and the lowest number wins a tie: 0x1234 comes
// from file 1 rather than 3, and 0x10 from the model rather than file 2.
TEST_F(MdlDecompAnimTest, SequencesMergeInIdOrderTheEarliestFileWinning) {
    PutAnim(0x701, Anim({0x1234, 0x30}, {IdPath(0x703)}));
    PutAnim(0x702, Anim({0x1234, 0x05}));
    PutAnim(0x703, Anim({0x40, 0x10}));
    MdwModel model = Anim({0x10, 0x1234 + 1}, {IdPath(0x701), IdPath(0x702)});
    Bytes skeleton = BloatSkeleton(0x700, MdwCompressedChunks(model));
    // The nested file follows its parent.
    EXPECT_EQ(Lineage(0x700),
              (std::vector<std::u16string>{IdPath(0x701), IdPath(0x703), IdPath(0x702)}));
    EXPECT_EQ(Sequences(skeleton), (std::vector<std::vector<uint32_t>>{{3, 0x05, 0, 0},
                                                                       {0, 0x10, 0, 0},
                                                                       {1, 0x30, 0, 0},
                                                                       {2, 0x40, 0, 0},
                                                                       {1, 0x1234, 0, 0},
                                                                       {0, 0x1235, 0, 0}}));
    ModelSkeleton* loaded = nullptr;
    MdlLoad(IdPath(0x700).c_str(), nullptr, &loaded, nullptr);
    EXPECT_TRUE(loaded->IsValid());
}

// A file that cannot be used is logged and skipped, and the rest still combine. The reasons
// covered are other node counts, another signature, a missing file, a path outside the archive,
// and a file already taken.
TEST_F(MdlDecompAnimTest, FilesThatDoNotFitAreLeftOut) {
    MdwModel differs = Anim({0x50});
    differs.skeleton.nodes.push_back(MdwNode{});
    PutAnim(0x801, differs);
    MdwModel signature = Anim({0x51});
    signature.skeleton.wordA = 9;
    PutAnim(0x802, signature);
    // Lists naming themselves, the model and each other.
    PutAnim(0x803, Anim({0x52}, {IdPath(0x803), IdPath(0x800), IdPath(0x804)}));
    PutAnim(0x804, Anim({0x53}, {IdPath(0x803)}));
    PutAnim(0x806, Anim({0, 0x54}));   // a sequence without an id is no sequence
    MdwModel model = Anim({0x10}, {IdPath(0x801), IdPath(0x802), IdPath(0x803), IdPath(0x805),
                                   u"C:\\absolute.mdl", u"relative.mdl", IdPath(0x806)});
    CTestLogLines log;
    Bytes skeleton = BloatSkeleton(0x800, MdwCompressedChunks(model));
    std::vector<std::u16string> lines = log.Take();
    EXPECT_TRUE(Logged(lines, u"MdlBloat: Animation counts differ"));
    EXPECT_TRUE(Logged(lines, u"MdlBloat: Model signatures differ"));
    EXPECT_TRUE(Logged(lines, u"MdlBloat: unable to find anim file 0x805"));
    EXPECT_TRUE(Logged(lines, u"failed to combine skeleton 0x000801"));
    // 0x803 is refused twice, once from its own list and once from that of 0x804.
    EXPECT_EQ(CountLogged(lines, u"failed to combine skeleton 0x000803"), 2u);
    EXPECT_TRUE(Logged(lines, u"failed to combine skeleton 0x000800"));
    EXPECT_TRUE(Logged(lines, u"failed to combine skeleton C:\\absolute.mdl"));
    EXPECT_TRUE(Logged(lines, u"failed to combine skeleton relative.mdl"));
    EXPECT_EQ(Lineage(0x800),
              (std::vector<std::u16string>{IdPath(0x803), IdPath(0x804), IdPath(0x806)}));
    // 0x10, 0x52, 0x53 and 0x54: the model and the three files that fit give one each, as the id 0
    // in 0x806 does not count.
    EXPECT_EQ(Sequences(skeleton).size(), 4u);
}

TEST_F(MdlDecompAnimTest, ListsOtherThanVersionOneCombineNothing) {
    PutAnim(0x901, Anim({0x50}));
    MdwChunks chunks = MdwCompressedChunks(Anim({0x10}, {IdPath(0x901)}));
    // The low byte of the list's version word. The list is then ignored as a whole, but the model
    // keeps its own sequence and the expansion succeeds.
    Find(&chunks, 3005)[0] = 2;
    Bytes skeleton = BloatSkeleton(0x900, chunks);
    EXPECT_TRUE(Chunk(0x900, MDL_STREAM_EXPANDED, MDL_CHUNK_LINEAGE).empty());
    EXPECT_EQ(Sequences(skeleton).size(), 1u);
}

// A sequence names its file in one byte and the model itself takes 0, leaving 1 to 255 for files.
// The 256th, 0x1000 + 0x100 = 0x1100, is refused.
TEST_F(MdlDecompAnimTest, AtMost255AnimationFilesCombine) {
    std::vector<std::u16string> names;
    for (uint32_t i = 1; i <= 256; ++i) {
        PutAnim(0x1000 + i, Anim({0x100 + i}));
        names.push_back(IdPath(0x1000 + i));
    }
    CTestLogLines log;
    Bytes skeleton = BloatSkeleton(0x1000, MdwCompressedChunks(Anim({0x10}, names)));
    EXPECT_TRUE(Logged(log.Take(), u"failed to combine skeleton 0x001100"));
    EXPECT_EQ(Lineage(0x1000).size(), 255u);
    std::vector<std::vector<uint32_t>> sequences = Sequences(skeleton);
    // The model's own sequence and one from each of the 255 files.
    ASSERT_EQ(sequences.size(), 256u);
    EXPECT_EQ(sequences.back(), (std::vector<uint32_t>{255, 0x100 + 255, 0, 0}));
}

// Event ranges are single bytes too. In id order the ranges run 0 to 100 and 100 to 200; the next
// would end at 300, so it and the one after it become empty at 200. One log line covers both.
TEST_F(MdlDecompAnimTest, MergedEventsPastAByteLeaveLaterSequencesEmpty) {
    // Three files of 100 events each: the third's sequence would pass 255.
    auto withEvents = [](uint32_t id) {
        MdwModel m = Anim({id});
        for (int i = 0; i < 100; ++i)
            m.skeleton.seqEvents.push_back({i, uint8_t(id)});
        // The sequence has to claim the events just added, since the merge moves this range along
        // with them.
        m.skeleton.sequences[0].endEvent = 100;
        return m;
    };
    PutAnim(0xa01, withEvents(0x20));
    PutAnim(0xa02, withEvents(0x30));
    PutAnim(0xa03, withEvents(0x40));
    MdwModel model = withEvents(0x10);
    model.lineage = {IdPath(0xa01), IdPath(0xa02), IdPath(0xa03)};
    CTestLogLines log;
    Bytes skeleton = BloatSkeleton(0xa04, MdwCompressedChunks(model));
    std::vector<std::u16string> lines = log.Take();
    EXPECT_EQ(CountLogged(lines, u"exceeds maximum sequence events"), 1u);
    EXPECT_EQ(
        Sequences(skeleton),
        (std::vector<std::vector<uint32_t>>{
            {0, 0x10, 0, 100}, {1, 0x20, 100, 200}, {2, 0x30, 200, 200}, {3, 0x40, 200, 200}}));
    // The events of the two emptied sequences are not stored either: the header counts 200, not
    // 400.
    EXPECT_EQ(BytesGetLe16(skeleton.data() + 60), 200u);
    ModelSkeleton* loaded = nullptr;
    MdlLoad(IdPath(0xa04).c_str(), nullptr, &loaded, nullptr);
    EXPECT_TRUE(loaded->IsValid());
}

// Every cut and every flipped byte of a downloaded humanoid with an animation file: no read past
// the data and no assertion, whatever the chunk's fate.
TEST_F(MdlDecompAnimTest, DamagedFilesNeverEndTheProgram) {
    MdwModel humanoid = ModelRealmHumanoid(2, 1, u"skin");
    // A copy of the same skeleton, so that the animation file fits and the damaged data also
    // reaches the code that combines files. Its own list is cleared to avoid a second level of
    // files.
    MdwModel anim = humanoid;
    anim.lineage.clear();
    PutAnim(0xb01, anim);
    humanoid.lineage = {IdPath(0xb01)};
    Bytes skeleton = MdwCompressSkeleton(humanoid.skeleton);
    MdwChunks chunks = MdwCompressedChunks(humanoid);
    // The list of files stays intact throughout, and the damage is confined to the skeleton chunk.
    Bytes list = Find(&chunks, 3005);
    CTestLogLines log;
    // The step grows with the length: cuts up to 64 bytes are tried one by one, later ones at
    // widening distances, which covers the header closely and keeps the run short.
    for (size_t cut = 0; cut < skeleton.size(); cut += 1 + cut / 64) {
        Bytes damaged(skeleton.begin(), skeleton.begin() + cut);
        (void)Bloat(0xb00, MdwWriteFile({{3001, damaged}, {3005, list}}));
    }
    // Steps of 1 up to byte 32 and wider ones after that, for the same reason. The outcome is left
    // open, as a changed byte may still make a valid skeleton.
    for (size_t at = 0; at < skeleton.size(); at += 1 + at / 32) {
        Bytes damaged = skeleton;
        // The mask is not zero, so the byte is sure to change, whatever it was.
        damaged[at] ^= 0xa5;
        (void)Bloat(0xb00, MdwWriteFile({{3001, damaged}, {3005, list}}));
    }
    (void)log.Take();
}

}   // namespace
