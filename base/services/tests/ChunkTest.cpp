/*
 * Tests the chunk container by comparing it with images built byte by byte: a five-byte header of
 * signature and type, then chunks of id, size and data. The helpers pair each read lock with an
 * unlock and each begin of a write with its end, and Serialise also holds the written size to the
 * announced one. The tests go from building a container in memory, through opening images under
 * different flags and damaged images, to a round trip through a file. Many checks compare whole
 * images, so the order of chunks counts as much as their contents.
 */
#include "base/services/Chunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the machine's byte order, so the expected images are fixed:
// 10 becomes 0A 00 00 00.
void PutU32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

struct ChunkSpec {
    uint32_t id;
    uint32_t bytes;     // the size the header claims
    std::string data;   // what actually follows (may be shorter)
};

// The claimed size is written as given and never compared with the data, which lets a test build
// an image whose last chunk is cut short or claims far too much.
Bytes Image(uint8_t type, std::initializer_list<ChunkSpec> chunks) {
    Bytes out = {'f', 'f', 't', 'm', type};
    for (const ChunkSpec& c : chunks) {
        PutU32(&out, c.id);
        PutU32(&out, c.bytes);
        out.insert(out.end(), c.data.begin(), c.data.end());
    }
    return out;
}

// The chunk's data, or "<none>" when the lock gives nothing.
std::string ReadChunk(HRiff riff, uint32_t id) {
    // Starts at a value no lock should leave behind, so the check below proves that a failed lock
    // sets the size to 0.
    uint32_t bytes = 99;
    const auto* data = static_cast<const char*>(RiffChunkLock(riff, id, &bytes));
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return "<none>";
    }
    std::string text(data, bytes);
    RiffChunkUnlock(riff, id);
    return text;
}

// Replaces the chunk's contents: BeginWrite must hand over an empty array even when the chunk held
// data. The ASSERT macro needs a function returning void, and on failure it leaves this helper but
// not the calling test.
void WriteChunk(HRiff riff, uint32_t id, const std::string& data) {
    TArray<uint8_t>* array = RiffChunkBeginWrite(riff, id);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Count(), 0u);
    array->Append(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
    RiffChunkEndWrite(riff, id);
}

Bytes Serialise(HRiff riff) {
    TArray<uint8_t> out;
    out.Add(0xEE);   // RiffWrite appends after what is there
    RiffWrite(riff, &out);
    EXPECT_EQ(out[0], 0xEE);
    // The marker byte is not part of the container, hence the count less one.
    EXPECT_EQ(out.Count() - 1, RiffGetBytes(riff));
    return Bytes(out.begin() + 1, out.end());
}

}   // namespace

TEST(RiffGetType, AcceptsOnlyTheSignatureAndTypesBelowNine) {
    struct Case {
        Bytes image;
        uint8_t want;
    };
    // Covers both ends of the accepted range, 1 and 8, with 0, 9 and 255 outside it, then a
    // signature with no type byte, one wrong letter and wrong case.
    const Case cases[] = {
        {Image(1, {}), 1},
        {Image(8, {{7, 1, "x"}}), 8},
        {Image(0, {}), RIFF_TYPE_INVALID},
        {Image(9, {}), RIFF_TYPE_INVALID},
        {Image(255, {}), RIFF_TYPE_INVALID},
        {Bytes{'f', 'f', 't', 'm'}, RIFF_TYPE_INVALID},
        {Bytes{'f', 'f', 't', 'n', 1}, RIFF_TYPE_INVALID},
        {Bytes{'F', 'F', 'T', 'M', 1}, RIFF_TYPE_INVALID},
        {Bytes{}, RIFF_TYPE_INVALID},   // an empty file may come without a buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes=" << c.image.size() << " type=" << int(c.want));
        const uint8_t* data = c.image.empty() ? nullptr : c.image.data();
        EXPECT_EQ(RiffGetType(uint32_t(c.image.size()), data), c.want);
        // RiffOpen has to agree with RiffGetType: it gives a handle for exactly those cases whose
        // type is accepted.
        HRiff riff = RiffOpen(0, uint32_t(c.image.size()), data);
        EXPECT_EQ(riff != nullptr, c.want != RIFF_TYPE_INVALID);
        if (riff)
            HandleRelease(riff);
    }
}

