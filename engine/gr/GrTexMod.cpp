// The texture modification queue: colour adjustment, blits, level removal and alpha unpacking of
// modifiable textures, applied at once while the frame's budget lasts and otherwise queued on
// the target (and the source) until the end of the frame or until the device needs the texture.
//
// A record leaves the queues only from their heads, and only once it heads the queues of both
// of its textures; a blit's record holds a reference on its source until it is applied.
#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"

constexpr uint32_t GR_TEXMOD_LARGE_SOURCE = 64;
constexpr uint32_t GR_TEXMOD_LARGE_BLEND_COST = 10;

// Costs are added after a step has run, so the last one may overshoot: with one unit left, a large
// blend still runs and leaves the counter nine past the limit.
static bool IGrTextureBudgetLeft() {
    return IGrTextureBudgetCounter() < IGrTextureBudgetLimit();
}

// ---- Queue links ----

void CIGrTexture2dData::AppendMod(CIGrTextureMod* mod) {
    // LinkOf tells a record's two ends apart by their data pointers. The caller must therefore set
    // the link data before this call, and the two ends must be different objects.
    CIGrTextureModLink& link = mod->LinkOf(this);
    link.prev = m_modTail;
    link.next = nullptr;
    if (m_modTail)
        m_modTail->LinkOf(this).next = mod;
    else
        m_modHead = mod;
    m_modTail = mod;
    m_modLink.Unlink();
    IGrTextureModList().LinkTail(this);
}

static void IGrTextureModUnlink(CIGrTextureMod* mod, CIGrTextureModLink& link) {
    CIGrTexture2dData* data = link.data;
    if (!data)
        return;
    if (link.prev)
        link.prev->LinkOf(data).next = link.next;
    else
        data->m_modHead = link.next;
    if (link.next)
        link.next->LinkOf(data).prev = link.prev;
    else
        data->m_modTail = link.prev;
    link.prev = link.next = nullptr;
    // The data leaves the modification list with its last record, even when that record was worked
    // off from the other texture's queue.
    if (!data->m_modHead)
        data->m_modLink.Unlink();
}

static void IGrTextureModFree(CIGrTextureMod* mod) {
    IGrTextureModUnlink(mod, mod->m_linkTarget);
    IGrTextureModUnlink(mod, mod->m_linkSource);
    // Dropping the reference may destroy the source, and the unlinking above still writes to its
    // queue, so this has to come after both unlinks.
    if (mod->m_source)
        mod->m_source->DecRef();
    delete mod;
}

void CIGrTexture2dData::DiscardMods() {
    while (m_modHead)
        IGrTextureModFree(m_modHead);
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* texture) {
    // When the last owner leaves, the queue is cut back from its tail until a blit or copy is met
    // whose target has owners or later records. What stands before that one stays too, because it
    // reads their result: of adjust, blit to an owned texture, remove level, only the level
    // removal is dropped.
    if (m_ownerCount == 1) {
        // Blits from this data into textures still owned stay queued: their records hold it.
        while (CIGrTextureMod* last = m_modTail) {
            if (last->m_linkSource.data == this) {
                CIGrTexture2dData* target = last->m_linkTarget.data;
                if (target->m_modTail != last || target->m_ownerCount)
                    break;
            }
            IGrTextureModFree(last);
        }
    }
    CIGrTextureData::RemoveOwner(texture);
}

// ---- Applying ----

void CIGrTexture2dData::ApplyMod(CIGrTextureMod* mod) {
    // Blits and copies take their source from m_source and not from the link, because a record
    // that IGrTextureQueue applies at once has no links set.
    switch (mod->m_modType) {
        case GR_TEXMOD_ADJUST_COLOR:
            ProcessAdjustColor(*mod);
            break;
        case GR_TEXMOD_BLT:
            ProcessBlt(*mod->m_source, *mod);
            break;
        case GR_TEXMOD_COPY:
            ProcessCopy(*mod->m_source);
            break;
        case GR_TEXMOD_REMOVE_LEVEL:
            ProcessRemoveLevel(mod->m_args.announce != 0);
            break;
        case GR_TEXMOD_UNPACK_ALPHA:
            ProcessUnpackAlpha(mod->m_args.selector);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_modType'");
    }
}

