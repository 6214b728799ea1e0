// Draw batches: opcode 21 carries shader, material and item sub-records. The items are chained by
// vertex format inside runs of equal group keys, then each run of one shader record is drawn
// whole in pass 0, then whole in pass 1 and so on, one triangle-list draw per item and pass.
// Opcode 29 stores the lights the items name in their masks.
//
// Invariants:
// 1. The depth, colour-write, texture-factor and item-flag values of DxSelected are what the
//    device holds, from DxDrawStateReset (device creation and every reset) on; each is set only
//    when it changes.
// 2. drawInBatch is 1 only while the pass loop runs.
// 3. A batch ends with the streams, textures and shaders unbound and the bound material, node
//    and shader record forgotten: pointers into one batch's records never outlive it.
#include <cstring>

#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

namespace {

constexpr uint32_t SHADER_FLAG_NO_DEPTH_TEST = 0x80;
constexpr uint32_t SHADER_FLAG_NO_DEPTH_WRITE = 0x100;
constexpr uint32_t SHADER_FLAG_TFACTOR_COLOR = 0x20000;
constexpr uint32_t SHADER_FLAG_TFACTOR_ZERO = 0x40000;
constexpr uint32_t SHADER_FLAG_LIT = 0x80000;
constexpr uint32_t SHADER_FLAG_DEPTH_BIAS = 0x40000000;
constexpr uint32_t ITEM_FLAG_DEPTH_EQUAL = 0x4;
constexpr uint32_t ITEM_FLAG_KEEP_LESS_EQUAL = 0x40;
constexpr uint32_t ITEM_FLAG_NO_FOG = 0x100;
constexpr uint32_t ITEM_FLAG_NO_MULTISAMPLE = 0x200;
constexpr uint32_t ITEM_FLAG_NO_DIRECTIONAL = 0x1000;
constexpr uint32_t ITEM_FLAGS_SORTED = 0xE0000;
constexpr uint32_t PASS_NO_DEPTH_TEST = 0x20;
constexpr uint32_t PASS_NO_DEPTH_WRITE = 0x40;
// The cap holds for the directional and the omni list separately, so an item can carry up to 16
// lights. Lights beyond the cap still add their ambient in DxBatchLights.
constexpr uint32_t DX_MAX_ITEM_LIGHTS = 8;
// Number of vertex formats that can be kept apart at once within one run of equal group keys.
// DxChainsAdd puts further formats into the last chain.
constexpr uint32_t DX_CHAINS = 4;

// One item of the batch with the records in force when it came; the records are copied out of
// the stream, and their addresses only tell records apart.
struct IDrawItem {
    DdiCmdDrawItem item;
    // Null while no collage record has preceded the item. DxBatchBindTextures then has no layers
    // to offer, so the pass may name no texture layer other than -1.
    const uint8_t* material;
    DdiCmdBatchCollage materialRecord;
    const uint8_t* shader;
    DdiCmdBatchDefinition shaderRecord;
    uint32_t skinned;
    // Null when the geometry build gave no vertices; DxBatchDrawItem then skips the item, though
    // it stays linked in the chain.
    IDx9::DxBufferAlloc* vertices;
    // Null selects the non-indexed draw call.
    IDx9::DxBufferAlloc* indices;
    uint32_t fvf;
    uint32_t vertexCount;
    uint32_t indexCount;
    // An index into DxSelected::items and not a pointer, because the vector may reallocate while
    // the batch is still being read. -1 ends the chain.
    int32_t next;
};

// Open list of items, linked through IDrawItem::next. A head of -1 marks the chain as free, and
// fvf then has no meaning.
struct IChain {
    uint32_t fvf;
    int32_t head, tail;
};

}   // namespace

