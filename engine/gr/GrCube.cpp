// Cube textures: creation from faces, cube files shared by name and decoded a little per frame,
// and the face blit the back end pulls them through.
//
// A cube file record moves: created (name table, pending list) -> opened (tail of the pending
// list) -> decoded (IGrTextureCubeFileLoad: off the pending list, the data's m_file) ->
// destroyed with its data. A failed file leaves the placeholder for good; a missing archive file
// stays pending and is retried every 10 frames.
#include "engine/gr/GrTextureCube.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrCubeInt.h"
#include "engine/gr/img/GrImage.h"

// The six faces index the outer table of the pixel block, which is read as bits[face][level].
constexpr uint32_t GR_CUBE_FACES = 6;
// Counted in calls of IGrTextureCubeEndFrame. A record stamped at tick 5 is looked at again at
// tick 15.
constexpr uint32_t GR_CUBE_RETRY_TICKS = 10;
// Counts file bytes read, not decoded pixels, and is checked after a file is done. A file of
// 200000 bytes is still decoded whole and then ends that frame's pass.
constexpr uint32_t GR_CUBE_BYTES_PER_FRAME = 65536;

namespace {

// Shared by all cube files. m_names holds plain pointers, which records take out in their
// destructor. m_pending stays sorted by m_tick, oldest first, because a record is stamped with the
// current tick whenever it is queued; the end-of-frame pass relies on that order.
struct CIGrTextureCubeLoader {
    std::vector<CIGrTextureCubeFile*> m_names;
    TList<CIGrTextureCubeFile> m_pending{LIST_LINK_OFFSET(CIGrTextureCubeFile, m_pendingLink)};
    uint32_t m_tick = 0;
    uint32_t m_count = 0;   // live cube data
};

}   // namespace

static CIGrTextureCubeLoader& IGrCubeLoader() {
    static CIGrTextureCubeLoader* s_loader =
        new CIGrTextureCubeLoader;   // lives as long as the process
    return *s_loader;
}

uint32_t GrTestTextureCubeCount() {
    return IGrCubeLoader().m_count;
}

// ---- File records ----

static void IGrTextureCubeFileRemoveFromTable(CIGrTextureCubeFile* file) {
    // The flag is true exactly while the record is in m_names, which is why the erase below can
    // use the result of find without comparing it with end.
    if (!file->m_inTable)
        return;
    std::vector<CIGrTextureCubeFile*>& names = IGrCubeLoader().m_names;
    names.erase(std::find(names.begin(), names.end(), file));
    file->m_inTable = false;
}

// The record leaves both the name table and the pending list here, so neither keeps a pointer to
// freed memory, whatever stage the load had reached.
CIGrTextureCubeFile::~CIGrTextureCubeFile() {
    if (m_openFile)
        HandleRelease(m_openFile);
    IGrTextureCubeFileRemoveFromTable(this);
    m_pendingLink.Unlink();
    MemFree(m_name);
}

static CIGrTextureCubeFile* IGrTextureCubeFileFind(const char16_t* name, uint32_t mipKey) {
    uint32_t hash = StrHashI(name) ^ mipKey;   // names compare without case
    for (CIGrTextureCubeFile* file : IGrCubeLoader().m_names) {
        // The hash is only a quick reject. A name hashing to 6 with key 1 and one hashing to 7
        // with key 0 both give 7, so the key and the name must be compared too.
        if (file->m_hash == hash && file->m_mipKey == mipKey && !StrCmpI(file->m_name, name))
            return file;
    }
    return nullptr;
}

// ---- Cube data ----

CIGrTextureCubeData::CIGrTextureCubeData(uint32_t flags) {
    // Ownership transfer concerns the pixels of one creation call, not the texture, so the flag is
    // not stored.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (uint32_t(GR_TEXTURE_CURSOR) | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_KEEP_TOP_LEVELS;
    m_flags = flags;
    ++IGrCubeLoader().m_count;
}

CIGrTextureCubeData::~CIGrTextureCubeData() {
    m_dirtyLink.Unlink();
    FreeBits();
    // Deleting the record also removes its name, so a later request for the same file starts a
    // fresh load.
    delete m_file;
    ASSERT_TEXT(IGrCubeLoader().m_count, "s_textureCubeCount");
    --IGrCubeLoader().m_count;
}

