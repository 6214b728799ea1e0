// Tabard views and their shared records.
//
// Registry invariants:
//  1. Every live record is in s_registry.records at its id and in the hash index under its key's
//     hash; id 0 is never used.
//  2. A record's reference count is the number of views that hold its id; at 0 the record goes
//     and its id is pushed on the free stack, from which UiTabardAcquire takes the latest first.
#include "qv/ui/controls/UiTabard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "engine/controls/Ctl.h"
#include "engine/gr/GrTexture.h"
#include "qv/composite/CpsTexture.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/guild/cli/GuildCliScreens.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

constexpr uint32_t EMBLEM_BLIT = 2;
constexpr uint32_t EMBLEM_TEXTURE_FLAGS = 64;
constexpr uint32_t EMBLEM_HALF_FLAG = 8;
constexpr uint32_t TABARD_LAYER = 5;
constexpr float TABARD_MAX_WIDTH = 64;
constexpr uint32_t TABARD_LAYER_OP = 7;
constexpr uint32_t TABARD_MATERIAL_FLAGS = 13;

// One design in one set of flags, shared by the views whose keys are equal. Its material is made
// on the first UiTabardGetMaterial and belongs to the record until UiTabardRecordDelete or the
// shutdown releases it.
struct CTabardRecord {
    UiTabardKey key;
    // Kept so that UiTabardRecordDelete finds the index bucket without hashing the key again.
    uint32_t hash;
    uint32_t refCount;
    HGrMaterial material;
    bool refused;   // the design could not be drawn; no material
};

// The records are held by pointer, so a CTabardRecord reference stays good when the vector grows.
// The index is a multimap because different keys may share a hash.
struct CTabardRegistry {
    std::vector<std::unique_ptr<CTabardRecord>> records;   // by id; slot 0 stays empty
    std::vector<uint32_t> freeIds;
    std::unordered_multimap<uint32_t, uint32_t> index;   // key hash -> id
};
std::unique_ptr<CTabardRegistry> s_registry;

// Made by the first view that needs it when start-up did not make it.
CTabardRegistry& UiTabardRegistry() {
    if (!s_registry)
        UiTabardRegistryInit();
    return *s_registry;
}

CTabardRecord& UiTabardGet(uint32_t tabardId) {
    CTabardRegistry& registry = UiTabardRegistry();
    // Refuses 0, ids past the end and slots whose record has already gone.
    ASSERT_TEXT(tabardId && tabardId < registry.records.size() && registry.records[tabardId],
                "m_idMgr.Validate(tabardId)");
    return *registry.records[tabardId];
}

// Leaves the id off the free stack; UiTabardRelease pushes it afterwards. The record must be live,
// as nothing is checked here.
void UiTabardRecordDelete(uint32_t tabardId) {
    CTabardRegistry& registry = UiTabardRegistry();
    CTabardRecord& record = *registry.records[tabardId];
    // The material is null when the tabard was never drawn or its design was refused.
    HandleReleaseSafe(record.material);
    auto range = registry.index.equal_range(record.hash);
    // Keys with the same hash share this range, so the entry is matched by id.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == tabardId) {
            registry.index.erase(it);
            break;
        }
    }
    // The slot is emptied, not erased, so the other ids keep their places. It comes last because
    // the loop above still reads the record's hash.
    registry.records[tabardId].reset();
}

// The emblem composed into a texture, with the overlay art above it for style 0x4000.
HGrMaterial UiTabardBuildMaterial(const UiTabardKey& key) {
    const bool full = key.flags & UI_TABARD_KEY_FULL;
    const uint32_t resolution = full ? 0 : 1;
    // A full emblem is made at resolution 0 with flags 64, any other at resolution 1 with flags 64
    // | 8 = 72.
    HGrTexture emblem = CpsCreateBlitTexture(EMBLEM_BLIT, resolution,
                                             EMBLEM_TEXTURE_FLAGS | (full ? 0 : EMBLEM_HALF_FLAG));
    ASSERT_TEXT(emblem, "emblem");
    CpsTabard tabard = {};
    const bool design = !(key.flags & UI_TABARD_KEY_NO_DESIGN);
    if (design)
        memcpy(&tabard, key.design, sizeof(tabard));
    // A design from the server may hold values out of range: it is refused (and logged there).
    if (!CpsDrawEmblemTexture(emblem, resolution, key.emblem, design ? &tabard : nullptr)) {
        // No material has been made yet, so this is the only place that lets go of the emblem on
        // this path.
        HandleRelease(emblem);
        return nullptr;
    }
    GrTextureUnpackAlpha(emblem, 1);
    HGrTexture textures[2] = {emblem, nullptr};
    uint32_t layers = 1;
    if (key.flags & UI_TABARD_KEY_OVERLAY) {
        char16_t art[3];
        BuildArchiveFilePath(UI_ART_TABARD_OVERLAY, art);
        textures[1] = GrTextureCreateFromFile(art, 0);
        // If the overlay art does not load, the layer count stays 1 and the tabard is drawn with
        // the emblem alone.
        if (textures[1])
            layers = 2;
    }
    const uint32_t ops[2] = {TABARD_LAYER_OP, TABARD_LAYER_OP};
    HGrMaterial material = GrMaterialCreate(layers, textures, ops, nullptr, nullptr, nullptr,
                                            TABARD_MATERIAL_FLAGS, 0);
    // Ends this function's own references once the material is made; the second slot is null
    // without an overlay.
    for (HGrTexture texture : textures)
        HandleReleaseSafe(texture);
    ASSERT_TEXT(material, "material");
    return material;
}