// Draw state that outlives a single batch: the cached device states stay valid from one batch to
// the next, while the item list, the run position and the bound records belong to the batch being
// drawn.
struct IDx9::DxSelected {
    DxDrawState constants;
    std::vector<IDrawItem> items;   // reused by every batch
    int32_t first = -1;
    int32_t item = -1;
    // Address of the definition record whose run is being drawn. Null makes the next item open a
    // new run.
    const uint8_t* shader = nullptr;
    // Together with boundShader and boundPass this is the key of the textures now bound;
    // DxBatchBindTextures does nothing while all three match.
    const uint8_t* boundMaterial = nullptr;
    const uint8_t* boundShader = nullptr;
    uint32_t boundPass = 0;
    DxPassDesc pass = {};
    uint32_t samplerCount = 0;
    uint32_t texCoordCount = 0;
    // These initial values must agree with a fresh device, since DxSetCachedState skips a value
    // equal to the cached one. 4 is D3DCMP_LESSEQUAL, and 15 in colorWrite enables all four
    // channels.
    uint32_t depthFunc = 4;
    uint32_t depthWrite = 1;
    uint32_t depthTest = 1;
    uint32_t depthBias = 0;   // float bits
    uint32_t colorWrite = 15;
    uint32_t textureFactor = 0xFFFFFFFF;
    // A new or reset device has fog off and multisampling on, as these flags say.
    uint32_t itemFlags = ITEM_FLAG_NO_FOG;
    uint32_t ambient = 0;
    // Counted per batch for the core's performance counters.
    uint32_t draws = 0, bindings = 0, firstPassBindings = 0;
};

using IDx9::DxSelected;

// Makes no device calls: it only sets the cache back to the defaults, so it must run when the
// device itself holds them. On a live device with other states set, later changes would be skipped
// wrongly. The allocation is made once and then reused.
void DxDrawStateReset(DxContext* context) {
    if (!context->selected)
        context->selected = new DxSelected();
    DxSelected& selected = *context->selected;
    selected = DxSelected();
    // All bits set means that the program has no register for the constant; DxBatchUploadVector
    // tests for exactly this value.
    std::fill(std::begin(selected.constants.constantMap), std::end(selected.constants.constantMap),
              0xFFFFFFFFu);
    selected.constants.dirLightCount = selected.constants.ptLightCount = 0;
    std::fill(std::begin(selected.constants.ambient), std::end(selected.constants.ambient), 0.0f);
}

// The pointer is cleared so that a later DxDrawStateReset or DxCmdDrawBatch allocates a new state.
void DxDrawStateFree(DxContext* context) {
    delete context->selected;
    context->selected = nullptr;
}

// Copies sizeof(TRecord) bytes whatever the record's own size says, so the caller has to check
// that size first, as the asserts before the calls here do.
template <class TRecord>
static TRecord DxBatchRead(const uint8_t* at) {
    TRecord record;
    memcpy(&record, at, sizeof(record));
    return record;
}

// Appends the open chains, in chain order, behind the closed ones and empties them.
static void DxChainsClose(DxSelected& selected, IChain* chains, int32_t* lastClosed) {
    for (uint32_t c = 0; c < DX_CHAINS; ++c) {
        IChain& chain = chains[c];
        if (chain.head < 0)
            continue;
        // The first chain closed in the batch becomes the start of the whole list; each later one
        // is hung behind the tail of the one before.
        if (*lastClosed < 0)
            selected.first = chain.head;
        else
            selected.items[*lastClosed].next = chain.head;
        *lastClosed = chain.tail;
        chain = {0, -1, -1};
    }
}

