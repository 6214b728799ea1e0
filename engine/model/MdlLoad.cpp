// The cache of model file data, the loader and the collision stream readers.
// Life of a record:
// 1. MdlLoad creates it empty, adds it to the cache and parses it once; a parse that fails
//    frees its data and leaves it cached, invalid. Until a holder retains it, it waits in
//    s_unused like a released record, so that no record is left without a way out.
// 2. MdlRetain counts a holder in and takes it out of s_unused; MdlRelease counts one out and, at
//    zero, deletes it at once or appends it to s_unused with an expiry 1000 ms ahead.
// 3. MdlPurgeExpired deletes the expired head of s_unused; MdlDeleteUnused all of it.
// A record is cached before it is parsed, so a lineage that names itself finds its own record.
#include "engine/model/MdlLoad.h"

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "base/services/Chunk.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "engine/model/mdlpreload/MdlPreload.h"

namespace {

// Shares parsed model files through one cache keyed by kind and name, and reads the collision data
// that accompanies them. MdlLoad finds or creates the records, opens the expanded stream
// (expanding it from stream 0 if it is absent) and hands the locked bytes to the chunk readers. A
// skeleton's lineage calls back into MdlLoad for its ancestors and holds them until its data is
// freed. MdlLoad leaves the caller no hold, so a caller that keeps a record must retain it before
// the next purge. The collision readers work on a file the caller has opened and do not touch the
// cache.
constexpr uint32_t MAX_PATH_CHARS = 260;
constexpr uint8_t RIFF_TYPE_MODEL = 2;
constexpr uint8_t RIFF_TYPE_MODEL_5 = 5;

// Cache lookups build this key on the caller's name.
struct CMdlKey {
    uint32_t kind;
    const char16_t* name;
    // Must match ModelFileData::Hash for the same name, or lookups miss. The kind is left out, so
    // the geometry and the skeleton of one file share a hash and are told apart by the comparison.
    uint32_t Hash() const { return StrHashI(name); }
};

class CMdlCache {
public:
    // Both containers run through link members inside the record, so one record can sit in the
    // table and in the unused list at once and can unlink itself from either.
    CMdlCache()
        : m_table(HASH_LINK_OFFSET(ModelFileData, m_hashLink), 64),
          m_unused(LIST_LINK_OFFSET(ModelFileData, m_unusedLink)) {}

    THashTable<ModelFileData, ModelFileData> m_table;
    TList<ModelFileData> m_unused;   // s_unused: oldest expiry first
    bool m_keepUnused = false;
};

CMdlCache& MdlCache() {
    static CMdlCache s_cache;
    return s_cache;
}

// Owns the text buffer, so Text() is valid only while the object lives. As a temporary in a LogMsg
// call it lasts until the call returns.
class CMdlDisplayName {
public:
    explicit CMdlDisplayName(const char16_t* path) { FileDisplayNameInit(&m_name, path); }
    const char16_t* Text() const { return m_name.text; }

private:
    FileDisplayName m_name;
};

void MdlReportFailure(const char16_t* fileName, uint32_t code) {
    LogMsg(2, "Model: load failed on '%S' (%u)", CMdlDisplayName(fileName).Text(), code);
}

// Runs the expansion over stream 0 of the id; false when there is no stream 0.
bool MdlExpandFromStream0(uint32_t fileId) {
    // True means that stream 0 could be opened, not that the expansion worked; callers find that
    // out by opening or parsing the result again.
    HFile source = FileOpenIdEx(nullptr, fileId, MDL_STREAM_COMPRESSED, FILE_OPEN_READ, nullptr);
    if (!source)
        return false;
    uint32_t bytes = 0;
    void* data = FileLock(source, &bytes);
    (void)MdlBloatFile(fileId, bytes, data, nullptr);   // a failed chunk shows as a load failure
    FileUnlock(source, data);
    HandleRelease(source);
    return true;
}

// A name without a file id is opened as an ordinary file, and stream plays no part. With an id the
// stream is tried, then expanded from stream 0 and tried once more. On that path errorOut keeps
// the first attempt's code even if the second succeeds, so judge success by the handle.
HFile MdlOpenStream(const char16_t* fileName, uint8_t stream, uint32_t openFlags,
                    const char* failure, uint32_t* errorOut) {
    uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    if (!fileId)
        return FileOpen(fileName, FILE_OPEN_READ | (openFlags & ~MDL_OPEN_QUIET), errorOut);
    uint32_t unused = 0;
    uint32_t& error = errorOut ? *errorOut : unused;
    error = 0;
    HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_READ, &error);
    if (file)
        return file;
    // A quiet open gives up before the expansion, so it neither logs nor pays for unpacking.
    if (openFlags & MDL_OPEN_QUIET)
        return nullptr;
    if (MdlExpandFromStream0(fileId)) {
        file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (file)
            return file;
    }
    LogMsg(2, failure, CMdlDisplayName(fileName).Text(), error);
    return nullptr;
}

