// 2D texture data: creation from bits, blanks and render targets, file textures shared by name
// and decoded a little per frame, released bits read again, and the end-of-frame pass.
//
// A file record moves: created (name table, pending list) -> opened (tail of the pending list)
// -> decoded (IGrTextureFileLoad: off the pending list, the data's m_file) -> pending again
// (Reload) -> destroyed with its data or when the data leaves sharing (TryMakeExclusive).
#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"

// End-of-frame passes that must go by between two attempts at the same pending file.
constexpr uint32_t GR_TEXTURE_RETRY_TICKS = 10;
// Checked after each file, so a frame may exceed it by the last file read. Files of 40000 and
// 50000 bytes are both decoded in one pass, and the pass then stops.
constexpr uint32_t GR_TEXTURE_BYTES_PER_FRAME = 65536;

namespace {

// The loader's state: file records by name, the pending loads oldest first, the data with
// queued modifications, and the modification budget.
struct CIGrTextureLoader {
    std::vector<CIGrTextureFile*> m_names;   // FIXME: a hash table once many files load at once
    TList<CIGrTextureFile> m_pending{LIST_LINK_OFFSET(CIGrTextureFile, m_pendingLink)};
    TList<CIGrTexture2dData> m_modList{LIST_LINK_OFFSET(CIGrTexture2dData, m_modLink)};
    // The room of the list of data a pass over the modifications sets aside, kept from frame to
    // frame so that the pass takes nothing from the heap.
    std::vector<CIGrTexture2dData*> m_modAside;
    // Counts end-of-frame passes. It is compared by unsigned difference, so wrapping does no harm.
    uint32_t m_tick = 0;
    uint32_t m_budget = 0;
    uint32_t m_budgetLimit = 60;
    // Live CIGrTexture2dData objects, kept by their constructor and destructor.
    uint32_t m_count = 0;
};

}   // namespace

static CIGrTextureLoader& IGrLoader() {
    static CIGrTextureLoader* s_loader = new CIGrTextureLoader;   // lives as long as the process
    return *s_loader;
}

TList<CIGrTexture2dData>& IGrTextureModList() {
    return IGrLoader().m_modList;
}
std::vector<CIGrTexture2dData*>& IGrTextureModAside() {
    return IGrLoader().m_modAside;
}
// Handed out by reference, so the caller spends the budget in place; IGrTextureResetBudget starts
// it over.
uint32_t& IGrTextureBudgetCounter() {
    return IGrLoader().m_budget;
}
uint32_t IGrTextureBudgetLimit() {
    return IGrLoader().m_budgetLimit;
}
void GrTextureThrottleModifications(bool limited) {
    IGrLoader().m_budgetLimit = limited ? 60 : 0xFFFFFFFF;
}
void IGrTextureResetBudget() {
    IGrLoader().m_budget = 0;
}
uint32_t GrTestTextureCount() {
    return IGrLoader().m_count;
}

// ---- File records ----

CIGrTextureFile::~CIGrTextureFile() {
    // A record can go at any stage, so an open file is released here and both the table entry and
    // the pending link are undone. Nothing can then find the record by name or try to load it.
    if (m_openFile)
        HandleRelease(m_openFile);
    IGrTextureFileRemoveFromTable(this);
    m_pendingLink.Unlink();
    MemFree(m_name);
}

void IGrTextureFileRemoveFromTable(CIGrTextureFile* file) {
    // The flag lets the destructor run after TryMakeExclusive has already taken the record out. It
    // also guards the erase, which must not be given the end iterator of a failed find.
    if (!file->m_inTable)
        return;
    std::vector<CIGrTextureFile*>& names = IGrLoader().m_names;
    names.erase(std::find(names.begin(), names.end(), file));
    file->m_inTable = false;
}

static CIGrTextureFile* IGrTextureFileFind(const char16_t* name, uint32_t mipKey) {
    // The hash must be built exactly as in GrTextureCreateFromFile. Mixing in mipKey keeps a name
    // loaded with mip levels and the same name loaded without them as two separate records.
    uint32_t hash = StrHash(name) ^ mipKey;
    for (CIGrTextureFile* file : IGrLoader().m_names) {
        if (file->m_hash == hash && file->m_mipKey == mipKey && !StrCmpI(file->m_name, name))
            return file;
    }
    return nullptr;
}