// Joins the first chain that is free or has the item's format. Chains fill from the front, so a
// free one is reached only after the used ones failed to match. Within one group key, formats A B
// A come out as A A B: the order between formats is given up to save switches, the order inside a
// format is kept.
static void DxChainsAdd(DxSelected& selected, IChain* chains, int32_t index) {
    uint32_t fvf = selected.items[index].fvf;
    IChain* join = &chains[DX_CHAINS - 1];
    for (uint32_t c = 0; c < DX_CHAINS; ++c)
        if (chains[c].head < 0 || chains[c].fvf == fvf) {
            join = &chains[c];
            break;
        }
    // Matters when all four chains are taken: a fifth format E goes into the last chain and
    // relabels it. After A B C D E, another D finds no match, falls into the last chain again and
    // relabels it back, so that chain holds D E D in arrival order.
    join->fvf = fvf;
    if (join->head < 0)
        join->head = index;
    else
        selected.items[join->tail].next = index;
    join->tail = index;
}

// Walks the sub-records into draw items and links them into one chain from selected.first.
static void DxBatchBuildChain(DxContext* context, const uint8_t* record, uint32_t batchBytes) {
    // Definition and collage records only change the state in force, and each item takes a copy of
    // it. Geometry is built here too, so the buffers of the whole batch are ready before the pass
    // loop issues its first draw.
    DxSelected& selected = *context->selected;
    selected.items.clear();
    selected.first = -1;
    IChain chains[DX_CHAINS];
    for (IChain& chain : chains)
        chain = {0, -1, -1};
    int32_t lastClosed = -1;
    const uint8_t* shader = nullptr;
    const uint8_t* material = nullptr;
    DdiCmdBatchDefinition shaderRecord = {};
    DdiCmdBatchCollage materialRecord = {};
    uint32_t groupKey = 0;
    bool anyItem = false;
    for (uint32_t at = sizeof(DdiCmdDrawBatch); at < batchBytes;) {
        ASSERT(batchBytes - at >= sizeof(DdiCmdHeader));   // only the core writes batches
        auto header = DxBatchRead<DdiCmdHeader>(record + at);
        // The lower bound guarantees that the walk advances, the upper one that the record ends
        // inside the batch.
        ASSERT(header.size >= sizeof(DdiCmdHeader) && header.size <= batchBytes - at);
        const uint8_t* sub = record + at;
        // Advanced before the switch, so that the continue statements move on to the next record
        // and the asserts below can check that a definition or collage is not the last record of
        // the batch.
        at += header.size;
        switch (header.type) {
            case DDI_CMD_BATCH_DEFINITION:
                ASSERT(header.size >= sizeof(DdiCmdBatchDefinition));
                ASSERT_TEXT(at < batchBytes, "curr != term");
                shader = sub;
                shaderRecord = DxBatchRead<DdiCmdBatchDefinition>(sub);
                continue;
            case DDI_CMD_BATCH_COLLAGE:
                ASSERT(header.size >= sizeof(DdiCmdBatchCollage));
                ASSERT_TEXT(at < batchBytes, "curr != term");
                material = sub;
                materialRecord = DxBatchRead<DdiCmdBatchCollage>(sub);
                continue;
            case DDI_CMD_DRAW_STATIC:
            case DDI_CMD_DRAW_DYNAMIC:
                break;
            default:
                ASSERT_NO_CASE(header.type);
        }
        ASSERT(header.size >= sizeof(DdiCmdDrawItem));
        ASSERT(shader);   // the core opens every batch with its program
        IDrawItem draw = {};
        draw.item = DxBatchRead<DdiCmdDrawItem>(sub);
        draw.material = material;
        draw.materialRecord = materialRecord;
        draw.shader = shader;
        draw.shaderRecord = shaderRecord;
        draw.next = -1;
        // A new group key closes the open chains before the item is linked, so items are never
        // reordered across a key change. anyItem is needed because 0, the initial groupKey, may
        // itself be the first item's key.
        if (anyItem && draw.item.groupKey != groupKey)
            DxChainsClose(selected, chains, &lastClosed);
        anyItem = true;
        groupKey = draw.item.groupKey;
        // Zeroed because the result of the build is ignored; whether vertices is null decides
        // later if the item is drawn.
        DxBuiltGeometry built = {};
        if (header.type == DDI_CMD_DRAW_STATIC)
            (void)DxGeosetBuild(context, shaderRecord.shaderFlags, draw.item, &built);
        else
            (void)DxDynasetBuild(context, draw.item, &built);
        draw.vertices = built.vertices;
        draw.indices = built.indices;
        draw.fvf = built.fvf;
        draw.skinned = built.skinned;
        draw.vertexCount = built.vertexCount;
        draw.indexCount = built.indexCount;
        // Grows the list in steps of at least 256 items. clear() keeps the capacity, so later
        // batches of similar size allocate nothing here.
        if (selected.items.size() == selected.items.capacity())
            selected.items.reserve(selected.items.size() + 256);
        selected.items.push_back(draw);
        DxChainsAdd(selected, chains, (int32_t)selected.items.size() - 1);
    }
    // The last group has no key change after it, so its chains are still open at this point.
    DxChainsClose(selected, chains, &lastClosed);
    if (lastClosed >= 0)
        selected.items[lastClosed].next = -1;
}