// The base destructor takes the record out of the table and the unused list, so callers need not
// unlink it first.
void MdlDelete(ModelFileData* record) {
    delete record;
}

// A chunk that is absent counts as success and leaves the record's values as they were. One
// shorter than 4 bytes or with another version word gives MDL_LOAD_VERSION. The reader gets the
// chunk from its start, version word included.
uint32_t MdlReadVersioned(HRiff riff, uint32_t chunkId,
                          uint32_t (*read)(void*, const uint8_t*, const uint8_t*), void* record) {
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return MDL_LOAD_OK;
    uint32_t code = bytes < 4 || BytesGetLe32(data) != MDL_FILE_VERSION
                        ? MDL_LOAD_VERSION
                        : read(record, data, data + bytes);
    RiffChunkUnlock(riff, chunkId);
    return code;
}

uint32_t MdlReadSkeletonChunk(HRiff riff, ModelSkeleton* skeleton) {
    return MdlReadVersioned(
        riff, MDL_CHUNK_SKELETON,
        [](void* record, const uint8_t* data, const uint8_t* end) {
            return MdlReadSkeleton(static_cast<ModelSkeleton*>(record), data, end);
        },
        skeleton);
}

// The name lists are read before the geometry, so a geometry chunk that fails has to take them
// with it: FreeData clears both.
uint32_t MdlReadGeometryChunks(HRiff riff, ModelGeometry* geometry) {
    MdlReadNameList(riff, MDL_CHUNK_TEXTURE_NAMES, &geometry->m_textureNames);
    MdlReadNameList(riff, MDL_CHUNK_MATERIAL_NAMES, &geometry->m_materialNames);
    uint32_t code = MdlReadVersioned(
        riff, MDL_CHUNK_GEOMETRY,
        [](void* record, const uint8_t* data, const uint8_t* end) {
            return MdlReadGeometry(static_cast<ModelGeometry*>(record), data, end);
        },
        geometry);
    if (code) {
        MdlReportFailure(geometry->m_name, code);
        geometry->FreeData();
    }
    return code;
}

// kind must match T (1 for ModelGeometry, 0 for ModelSkeleton), since a found record is cast
// without a check. created tells the caller that the record is still empty and has to be parsed.
template <typename T>
T* MdlFindOrCreate(uint32_t kind, const char16_t* fileName, bool* created) {
    *created = false;
    if (ModelFileData* found = MdlFindLoaded(kind, fileName))
        return static_cast<T*>(found);
    auto* record = new T(fileName);
    MdlCache().m_table.Add(record);
    *created = true;
    return record;
}

}   // namespace

ModelFileData::ModelFileData(uint32_t kind, const char16_t* name)
    : m_kind(kind), m_name(StrDup(name)) {}

// The record leaves the table before its name is freed, because hashing and comparing read m_name.
ModelFileData::~ModelFileData() {
    MdlCache().m_table.Unlink(this);
    m_unusedLink.Unlink();
    MemFree(m_name);
}

uint32_t ModelFileData::Hash() const {
    return StrHashI(m_name);
}