TEST(RiffCreate, BuildsAndSerialisesInFirstAddedOrder) {
    HRiff riff = RiffCreate(3);
    EXPECT_EQ(Serialise(riff), Image(3, {}));   // an empty container is the bare header

    WriteChunk(riff, 10, "alpha");
    WriteChunk(riff, 0xFFFFFFFF, "b");
    WriteChunk(riff, 20, "");   // never written out
    WriteChunk(riff, 30, "gamma");
    WriteChunk(riff, 10, "A");   // a rewrite keeps its place
    WriteChunk(riff, 30, "");    // emptied: dropped from the output
    EXPECT_EQ(ReadChunk(riff, 10), "A");
    EXPECT_EQ(ReadChunk(riff, 20), "<none>");
    EXPECT_EQ(ReadChunk(riff, 30), "<none>");
    EXPECT_EQ(ReadChunk(riff, 40), "<none>");
    EXPECT_EQ(RiffGetFileType(riff), 3);

    Bytes image = Serialise(riff);
    EXPECT_EQ(image, Image(3, {{10, 1, "A"}, {0xFFFFFFFF, 1, "b"}}));

    // An emptied chunk can be filled again; it keeps its first place.
    WriteChunk(riff, 30, "back");
    WriteChunk(riff, 20, "twenty");
    // Chunk 20 comes before chunk 30 although 30 was filled again first: the places date from the
    // first BeginWrite of each id, and an empty chunk holds its place too.
    EXPECT_EQ(Serialise(riff),
              Image(3, {{10, 1, "A"}, {0xFFFFFFFF, 1, "b"}, {20, 6, "twenty"}, {30, 4, "back"}}));
    HandleRelease(riff);
}

TEST(RiffOpen, ReadsRewritesAndWritesBackAnImage) {
    Bytes image = Image(5, {{1, 3, "one"}, {2, 3, "two"}, {3, 5, "three"}});
    for (uint32_t flags : {0u, uint32_t(RIFF_CREATE_NO_COPY)}) {
        SCOPED_TRACE(flags);
        // Without copying, the container reads straight from this buffer, so it has to outlive the
        // handle released at the end of the loop body. Each round takes a new copy of the image.
        Bytes source = image;
        HRiff riff = RiffOpen(flags | RIFF_CREATE_WRITE, uint32_t(source.size()), source.data());
        ASSERT_NE(riff, nullptr);
        EXPECT_EQ(RiffGetFileType(riff), 5);
        EXPECT_EQ(RiffGetBytes(riff), image.size());
        EXPECT_EQ(Serialise(riff), image);

        uint32_t bytes = 0;
        const void* data = RiffChunkLock(riff, 2, &bytes);
        EXPECT_EQ(bytes, 3u);
        // Without the copy flag the data lies in the container's own copy.
        EXPECT_EQ(data == source.data() + 5 + 8 + 3 + 8, flags == RIFF_CREATE_NO_COPY);
        RiffChunkUnlock(riff, 2);

        // The read lock had to go first, as a chunk cannot be written while it is locked for
        // reading. The longer text no longer fits the old place in the image, yet the chunk stays
        // second in the output.
        WriteChunk(riff, 2, "second");
        WriteChunk(riff, 4, "four");
        EXPECT_EQ(ReadChunk(riff, 1), "one");
        EXPECT_EQ(ReadChunk(riff, 2), "second");
        EXPECT_EQ(Serialise(riff),
                  Image(5, {{1, 3, "one"}, {2, 6, "second"}, {3, 5, "three"}, {4, 4, "four"}}));
        HandleRelease(riff);
    }
}

