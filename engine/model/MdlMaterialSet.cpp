// Material sets: the materials of one model file under one key (kind, blit textures, request
// flags), shared by every model that asks for the key, counted, and freed a while after the last
// model let go. Also the global material mode and the forcing of basic materials.
#include <cstddef>

#include "base/rtl/Assert.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "engine/model/amet/Amet.h"

// Builds and shares the material arrays of a model file. Acquire searches the geometry's list for
// a set with the same key, or builds one by calling the composers, and swaps it into the model
// together with its flags. Release counts down; at zero the set joins a purge list but can still
// be found and revived. The purge clock or a flush finally frees it. Mode, force count, clock and
// purge list are global state. The effect id helpers at the end pack up to four ids into the key
// that selects an effect.
static_assert(LIST_LINK_OFFSET(ModelMtlSet, fileLink) == 0,
              "the geometry's set list links the start");

namespace {

struct CMdlMtlSets {
    uint32_t materialMode = 0;
    // A count rather than a flag, so that several requests can overlap.
    int32_t forceBasic = 0;
    // Moves only in ModelMtlSetPurge, by the ticks passed in.
    int32_t purgeClock = 0;
    // Holds the sets without references, the longest unused first.
    TList<ModelMtlSet> purgeList{LIST_LINK_OFFSET(ModelMtlSet, purgeLink)};
};

CMdlMtlSets& Sets() {
    static CMdlMtlSets s_sets;
    return s_sets;
}

bool SameKey(const ModelMtlSet* set, uint32_t kind, const HGrTexture* blitTextures,
             uint32_t requestFlags) {
    if (set->kind != kind || set->requestFlags != requestFlags)
        return false;
    // Textures are compared by handle, so equal images under different handles lead to separate
    // sets.
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        if (set->blitTextures[i] != blitTextures[i])
            return false;
    }
    return true;
}

// Makes set the model's, releasing the one it had, and moves the set flags.
void TakeSet(ModelGeometry* fileData, ModelMtlSet* set, ModelMtlSet** modelSet,
             uint32_t* modelFlags) {
    // The old flags are cleared before the new ones are added. In the other order, a flag that
    // both sets carry would be lost.
    if (ModelMtlSet* previous = *modelSet) {
        *modelFlags &= ~previous->setFlags;
        ModelMtlSetRelease(fileData, previous);
    }
    *modelFlags |= set->setFlags;
    *modelSet = set;
}

// The animated constants of binary material m: its entry's animated constants, or its own range.
void AddAnimatedConstants(const ModelGeometry* fileData, ModelMtlSet* set, uint32_t m,
                          const MdlBinaryMtl& mtl) {
    uint32_t constCount = fileData->m_binaryMtls.constCount;
    // Material m owns the run from firstConst[m] up to, not including, endConst[m]. This works
    // because one material's constants are added completely before the next one starts.
    set->firstConst[m] = set->animConsts.Count();
    if (set->kind == MDL_MTLSET_MARKER) {
        // no animated constants
    } else if (const AmetReplacement* entry = set->effects[m]) {
        for (uint32_t c = 0; c < entry->constantCount; ++c) {
            const AmetConstant& constant = entry->constants[c];
            if (constant.type != AMET_CONST_ANIMATED)
                continue;
            // The value counts from the material's first constant: value 3 with firstConst 10
            // means constant 13. The sum is made in 64 bits so that it cannot wrap and pass the
            // range check.
            uint64_t index = uint64_t(constant.value) + mtl.firstConst;
            // Out of range, constant 0 fills the place so that later constants keep their
            // positions; a translucent set adds nothing instead.
            if (index < constCount)
                set->animConsts.Add(uint32_t(index));
            else if (set->kind != MDL_MTLSET_TRANSLUCENT)
                set->animConsts.Add(0);
        }
    } else {
        for (uint32_t c = mtl.firstConst; c < mtl.endConst; ++c)
            set->animConsts.Add(c);
    }
    set->endConst[m] = set->animConsts.Count();
}