// ---- 2D data ----

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) {
    // Ownership transfer concerns only the creating call and is not kept. The tests below build on
    // each other in this order: a cursor gains no-mip-levels from the first and, because of that,
    // keep-top-levels from the second.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (uint32_t(GR_TEXTURE_CURSOR) | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_KEEP_TOP_LEVELS;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    m_flags = flags;
    ++IGrLoader().m_count;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    // Modifications and list links go before the bits. Deleting m_file also takes the record off
    // the name table and the pending list, so no later load can reach this data.
    DiscardMods();
    m_modLink.Unlink();
    m_dirtyLink.Unlink();
    FreeBits();
    delete m_file;
    ASSERT(IGrLoader().m_count);
    --IGrLoader().m_count;
}

void CIGrTexture2dData::FreeBits() {
    MemFree(m_bits);
    m_bits = nullptr;
}

bool CIGrTexture2dData::CheckDimsError(Coord2u dims) {
    // True means the size is bad. A power of two has a single bit set: 16 & 15 is 0, while 12 & 11
    // is 8 and is refused.
    return dims.x < 4 || dims.y < 4 || (dims.x & (dims.x - 1)) || (dims.y & (dims.y - 1));
}

uint32_t CIGrTexture2dData::LevelCountFor(Coord2u dims, uint32_t levelsWanted) const {
    // The wanted count matters only together with the force flag, which also wins over
    // no-mip-levels. That is how a render target, which carries both flags, gets the one level it
    // asks for.
    if (levelsWanted && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levelsWanted;
    if (m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        return 1;
    return ImgCalcLevelCount(dims);
}

// A cursor of any other size is refused; the data stays without format, dims or ready state.
static bool IGrTextureCursorRefused(uint32_t flags, Coord2u dims) {
    if (!(flags & GR_TEXTURE_CURSOR) ||
        (dims.x == GR_TEXTURE_CURSOR_DIM && dims.y == GR_TEXTURE_CURSOR_DIM))
        return false;
    LogMsg(2, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_DIM, GR_TEXTURE_CURSOR_DIM);
    return true;
}

bool CIGrTexture2dData::SetBits(uint8_t** bits, uint32_t format, Coord2u dims,
                                uint32_t levelsProvided, uint32_t levelsWanted, bool transfer) {
    // Old bits must be freed by the caller first. The result is false only when a block offered
    // for transfer could not be adopted; its texels have then been copied, unless this is a render
    // target.
    ASSERT(!m_bits);
    if (IGrTextureCursorRefused(m_flags, dims))
        return true;
    uint32_t levels = LevelCountFor(dims, levelsWanted);
    // A block is adopted only when it holds at least the levels needed and passes validation, as
    // MemFree later releases it through m_bits.
    bool adopt = transfer && bits && levelsProvided >= levels &&
                 ImgMemValidate(bits, format, dims, levels, nullptr);
    bool rejected = transfer && bits && !adopt;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (adopt) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        // Only levels present on both sides are copied; the mip build below makes the rest. With 1
        // level provided and 7 wanted, 1 is copied and 6 are built.
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        ImgBlt(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims,
               std::min(levels, levelsProvided), 0, nullptr);
        if (rejected)
            MemFree(bits);
    }
    if (m_bits && levelsProvided < levels)
        ImgMipBuild(m_bits, format, dims, nullptr, levelsProvided, levels);
    // Ready is set before queued modifications run, so those that waited for the bits are applied
    // to the new contents.
    m_ready = 1;
    MarkRecreate();
    if (m_modHead)
        ProcessModifications(this, false);
    return !rejected;
}

void CIGrTexture2dData::InstallPlaceholder(const char16_t* warning, const char16_t* name) {
    FileDisplayName display;
    FileDisplayNameInit(&display, name);
    LogMsgW(2, warning, display.text);
    // Invalid data is left out by ReloadIfReleased, so a file that failed is not read again each
    // time its bits are missed.
    m_valid = 0;
    uint8_t* levels[1] = {g_grPlaceholderBlock};
    // Passed without transfer: the block is shared by all placeholders and must be copied, never
    // owned or freed. Without transfer SetBits cannot report a rejection.
    bool adopted = SetBits(levels, GR_FORMAT_DXT1, {4, 4}, 1, LevelCountFor({4, 4}, 0), false);
    ASSERT_TEXT(adopted, "!transferRejected");
}

uint32_t CIGrTexture2dData::GetFormat() {
    ReloadIfReleased();
    // Matches the 4x4, one-level answer of GetDeviceInfo for data without bits, so format and size
    // describe the same block.
    if (!m_bits && !IsRenderTarget())
        return GR_FORMAT_DXT1;
    return m_format;
}

void CIGrTexture2dData::ReleaseBits() {
    // Bits may go only if the file can supply them again and nothing else reads or changes them in
    // memory. Queued modifications would be lost, and modifiable data or blit sources need their
    // texels at hand.
    ASSERT(!m_modHead);
    ASSERT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    ASSERT(!(m_flags & GR_TEXTURE_BLIT_SOURCE));
    ASSERT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    ASSERT(m_file);
    FreeBits();
}

void CIGrTexture2dData::ReloadIfReleased() {
    // Valid data with a file, but without bits, is taken as released. Blanks and render targets
    // have no file and are left alone.
    if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
        Reload(true);
}

void CIGrTexture2dData::Reload(bool wait) {
    ASSERT(m_file);
    // Ready is cleared and the record linked again before any load, because IGrTextureFileLoad
    // returns at once for a record that is not pending.
    m_ready = 0;
    m_file->m_pendingLink.Unlink();
    IGrLoader().m_pending.LinkTail(m_file);
    if (wait && m_file->m_openFile && !m_ready) {
        uint32_t bytes = 0;
        (void)IGrTextureFileLoad(m_file, true, &bytes);
    }
}

void CIGrTexture2dData::FinishPending() {
    if (!m_modHead && m_ready)
        return;
    // A file that is already open is read to the end here, without waiting for its turn in the
    // end-of-frame pass.
    if (m_file && m_file->m_openFile && !m_ready) {
        uint32_t bytes = 0;
        (void)IGrTextureFileLoad(m_file, true, &bytes);
    }
    ProcessModifications(this, true);
}

void CIGrTexture2dData::Prepare() {
    FinishPending();
}

void CIGrTexture2dData::GetDeviceInfo(Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    // Loads and modifications are finished first, since a decoded file can still change size and
    // level count.
    FinishPending();
    m_needsRecreate = 0;
    ReloadIfReleased();
    if (!m_bits && !IsRenderTarget()) {
        *dims = {4, 4};
        *levels = 1;
    } else {
        *dims = m_dims;
        *levels = m_levels;
    }
    *flags = m_flags;
}

bool CIGrTexture2dData::TryMakeExclusive() {
    // Data with several owners cannot be taken out of sharing.
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        if (m_file->m_pendingLink.IsLinked()) {
            // Off the table, the record is no longer found by name, so no new texture can join
            // this data.
            IGrTextureFileRemoveFromTable(m_file);   // the load still fills this data
        } else {
            // Nothing is left to load. The record's destructor clears the table entry, and the
            // bits can no longer be read again from the file.
            delete m_file;
            m_file = nullptr;
        }
    }
    return true;
}