bool ModelFileData::operator==(const ModelFileData& other) const {
    return m_kind == other.m_kind && !StrCmpI(m_name, other.m_name);
}

// Lets the table compare a record with a bare name, so that a lookup needs no temporary record or
// copy of the name.
static bool operator==(const ModelFileData& record, const CMdlKey& key) {
    return record.m_kind == key.kind && !StrCmpI(record.m_name, key.name);
}

ModelGeometry::ModelGeometry(const char16_t* name) : ModelFileData(1, name) {}

ModelGeometry::~ModelGeometry() {
    FreeData();
}

// Returns the record to its empty state while it stays cached, for both a failed parse and the
// destructor.
void ModelGeometry::FreeData() {
    // The loose-file flag survives because it tells where the file came from, not what was parsed
    // from it.
    uint32_t loose = m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE;
    m_geometryFlags = loose;
    m_wordA = m_wordB = m_classFlags = 0;
    m_lightCount = 0;
    m_lights.Release();
    m_lightAnims.Free();
    m_nodeRefCount = 0;
    m_cloudCount = m_emitterCount = m_obstacleCount = 0;
    m_cloudSection.Release();
    m_clouds = m_obPlanes = m_obDrags = m_obTypes = nullptr;
    m_emitters.Release();
    m_emitterClouds.Release();
    m_emitterOrdinals.Release();
    m_cloths.Free();
    m_lightningCount = m_lightningSourceCount = m_lightningTargetCount = 0;
    m_lightningBlock.Release();
    m_lightnings = m_lightningSources = m_lightningTargets = nullptr;
    m_streakRecordCount = m_streakCount = 0;
    m_streakBlock.Release();
    m_streaks = m_streakEmitters = nullptr;
    m_geosets.Free();
    // The geoset handles are released one by one before the array that stores them is dropped.
    for (HGrGeoset geoset : m_grGeosets)
        HandleReleaseSafe(geoset);
    m_grGeosets.Release();
    m_skeletonBound = false;
    for (HGrGeoset geoset : m_collisionGeosets)
        HandleRelease(geoset);
    m_collisionGeosets.Release();
    m_collisionCount = 0;
    m_collisionLayers.Free();
    m_visLists.Free();
    m_textureNames.Free();
    m_materialNames.Free();
    m_layeredMtlCount = m_layerCount = m_slotColumnFlag = 0;
    m_layeredMtls.Release();
    m_layers.Release();
    m_binaryMtls.mtlCount = m_binaryMtls.texRefCount = m_binaryMtls.constCount = 0;
    m_binaryMtls.texTransformCount = m_binaryMtls.slotColumnFlag = 0;
    m_binaryMtls.mtls.Release();
    m_binaryMtls.texRefs.Release();
    m_binaryMtls.consts.Release();
    m_binaryMtls.texTransforms.Release();
    m_binaryMtls.names.Release();
    MdlTexFreeFileData(this);
}

// Lights and collision geosets do not count: a geometry with nothing else has no parts.
bool ModelGeometry::HasParts() const {
    return m_geosets.count || m_cloudCount || m_cloths.count || m_lightningCount || m_streakCount;
}

// The bounds start with usable defaults, which FreeData restores, so code that reads them gets a
// size even when the file could not be parsed.
ModelSkeleton::ModelSkeleton(const char16_t* name) : ModelFileData(0, name) {
    for (MdlBounds& bounds : m_bounds)
        bounds = {36.0f, 72.0f, 0.0f};
}

ModelSkeleton::~ModelSkeleton() {
    FreeData();
}

