// The expansion driver: a downloaded model file (chunks 3000 to 3009) becomes the expanded file
// (stream 2) and the collision file (stream 11), chunk by chunk; a type-5 file's UI images go to
// streams 1 and 12. A chunk that fails is logged with its checksum and left empty; the others are
// expanded all the same.
//
// A stepped expansion (state given) moves: not started (*state null) -> converted (type 5 only,
// MdlBloatFile's first call: streams 2 and 11 written, input open over the caller's bytes) ->
// finished (*state null again, MdlBloatFile's last call). Stream 11 is written once per state.
#include "engine/model/mdldecomp/MdlDecomp.h"

#include <cstring>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlTex.h"
#include "engine/model/mdldecomp/MdlDecompInt.h"
#include "engine/services/MeshReduce.h"

// Converts a chunked model file held in memory into two serialised chunk files, and pulls UI
// images out as plain image files or textures. MdlBloatFile drives it: it fills this record, has
// IMdlDecompConvert run one CMdlDecompStep per output chunk, then serialises both results to their
// streams. Conversion steps share one result that a failure sets to 0, while the remaining steps
// still run. Type-5 files continue to IMdlDecompExtractUiImages, which IMdlDecompUnpackUiImpostor
// also reaches from the stored compressed stream when MdlLoadUiTextures finds no image stream. The
// record's handles and images double as progress marks, so they must be set in the order
// MdlBloatFile uses.
struct MdlBloatState {
    uint32_t riffType = 0;
    HRiff input = nullptr;
    // Null means the first call's setup has not succeeded yet; MdlBloatFile tests it to tell a
    // first call from a continuing one.
    HFile expandedStream = nullptr;
    HRiff expanded = nullptr;
    // A nonzero count marks the conversion as done, which keeps the second call of a stepped
    // expansion from converting again.
    TArray<uint8_t> expandedImage{256};
    HFile collisionStream = nullptr;
    HRiff collision = nullptr;
    TArray<uint8_t> collisionImage{256};
    // Filled by BuildArchiveFilePath; it names the file in failure logs and is handed to the
    // skeleton expansion.
    char16_t name[3] = {};
    // Kept in the record so that the last call of a stepped expansion still reports a chunk that
    // failed in the first.
    uint32_t failed = 0;
};

namespace {

// The UI image's chunk: a 16-byte header {version 1, unused, 1, image offset} before the image.
constexpr uint32_t UI_IMAGE_HEADER_BYTES = 16;

// Must run while the input chunk is still locked, because the checksum reads `data`. `out` belongs
// to the output file, so emptying it discards whatever a failed expansion had already appended.
void IMdlDecompReportFailure(const char16_t* name, uint32_t chunkId, TArray<uint8_t>* out,
                             uint32_t bytes, const void* data, uint32_t flags) {
    FileDisplayName display;
    FileDisplayNameInit(&display, name);
    LogMsg(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", display.text, chunkId, bytes,
           flags);
    LogMsg(2, "checksum %x", IMdlDecompChecksum(static_cast<const uint8_t*>(data), bytes));
    out->SetCapacity(0, 0);
}

// One conversion step: the compressed chunk locked, the expanded chunk open for writing.
class CMdlDecompStep {
public:
    // A `packedId` of 0 is for chunks computed from earlier steps: nothing is locked, Data() is
    // null and Bytes() is 0. The output chunk is begun even when the input chunk is absent, so an
    // absent input gives an empty output chunk.
    CMdlDecompStep(HRiff input, uint32_t packedId, HRiff output, uint32_t outputId)
        : m_input(input), m_packedId(packedId), m_output(output), m_outputId(outputId) {
        if (packedId)
            m_data = static_cast<const uint8_t*>(RiffChunkLock(input, packedId, &m_bytes));
        m_out = RiffChunkBeginWrite(output, outputId);
    }
    // Ends the output chunk and only then unlocks the input. Each step sits in its own block so
    // that this runs before the next step begins its chunk.
    ~CMdlDecompStep() {
        RiffChunkEndWrite(m_output, m_outputId);
        if (m_data)
            RiffChunkUnlock(m_input, m_packedId);
    }
    CMdlDecompStep(const CMdlDecompStep&) = delete;
    CMdlDecompStep& operator=(const CMdlDecompStep&) = delete;