// cached must be the DxSelected field that mirrors this very state. Setting the same state on the
// device by another path leaves the field stale, and a needed change would then be skipped.
static void DxSetCachedState(DxContext* context, uint32_t* cached, uint32_t state, uint32_t value) {
    if (*cached == value)
        return;
    *cached = value;
    DX9_CHECK(context->device->SetRenderState(state, value));
}

static void DxBatchBindTextures(DxContext* context, DxSelected& selected, const IDrawItem& draw,
                                uint32_t pass) {
    // Records are compared by address, not by content: two collage records naming the same
    // material count as different and bind again.
    if (selected.boundShader == draw.shader && selected.boundMaterial == draw.material &&
        selected.boundPass == pass)
        return;
    // Stays 0 for an item without a material, so the assert below rejects a pass that asks for a
    // layer.
    uint32_t layerCount = 0;
    const uint32_t* layerIds = nullptr;
    if (draw.material)
        DxCallbacks().DdiCbMaterialLayers(draw.materialRecord.materialId, &layerCount, &layerIds);
    uint32_t ids[SHADER_MAX_STAGES];
    ASSERT(selected.samplerCount <= SHADER_MAX_STAGES);
    for (uint32_t sampler = 0; sampler < selected.samplerCount; ++sampler) {
        int32_t layer = selected.pass.layers[sampler];
        if (layer == -1) {
            ids[sampler] = DDI_INVALID_ID;
            continue;
        }
        ASSERT_TEXT((uint32_t)layer < layerCount, "layer < layerCount");
        ids[sampler] = layerIds[layer];
    }
    // The material's float is the bind priority: the core sends the item's nearest depth there.
    DxTexturesBind(context, selected.samplerCount, ids, draw.materialRecord.lodBias);
    selected.boundShader = draw.shader;
    selected.boundMaterial = draw.material;
    selected.boundPass = pass;
    // One material drawn by a two-pass program counts as two bindings and one first-pass binding,
    // which become the material-pass and material counters.
    ++selected.bindings;
    if (!pass)
        ++selected.firstPassBindings;
}

// The item's light lists, highest light index first; every light of the mask adds its ambient.
static void DxBatchLights(DxContext* context, IDx9::DxDrawState& state,
                          const DdiCmdDrawItem& item) {
    state.dirLightCount = state.ptLightCount = 0;
    std::fill(std::begin(state.ambient), std::end(state.ambient), 0.0f);
    // The decrement sits in the test, so the unsigned index runs from DX_LIGHTS - 1 down to 0 and
    // stops without wrapping into the body.
    for (uint32_t index = DX_LIGHTS; index-- > 0;) {
        if (!(item.lightMask & (1u << index)))
            continue;
        const IDx9::DxLight& light = context->lights[index];
        ASSERT_TEXT(light.type == GR_LIGHT_DIRECTIONAL || light.type == GR_LIGHT_OMNI,
                    "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light.type == GR_LIGHT_DIRECTIONAL) {
            // A directional light kept out by the item flag or by a full list is missing from the
            // list only; the ambient sum below still includes it.
            if (state.dirLightCount < DX_MAX_ITEM_LIGHTS &&
                !(item.itemFlags & ITEM_FLAG_NO_DIRECTIONAL))
                state.dirLights[state.dirLightCount++] = index;
        } else if (state.ptLightCount < DX_MAX_ITEM_LIGHTS) {
            state.ptLights[state.ptLightCount++] = index;
        }
        // Entries 3 to 5 of the light are taken in reverse order.
        state.ambient[0] += light.value[5];
        state.ambient[1] += light.value[4];
        state.ambient[2] += light.value[3];
    }
}