// A view holds one reference to the record in m_tabardId, or none when that is 0. Set takes it,
// OnDestroy gives it back, and drawing only looks the record up.
class CUiTabardView : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        FrameMouseSetFlags(ThisFrame(), 0, 0xffffffffu);
        // With the guild style the create parameter is ignored: the view follows the guild message
        // and also asks at once, since the tabard may already be known. Otherwise a null parameter
        // leaves the view empty until UI_TABARD_MSG_SET.
        if (FrameTestStyles(ThisFrame(), UI_TABARD_STYLE_GUILD)) {
            FrameMsgRegister(ThisFrame(), GUILD_UI_MSG_TABARD);
            SetGuild();
        } else if (const auto* emblem = static_cast<const UiTabardEmblem*>(createParam)) {
            Set(*emblem);
        }
    }

    void OnDestroy() override {
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = 0;
    }

    void Set(const UiTabardEmblem& emblem) {
        // The new id is acquired before the old one is released. When both keys are equal the
        // count goes 1, 2, 1 and the record keeps its material; the other order would delete it
        // and build it again.
        const uint32_t newId =
            UiTabardAcquire(UiTabardMakeKey(emblem, FrameTestStyles(ThisFrame(), 0xffffffffu)));
        if (m_tabardId)
            UiTabardRelease(m_tabardId);
        m_tabardId = newId;
        FrameContentInvalidate(ThisFrame());
    }

    // The own guild's tabard, once it has one; until then the view stays as it is.
    void SetGuild() {
        if (const uint32_t* design = GuildCliGetScreens().GuildCliGetTabard(0))
            Set({0, design});
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // Draws only when bit 5 of the requested layers is set.
        if (!(params->layers & (1u << TABARD_LAYER)) || !m_tabardId)
            return;
        // The first draw of a design builds its material here. The handle is this method's own
        // reference, released after the layer is added.
        HGrMaterial material = UiTabardGetMaterial(m_tabardId);
        if (!material)
            return;
        const RectF rect = UiTabardDrawRect(params->clientSize.x, params->clientSize.y);
        // The texture lies upside down.
        const Vector2 texDims = {1, -1};
        const Vector2 texPos = {0, 1};
        FrameContentAddMaterial(ThisFrame(), &rect, material, &texDims, &texPos, TABARD_LAYER,
                                nullptr);
        HandleRelease(material);
    }

    // Asks for the largest 1:2 size that fits, at most 64 by 128. With 100 by 96 available, w = 64
    // gives h = 128, which is too high, so w becomes 64 * 96 / 128 = 48 and h 96.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        float w = std::min(query->availW, TABARD_MAX_WIDTH);
        float h = 2 * w;
        if (h > query->availH && h > 0) {
            w *= query->availH / h;
            h = query->availH;
        }
        *query->size = {w, h};
    }

    uint32_t m_tabardId = 0;
};

}   // namespace

UiTabardKey UiTabardMakeKey(const UiTabardEmblem& emblem, uint32_t styles) {
    // The key is hashed and compared as raw bytes, so whatever is not filled below must be zero
    // for equal tabards to match.
    UiTabardKey key = {};
    key.emblem = emblem.emblem;
    if (emblem.design)
        memcpy(key.design, emblem.design, sizeof(key.design));
    else
        key.flags |= UI_TABARD_KEY_NO_DESIGN;
    // The styles go into the key, so one design shown with different styles gets separate records
    // and materials.
    if (styles & UI_TABARD_STYLE_OVERLAY)
        key.flags |= UI_TABARD_KEY_OVERLAY;
    if (styles & UI_TABARD_STYLE_FULL)
        key.flags |= UI_TABARD_KEY_FULL;
    return key;
}

// Covers the same bytes as the memcmp in UiTabardAcquire; the two must stay in step.
uint32_t UiTabardKeyHash(const UiTabardKey& key) {
    return HashData(&key, sizeof(key));
}