// Besides its own data this gives back the holds on the ancestors and the parent. It may run on a
// half-read skeleton, and the record can be parsed again afterwards.
void ModelSkeleton::FreeData() {
    m_skeletonFlags = 0;
    m_wordA = m_wordB = m_wordC = 0;
    for (MdlBounds& bounds : m_bounds)
        bounds = {36.0f, 72.0f, 0.0f};
    m_seqCount = 0;
    m_sequences.Release();
    m_seqEventCount = 0;
    m_seqEvents.Release();
    m_soundEventCount = m_soundFileEventCount = 0;
    m_soundBlock.Release();
    m_soundNames.Free();
    m_modelEventCount = 0;
    m_modelEventBlock.Release();
    m_secondNames.Free();
    m_deformerSets.Free();
    m_nodeCount = 0;
    m_nodeWord = 0;
    m_nodes.Release();
    m_nodeTracks.Release();
    m_visTracks.Free();
    m_texAnimCount = 0;
    m_texAnims.Release();
    m_texAnimKeys.Release();
    m_colorTables.Free();
    m_scaleTables.Free();
    m_scalarTables.Free();
    m_byteTables.Free();
    m_vectorTables.Free();
    m_actionPoints.Release();
    m_attachLinkPoint = 0;
    m_linkScale = 1.0f;
    m_impostorDistance = 0.0f;
    // A slot is null when loading stopped before reaching it, and may be the skeleton itself,
    // which was never retained; releasing either would be wrong. The ancestors go to the unused
    // list instead of being deleted here, so other skeletons can still pick them up.
    for (ModelSkeleton* ancestor : m_lineage) {
        if (ancestor && ancestor != this)
            MdlRelease(ancestor, false);
    }
    m_lineage.Release();
    m_lineageNames.Free();
    if (m_parent) {
        MdlRelease(m_parent, false);
        m_parent = nullptr;
    }
}

HFile MdlOpenExpandedFile(const char16_t* fileName, uint32_t openFlags) {
    return MdlOpenStream(fileName, MDL_STREAM_EXPANDED, openFlags,
                         "Model: file '%S' could not be opened (%u)", nullptr);
}

HFile ModelOpenCollisionFile(const char16_t* fileName, uint32_t* error) {
    return MdlOpenStream(fileName, MDL_STREAM_COLLISION, 0,
                         "Model: collision data for model file '%S' could not be opened (%u)",
                         error);
}

// Adds no hold, and may return a record whose parse failed, so callers check IsValid and retain
// what they keep.
ModelFileData* MdlFindLoaded(uint32_t kind, const char16_t* fileName) {
    CMdlKey key = {kind, fileName};
    return MdlCache().m_table.Find(key);
}

bool MdlIsLoaded(uint32_t kind, const char16_t* fileName) {
    return MdlFindLoaded(kind, fileName) != nullptr;
}