// Derives the four depth states from the definition's flags, the item's flags and the pass flags,
// then sets those that differ from the cache. selected.pass must already describe the pass being
// drawn.
static void DxBatchDepthStates(DxContext* context, DxSelected& selected, const IDrawItem& draw,
                               uint32_t pass) {
    uint32_t shaderFlags = draw.shaderRecord.shaderFlags;
    uint32_t itemFlags = draw.item.itemFlags;
    uint32_t passFlags = selected.pass.passFlags;
    // 8 is D3DCMP_ALWAYS: with depth disabled on the context, fragments pass and nothing is
    // written, while ZENABLE is still decided by the flags below.
    uint32_t func = 8;
    if (!context->depthDisabled) {
        func = 4;
        // Later passes normally use 3, D3DCMP_EQUAL, and so touch only pixels whose depth an
        // earlier pass laid down. PASS_LATER or the item's keep flag retains less-equal; the
        // item's depth-equal flag overrides both, even in pass 0.
        if (pass && !(passFlags & PASS_LATER) && !(itemFlags & ITEM_FLAG_KEEP_LESS_EQUAL))
            func = 3;
        if (itemFlags & ITEM_FLAG_DEPTH_EQUAL)
            func = 3;
    }
    DxSetCachedState(context, &selected.depthFunc, D3DRS_ZFUNC, func);
    uint32_t write = 0;
    if (!context->depthDisabled) {
        // Shader flags 0x4400000 with item flags 0 write depth: no bit of 0x3800000 is set, and
        // 0x400000 lifts the block made by 0x4000000. Adding item flag 0x20000, one of
        // ITEM_FLAGS_SORTED, turns writing off again.
        bool off = (shaderFlags & 0x3800000) ||
                   ((shaderFlags & 0x4000000) && !(shaderFlags & 0x400000)) ||
                   ((shaderFlags & 0x4000000) && (itemFlags & ITEM_FLAGS_SORTED));
        write = off ? 0 : 1;
    }
    if ((shaderFlags & SHADER_FLAG_NO_DEPTH_WRITE) || (passFlags & PASS_NO_DEPTH_WRITE))
        write = 0;
    DxSetCachedState(context, &selected.depthWrite, D3DRS_ZWRITEENABLE, write);
    uint32_t test =
        (shaderFlags & SHADER_FLAG_NO_DEPTH_TEST) || (passFlags & PASS_NO_DEPTH_TEST) ? 0 : 1;
    DxSetCachedState(context, &selected.depthTest, D3DRS_ZENABLE, test);
    // Each further pass is pulled slightly nearer: pass 2 gets -2/65535, about -0.00003. Pass 0
    // takes the plain 0.0f, whose bits equal the cached 0; negating a zero would give other bits
    // and a needless state change.
    float bias = pass && (shaderFlags & SHADER_FLAG_DEPTH_BIAS) ? -(float)pass / 65535.0f : 0.0f;
    uint32_t biasBits;
    // Direct3D 9 takes the float's bit pattern in an integer render state, so the bits are copied
    // and not converted.
    memcpy(&biasBits, &bias, 4);
    DxSetCachedState(context, &selected.depthBias, D3DRS_DEPTHBIAS, biasBits);
}