void UiTabardRegistryInit() {
    // A second call must not replace a registry whose ids views still hold.
    if (s_registry)
        return;
    s_registry = std::make_unique<CTabardRegistry>();
    // Takes up slot 0, so the first id is 1 and 0 can mean no tabard.
    s_registry->records.resize(1);
    s_registry->index.reserve(8);
}

// Releases the materials whatever the reference counts, so views must have given back their ids
// before. A later UiTabardRelease would make an empty registry and fail the check in UiTabardGet.
void UiTabardRegistryShutdown() {
    if (!s_registry)
        return;
    for (auto& record : s_registry->records) {
        if (record)
            HandleReleaseSafe(record->material);
    }
    s_registry.reset();
}

// Returns the id of the record with this key, adding a reference, or makes a record. Each call
// needs one UiTabardRelease.
uint32_t UiTabardAcquire(const UiTabardKey& key) {
    CTabardRegistry& registry = UiTabardRegistry();
    const uint32_t hash = UiTabardKeyHash(key);
    auto range = registry.index.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        CTabardRecord& record = *registry.records[it->second];
        // An equal hash does not prove an equal key.
        if (!memcmp(&record.key, &key, sizeof(key))) {
            ++record.refCount;
            return it->second;
        }
    }
    uint32_t id;
    if (!registry.freeIds.empty()) {
        // If ids 1, 2 and 3 exist and 1 then 3 are released, the next new keys get 3, then 1, then
        // 4.
        id = registry.freeIds.back();
        registry.freeIds.pop_back();
    } else {
        id = uint32_t(registry.records.size());
        registry.records.emplace_back();
    }
    // Starts with the caller's reference and no material, so a tabard that is never drawn costs no
    // texture.
    registry.records[id] =
        std::make_unique<CTabardRecord>(CTabardRecord{key, hash, 1, nullptr, false});
    registry.index.emplace(hash, id);
    return id;
}

void UiTabardRelease(uint32_t tabardId) {
    CTabardRecord& record = UiTabardGet(tabardId);
    ASSERT_TEXT(record.refCount, "m_refCount");
    if (--record.refCount)
        return;
    // The record reference is dead after this call. The id becomes free only once its slot and
    // index entry are cleared.
    UiTabardRecordDelete(tabardId);
    UiTabardRegistry().freeIds.push_back(tabardId);
}

uint32_t UiTabardGetRefCount(uint32_t tabardId) {
    return UiTabardGet(tabardId).refCount;
}

// Returns a new reference that the caller must release, or null for a refused design.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId) {
    CTabardRecord& record = UiTabardGet(tabardId);
    if (!record.material && !record.refused) {
        record.material = UiTabardBuildMaterial(record.key);
        // Remembers the refusal, so a bad design is not built and logged again at every draw.
        record.refused = !record.material;
        if (record.refused)
            LogMsg(2, "UiTabardGetMaterial: tabard %u refused", tabardId);
    }
    return record.material ? HandleDuplicate(record.material) : nullptr;
}

// The largest 1:2 rectangle centred in w by h. For 100 by 100 it is 50 wide from x = 25; for 40 by
// 100 it is 80 high from y = 10.
RectF UiTabardDrawRect(float w, float h) {
    float drawW = w;
    float drawH = h;
    // A height of 0 counts as aspect 0, which avoids the division.
    const float aspect = h > 0 ? w / h : 0;
    if (aspect > 0.5f)
        drawW = h * 0.5f;
    else
        drawH = w * 2;
    const float x = (w - drawW) / 2;
    const float y = (h - drawH) / 2;
    return {x, y, x + drawW, y + drawH};
}

uint32_t UiTabardGetId(FrameId view) {
    // Stays 0, no tabard, if nothing answers the message.
    uint32_t id = 0;
    FrameMsgSend(view, UI_TABARD_MSG_GET_ID, nullptr, &id);
    return id;
}

uint32_t UiTabardProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE:
        case FRAME_MSG_PROC_RELEASE:
            return 0;
        case UI_TABARD_MSG_SET: {
            const auto* emblem = static_cast<const UiTabardEmblem*>(payload);
            ASSERT_TEXT(emblem, "emblem");
            UiCtlInstanceGet<CUiTabardView>(hdr)->Set(*emblem);
            return 0;
        }
        case GUILD_UI_MSG_TABARD:
            // The payload is not read; SetGuild fetches the current design itself.
            UiCtlInstanceGet<CUiTabardView>(hdr)->SetGuild();
            return 0;
        case UI_TABARD_MSG_GET_ID:
            ASSERT(out);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiTabardView>(hdr)->m_tabardId;
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiTabardView>(hdr, payload, out);
}