    const uint8_t* Data() const { return m_data; }
    // Null for an absent chunk, so Data() and End() form an empty range instead of an offset from
    // null.
    const uint8_t* End() const { return m_data ? m_data + m_bytes : nullptr; }
    uint32_t Bytes() const { return m_bytes; }
    TArray<uint8_t>* Out() { return m_out; }
    // Logs the step's chunk and empties its output; the result of the conversion becomes 0.
    void Fail(const char16_t* name, uint32_t flags, int* result) {
        IMdlDecompReportFailure(name, m_packedId, m_out, m_bytes, m_data, flags);
        *result = 0;
    }

private:
    HRiff m_input;
    uint32_t m_packedId;
    HRiff m_output;
    uint32_t m_outputId;
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    TArray<uint8_t>* m_out = nullptr;
};

// The name lists and the chunk 4009 payload: version 1, then the payload (kept with its version
// word where `keepVersion`).
void DecompCopyVersioned(const char16_t* name, HRiff input, uint32_t packedId, HRiff output,
                         uint32_t outputId, bool keepVersion, int* result) {
    // An absent chunk is not a failure. A chunk of exactly 4 bytes holding version 1 is valid too
    // and, without `keepVersion`, appends no bytes.
    CMdlDecompStep step(input, packedId, output, outputId);
    if (!step.Data())
        return;
    if (step.Bytes() < 4 || BytesGetLe32(step.Data()) != 1) {
        step.Fail(name, 0, result);
        return;
    }
    uint32_t skip = keepVersion ? 0 : 4;
    step.Out()->Append(step.Data() + skip, step.Bytes() - skip);
}

// A UI image's header checked; the image bytes after it, or none.
bool DecompUiImageBytes(const uint8_t* data, uint32_t bytes, const uint8_t** image,
                        uint32_t* imageBytes) {
    if (!data || bytes < UI_IMAGE_HEADER_BYTES || BytesGetLe32(data) != 1 ||
        BytesGetLe32(data + 8) != 1)
        return false;
    // The offset counts from the start of the chunk and may not point into the header. With 100
    // bytes and an offset of 16 the image is the last 84 bytes; an offset of 100 passes and gives
    // an image of 0 bytes.
    uint32_t offset = BytesGetLe32(data + 12);
    if (offset < UI_IMAGE_HEADER_BYTES || offset > bytes)
        return false;
    *image = data + offset;
    *imageBytes = bytes - offset;
    return true;
}

// The image of chunk `chunkId` written to the stream, without the chunk's header: the stream is
// read back as an ordinary image file. False when the chunk is absent.
bool DecompWriteUiImage(uint32_t fileId, HRiff input, uint32_t chunkId, uint8_t stream) {
    // The result tells only whether the chunk was present. A bad header or a stream that does not
    // open still returns true, so callers that need the image check for the stream afterwards.
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(RiffChunkLock(input, chunkId, &bytes));
    if (!data)
        return false;
    const uint8_t* image = nullptr;
    uint32_t imageBytes = 0;
    if (DecompUiImageBytes(data, bytes, &image, &imageBytes)) {
        if (HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr)) {
            (void)FileWrite(file, image, imageBytes);
            HandleRelease(file);
        }
    } else {
        LogMsg(2, "MdlBloat: UI image %u of %#x has no valid header", chunkId, fileId);
    }
    RiffChunkUnlock(input, chunkId);
    return true;
}

// `image` stays filled after the write, because MdlBloatFile reads its count to know that this
// step has run.
void DecompSerialise(HRiff riff, TArray<uint8_t>* image, HFile stream) {
    RiffWrite(riff, image);
    (void)FileWrite(stream, image->Ptr(), image->Count());
}

}   // namespace