// Does nothing if the bound program does not use the constant; otherwise the low 16 bits of the
// map entry are the register. The map belongs to the current program, so calls must follow
// ShaderPrepareDraw.
static void DxBatchUploadVector(DxContext* context, const IDx9::DxDrawState& state, uint32_t id,
                                const float* value) {
    if (state.constantMap[id] != 0xFFFFFFFF)
        DxVertexConstantSet(context, state.constantMap[id] & 0xffff, value);
}

static void DxBatchDrawItem(DxContext* context, DxSelected& selected, const IDrawItem& draw,
                            uint32_t pass) {
    if (!draw.vertices)
        return;
    IDirect3DDevice9* device = context->device;
    const DdiCmdDrawItem& item = draw.item;
    uint32_t shaderFlags = draw.shaderRecord.shaderFlags;
    const DxPassDesc& desc = selected.pass;
    DxBatchBindTextures(context, selected, draw, pass);
    IDx9::DxDrawState& state = selected.constants;
    // Vertices that carry their own diffuse colour are not lit, even under a lit shader.
    bool lit = (shaderFlags & SHADER_FLAG_LIT) && !(draw.fvf & D3DFVF_DIFFUSE);
    if (lit) {
        DxBatchLights(context, state, item);
    } else {
        // The counts left by the previous item must go, because ShaderPrepareDraw receives them
        // for unlit items too.
        state.dirLightCount = state.ptLightCount = 0;
    }
    const auto* boundProgram = context->curVertexShader;
    ShaderPrepareDraw(context, draw.shaderRecord.programId, item.itemFlags, pass, draw.fvf,
                      state.dirLightCount, state.ptLightCount, item.constants, item.constantCount,
                      state.constantMap);
    // The node's view and projection live in the program's registers: a program bound for this
    // item (another vertex format, as a cloth's) needs them again, though the node is the same.
    if (context->curVertexShader != boundProgram)
        state.nodeId = DDI_INVALID_ID;
    if (lit)
        DxDrawLights(context, &state);
    // 8 enables alpha alone and 0 no channel; the no-colour flag wins if both are set.
    uint32_t colorWrite = (desc.passFlags & PASS_NO_COLOR_WRITES)     ? 0
                          : (desc.passFlags & PASS_ALPHA_WRITES_ONLY) ? 8
                                                                      : 15;
    DxSetCachedState(context, &selected.colorWrite, D3DRS_COLORWRITEENABLE, colorWrite);
    // Zero wins over the item colour. With neither flag the factor keeps its last value.
    if (shaderFlags & SHADER_FLAG_TFACTOR_ZERO)
        DxSetCachedState(context, &selected.textureFactor, D3DRS_TEXTUREFACTOR, 0);
    else if (shaderFlags & SHADER_FLAG_TFACTOR_COLOR)
        DxSetCachedState(context, &selected.textureFactor, D3DRS_TEXTUREFACTOR, item.color);
    // Unpacks ARGB into red, green, blue, alpha: 0x80FF0000 becomes 1, 0, 0 and about 0.502.
    float modelColor[4] = {(float)((item.color >> 16) & 0xff) / 255.0f,
                           (float)((item.color >> 8) & 0xff) / 255.0f,
                           (float)(item.color & 0xff) / 255.0f, (float)(item.color >> 24) / 255.0f};
    DxBatchUploadVector(context, state, GR_CONST_MODEL_COLOR, modelColor);
    // Fog switched off on the context is treated as if the item had asked for no fog. With the
    // initial flag set, the first fogged item flips that bit and turns fog on; following fogged
    // items leave the device alone.
    uint32_t flags = item.itemFlags | (context->fogOn ? 0 : ITEM_FLAG_NO_FOG);
    uint32_t changed = flags ^ selected.itemFlags;
    selected.itemFlags = flags;
    if (changed & ITEM_FLAG_NO_FOG)
        DX9_CHECK(device->SetRenderState(D3DRS_FOGENABLE, (flags & ITEM_FLAG_NO_FOG) ? 0 : 1));
    if ((changed & ITEM_FLAG_NO_MULTISAMPLE) && context->msType)
        DX9_CHECK(device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS,
                                         (flags & ITEM_FLAG_NO_MULTISAMPLE) ? 0 : 1));
    DxBatchDepthStates(context, selected, draw, pass);
    DxBatchUploadVector(context, state, GR_CONST_HAZE_COLOR, context->fogColor);
    DxBatchUploadVector(context, state, GR_CONST_HAZE_HEIGHT, context->hazeRange);
    DxBatchUploadVector(context, state, GR_CONST_HAZE_PARAMS, context->fogRange);
    // Has to come after the nodeId check above, which decides whether the node counts as already
    // loaded.
    DxDrawTransforms(context, &state, item, draw.skinned != 0);
    if (desc.psConstants)
        DxDrawPixelConstants(context, state, desc.psConstants, desc.psConstantCount, item);
    float seconds = DxTimeSeconds(ExeTimeGetFileTime());
    float time[4] = {seconds, seconds, seconds, seconds};
    DxBatchUploadVector(context, state, GR_CONST_TIME, time);
    const auto* coordFlags = reinterpret_cast<const int32_t*>(desc.texTransforms);
    if (desc.passFlags & PASS_TRANSFORMED)
        DxDrawTexTransforms(context, item, state, desc.texCoordWords, selected.texCoordCount,
                            coordFlags);
    if (desc.passFlags & PASS_TRANSFORMED_PROJECTED)
        DxDrawPerturbation(device, item, selected.texCoordCount, coordFlags);
    DxBufferBindVertices(context, draw.vertices);
    // The item's place inside its buffer. It serves as the base vertex of the indexed draw, so the
    // indices count from the item's own first vertex.
    uint32_t firstVertex = 0, vertexCount = 0;
    DxBufferRange(draw.vertices, &firstVertex, &vertexCount);
    HRESULT result;
    if (draw.indices) {
        DxBufferBindIndices(context, draw.indices);
        uint32_t firstIndex = 0, indexCount = 0;
        DxBufferRange(draw.indices, &firstIndex, &indexCount);
        // The counts come from the built geometry, the start positions from the buffer ranges; 36
        // indices make 12 triangles.
        result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (int32_t)firstVertex, 0,
                                              draw.vertexCount, firstIndex, draw.indexCount / 3);
    } else {
        result = device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, vertexCount / 3);
    }
    // A driver internal error is handled apart from other failures because it asks for a device
    // reset; the pass loop tests needsReset before the next item.
    if (result == D3DERR_DRIVERINTERNALERROR)
        DxSetNeedsReset(context);
    else
        DX9_CHECK(result);
    ++selected.draws;
}