// ---- Creation ----

static void IGrTextureCheckCreate(uint32_t format, Coord2u dims) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!CIGrTexture2dData::CheckDimsError(dims));
}

CIGrTexture* IGrTextureCreate(const GrTextureCreateParams& params) {
    ASSERT_TEXT(params.bits, "bits");
    IGrTextureCheckCreate(params.format, params.dims);
    ASSERT_TEXT(params.levels, "levels");
    // The level count is passed both as provided and as wanted. Without the force flag
    // LevelCountFor ignores the latter, so one level given can still become a full chain.
    auto* data = new CIGrTexture2dData(params.flags);
    (void)data->SetBits(params.bits, params.format, params.dims, params.levels, params.levels,
                        (params.flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    return IGrTextureWrap(data, !(params.flags & GR_TEXTURE_ENABLE_MODIFICATION));
}

HGrTexture GrTextureCreate(const GrTextureCreateParams& params) {
    return IGrTextureMakeHandle(IGrTextureCreate(params));
}

// Data with format, dims and levels but no bits, ready at once (blanks and render targets).
static CIGrTexture2dData* IGrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levels,
                                                uint32_t flags) {
    auto* data = new CIGrTexture2dData(flags);
    if (!IGrTextureCursorRefused(data->m_flags, dims)) {
        data->m_format = format;
        data->m_dims = dims;
        data->m_levels = data->LevelCountFor(dims, levels);
        data->m_ready = 1;
    }
    return data;
}

HGrTexture GrTextureCreateBlank(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    IGrTextureCheckCreate(format, dims);
    // A level count without the force flag would be silently ignored by LevelCountFor, hence the
    // assert.
    ASSERT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    CIGrTexture2dData* data =
        IGrTextureCreateEmpty(format, dims, levels, flags | GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture texture = IGrTextureMakeHandle(IGrTextureWrap(data, false));
    ProcessModifications(data, false);
    return texture;
}

HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool hint) {
    uint32_t flags = uint32_t(DDI_TEXTURE_RENDER_TARGET) | GR_TEXTURE_FORCE_MIP_LEVELS |
                     GR_TEXTURE_KEEP_TOP_LEVELS | (hint ? uint32_t(GR_TEXTURE_TARGET_HINT) : 0u);
    CIGrTexture2dData* data = IGrTextureCreateEmpty(format, dims, 1, flags);
    return IGrTextureMakeHandle(IGrTextureWrap(data, true));
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha) {
    return GrTextureCreateRenderTargetEx(
        dims, withAlpha ? GR_FORMAT_ARGB_8888 : GR_FORMAT_XRGB_8888, false);
}

static CIGrTexture2dData* IGrTexture2d(HGrTexture texture) {
    CIGrTexture* ptr = IGrTextureFromHandle(texture);
    // The cast below is valid only for 2D data, so the type is checked first.
    ASSERT_TEXT(IGrTextureGetType(ptr) == DDI_TEXTURE_2D,
                "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(ptr->m_data);
}

void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, uint32_t format) {
    CIGrTexture2dData* data = IGrTexture2d(texture);
    ASSERT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET);
    // Only size and format change; the level count stays as created. The mark makes the new values
    // take effect on the device side.
    data->m_dims = dims;
    data->m_format = format;
    data->MarkRecreate();
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, Vector2 uv, uint32_t level) {
    CIGrTexture2dData* data = IGrTexture2d(texture);
    // Released bits are requested and pending work finished before sampling. If there are still no
    // bits, the answer is alpha 0.
    data->ReloadIfReleased();
    data->Prepare();
    if (!data->m_bits)
        return 0;
    // A level past the end falls back to the last one. Each side is halved per level but never
    // drops below 1: 64x16 at level 5 is 2x1, since 16 >> 5 is 0.
    level = std::min(level, data->m_levels - 1);
    Coord2u dims = {std::max(data->m_dims.x >> level, 1u), std::max(data->m_dims.y >> level, 1u)};
    return ImgSampleAlpha(data->m_bits[level], data->m_format, dims, uv);
}