TEST(RiffOpen, ReadLocksNestAndGuardTheData) {
    Bytes image = Image(1, {{7, 4, "data"}});
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, uint32_t(image.size()), image.data());
    uint32_t bytes = 0;
    const void* first = RiffChunkLock(riff, 7, &bytes);
    const void* second = RiffChunkLock(riff, 7, &bytes);
    EXPECT_EQ(first, second);
    RiffChunkUnlock(riff, 7);
    // A death check runs its statement in a child process, so here and below the parent's
    // container keeps its locks as they were. One of the two read locks is still held, which is
    // enough to forbid writing.
    EXPECT_DEATH(RiffChunkBeginWrite(riff, 7), "!chunk->m_readLock");
    RiffChunkUnlock(riff, 7);
    EXPECT_DEATH(RiffChunkUnlock(riff, 7), "chunk->m_readLock");
    // No chunk 8 exists, so the unlock fails on the missing chunk rather than on its lock count.
    EXPECT_DEATH(RiffChunkUnlock(riff, 8), "chunk");

    RiffChunkBeginWrite(riff, 7);
    EXPECT_DEATH(RiffChunkLock(riff, 7, &bytes), "CHUNK_FLAG_WRITE_LOCK");
    EXPECT_DEATH(RiffChunkBeginWrite(riff, 7), "CHUNK_FLAG_WRITE_LOCK");
    RiffChunkEndWrite(riff, 7);
    // Nothing was appended between begin and end, so the old "data" is gone and the chunk counts
    // as absent.
    EXPECT_EQ(ReadChunk(riff, 7), "<none>");
    HandleRelease(riff);
}

TEST(RiffOpen, WriteFlagsDecideWhatMayBeWritten) {
    Bytes image = Image(2, {{1, 1, "a"}});
    HRiff readOnly = RiffOpen(0, uint32_t(image.size()), image.data());
    // Id 2 is new to this image, so it is the lack of both write flags that stops the call, not an
    // existing chunk. The bar is escaped because the expected message is a regular expression.
    EXPECT_DEATH(RiffChunkBeginWrite(readOnly, 2), "RIFF_CREATE_WRITE \\| RIFF_CREATE_APPEND");
    HandleRelease(readOnly);

    HRiff append = RiffOpen(RIFF_CREATE_APPEND, uint32_t(image.size()), image.data());
    // With the append flag alone a chunk that came with the image may not be replaced, while a new
    // id is accepted and goes last.
    EXPECT_DEATH(RiffChunkBeginWrite(append, 1), "RIFF_CREATE_APPEND");
    WriteChunk(append, 2, "b");
    EXPECT_EQ(Serialise(append), Image(2, {{1, 1, "a"}, {2, 1, "b"}}));
    HandleRelease(append);
}

// Images are input: whatever their lengths claim, the walk stays inside them, and what is
// kept always serialises to exactly the size the container announces.
TEST(RiffOpen, KeepsWhatFitsAndCountsARepeatedIdOnce) {
    struct Case {
        const char* name;
        Bytes image;
        std::vector<std::pair<uint32_t, std::string>> want;
    };
    // A repeated id keeps its first place but takes the later data. A last chunk whose claimed
    // size runs past the end is dropped whole, not shortened. The wrapping case claims 0xFFFFFFF8
    // bytes: with the 8 of the chunk header a 32-bit sum comes to 0, so a bounds check made by
    // adding would let it through.
    const Case cases[] = {
        {"repeated id",
         Image(1, {{1, 3, "old"}, {2, 1, "x"}, {1, 5, "newer"}}),
         {{1, "newer"}, {2, "x"}}},
        {"zero chunk", Image(1, {{9, 0, ""}, {2, 2, "ok"}}), {{2, "ok"}}},
        {"truncated last chunk", Image(1, {{1, 2, "ok"}, {2, 10, "short"}}), {{1, "ok"}}},
        {"size beyond any image", Image(1, {{1, 2, "ok"}, {2, 0xFFFFFFFF, "x"}}), {{1, "ok"}}},
        {"size that wraps a sum", Image(1, {{2, 0xFFFFFFF8, "abcdefgh"}}), {}},
        {"partial chunk header",
         [] {
             Bytes b = Image(1, {{1, 2, "ok"}});
             // Seven bytes are one short of a chunk header, so there is no complete id and size to
             // read.
             b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7});
             return b;
         }(),
         {{1, "ok"}}},
        {"header only", Image(8, {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so a read past the end shows under the address sanitizer.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.image.size()]);
        memcpy(exact.get(), c.image.data(), c.image.size());
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY | RIFF_CREATE_WRITE, uint32_t(c.image.size()),
                              exact.get());
        ASSERT_NE(riff, nullptr);
        // The expected output is put together from the kept chunks alone, with the type byte taken
        // from the image itself.
        Bytes want = {'f', 'f', 't', 'm', c.image[4]};
        for (const auto& [id, data] : c.want) {
            EXPECT_EQ(ReadChunk(riff, id), data);
            PutU32(&want, id);
            PutU32(&want, uint32_t(data.size()));
            want.insert(want.end(), data.begin(), data.end());
        }
        // Id 102 occurs in none of the cases.
        EXPECT_EQ(ReadChunk(riff, 2 + 100), "<none>");
        EXPECT_EQ(Serialise(riff), want);
        // Rewriting after the repeat keeps the count right.
        WriteChunk(riff, 1, "z");
        // Chunk 1 is rewritten where the image had it and added where it did not; the announced
        // size must follow in both cases.
        EXPECT_EQ(Serialise(riff).size(), RiffGetBytes(riff));
        HandleRelease(riff);
    }
}