// Identifies a failed chunk in the log. Arithmetic wraps at 32 bits: no bytes give the start value
// 0xa20b56f5, and the single byte 1 gives (0xa20b56f5 ^ 1 ^ 4) * 2 = 0x4416ade0.
uint32_t IMdlDecompChecksum(const uint8_t* data, uint32_t bytes) {
    uint32_t value = 0xa20b56f5u;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t b = data[i];
        value = (value ^ b ^ (b * 4)) * 2;
    }
    return value;
}

// Returns 0 if any step failed, yet always runs to the end, so one damaged chunk does not cost the
// others. Geometry and skeleton come before the class flags, lineage and cylinder chunks, which
// are built from what those two expansions report.
int IMdlDecompConvert(const char16_t* name, HRiff input, HRiff expanded, HRiff collision) {
    int result = 1;
    uint32_t geometryFlags = 0;
    {
        CMdlDecompStep step(input, MDL_CHUNK_PACKED_GEOMETRY, expanded, MDL_CHUNK_GEOMETRY);
        if (!IMdlDecompExpandGeometry(step.Data(), step.End(), step.Out(), &geometryFlags))
            step.Fail(name, geometryFlags, &result);
    }
    static const uint32_t lists[][2] = {{MDL_CHUNK_PACKED_TEXTURE_NAMES, MDL_CHUNK_TEXTURE_NAMES},
                                        {MDL_CHUNK_PACKED_SOUND_NAMES, MDL_CHUNK_SOUND_NAMES},
                                        {MDL_CHUNK_PACKED_MATERIAL_NAMES, MDL_CHUNK_MATERIAL_NAMES},
                                        {MDL_CHUNK_PACKED_SECOND_NAMES, MDL_CHUNK_SECOND_NAMES}};
    for (const auto& list : lists)
        DecompCopyVersioned(name, input, list[0], expanded, list[1], false, &result);
    DecompCopyVersioned(name, input, MDL_CHUNK_PACKED_CHUNK_4009, expanded, MDL_CHUNK_EXPANDED_4009,
                        true, &result);

    // Filled by the skeleton step and consumed by later blocks: the cylinders go to the collision
    // file, the animation names to the lineage chunk.
    uint32_t skeletonFlags = 0, cylinderCount = 0, animFileCount = 0;
    TArray<uint8_t> cylinders(256), animNames(256);
    {
        CMdlDecompStep step(input, MDL_CHUNK_PACKED_SKELETON, expanded, MDL_CHUNK_SKELETON);
        if (!IMdlDecompExpandSkeleton(step.Data(), step.End(), step.Out(), name, &skeletonFlags,
                                      &cylinderCount, input, &cylinders, &animFileCount,
                                      &animNames)) {
            step.Fail(name, skeletonFlags, &result);
            // A failed skeleton must not leave lineage or cylinder chunks that describe it; zero
            // counts skip both blocks below.
            cylinderCount = 0;
            animFileCount = 0;
        }
    }
    if (animFileCount) {
        // The lineage chunk is the number of combined files followed by their zero-terminated
        // names, gathered while the skeleton was expanded.
        CMdlDecompStep step(input, 0, expanded, MDL_CHUNK_LINEAGE);
        MdlDecompPut32(step.Out(), animFileCount);
        step.Out()->Append(animNames);
    }
    {
        // Written for every file: version 1, then the geometry flags, then the skeleton flags.
        // Both expansions must have run by this point.
        CMdlDecompStep step(input, 0, collision, MDL_CHUNK_CLASS_FLAGS);
        MdlDecompPut32(step.Out(), 1);
        MdlDecompPut32(step.Out(), geometryFlags);
        MdlDecompPut32(step.Out(), skeletonFlags);
    }
    {
        CMdlDecompStep step(input, MDL_CHUNK_PACKED_PATH_POINTS, collision, MDL_CHUNK_PATH_POINTS);
        // Fewer than 8 bytes, or no chunk, leaves the output empty without counting as a failure.
        if (step.Bytes() >= 8) {
            uint32_t count = BytesGetLe32(step.Data() + 4);
            // Dividing the bytes left, rather than multiplying `count`, keeps a huge count from
            // wrapping past the check. A count of 3 needs 8 + 48 = 56 bytes; with 55, 47 / 16 is 2
            // and the chunk fails. It also keeps `count * 16` below within range.
            if (BytesGetLe32(step.Data()) != 2 || (step.Bytes() - 8) / 16 < count) {
                step.Fail(name, 0, &result);
            } else {
                step.Out()->Append(step.Data(), 8 + count * 16);
            }
        }
    }
    if (cylinderCount) {
        CMdlDecompStep step(input, 0, collision, MDL_CHUNK_CYLINDERS);
        MdlDecompPut32(step.Out(), 1);
        MdlDecompPut32(step.Out(), cylinderCount);
        step.Out()->Append(cylinders);
    }
    {
        CMdlDecompStep step(input, MDL_CHUNK_PACKED_HULLS, collision, MDL_CHUNK_HULLS);
        // A chunk of up to 4 bytes counts as having no hulls. Beyond that, a count of 0 is a
        // failure.
        if (step.Bytes() > 4) {
            CMdlDecompReader reader(step.Data(), step.End());
            uint32_t version = 0, count = 0;
            bool valid = reader.U32(&version) && version == 1 && reader.U32(&count) && count;
            // Taken before Entries moves the cursor, so the distance between the two is the exact
            // size of the checked entries. Bytes after them are not copied.
            const uint8_t* entries = reader.Cursor();
            valid = valid && reader.Entries(count, 8, 4, 16);
            if (!valid) {
                step.Fail(name, 0, &result);
            } else {
                step.Out()->Append(step.Data(), 8);
                step.Out()->Append(entries, uint32_t(reader.Cursor() - entries));
            }
        }
    }
    return result;
}