bool GrTextureGetInfo(HGrTexture texture, uint32_t* format, Coord2u* dims, uint32_t* levels,
                      uint8_t* const** bits) {
    // Reports the fields as they stand, without loading or waiting, so a file still pending gives
    // false and null bits. The bits remain the data's own and are invalid once it frees them.
    CIGrTexture2dData* data = IGrTexture2d(texture);
    *format = data->m_format;
    *dims = data->m_dims;
    *levels = data->m_levels;
    *bits = data->m_bits;
    return data->m_bits != nullptr;
}

// ---- File textures ----

uint32_t IGrTextureFileLoad(CIGrTextureFile* file, bool wait, uint32_t* bytesRead) {
    // Returns 0 only when the file cannot be opened; the caller must then drop the record. 1 means
    // the record lives on, whether it was decoded, is still pending or got the placeholder.
    CIGrTextureLoader& loader = IGrLoader();
    if (!file->m_pendingLink.IsLinked())
        return 1;
    CIGrTexture2dData* data = file->m_data;
    if (!file->m_openFile) {
        file->m_openFile = FileOpen(file->m_name, FILE_OPEN_READ, nullptr);
        if (!file->m_openFile) {
            // The archive may still be fetching it: tried again later, silently.
            if (ExtractArchiveFileId(file->m_name, nullptr))
                return 1;
            file->m_pendingLink.Unlink();
            data->InstallPlaceholder(u"Texture '%s' file not found", file->m_name);
            return 0;
        }
        // Once opened, the record goes behind the other pending files, which leaves time for the
        // read. With wait set the load carries on below regardless.
        file->m_pendingLink.Unlink();
        loader.m_pending.LinkTail(file);
    }
    // Waiting skips this test and goes straight to the lock.
    if (!wait && !FileIsReady(file->m_openFile))
        return 1;
    uint32_t bytes = 0;
    void* content = FileLock(file->m_openFile, &bytes);
    *bytesRead += bytes;
    uint8_t** bits = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    // A failed lock gives no content and so no bits, and ends in the same warning as an unknown
    // format.
    int result = content ? GrImageRead(bytes, content, &bits, nullptr, &format, &dims, &levels) : 0;
    ASSERT_TEXT(result == (bits != nullptr), "result == (bits != NULL)");
    FileUnlock(file->m_openFile, content);
    HandleRelease(file->m_openFile);
    // Cleared so that the record's destructor does not release the handle twice and a later reload
    // opens the file anew.
    file->m_openFile = nullptr;
    file->m_pendingLink.Unlink();
    const char16_t* warning = nullptr;
    if (!bits)
        warning = u"Texture '%s' format unrecognized";
    else if (dims.x < 4 || dims.y < 4)
        warning = u"Texture '%s' dimensions too small";
    else if (CIGrTexture2dData::CheckDimsError(dims))
        warning = u"Texture '%s' dimensions not a power of two";
    // The record is kept even though decoding failed, so further requests for the name share this
    // placeholder instead of reading the bad file again.
    if (warning) {
        GrImageFree(bits);
        data->FreeBits();
        data->InstallPlaceholder(warning, file->m_name);
        return 1;
    }
    // SetBits requires that no bits are present, and a reload may find old ones.
    data->FreeBits();
    bool adopted = data->SetBits(bits, format, dims, levels, levels, true);
    // The decoded block is ours to adopt; an image of fewer levels than the texture wants is
    // copied into a full chain instead.
    (void)adopted;
    return 1;
}