TEST(RiffOpen, LogsDiscardedZeroChunks) {
    LogQueueReader* log = LogQueueCreate(0);
    // An id above the signed 32-bit range shows that the log line prints it as unsigned.
    Bytes image = Image(1, {{4000000000u, 0, ""}, {2, 2, "ok"}});
    HRiff riff = RiffOpen(0, uint32_t(image.size()), image.data());
    ASSERT_NE(riff, nullptr);
    uint32_t severity = 9;
    const char16_t* line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"Riff: Discarding zero byte chunk 4000000000");
    EXPECT_EQ(severity, 1u);
    // The second chunk is a normal one, so the discarded chunk's line is the only one in the
    // queue.
    EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
    LogQueueDestroy(log);
    HandleRelease(riff);
}

TEST(RiffOpen, RefusesImagesThatAreNotChunkFiles) {
    // These are too short, lack the type byte, carry a type on either side of the valid range, or
    // differ from the signature in one letter. Both the copying and the non-copying open must
    // refuse them.
    const Bytes cases[] = {
        Bytes{0},
        Bytes{'f', 'f', 't', 'm'},
        Image(0, {{1, 1, "a"}}),
        Image(9, {{1, 1, "a"}}),
        [] {
            Bytes b = Image(1, {{1, 1, "a"}});
            b[0] = 'F';
            return b;
        }(),
    };
    for (const Bytes& image : cases) {
        SCOPED_TRACE(image.size());
        EXPECT_EQ(RiffOpen(0, uint32_t(image.size()), image.data()), nullptr);
        EXPECT_EQ(RiffOpen(RIFF_CREATE_NO_COPY, uint32_t(image.size()), image.data()), nullptr);
    }
    // A length of 0 is refused even with a pointer that is not null.
    uint8_t none = 0;
    EXPECT_EQ(RiffOpen(0, 0, &none), nullptr);
    // A bad type in an image is bad input and gives null; a bad type passed to RiffCreate is a
    // caller's mistake and ends the program.
    EXPECT_DEATH((void)RiffCreate(RIFF_TYPE_INVALID),
                 "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    EXPECT_DEATH((void)RiffCreate(RIFF_TYPES), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
}

TEST(RiffFile, RoundTripsThroughAFileOnDisk) {
    CExeFileTestDir dir;
    std::u16string path = dir.Path("map.dat");

    HRiff riff = RiffCreate(4);
    WriteChunk(riff, 0x50414D54, std::string(1000, 'm'));
    WriteChunk(riff, 2, "info");
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    HandleRelease(riff);

    HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, image.Ptr(), image.Count()));
    HandleRelease(file);
    // The file layer may still be at work after the handle is released, so wait for it to go quiet
    // before reading the file directly.
    ASSERT_TRUE(ExeFileTestWait(ExeFileTestQuiet));
    EXPECT_EQ(dir.Read("map.dat"), Bytes(image.begin(), image.end()));

    file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    ASSERT_NE(data, nullptr);
    // The type is checked and the container opened while the file's buffer is still locked.
    ASSERT_EQ(RiffGetType(bytes, data), 4);
    HRiff read = RiffOpen(0, bytes, data);   // a copy: the file's buffer goes back at once
    FileUnlock(file, data);
    HandleRelease(file);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ReadChunk(read, 0x50414D54), std::string(1000, 'm'));
    EXPECT_EQ(ReadChunk(read, 2), "info");
    HandleRelease(read);
    // The wait comes before the test directory object is destroyed at the end of the test.
    ASSERT_TRUE(ExeFileTestWait(ExeFileTestQuiet));
}