// Reads the skeleton and then loads and holds each ancestor it names. Any failure frees the whole
// skeleton, earlier holds included, so MdlLoadOpened can call this a second time on the same
// record. Both lineage failures return MDL_LOAD_LINEAGE; the log has the finer code.
uint32_t MdlReadSkeletonChunks(HRiff riff, ModelSkeleton* skeleton) {
    MdlReadNameList(riff, MDL_CHUNK_SOUND_NAMES, &skeleton->m_soundNames);
    MdlReadNameList(riff, MDL_CHUNK_LINEAGE, &skeleton->m_lineageNames);
    MdlReadNameList(riff, MDL_CHUNK_SECOND_NAMES, &skeleton->m_secondNames);
    // All slots are nulled before anything can fail, since FreeData walks them and releases what
    // is not null.
    skeleton->m_lineage.SetCount(skeleton->m_lineageNames.count);
    for (ModelSkeleton*& slot : skeleton->m_lineage)
        slot = nullptr;
    if (uint32_t code = MdlReadSkeletonChunk(riff, skeleton)) {
        MdlReportFailure(skeleton->m_name, code);
        skeleton->FreeData();
        return code;
    }
    for (uint32_t i = 0; i < skeleton->m_lineageNames.count; ++i) {
        const char16_t* name = skeleton->m_lineageNames.names[i];
        char16_t joined[MAX_PATH_CHARS];
        if (!ExtractArchiveFileId(name, nullptr)) {
            // Names inside a loose file are relative to its folder; an absolute name, or one
            // that does not fit a path, is refused like any other damage.
            char16_t folder[MAX_PATH_CHARS] = {};
            if (StrLen(skeleton->m_name) < MAX_PATH_CHARS)
                PathRemoveFileName(folder, skeleton->m_name, MAX_PATH_CHARS);
            // The 2 is room for a separator and the terminating zero: a folder of 200 characters
            // takes a name of 58, but not of 59.
            if (!OsPathIsRelative(name) || StrLen(folder) + StrLen(name) + 2 > MAX_PATH_CHARS) {
                MdlReportFailure(skeleton->m_name, MDL_LOAD_LINEAGE);
                skeleton->FreeData();
                return MDL_LOAD_LINEAGE;
            }
            if (folder[0]) {
                PathJoin(joined, folder, name, MAX_PATH_CHARS);
                name = joined;
            }
        }
        ModelSkeleton* ancestor = nullptr;
        // May recurse through further lineages. The ancestor pointer is set even when its file
        // cannot be opened, so validity is what has to be tested.
        MdlLoad(name, nullptr, &ancestor, nullptr);
        if (!ancestor->IsValid()) {
            MdlReportFailure(skeleton->m_name, MDL_LOAD_LINEAGE_INVALID);
            // Deleting a broken ancestor that nobody holds lets a later load try its file again
            // instead of finding the cached failure. A record still being loaded further up the
            // call chain is held by MdlLoad, so its count spares it.
            if (!ancestor->m_instanceCount && ancestor != skeleton)
                MdlDelete(ancestor);
            skeleton->FreeData();
            return MDL_LOAD_LINEAGE;
        }
        // A skeleton that names itself uses its own record without holding itself.
        if (ancestor != skeleton)
            MdlRetain(ancestor);
        // Stored after the retain, so that a slot with another skeleton in it stands for exactly
        // one hold, which FreeData gives back.
        skeleton->m_lineage[i] = ancestor;
    }
    return MDL_LOAD_OK;
}

static void MdlLoadOpened(const char16_t* fileName, HFile file, ModelGeometry* geometry,
                          ModelSkeleton* skeleton, HFile* fileOut);

// Parses only the records that were not cached yet. If the file cannot be opened, the new records
// stay cached and empty, and later calls return them without another try until they are deleted.
// fileOut receives a handle, which the caller must release, only when this call opened the file;
// when all was cached it stays null.
void MdlLoad(const char16_t* fileName, ModelGeometry** geometryOut, ModelSkeleton** skeletonOut,
             HFile* fileOut) {
    ASSERT_TEXT(fileName, "fileName");
    if (fileOut)
        *fileOut = nullptr;
    bool newGeometry = false, newSkeleton = false;
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    if (geometryOut)
        *geometryOut = geometry = MdlFindOrCreate<ModelGeometry>(1, fileName, &newGeometry);
    if (skeletonOut)
        *skeletonOut = skeleton = MdlFindOrCreate<ModelSkeleton>(0, fileName, &newSkeleton);
    if (!newGeometry && !newSkeleton)
        return;

    // New records are held while they load (a lineage's loads may drop what they find) and
    // then wait in s_unused like any other record that nobody has retained.
    if (newGeometry)
        MdlRetain(geometry);
    if (newSkeleton)
        MdlRetain(skeleton);
    // A record that was already cached is passed as null, so it is not parsed over while others
    // may be using it.
    if (HFile file = MdlOpenExpandedFile(fileName, 0))
        MdlLoadOpened(fileName, file, newGeometry ? geometry : nullptr,
                      newSkeleton ? skeleton : nullptr, fileOut);
    // deleteNow must be false here: the caller already has these pointers. The expiry starts now,
    // after the load, so a slow load does not use up the time the caller has to retain them.
    if (newGeometry)
        MdlRelease(geometry, false);
    if (newSkeleton)
        MdlRelease(skeleton, false);
}