ModelMtlSet* BuildSet(ModelGeometry* fileData, uint32_t kind, const HGrTexture* blitTextures,
                      uint32_t texAnimCount, uint32_t requestFlags) {
    auto* set = new ModelMtlSet();   // value-initialised: every plain field 0
    set->kind = kind;
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        set->blitTextures[i] = blitTextures[i];
    set->requestFlags = requestFlags;
    set->effectTable = AmetGetTable((fileData->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE)
                                        ? AMET_TABLE_LOOSE
                                        : AMET_TABLE_ARCHIVE);
    uint32_t layered = fileData->m_layeredMtls.Count();
    uint32_t binary = fileData->m_binaryMtls.mtls.Count();
    // Layered materials come first: with 3 layered and 2 binary ones, the binary ones have indices
    // 3 and 4.
    uint32_t count = layered + binary;
    set->mtlCount = count;
    set->mtls = new HGrMaterial[count]{};
    set->firstConst = new uint32_t[count]{};
    set->endConst = new uint32_t[count]{};
    set->effects = new const AmetReplacement* [count] {};
    // This first reference belongs to the model that asked for the set; TakeSet does not count it
    // again.
    set->refCount = 1;

    if (kind == MDL_MTLSET_FLAT_VIEW) {
        // Each entry gets its own duplicate because ModelMtlSetFree releases every entry.
        for (uint32_t i = 0; i < count; ++i)
            set->mtls[i] = HandleDuplicate(MdlTexGetSharedMaterial(MDLTEX_MTL_FLAT));
        return set;
    }
    // View textures are loaded when the first basic set needs them and then stay with the
    // geometry. This must come before the loops, since the composers would otherwise find the
    // default texture.
    if (kind == MDL_MTLSET_BASIC_VIEW && !fileData->m_viewTexs.Count()) {
        uint32_t names = fileData->m_textureNames.count;
        fileData->m_viewTexs.SetCount(names);
        for (uint32_t i = 0; i < names; ++i)
            fileData->m_viewTexs[i] =
                MdlTexLoadViewTexture(fileData->m_name, fileData->m_textureNames.names[i]);
    }
    for (uint32_t i = 0; i < layered; ++i) {
        const MdlLayeredMtl& mtl = fileData->m_layeredMtls[i];
        ASSERT_TEXT(mtl.layerCount < MDLEXP_MAX_MTL_SHADERS,
                    "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        uint32_t first = mtl.firstLayer;
        // A kind without a form of its own goes to MdlTexComposeLayered, where the kind itself is
        // the effect key; kind 0 adds no effect.
        HGrMaterial material;
        if (kind == MDL_MTLSET_BASIC_VIEW)
            material = MdlTexComposeBasicLayered(fileData, first, mtl);
        else if (kind == MDL_MTLSET_TRANSLUCENT)
            material = MdlTexComposeTranslucentLayered(fileData, first, mtl, blitTextures,
                                                       texAnimCount, requestFlags, &set->setFlags);
        else if (kind == MDL_MTLSET_MARKER)
            material = MdlTexComposeMarkerLayered(fileData, first, blitTextures, mtl, requestFlags);
        else
            material =
                MdlTexComposeLayered(fileData, mtl, first, kind, set->effectTable, blitTextures,
                                     texAnimCount, requestFlags, &set->setFlags);
        ASSERT_TEXT(material, "newMtls->mtls[i]");
        set->mtls[i] = material;
    }
    for (uint32_t b = 0; b < binary; ++b) {
        const MdlBinaryMtl& mtl = fileData->m_binaryMtls.mtls[b];
        uint32_t m = layered + b;
        HGrMaterial material;
        if (kind == MDL_MTLSET_BASIC_VIEW)
            material = MdlTexComposeBasicBinary(fileData, mtl);
        else
            material = MdlTexComposeBinary(fileData, mtl, blitTextures, requestFlags, kind,
                                           set->effectTable, &set->effects[m]);
        ASSERT_TEXT(material, "newMtls->mtls[i]");
        set->mtls[m] = material;
        // Must follow the composition, which fills effects[m].
        AddAnimatedConstants(fileData, set, m, mtl);
    }
    if (kind == MDL_MTLSET_TRANSLUCENT) {
        set->setFlags |= MDL_MTLSET_FLAG_COLOR3;
    } else if (kind != MDL_MTLSET_MARKER && kind != MDL_MTLSET_BASIC_VIEW && binary) {
        // The binary composer does not report set flags, so the effect's tint bit is read here
        // once for the set.
        const AmetEffect* effect = AmetFindEffect(set->effectTable, kind, nullptr);
        if (effect && (effect->flags & 1))
            set->setFlags |= MDL_MTLSET_FLAG_TINT;
    }
    return set;
}

}   // namespace