void CIGrTextureCubeData::FreeBits() {
    MemFree(m_bits);
    m_bits = nullptr;
}

CIGrTextureData* CIGrTextureCubeData::Clone(uint32_t flags) {
    (void)flags;
    ASSERT(0);   // cube textures are never modified, so never copied
    return nullptr;
}

// A count is honoured only with GR_TEXTURE_FORCE_MIP_LEVELS, which also beats
// GR_TEXTURE_NO_MIP_LEVELS. Asking for 3 gives 3 with the force flag, 1 with only the no-mip flag,
// and the count computed from the dimensions with neither.
uint32_t CIGrTextureCubeData::LevelCountFor(Coord2u dims, uint32_t levelsWanted) const {
    if (levelsWanted && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levelsWanted;
    if (m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        return 1;
    return ImgCalcLevelCount(dims);
}

// With transfer set, faces belongs to this method whatever it returns: the block is either kept or
// freed. False means only that it could not be kept. Null faces leave m_bits null. Must not be
// called while m_bits is set.
bool CIGrTextureCubeData::SetBits(uint8_t*** faces, uint32_t format, Coord2u dims,
                                  uint32_t levelsProvided, uint32_t levelsWanted, bool transfer) {
    ASSERT(!m_bits);
    uint32_t levels = LevelCountFor(dims, levelsWanted);
    // A block is kept only if it already has room for every level. With 9 levels needed and 1
    // provided, a new block is allocated, level 0 is copied and the other 8 are built below.
    bool adopt = transfer && faces && !IsRenderTarget() && levelsProvided >= levels &&
                 ImgMemValidateCube(faces, format, dims, levels);
    bool rejected = transfer && faces && !adopt;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (adopt) {
        m_bits = faces;
    } else if (faces && !IsRenderTarget()) {
        m_bits = ImgMemAllocCube(format, dims, levels);
        for (uint32_t face = 0; face < GR_CUBE_FACES; ++face)
            ImgBlt(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr,
                   dims, std::min(levels, levelsProvided), 0, nullptr);
    }
    // Freed only now, because the copy above reads from it.
    if (rejected)
        MemFree(faces);
    if (m_bits && levelsProvided < levels) {
        for (uint32_t face = 0; face < GR_CUBE_FACES; ++face)
            ImgMipBuild(m_bits[face], format, dims, nullptr, levelsProvided, levels);
    }
    // Set for placeholders as well, so GetDeviceInfo does not try to force a load again.
    m_ready = 1;
    // The device is told once. The flag stays up until GetDeviceInfo clears it, so further changes
    // before then send no second notice.
    if (!m_needsRecreate) {
        m_needsRecreate = 1;
        GrIdObjectDestroyed(DDI_ID_TEXTURE, m_id);
    }
    return !rejected;
}

// Needs m_bits to be null. The six entries can share one level table because SetBits only reads
// it; transfer is false, so the static block is copied and FreeBits has memory of its own to free.
void CIGrTextureCubeData::InstallPlaceholder(const char16_t* warning, const char16_t* name) {
    FileDisplayName display;
    FileDisplayNameInit(&display, name);
    LogMsgW(2, warning, display.text);
    m_valid = 0;
    ASSERT(!m_bits);
    uint8_t* level[1] = {g_grPlaceholderBlock};
    uint8_t** faces[GR_CUBE_FACES] = {level, level, level, level, level, level};
    bool adopted = SetBits(faces, GR_FORMAT_DXT1, {4, 4}, 1, LevelCountFor({4, 4}, 0), false);
    ASSERT_TEXT(adopted, "!transferRejected");
}

// Before pixels arrive this must agree with the 4 by 4 single level from GetDeviceInfo and the
// block DdiTextureCubeBlt copies, or the device would create a texture that does not match its
// data.
uint32_t CIGrTextureCubeData::GetFormat() {
    if (!m_bits && !IsRenderTarget())
        return GR_FORMAT_DXT1;
    return m_format;
}

static uint32_t IGrTextureCubeFileLoad(CIGrTextureCubeFile* file, bool wait, uint32_t* bytesRead);

void CIGrTextureCubeData::GetDeviceInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    // A file already open is finished on the spot, blocking if need be. One that could not be
    // opened yet is not waited for, and the placeholder's size is reported.
    if (!m_ready && m_file && m_file->m_openFile) {
        uint32_t bytes = 0;
        (void)IGrTextureCubeFileLoad(m_file, true, &bytes);
    }
    // Cleared after the load, since SetBits may have raised it and the values below already
    // include that result. A later decode raises it again.
    m_needsRecreate = 0;
    if (!m_bits && !IsRenderTarget()) {
        *dims = {4, 4};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

// ---- Files ----

// The load step: 1 done or still pending, 0 when the file is missing for good.
static uint32_t IGrTextureCubeFileLoad(CIGrTextureCubeFile* file, bool wait, uint32_t* bytesRead) {
    CIGrTextureCubeLoader& loader = IGrCubeLoader();
    // An unlinked record has already been decoded or has failed, so there is nothing left to do.
    if (!file->m_pendingLink.IsLinked())
        return 1;
    CIGrTextureCubeData* data = file->m_data;
    if (!file->m_openFile) {
        file->m_openFile = FileOpen(file->m_name, FILE_OPEN_READ, nullptr);
        if (!file->m_openFile) {
            // The archive may still be fetching it: tried again later, silently.
            if (ExtractArchiveFileId(file->m_name, nullptr))
                return 1;
            file->m_pendingLink.Unlink();
            data->InstallPlaceholder(u"Cube texture '%s' file not found", file->m_name);
            return 0;
        }
        file->m_pendingLink.Unlink();
        loader.m_pending.LinkTail(file);
    }
    // The file stays open and pending, to be checked again by a later end-of-frame pass.
    if (!wait && !FileIsReady(file->m_openFile))
        return 1;
    uint32_t bytes = 0;
    void* content = FileLock(file->m_openFile, &bytes);
    *bytesRead += bytes;
    uint8_t*** faces = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    // Null content ends up as null faces and is reported as an unrecognized format.
    int result = content ? GrImageReadCube(bytes, content, &faces, &format, &dims, &levels) : 0;
    ASSERT_TEXT(result == (faces != nullptr), "result == (bits != NULL)");
    FileUnlock(file->m_openFile, content);
    HandleRelease(file->m_openFile);
    file->m_openFile = nullptr;
    // Good or bad, the result is final. After a bad one the record keeps its name, so later
    // requests share the placeholder instead of decoding again.
    file->m_pendingLink.Unlink();
    const char16_t* warning = nullptr;
    if (!faces)
        warning = u"Cube texture '%s' format unrecognized";
    else if (dims.x < 4 || dims.y < 4)
        warning = u"Cube texture '%s' dimensions too small";
    else if (CIGrTexture2dData::CheckDimsError(dims))
        warning = u"Cube texture '%s' dimensions not a power of two";
    if (warning) {
        // SetBits, which would have taken the block over, is not reached on this path.
        GrImageFree(faces);
        data->InstallPlaceholder(warning, file->m_name);
        return 1;
    }
    // The decoded block is ours; one of fewer levels than the texture wants is copied instead.
    (void)data->SetBits(faces, format, dims, levels, levels, true);
    return 1;
}

// ---- Creation ----

static HGrTextureCube IGrTextureCubeMakeHandle(CIGrTexture* texture) {
    ASSERT(PropIsInteractive());
    return HandleCreate(texture, "HGrTextureCube", GR_TEXTURE_KEY);
}

HGrTextureCube GrTextureCubeCreate(const GrTextureCubeCreateParams& params) {
    ASSERT_TEXT(params.bits, "bits");
    ASSERT_TEXT(params.format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!(ImgFmtClassify(params.format) & IMG_FMT_PALETTED),
                "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTexture2dData::CheckDimsError(params.dims),
                "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT_TEXT(params.levels, "levels");
    ASSERT_TEXT(!(params.flags & GR_TEXTURE_ENABLE_MODIFICATION),
                "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    // The transfer flag is read from params because the constructor strips it from the data's
    // flags.
    auto* data = new CIGrTextureCubeData(params.flags);
    (void)data->SetBits(params.bits, params.format, params.dims, params.levels, params.levels,
                        (params.flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    return IGrTextureCubeMakeHandle(IGrTextureWrap(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* name, uint32_t flags) {
    ASSERT_TEXT(name, "filename");
    ASSERT(!(flags & GR_TEXTURE_CURSOR));
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    CIGrTextureCubeLoader& loader = IGrCubeLoader();
    // The same file with and without mip levels gives two separate records and two sets of data.
    uint32_t mipKey = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureCubeFile* file = IGrTextureCubeFileFind(name, mipKey);
    CIGrTextureCubeData* data;
    bool fresh = !file;
    if (file) {
        data = file->m_data;
        // Flags from later requests add to the shared data; none are removed here.
        data->m_flags |= flags;
    } else {
        data = new CIGrTextureCubeData(flags);
        file = new CIGrTextureCubeFile;
        file->m_name = StrDup(name);
        file->m_mipKey = mipKey;
        file->m_tick = loader.m_tick;
        file->m_data = data;
        file->m_hash = StrHashI(name) ^ mipKey;
        file->m_inTable = true;
        loader.m_names.push_back(file);
        // Must come before the load step, which returns at once for a record that is not linked.
        loader.m_pending.LinkTail(file);
    }
    CIGrTexture* texture =
        data->m_readOnlyTexture ? data->m_readOnlyTexture : IGrTextureWrap(data, true);
    HGrTextureCube handle = IGrTextureCubeMakeHandle(texture);
    if (fresh) {
        uint32_t bytes = 0;
        // Success includes still pending, so the data takes ownership of the record either way.
        if (IGrTextureCubeFileLoad(file, false, &bytes)) {
            ASSERT_TEXT(!data->m_file, "!m_file");
            data->m_file = file;
        } else {
            // The file is missing for good. The handle is still returned and shows the
            // placeholder, while the name is forgotten and a new request tries the file again.
            delete file;
        }
    }
    return handle;
}

void IGrTextureCubeEndFrame() {
    CIGrTextureCubeLoader& loader = IGrCubeLoader();
    ++loader.m_tick;
    uint32_t bytes = 0;
    while (CIGrTextureCubeFile* file = loader.m_pending.Head()) {
        // The head is the oldest, so the rest are too young as well. Unsigned subtraction survives
        // wrap-around: tick 3 minus 0xFFFFFFFE is 5.
        if (loader.m_tick - file->m_tick < GR_CUBE_RETRY_TICKS)
            break;
        // Stamping before moving to the tail keeps the list sorted and ends the loop: a record met
        // twice in one pass has age 0.
        file->m_tick = loader.m_tick;
        file->m_pendingLink.Unlink();
        loader.m_pending.LinkTail(file);
        // Only a file that was never opened can go missing, and such a file is an archive file
        // still on its way: the step cannot fail here.
        uint32_t result = IGrTextureCubeFileLoad(file, false, &bytes);
        ASSERT(result);
        if (bytes >= GR_CUBE_BYTES_PER_FRAME)
            break;
    }
}

// ---- Device callback ----

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch,
                       uint32_t level) {
    auto& base = *static_cast<CIGrTextureData*>(GrIdResolve(DDI_ID_TEXTURE, id));
    ASSERT_TEXT(base.GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    auto& data = static_cast<CIGrTextureCubeData&>(base);
    ASSERT_TEXT(!(data.m_flags & DDI_TEXTURE_RENDER_TARGET),
                "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT(face < GR_CUBE_FACES);   // the back end walks the six faces it was told of
    const uint8_t* source[1];
    uint32_t sourceFormat;
    Coord2u dims;
    if (data.m_bits) {
        ASSERT_TEXT(level < data.m_levels, "level < m_levels");
        source[0] = data.m_bits[face][level];
        sourceFormat = data.m_format;
        dims = data.m_dims;
    } else {
        // One block serves every face until the pixels arrive.
        source[0] = g_grPlaceholderBlock;
        sourceFormat = GR_FORMAT_DXT1;
        dims = {4, 4};
    }
    // Shifting can reach 0, as 4 >> 3 does, but a level is at least 1 by 1.
    Coord2u levelDims = {std::max(dims.x >> level, 1u), std::max(dims.y >> level, 1u)};
    uint8_t* dest[1] = {static_cast<uint8_t*>(bits)};
    uint32_t passes = 1;
    ImgBlt(dest, nullptr, format, &pitch, source, nullptr, sourceFormat, nullptr, levelDims, 1, 0,
           &passes);
    // The copy is already done; this only records that the two formats had no direct conversion.
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "DdiTextureCubeBlt()", format, sourceFormat,
                                  0);
}