// Each run of consecutive items of one shader record is drawn whole in pass 0, then whole in
// pass 1, until the program's last pass.
static void DxBatchPassLoop(DxContext* context, DxSelected& selected) {
    // Take items 0 and 1 of a two-pass record and item 2 of a one-pass record. Pass 0 draws 0 and
    // 1; at item 2 advance is false, so index returns to 0 for pass 1. That is the last pass, so
    // advance turns true and item 2 opens the next run. Index -1 with advance true ends the loop.
    int32_t index = selected.first, runFirst = -1;
    uint32_t pass = 0;
    bool advance = true;
    selected.shader = nullptr;
    // Tested before each item, so a lost device or a pending reset stops the batch in the middle
    // of a run; the caller unbinds in that case as well.
    while (!context->devLost && !context->needsReset) {
        if (index < 0 || selected.items[index].shader != selected.shader) {
            if (advance) {
                if (index < 0)
                    break;
                runFirst = index;
                selected.shader = selected.items[index].shader;
                pass = 0;
            } else {
                index = runFirst;
                ++pass;
            }
            const IDrawItem& draw = selected.items[index];
            uint32_t isLast = 0;
            selected.pass = {};
            if (!ShaderBeginPass(context, draw.shaderRecord.programId, pass, &selected.pass,
                                 &isLast)) {
                // Skips this one item. The null shader makes the next item open a run at pass 0
                // even if it shares the record, and advance must be true, or reaching the end of
                // the list would jump back to runFirst.
                selected.shader = nullptr;
                advance = true;
                index = draw.next;
                continue;
            }
            advance = isLast != 0;
            selected.samplerCount = selected.pass.samplerCount;
            selected.texCoordCount = selected.pass.stageCount;
        }
        selected.item = index;
        DxBatchDrawItem(context, selected, selected.items[index], pass);
        index = selected.items[index].next;
    }
}