// The first image decides the result: without its chunk the second is not tried, while a missing
// second image is no failure.
int IMdlDecompExtractUiImages(uint32_t fileId, HRiff input) {
    if (!DecompWriteUiImage(fileId, input, MDL_CHUNK_UI_IMAGE, MDL_STREAM_UI_IMAGE))
        return 0;
    (void)DecompWriteUiImage(fileId, input, MDL_CHUNK_UI_IMAGE_SECOND, MDL_STREAM_UI_IMAGE_SECOND);
    return 1;
}

// Reads the compressed stream already stored in the archive and writes only the image streams; the
// model itself is not expanded. Nonzero means the first image's chunk was present.
int IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenIdEx(nullptr, fileId, MDL_STREAM_COMPRESSED, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    int result = 0;
    if (!bytes) {
        LogMsg(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data)) {
        result = IMdlDecompExtractUiImages(fileId, riff);
        // The chunk file was opened without copying, so it reads the locked bytes and must be
        // released before they are unlocked.
        HandleRelease(riff);
    }
    FileUnlock(file, data);
    HandleRelease(file);
    return result;
}

// With `state` null the record lives for this call alone. A continuing call works through the
// input opened by the first one and does not look at `bytes` and `data` again, which is why the
// caller must keep those bytes alive.
int MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data, MdlBloatState** state) {
    MdlBloatState* bloat = state ? *state : nullptr;
    if (!bloat) {
        bloat = new MdlBloatState;
        if (state)
            *state = bloat;
    }
    bool finish = false;   // nothing (more) to do: straight to the release
    // A wrong type or a stream that does not open leaves `input` or `collision` null. The call
    // then goes straight to the release with `failed` still 0, so it returns 1.
    if (!bloat->expandedStream) {
        bloat->riffType = RiffGetType(bytes, data);
        if (bloat->riffType == 2 || bloat->riffType == 5) {
            bloat->expandedStream =
                FileOpenIdEx(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
            if (bloat->expandedStream) {
                BuildArchiveFilePath(fileId, bloat->name);
                bloat->input = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
                bloat->expanded = RiffCreate(uint8_t(bloat->riffType));
                bloat->collisionStream =
                    FileOpenIdEx(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
                // The collision file is of type 2 whatever the input's type is.
                if (bloat->collisionStream)
                    bloat->collision = RiffCreate(2);
            }
        }
        finish = !bloat->input || !bloat->collision;
    }
    if (!finish && !bloat->expandedImage.Count()) {
        if (!IMdlDecompConvert(bloat->name, bloat->input, bloat->expanded, bloat->collision))
            bloat->failed = 1;
        // The file's reductions shared the reducer's working memory; the next file may come much
        // later, or never, on this thread.
        MeshReduceReleaseWork();
        DecompSerialise(bloat->expanded, &bloat->expandedImage, bloat->expandedStream);
        if (!bloat->collisionImage.Count())
            DecompSerialise(bloat->collision, &bloat->collisionImage, bloat->collisionStream);
        // The early return keeps every handle and the record alive for the next call, which skips
        // setup and conversion and goes on to the images. Type 2 has no second part, so it falls
        // through to the release.
        if (state && bloat->riffType == 5)
            return bloat->failed == 0;
    }
    if (!finish && bloat->riffType == 5)
        (void)IMdlDecompExtractUiImages(fileId, bloat->input);

    // Also reached after a partial setup, so each handle is tested. The input goes last.
    for (HHandle* handle : {&bloat->expanded, &bloat->expandedStream, &bloat->collision,
                            &bloat->collisionStream, &bloat->input}) {
        if (*handle)
            HandleRelease(*handle);
    }
    // Read before the record is deleted. Clearing `*state` tells a stepping caller that the
    // expansion has ended.
    int result = bloat->failed == 0;
    delete bloat;
    if (state)
        *state = nullptr;
    return result;
}

void MdlLoadUiTextures(const char16_t* fileName, HGrTexture* first, uint32_t firstFlags,
                       HGrTexture* second, uint32_t secondFlags) {
    // Cleared before anything can return, so every early exit leaves the wanted outputs null.
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    if (uint32_t fileId = ExtractArchiveFileId(fileName, nullptr)) {
        if (!FileIdExists(nullptr, fileId, MDL_STREAM_UI_IMAGE) &&
            !IMdlDecompUnpackUiImpostor(fileId))
            return;
        char16_t path[4];
        // Tested again because unpacking reports success even when the image's header was bad and
        // no stream was written.
        if (first && FileIdExists(nullptr, fileId, MDL_STREAM_UI_IMAGE)) {
            BuildArchiveFileStreamPath(fileId, MDL_STREAM_UI_IMAGE, path);
            *first = GrTextureCreateFromFile(path, firstFlags);
        }
        if (second && FileIdExists(nullptr, fileId, MDL_STREAM_UI_IMAGE_SECOND)) {
            BuildArchiveFileStreamPath(fileId, MDL_STREAM_UI_IMAGE_SECOND, path);
            *second = GrTextureCreateFromFile(path, secondFlags);
        }
        return;
    }
    // A loose file yields no second texture, so without `first` there is nothing to open it for.
    if (!first)
        return;
    HFile file = FileOpen(fileName, FILE_OPEN_READ, nullptr);
    if (!file)
        return;
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    uint8_t type = bytes ? RiffGetType(bytes, data) : 0;
    if (type == 2 || type == 5) {
        if (HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data)) {
            uint32_t chunkBytes = 0;
            const auto* chunk =
                static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_UI_IMAGE, &chunkBytes));
            const uint8_t* image = nullptr;
            uint32_t imageBytes = 0;
            // A missing chunk or a bad header leaves `*first` null. The placeholder is only for an
            // image whose header passed but whose data did not decode.
            if (DecompUiImageBytes(chunk, chunkBytes, &image, &imageBytes)) {
                GrTextureCreateParams params = {};
                if (GrImageRead(imageBytes, image, &params.bits, nullptr, &params.format,
                                &params.dims, &params.levels)) {
                    // The decoded bits pass to the texture with this flag, so they are not freed
                    // here.
                    params.flags = firstFlags | GR_TEXTURE_TRANSFER_OWNERSHIP;
                    *first = GrTextureCreate(params);
                } else {
                    *first = MdlTexCreatePlaceholderTexture(0x40);
                }
            }
            if (chunk)
                RiffChunkUnlock(riff, MDL_CHUNK_UI_IMAGE);
            HandleRelease(riff);
        }
    }
    FileUnlock(file, data);
    HandleRelease(file);
}