void ModelSetMaterialMode(uint32_t mode) {
    if (mode == Sets().materialMode)
        return;
    // The mode is not part of the key, so idle sets made under the old mode have to go or they
    // would be found again.
    ModelMtlSetFlush();
    Sets().materialMode = mode;
}

uint32_t ModelGetMaterialMode() {
    return Sets().materialMode;
}

void ModelForceBasicMaterials(uint32_t flag) {
    // Calls with a nonzero flag must be matched by calls with zero, or basic materials stay
    // forced.
    if (flag)
        ++Sets().forceBasic;
    else
        --Sets().forceBasic;
}

bool ModelBasicMaterialsForced() {
    return Sets().forceBasic != 0;
}

uint32_t MdlMtlSetRequestFlags(uint32_t modelFlags) {
    uint32_t request = 0;
    // Model flags 0xc0 without forcing give 2 | 0x1000 | 0x100 = 0x1102; 0x60 gives 0x1000. The
    // result is part of the set key, so forcing basic materials leads to a different set.
    if (!(modelFlags & 0x20) && !ModelBasicMaterialsForced())
        request |= 2;
    if (modelFlags & 0x40)
        request |= 0x1000;
    if (modelFlags & 0x80)
        request |= 0x100;
    if (modelFlags & 0x100)
        request |= 0x800;
    return request;
}

void ModelMtlSetAcquire(ModelGeometry* fileData, uint32_t kind,
                        const HGrTexture blitTextures[MODEL_NUM_TEX_BLITIDS], uint32_t texAnimCount,
                        ModelMtlSet** modelSet, uint32_t* modelFlags) {
    ASSERT_TEXT(blitTextures, "blitTexs");
    // Composing needs the shared textures and materials, so they are set up on first use.
    if (!MdlTexIsInitialized())
        MdlTexInitialize();
    uint32_t requestFlags = MdlMtlSetRequestFlags(*modelFlags);
    for (ModelMtlSet* set = fileData->m_lMtls.Head(); set; set = fileData->m_lMtls.Next(set)) {
        if (!SameKey(set, kind, blitTextures, requestFlags))
            continue;
        // An idle set is still on the purge list and must leave it, or the next purge would free
        // it while in use.
        if (!set->refCount)
            Sets().purgeList.Unlink(set);
        // Counting comes before TakeSet: if the model already holds this very set, releasing the
        // previous one then lowers the count from 2 to 1 and not to 0.
        ++set->refCount;
        TakeSet(fileData, set, modelSet, modelFlags);
        return;
    }
    ModelMtlSet* set = BuildSet(fileData, kind, blitTextures, texAnimCount, requestFlags);
    fileData->m_lMtls.LinkTail(set);
    TakeSet(fileData, set, modelSet, modelFlags);
}