static void IGrTextureCheckModifiable(const CIGrTexture2dData& data) {
    ASSERT_TEXT(data.m_flags & GR_TEXTURE_ENABLE_MODIFICATION,
                "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!(data.m_flags & DDI_TEXTURE_RENDER_TARGET),
                "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
}

static ImgRect IGrTextureWhole(const CIGrTexture2dData& data) {
    return {0, 0, data.m_dims.x, data.m_dims.y};
}

void CIGrTexture2dData::ProcessAdjustColor(const CIGrTextureMod& mod) {
    IGrTextureCheckModifiable(*this);
    if (!m_valid)
        return;
    const auto& a = mod.m_args.adjust;
    ImgColorMatrix matrix;
    ImgColorMatrixIdentity(&matrix);
    // The neutral values are brightness 0, contrast 1, hue 0, saturation 1 and lightness 1. A
    // group at its neutral values skips its call and leaves the matrix alone.
    if (a.brightness != 0.0f || a.contrast != 1.0f)
        ImgColorMatrixBrightnessContrast(a.brightness, a.contrast, &matrix);
    if (a.hue != 0.0f || a.saturation != 1.0f || a.lightness != 1.0f)
        ImgColorMatrixHueSaturation(a.hue, a.saturation, a.lightness, &matrix);
    if (m_bits)
        ImgAdjustColor(m_bits, m_format, m_dims, m_levels, &matrix);
    MarkDirtyRect(IGrTextureWhole(*this));
    IGrTextureBudgetCounter() += 1;
}

void CIGrTexture2dData::ProcessUnpackAlpha(uint32_t selector) {
    IGrTextureCheckModifiable(*this);
    if (!m_valid)
        return;
    if (m_bits)
        ImgUnpackAlpha(m_bits, m_format, m_dims, m_levels, selector);
    MarkDirtyRect(IGrTextureWhole(*this));
    IGrTextureBudgetCounter() += 1;
}

void CIGrTexture2dData::ProcessRemoveLevel(bool announce) {
    IGrTextureCheckModifiable(*this);
    if (!m_valid)
        return;
    Coord2u block;
    ImgFmtBlockSize(&block, m_format);
    // A side that is already one block long is not halved: a 64 x 4 DXT1 texture, with its 4 x 4
    // blocks, stays as it is even when it has more levels.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsg(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    // Count and size change before the resize, which is given the new values: 256 x 64 with 7
    // levels becomes 128 x 32 with 6.
    --m_levels;
    m_dims = {std::max(m_dims.x >> 1, 1u), std::max(m_dims.y >> 1, 1u)};
    if (m_bits)
        m_bits = ImgMemResize(m_bits, m_format, m_dims, m_levels);
    if (announce)
        MarkRecreate();
}

void CIGrTexture2dData::ProcessBlt(CIGrTexture2dData& source, const CIGrTextureMod& mod) {
    IGrTextureCheckModifiable(*this);
    if (!m_valid)
        return;
    ASSERT(m_ready);
    ASSERT(source.m_ready);
    if (!source.m_valid)
        return;   // a refused file has nothing to give
    ASSERT(source.m_bits);
    const auto& b = mod.m_args.blt;
    ImgRect rect = b.rect;
    bool allocated = false;
    if (!m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        allocated = true;
        if (rect.x1 - rect.x0 != m_dims.x || rect.y1 - rect.y0 != m_dims.y) {
            for (uint32_t level = 0; level < m_levels; ++level)
                memset(m_bits[level], 0, ImgCalcFormatLevelSize(m_format, m_dims, level));
        }
    }
    if (!m_levels || b.levelOffset >= source.m_levels) {
        LogMsg(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    Coord2u sourceDims = {std::max(source.m_dims.x >> b.levelOffset, 1u),
                          std::max(source.m_dims.y >> b.levelOffset, 1u)};
    // Clamping the destination first keeps the subtractions below from wrapping. With a target 64
    // wide, destX 48 and a source span of 0 to 32, x1 becomes min(32, 64 + 0 - 48) = 16. A destX
    // of 64 or more leaves an empty span, which is rejected.
    uint32_t destX = std::min(b.destX, m_dims.x);
    uint32_t destY = std::min(b.destY, m_dims.y);
    rect.x1 = std::min(rect.x1, sourceDims.x);
    rect.y1 = std::min(rect.y1, sourceDims.y);
    rect.x1 = std::min(rect.x1, m_dims.x + rect.x0 - destX);
    rect.y1 = std::min(rect.y1, m_dims.y + rect.y0 - destY);
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
        LogMsg(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    uint32_t passes = 1;
    const uint8_t* const* sourceLevels = source.m_bits + b.levelOffset;
    // After clipping, a full rectangle of equal size implies a destination of 0, 0, since an
    // offset would have cut x1 or y1. The levels of both textures then match one to one.
    if (m_dims.x == sourceDims.x && m_dims.y == sourceDims.y && rect.x0 == 0 && rect.y0 == 0 &&
        rect.x1 == sourceDims.x && rect.y1 == sourceDims.y) {
        uint32_t n = std::min(source.m_levels - b.levelOffset, m_levels);
        ImgBlt(m_bits, nullptr, m_format, nullptr, sourceLevels, nullptr, source.m_format, nullptr,
               m_dims, n, b.flags, &passes);
        if (n < m_levels)
            ImgMipBuild(m_bits, m_format, m_dims, nullptr, n, m_levels);
    } else {
        ImgBltRect(m_bits, nullptr, m_format, {destX, destY}, m_dims, nullptr, sourceLevels,
                   nullptr, source.m_format, rect, sourceDims, nullptr, m_levels, b.flags, &passes);
    }
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "ProcessBlt()", m_format, source.m_format,
                                  b.flags);
    // New memory means the device needs the whole texture again. Otherwise the dirty area is the
    // clipped one in target coordinates: 16 x 16 pixels written at 48, 0 give {48, 0, 64, 16}.
    if (allocated)
        MarkRecreate();
    else if (b.levelOffset)
        MarkDirtyRect(IGrTextureWhole(*this));
    else
        MarkDirtyRect({destX, destY, destX + rect.x1 - rect.x0, destY + rect.y1 - rect.y0});
    // Among blits only blended ones use up budget, though plain ones also wait once it is spent.
    // The charge goes by the source's top level, not by the copied area: a 1 x 1 rectangle from a
    // 128 x 128 source costs 10.
    if (b.flags & GR_BLT_BLEND) {
        bool large =
            source.m_dims.x > GR_TEXMOD_LARGE_SOURCE || source.m_dims.y > GR_TEXMOD_LARGE_SOURCE;
        IGrTextureBudgetCounter() += large ? GR_TEXMOD_LARGE_BLEND_COST : 1;
    }
}

void CIGrTexture2dData::ProcessCopy(CIGrTexture2dData& source) {
    FreeBits();
    m_format = source.m_format;
    m_dims = source.m_dims;
    m_valid = source.m_valid;
    // The level count follows this data's own flags, not the source's. If it comes to 7 and the
    // source has 3, levels 0 to 2 are copied and 3 to 6 are built.
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    if (source.m_bits) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        uint32_t n = std::min(source.m_levels, m_levels);
        ImgBlt(m_bits, nullptr, m_format, nullptr, source.m_bits, nullptr, source.m_format, nullptr,
               m_dims, n, 0, nullptr);
        if (n < m_levels)
            ImgMipBuild(m_bits, m_format, m_dims, nullptr, n, m_levels);
    }
    m_ready = 1;
    MarkRecreate();
}

CIGrTextureData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    auto* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    // The copy must show the modifications already queued here but none queued later, so its
    // record goes to the end of this queue. Data that is still loading is copied the same way once
    // it is ready.
    if (m_modHead || !m_ready) {
        auto* mod = new CIGrTextureMod;
        mod->m_modType = GR_TEXMOD_COPY;
        mod->m_source = this;
        AddRef();
        mod->m_linkTarget.data = copy;
        mod->m_linkSource.data = this;
        copy->AppendMod(mod);
        AppendMod(mod);
        copy->MarkRecreate();
    } else {
        copy->ProcessCopy(*this);
    }
    return copy;
}

// ---- Working off the queues ----

void ProcessModifications(CIGrTexture2dData* data, bool force) {
    CIGrTextureMod* head = data->m_modHead;
    if (!head)
        return;
    // Data that is not ready can move on in just one case, with a copy into it as the first
    // record, because that copy makes it ready.
    bool copyInto = head->m_modType == GR_TEXMOD_COPY && head->m_linkTarget.data == data;
    if (!data->m_ready && !copyInto)
        return;
    if (!force && !IGrTextureBudgetLeft())
        return;
    // Freeing a record may drop the last reference on this data when it lives on only as a blit's
    // source. This reference holds it until the function is done.
    data->AddRef();
    while (CIGrTextureMod* mod = data->m_modHead) {
        if (!force && !IGrTextureBudgetLeft())
            break;
        bool isSource = mod->m_linkSource.data == data && mod->m_linkTarget.data != data;
        CIGrTexture2dData* other = isSource ? mod->m_linkTarget.data : mod->m_linkSource.data;
        if (other) {
            bool copyIntoOther = mod->m_modType == GR_TEXMOD_COPY && isSource;
            // The texture at the other end must have this record at its head too, and must be
            // ready unless the record is the copy that fills it.
            bool blocked = other->m_modHead != mod || (!other->m_ready && !copyIntoOther);
            if (blocked) {
                // With force the budget is ignored and a blocking load is allowed. Afterwards the
                // loop looks at the head afresh, since loading may already have run this record.
                if (force && other->m_file && other->m_file->m_openFile && !other->m_ready) {
                    // Loading works off the other's queue, which may run this record and let go
                    // of the other's last holder: keep it until its state is read.
                    uint32_t bytes = 0;
                    other->AddRef();
                    (void)IGrTextureFileLoad(other->m_file, true, &bytes);
                    const bool loaded = other->m_ready;
                    other->DecRef();
                    if (loaded)
                        continue;
                }
                break;
            }
        }
        ASSERT_TEXT(mod->m_linkTarget.data->m_modHead == mod,
                    "m_linkTarget.data->m_modHead == this");
        ASSERT_TEXT(!mod->m_linkSource.data || (mod->m_linkSource.data->m_modHead == mod),
                    "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        // Freeing the record drops its hold on the source, so the other texture needs a reference
        // of its own to be used afterwards.
        if (other)
            other->AddRef();
        mod->m_linkTarget.data->ApplyMod(mod);
        IGrTextureModFree(mod);
        if (other) {
            // The other texture's next record may have waited only for this one. The recursion can
            // come back to this data, so the loop reads m_modHead anew each time.
            ProcessModifications(other, force);
            other->DecRef();
        }
    }
    if (!data->m_modHead)
        data->m_modLink.Unlink();
    data->DecRef();
}

void IGrTextureProcessModList() {
    TList<CIGrTexture2dData>& list = IGrTextureModList();
    // Textures set aside hold a reference: work on a later one may let go of their last holder
    // (a blit's source released right after the blit), and may queue one of them again.
    // The room is taken while the pass runs, so a pass that another one starts has its own.
    std::vector<CIGrTexture2dData*> aside = std::move(IGrTextureModAside());
    aside.clear();
    while (CIGrTexture2dData* data = list.Head()) {
        if (!IGrTextureBudgetLeft())
            break;
        ProcessModifications(data, false);
        // Data still at the head after its turn is blocked or out of budget. Taking it off the
        // list lets the loop reach the next one.
        if (list.Head() == data) {
            data->m_modLink.Unlink();
            data->AddRef();
            aside.push_back(data);
        }
    }
    // Going backwards with LinkHead restores the old order: of A and B set aside, B is linked
    // first and A in front of it. Data whose queue has emptied, or that AppendMod has linked
    // again, is not relinked.
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
        CIGrTexture2dData* data = *it;
        if (data->m_modHead && !data->m_modLink.IsLinked())
            list.LinkHead(data);
        data->DecRef();
    }
    aside.clear();
    IGrTextureModAside() = std::move(aside);
}

// ---- Entry points ----

// The target made exclusive by copy-on-write, then checked.
static CIGrTexture2dData* IGrTextureModTarget(HGrTexture texture) {
    CIGrTexture* ptr = IGrTextureFromHandle(texture);
    ASSERT_TEXT(IGrTextureGetType(ptr) == DDI_TEXTURE_2D,
                "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    IGrTextureMakeExclusive(ptr);
    auto* data = static_cast<CIGrTexture2dData*>(ptr->m_data);
    ASSERT_TEXT(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION,
                "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    return data;
}

static void IGrTextureQueue(CIGrTexture2dData* target, CIGrTexture2dData* source,
                            CIGrTextureMod& mod, bool budgeted) {
    // A modification runs at once only when nothing is queued ahead of it on either texture;
    // otherwise it would overtake earlier ones and work on the wrong pixels.
    bool now = !target->m_modHead && target->m_ready && (!budgeted || IGrTextureBudgetLeft()) &&
               (!source || (!source->m_modHead && source->m_ready));
    if (now) {
        // This pointer is borrowed. The record sits on the caller's stack and never reaches
        // IGrTextureModFree, so no reference is taken.
        mod.m_source = source;
        target->ApplyMod(&mod);
        return;
    }
    ASSERT(!target->IsRenderTarget());
    if (mod.m_modType == GR_TEXMOD_BLT) {
        ASSERT(target != source);
        ASSERT(!source || !source->IsRenderTarget());
    }
    auto* record = new CIGrTextureMod(mod);
    record->m_linkTarget = {target, nullptr, nullptr};
    target->AppendMod(record);
    if (source) {
        source->AddRef();
        record->m_source = source;
        record->m_linkSource = {source, nullptr, nullptr};
        source->AppendMod(record);
    }
    target->MarkRecreate();
}

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float lightness) {
    CIGrTexture2dData* data = IGrTextureModTarget(texture);
    CIGrTextureMod mod;
    mod.m_modType = GR_TEXMOD_ADJUST_COLOR;
    mod.m_args.adjust = {brightness, contrast, hue, saturation, lightness};
    IGrTextureQueue(data, nullptr, mod, true);
}

void GrTextureBlt(HGrTexture dest, Coord2u destPoint, HGrTexture source, const ImgRect& sourceRect,
                  uint32_t levelOffset, uint32_t flags) {
    CIGrTexture* destPtr = IGrTextureFromHandle(dest);
    ASSERT(destPtr);
    CIGrTexture* sourcePtr = IGrTextureFromHandle(source);
    ASSERT(sourcePtr);
    ASSERT(IGrTextureGetType(destPtr) == DDI_TEXTURE_2D);
    ASSERT(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D);
    // The target is made exclusive before the source's data is read. If the two shared one data
    // object and the target received a clone, the source is still the old object.
    IGrTextureMakeExclusive(destPtr);
    auto* target = static_cast<CIGrTexture2dData*>(destPtr->m_data);
    ASSERT_TEXT(target->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION,
                "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    auto* from = static_cast<CIGrTexture2dData*>(sourcePtr->m_data);
    from->ReloadIfReleased();
    CIGrTextureMod mod;
    mod.m_modType = GR_TEXMOD_BLT;
    mod.m_args.blt = {destPoint.x, destPoint.y, sourceRect, levelOffset, flags};
    IGrTextureQueue(target, from, mod, true);
}

void GrTextureBltWhole(HGrTexture dest, Coord2u destPoint, HGrTexture source, uint32_t flags) {
    // ProcessBlt clips the open rectangle to both textures: a 128 x 32 source on a 64 x 64 target
    // at 0, 0 copies 64 x 32.
    GrTextureBlt(dest, destPoint, source, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, flags);
}

void GrTextureRemoveTopLevel(HGrTexture texture, bool announce) {
    CIGrTexture2dData* data = IGrTextureModTarget(texture);
    CIGrTextureMod mod;
    mod.m_modType = GR_TEXMOD_REMOVE_LEVEL;
    mod.m_args.announce = announce ? 1 : 0;
    // Level removal is not budgeted: it runs even when the frame's budget is spent, but still
    // waits behind records already queued.
    IGrTextureQueue(data, nullptr, mod, false);
}

void GrTextureUnpackAlpha(HGrTexture texture, uint32_t upperHalf) {
    CIGrTexture2dData* data = IGrTextureModTarget(texture);
    CIGrTextureMod mod;
    mod.m_modType = GR_TEXMOD_UNPACK_ALPHA;
    mod.m_args.selector = upperHalf ? 1 : 0;
    IGrTextureQueue(data, nullptr, mod, true);
}