// A null geometry or skeleton is not wanted from this file. Takes over the file handle: it ends up
// in fileOut or is released.
static void MdlLoadOpened(const char16_t* fileName, HFile file, ModelGeometry* geometry,
                          ModelSkeleton* skeleton, HFile* fileOut) {
    bool newGeometry = geometry != nullptr;
    bool newSkeleton = skeleton != nullptr;
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    uint8_t type = RiffGetType(bytes, data);
    if (type != RIFF_TYPE_MODEL && type != RIFF_TYPE_MODEL_5) {
        LogMsg(2, "Model: invalid model file '%S'", CMdlDisplayName(fileName).Text());
        FileUnlock(file, data);
    } else {
        // The riff is opened over the locked bytes without a copy, so it must be released before
        // FileUnlock on every path.
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
        // A skeleton that fails, lineage included, gets one more chance: the riff and the lock are
        // given up, the file is expanded again from stream 0, and the same handle is locked and
        // parsed anew. A second failure is accepted and leaves the record empty. Geometry is read
        // after this, so it sees the fresh data.
        if (newSkeleton && MdlReadSkeletonChunks(riff, skeleton)) {
            LogMsg(1, "Model: rebloating '%S'", CMdlDisplayName(fileName).Text());
            HandleRelease(riff);
            FileUnlock(file, data);
            if (uint32_t fileId = ExtractArchiveFileId(fileName, nullptr))
                MdlExpandFromStream0(fileId);
            data = FileLock(file, &bytes);
            // The new bytes may no longer be a valid container; a null riff then skips the
            // geometry and the release below.
            riff = RiffGetType(bytes, data) ? RiffOpen(RIFF_CREATE_NO_COPY, bytes, data) : nullptr;
            if (riff)
                (void)MdlReadSkeletonChunks(riff, skeleton);
        }
        if (riff && newGeometry) {
            (void)MdlReadGeometryChunks(riff, geometry);
            // Set after the parse and whatever its result, so a geometry that failed is marked as
            // loose too.
            if (!ExtractArchiveFileId(fileName, nullptr))
                geometry->m_geometryFlags |= MODEL_GEOMETRY_FLAG_LOOSE_FILE;
        }
        // Needs the geosets and the bounds of the same file, so it runs only when both records are
        // new. If one was cached before, the skeleton keeps the flag as its file gave it.
        if (newGeometry && newSkeleton && geometry->m_geosets.count &&
            (skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
            // Small or flat models are never worth an impostor.
            uint32_t parts = geometry->m_streakRecordCount + geometry->m_lightningCount +
                             geometry->m_cloths.count + geometry->m_cloudCount +
                             geometry->m_geosets.count;
            // Summed in 64 bits, so that large counts from a file cannot wrap round to a small
            // total.
            uint64_t lowIndices = 0;
            for (uint32_t i = 0; i < geometry->m_geosets.count; ++i)
                lowIndices += MdlGetGeoset(geometry, i).indexCounts[2];
            float span = skeleton->m_bounds[0].top - skeleton->m_bounds[0].bottom;
            // 250 indices in a single geoset drop the flag; with a cloth beside it there are 2
            // parts and the size test passes. The span test is negated so that a NaN counts as
            // flat, like any span between -2 and 2.
            if ((lowIndices < 300 && parts < 2) || !(span >= 2.0f || span <= -2.0f))
                skeleton->m_skeletonFlags &= ~MODEL_SKELETON_FLAG_IMPOSTOR;
        }
        if (riff)
            HandleRelease(riff);
        FileUnlock(file, data);
    }
    // The handle is passed on even when the file was refused as invalid, so getting one does not
    // mean that the records are valid.
    if (fileOut)
        *fileOut = file;
    else
        HandleRelease(file);
}

// Taking the record off the list is what protects it: the purge functions delete whatever is
// linked there without looking at the count.
void MdlRetain(ModelFileData* record) {
    record->m_unusedLink.Unlink();
    ++record->m_instanceCount;
}

// Needs a matching MdlRetain. After the last release with deleteNow the pointer is dead; without
// it, the record can still be found and retained until a purge takes it.
void MdlRelease(ModelFileData* record, bool deleteNow) {
    ASSERT(record->m_instanceCount);
    if (--record->m_instanceCount)
        return;
    CMdlCache& cache = MdlCache();
    ASSERT_TEXT(!cache.m_unused.IsLinked(record), "!s_unused.IsLinked(this)");
    if (deleteNow) {
        MdlDelete(record);
        return;
    }
    // The same delay for every record keeps the list sorted by expiry as records are appended.
    // MdlPurgeExpired depends on that when it stops at the first record that is not due.
    record->m_expiry = TimeGetMs() + MDL_UNUSED_LINGER_MS;
    cache.m_unused.Link(record);
}

void MdlPurgeExpired() {
    CMdlCache& cache = MdlCache();
    uint32_t now = TimeGetMs();
    while (ModelFileData* record = cache.m_unused.Head()) {
        // The signed difference survives the wrap of the millisecond counter: at 0xFFFFFFF0 an
        // expiry of 0x10 gives -32, not due yet; at 0x20 it gives 16, due.
        if (int32_t(now - record->m_expiry) <= 0)
            break;
        MdlDelete(record);
    }
}

void MdlDeleteUnused() {
    CMdlCache& cache = MdlCache();
    // The head is read anew each round because deleting a skeleton can append its ancestors to
    // this list; the same loop then deletes them too. A saved next pointer could miss them.
    while (ModelFileData* record = cache.m_unused.Head())
        MdlDelete(record);
}

uint32_t MdlGetUnusedCount() {
    CMdlCache& cache = MdlCache();
    uint32_t count = 0;
    for (ModelFileData* record = cache.m_unused.Head(); record;
         record = cache.m_unused.Next(record))
        ++count;
    return count;
}

void MdlSetKeepUnused(uint32_t flag) {
    MdlCache().m_keepUnused = flag != 0;
}

bool MdlGetKeepUnused() {
    return MdlCache().m_keepUnused;
}

// MdlDeleteUnused reaches only records that are already released, so whatever lets go of records
// has to run before it.
void ModelFlushUnused() {
    ModelPreloadFlush();
    MdlDeleteUnused();
    MdlTexShutdown();
}

// Each output may be null and is then skipped. The arrays are appended to, not cleared. A file of
// another type leaves all outputs untouched, the class flags too; in a model file they are set to
// 0 first and stay so if the chunk is absent or malformed.
void ModelReadCollision(HFile file, uint32_t* skeletonClassFlags, uint32_t* geometryClassFlags,
                        TArray<MdlPathPoint>* pathPoints, TArray<MdlCylinder>* cylinders) {
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    if (RiffGetType(bytes, data) == RIFF_TYPE_MODEL) {
        if (skeletonClassFlags)
            *skeletonClassFlags = 0;
        if (geometryClassFlags)
            *geometryClassFlags = 0;
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
        uint32_t chunkBytes = 0;
        if (const auto* p = static_cast<const uint8_t*>(
                RiffChunkLock(riff, MDL_CHUNK_CLASS_FLAGS, &chunkBytes))) {
            // Three words: version 1, the geometry flags, the skeleton flags.
            if (chunkBytes >= 12 && BytesGetLe32(p) == 1) {
                if (geometryClassFlags)
                    *geometryClassFlags = BytesGetLe32(p + 4);
                if (skeletonClassFlags)
                    *skeletonClassFlags = BytesGetLe32(p + 8);
            }
            RiffChunkUnlock(riff, MDL_CHUNK_CLASS_FLAGS);
        }
        if (const auto* p = static_cast<const uint8_t*>(
                RiffChunkLock(riff, MDL_CHUNK_PATH_POINTS, &chunkBytes))) {
            // The count is widened to 64 bits so that 16 * n cannot wrap: 0x10000000 points need
            // 2^32 bytes and are refused, where 32 bits would give 0 and pass.
            uint64_t n = chunkBytes >= 8 ? BytesGetLe32(p + 4) : 0;
            if (chunkBytes >= 8 && BytesGetLe32(p) == 2 && 16 * n <= chunkBytes - 8u &&
                pathPoints) {
                for (uint64_t i = 0; i < n; ++i) {
                    // A point is 16 bytes: four single bytes, then the vector. The first byte goes
                    // to the last member.
                    const uint8_t* point = p + 8 + 16 * i;
                    pathPoints->Add(
                        {point[1], point[2], point[3], MdlGetVector3(point + 4), point[0]});
                }
            }
            RiffChunkUnlock(riff, MDL_CHUNK_PATH_POINTS);
        }
        if (const auto* p = static_cast<const uint8_t*>(
                RiffChunkLock(riff, MDL_CHUNK_CYLINDERS, &chunkBytes))) {
            // A count other than 0 implies at least 8 bytes, which is what makes the version read
            // and the subtraction below valid.
            uint64_t n = chunkBytes >= 8 ? BytesGetLe32(p + 4) : 0;
            if (n && BytesGetLe32(p) == 1 && 16 * n <= chunkBytes - 8u && cylinders) {
                for (uint64_t i = 0; i < n; ++i) {
                    const uint8_t* c = p + 8 + 16 * i;
                    cylinders->Add(
                        {BytesGetLe32(c), MdlGetF32(c + 4), MdlGetF32(c + 8), MdlGetF32(c + 12)});
                }
            }
            RiffChunkUnlock(riff, MDL_CHUNK_CYLINDERS);
        }
        HandleRelease(riff);
    }
    FileUnlock(file, data);
}

// Fills parallel arrays: entry i of flags and planeCounts describes one hull, and planes holds the
// planes of all hulls in a row. With counts of 6 and 8 the second hull starts at plane 6, so a
// reader has to sum the counts as it goes. New entries are appended to what the arrays hold.
void ModelReadCollisionHulls(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<Plane>* planes) {
    ASSERT_TEXT(flags, "flags");
    ASSERT_TEXT(planeCounts, "planeCounts");
    ASSERT_TEXT(planes, "planes");
    // Indexed by the hull kind from the file; the test for kinds above 4 in the loop keeps the
    // index in range and must change with the table.
    static const uint32_t s_hullFlags[5] = {12, 13, 14, 4, 8};
    uint32_t bytes = 0;
    void* data = FileLock(file, &bytes);
    if (RiffGetType(bytes, data) == RIFF_TYPE_MODEL) {
        HRiff riff = RiffOpen(RIFF_CREATE_NO_COPY, bytes, data);
        uint32_t chunkBytes = 0;
        if (const auto* p =
                static_cast<const uint8_t*>(RiffChunkLock(riff, MDL_CHUNK_HULLS, &chunkBytes))) {
            CMdlCursor cursor(p, p + chunkBytes);
            const uint8_t* header = cursor.Take(8);
            uint32_t hulls = header && BytesGetLe32(header) == 1 ? BytesGetLe32(header + 4) : 0;
            // The hulls before the first that is damaged (an unknown kind, planes past the end)
            // are kept; nothing after it is read.
            for (uint32_t h = 0; h < hulls; ++h) {
                const uint8_t* hull = cursor.Take(8);
                if (!hull || BytesGetLe32(hull) > 4)
                    break;
                uint32_t planeCount = BytesGetLe32(hull + 4);
                // The size is computed in 64 bits, so a huge plane count fails in the cursor
                // instead of wrapping to a small size.
                const uint8_t* planeData = cursor.Take(16 * uint64_t(planeCount));
                if (!planeData)
                    break;
                // Nothing is added until the hull's planes are known to be there, which keeps the
                // three arrays in step when the loop breaks off.
                flags->Add(s_hullFlags[BytesGetLe32(hull)]);
                planeCounts->Add(planeCount);
                for (uint32_t i = 0; i < planeCount; ++i) {
                    const uint8_t* q = planeData + 16 * i;
                    planes->Add(
                        {MdlGetF32(q), MdlGetF32(q + 4), MdlGetF32(q + 8), MdlGetF32(q + 12)});
                }
            }
            RiffChunkUnlock(riff, MDL_CHUNK_HULLS);
        }
        HandleRelease(riff);
    }
    FileUnlock(file, data);
}