void ModelMtlSetRelease(ModelGeometry* fileData, ModelMtlSet* set) {
    ASSERT_TEXT(set->refCount, "mtl->refCount");
    ASSERT_TEXT(fileData->m_lMtls.IsLinked(set), "m_lMtls.IsLinked(mtl)");
    --set->refCount;
    fileData->m_lMtls.LinkTail(set);
    if (!set->refCount) {
        // Stamping and linking at the tail together keep the purge list ordered by age, which
        // ModelMtlSetPurge relies on.
        set->purgeStamp = Sets().purgeClock;
        Sets().purgeList.LinkTail(set);
    }
}

void ModelMtlSetPurge(int32_t ticks) {
    CMdlMtlSets& sets = Sets();
    // The addition is unsigned because signed overflow is undefined. A clock of 0x7ffffff0 plus
    // 0x20 turns negative; the old stamps are then no longer comparable, so the clock restarts at
    // 0 and the idle sets are freed at once.
    sets.purgeClock = int32_t(uint32_t(sets.purgeClock) + uint32_t(ticks));
    if (sets.purgeClock < 0) {
        sets.purgeClock = 0;
        ModelMtlSetFlush();
        return;
    }
    while (ModelMtlSet* set = sets.purgeList.Head()) {
        // The first set that has not lingered long enough ends the loop, as those behind it were
        // released no earlier.
        if (int64_t(sets.purgeClock) - set->purgeStamp < MDL_MTLSET_LINGER)
            break;
        ModelMtlSetFree(set);
    }
}

void ModelMtlSetFlush() {
    // The loop ends because ModelMtlSetFree unlinks the head it is given.
    while (ModelMtlSet* set = Sets().purgeList.Head())
        ModelMtlSetFree(set);
}

void ModelMtlSetFree(ModelMtlSet* set) {
    ASSERT_TEXT(!set->refCount, "!refCount");
    for (uint32_t i = 0; i < set->mtlCount; ++i)
        HandleReleaseSafe(set->mtls[i]);
    delete[] set->mtls;
    delete[] set->firstConst;
    delete[] set->endConst;
    delete[] set->effects;
    // The set must leave both lists before it is deleted, or they would keep pointing at freed
    // memory.
    set->fileLink.Unlink();
    set->purgeLink.Unlink();
    delete set;
}

uint32_t MdlMtlSetPurgeCount() {
    uint32_t count = 0;
    for (ModelMtlSet* set = Sets().purgeList.Head(); set; set = Sets().purgeList.Next(set))
        ++count;
    return count;
}

bool MdlTexInsertEffectId(uint8_t ids[4], uint32_t id) {
    uint32_t place = 0;
    // The ids are kept in descending order with zeros as free places at the end. Inserting 7 into
    // 9, 5, 0, 0 stops at place 1 and gives 9, 7, 5, 0.
    while (place < 4 && ids[place] > id)
        ++place;
    // Refuses an id already present, an id smaller than four present ones, and 0, which equals a
    // free place.
    if (place == 4 || ids[place] == id)
        return false;
    // In a full array the smallest id drops out: 6 into 9, 7, 5, 3 gives 9, 7, 6, 5.
    for (uint32_t i = 3; i > place; --i)
        ids[i] = ids[i - 1];
    ids[place] = uint8_t(id);
    return true;
}

bool MdlTexRemoveEffectId(uint8_t ids[4], uint32_t id) {
    uint32_t place = 0;
    while (place < 4 && ids[place] > id)
        ++place;
    if (place == 4 || ids[place] != id)
        return false;
    // Closes the gap to keep the order: removing 7 from 9, 7, 5, 0 leaves 9, 5, 0, 0.
    for (uint32_t i = place; i < 3; ++i)
        ids[i] = ids[i + 1];
    ids[3] = 0;
    return true;
}

uint32_t MdlTexEffectKey(const uint8_t ids[4]) {
    // The first id lands in the lowest byte, so 9, 7, 5, 0 gives 0x00050709. As the ids are
    // sorted, the order in which they were added does not change the key, and no ids give key 0.
    return uint32_t(ids[0]) | uint32_t(ids[1]) << 8 | uint32_t(ids[2]) << 16 |
           uint32_t(ids[3]) << 24;
}