// Prepares the device and scene, builds the item list, draws it and then unbinds. The early
// returns come before anything of the batch is bound, so they need no cleanup.
uint32_t DxCmdDrawBatch(DxContext* context, const uint8_t* record, uint32_t bytes) {
    ASSERT(bytes >= sizeof(DdiCmdDrawBatch));
    auto cmd = DxBatchRead<DdiCmdDrawBatch>(record);
    ASSERT(cmd.batchBytes >= sizeof(DdiCmdDrawBatch) && cmd.batchBytes <= bytes);
    if (uint32_t need = DxNeedDevice(context))
        return need;
    if (uint32_t scene = DxBeginScene(context))
        return scene;
    if (context->devLost)
        return DDI_DEVICE_LOST;
    if (!context->selected)
        DxDrawStateReset(context);
    DxSelected& selected = *context->selected;
    if (cmd.ambient != selected.ambient) {
        selected.ambient = cmd.ambient;
        DX9_CHECK(context->device->SetRenderState(D3DRS_AMBIENT, cmd.ambient));
    }
    DxBatchBuildChain(context, record, cmd.batchBytes);
    if (selected.items.empty())
        return DDI_OK;
    // Tested after the geometry has been built and before the first draw, so a reset already asked
    // for keeps the pass loop from starting.
    if (context->needsReset)
        return DDI_NEEDS_RESET;
    selected.draws = selected.bindings = selected.firstPassBindings = 0;
    context->drawInBatch = 1;
    DxBatchPassLoop(context, selected);
    IDirect3DDevice9* device = context->device;
    DxBufferUnbind(context);
    context->drawInBatch = 0;
    DxTexturesUnbind(context);
    if (context->curPixelShader) {
        context->curPixelShader = nullptr;
        DX9_CHECK(device->SetPixelShader(nullptr));
    }
    // With the current program forgotten, the next batch's first bind shows up as a change in
    // DxBatchDrawItem, which makes the node's matrices load again.
    if (context->curVertexShader) {
        context->curVertexShader = nullptr;
        DX9_CHECK(device->SetVertexShader(nullptr));
    }
    // The next batch may lie at the same address with other contents. A remembered pointer would
    // then match by chance, and DxBatchBindTextures would skip a bind it needs.
    selected.boundMaterial = selected.boundShader = nullptr;
    selected.shader = nullptr;
    selected.item = -1;
    selected.constants.nodeId = DDI_INVALID_ID;
    const DdiCallbacks& core = DxCallbacks();
    // Reported even if the loop stopped early, with what was issued until then.
    core.DdiCbPerfAdd(DDI_COUNTER_DRAW_CALLS, selected.draws);
    core.DdiCbPerfAdd(DDI_COUNTER_MATERIALS, selected.firstPassBindings);
    core.DdiCbPerfAdd(DDI_COUNTER_MATERIAL_PASSES, selected.bindings);
    return context->needsReset ? DDI_NEEDS_RESET : DDI_OK;
}