HGrTexture GrTextureCreateFromFile(const char16_t* name, uint32_t flags) {
    ASSERT_TEXT(name, "filename");
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    CIGrTextureLoader& loader = IGrLoader();
    // Textures with and without mip levels need different data, so they are never shared with each
    // other.
    uint32_t mipKey = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureFile* file = IGrTextureFileFind(name, mipKey);
    CIGrTexture2dData* data;
    bool fresh = !file;
    if (file) {
        data = file->m_data;
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE))) {
            // An earlier user allowed the bits to be released, but this one needs them in memory.
            // The permission is withdrawn, and bits that are already gone are queued for reading.
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
            if (data->m_valid && !data->m_bits && data->m_file)
                data->Reload(false);
        }
        // The constructor does not run for shared data, so the blit-source flag implied by
        // modification has to be added by hand.
        data->m_flags |= flags;
        if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
            data->m_flags |= GR_TEXTURE_BLIT_SOURCE;
    } else {
        data = new CIGrTexture2dData(flags);
        file = new CIGrTextureFile;
        file->m_name = StrDup(name);
        file->m_mipKey = mipKey;
        file->m_tick = loader.m_tick;
        file->m_data = data;
        file->m_hash = StrHash(name) ^ mipKey;
        file->m_inTable = true;
        loader.m_names.push_back(file);
        loader.m_pending.LinkTail(file);
    }
    CIGrTexture* texture;
    // A modifiable texture gets a wrapper of its own, while read-only users share the existing one
    // if there is one.
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        texture = IGrTextureWrap(data, false);
    else if (data->m_readOnlyTexture)
        texture = data->m_readOnlyTexture;
    else
        texture = IGrTextureWrap(data, true);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    // One attempt is made at once, which opens the file. Only a record that survives it is
    // attached to the data.
    if (fresh) {
        uint32_t bytes = 0;
        if (IGrTextureFileLoad(file, false, &bytes)) {
            ASSERT_TEXT(!data->m_file, "!m_file");
            data->m_file = file;
        } else {
            // The data keeps its placeholder without a record. As the name leaves the table too,
            // the next request for it tries the file again.
            delete file;
        }
    }
    return handle;
}

void IGrTextureEndFrame() {
    CIGrTextureLoader& loader = IGrLoader();
    ++loader.m_tick;
    uint32_t bytes = 0;
    while (CIGrTextureFile* file = loader.m_pending.Head()) {
        // A record tried at tick 5 is due at tick 15, where the difference reaches 10. Records
        // tried in this pass have difference 0, so the loop ends when it meets one again at the
        // head.
        if (loader.m_tick - file->m_tick < GR_TEXTURE_RETRY_TICKS)
            break;
        file->m_tick = loader.m_tick;
        // Moved to the tail before the attempt, so a file that is not ready does not hold up those
        // behind it.
        file->m_pendingLink.Unlink();
        loader.m_pending.LinkTail(file);
        if (!IGrTextureFileLoad(file, false, &bytes)) {
            // A file gone on reload: the placeholder stands and the record goes.
            CIGrTexture2dData* data = file->m_data;
            // The pointer is cleared before the delete, or the data's destructor would delete the
            // record a second time.
            if (data->m_file == file)
                data->m_file = nullptr;
            delete file;
        }
        if (bytes >= GR_TEXTURE_BYTES_PER_FRAME)
            break;
    }
    // Runs every frame, even when the byte limit cut the loads short.
    IGrTextureProcessModList();
}
