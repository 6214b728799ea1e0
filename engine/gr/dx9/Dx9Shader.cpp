// Shader objects and the device-state lists they apply: state defaults, the cache of what the
// device holds, get-or-create by program id, reset and restore of the neutral state, opcode 32
// and the table of built-in constant names.
//
// Invariants:
// 1. A state list never holds a state at its default; a set cache mask bit marks exactly the
//    states the device holds at another value (ShaderApply*States, ShaderSetRenderState).
// 2. Every Direct3D state call is compared with the cache first, so applying the same lists
//    again makes no calls.
// 3. shaderArray[id] and shaderList hold the same live objects; objects enter and leave both
//    in their constructor and destructor.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

// Pairs of state and default value. ShaderResetStates sends these to the device, so a clear mask
// bit can stand for the value given here. A state missing from the table has no default and trips
// the assert in ShaderRenderStateDefault.
static constexpr uint32_t s_renderDefaults[][2] = {
    {D3DRS_FILLMODE, 3},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, 3},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, 8},
    {D3DRS_ALPHABLENDENABLE, 0},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_STENCILPASS, 1},
    {D3DRS_STENCILFUNC, 8},
};
// The sampler defaults are the same for each stage, unlike the stage table below, which treats
// stage 0 separately.
static constexpr uint32_t s_samplerDefaults[][2] = {
    {D3DSAMP_ADDRESSU, 1},      {D3DSAMP_ADDRESSV, 1},  {D3DSAMP_MAGFILTER, 1},
    {D3DSAMP_MINFILTER, 1},     {D3DSAMP_MIPFILTER, 0}, {D3DSAMP_MIPMAPLODBIAS, 0},
    {D3DSAMP_MAXANISOTROPY, 1},
};
// {state, stage 0, other stages}
static constexpr uint32_t s_stageDefaults[][3] = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTOP_DISABLE},
    {D3DTSS_COLORARG1, D3DTA_TEXTURE, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT, D3DTA_CURRENT},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTOP_DISABLE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE, D3DTA_TEXTURE},
    {D3DTSS_ALPHAARG2, D3DTA_CURRENT, D3DTA_CURRENT},
    {D3DTSS_BUMPENVMAT00, 0, 0},
    {D3DTSS_BUMPENVMAT01, 0, 0},
    {D3DTSS_BUMPENVMAT10, 0, 0},
    {D3DTSS_BUMPENVMAT11, 0, 0},
    {D3DTSS_TEXTURETRANSFORMFLAGS, 0, 0},
};

// The lookups return NODEF for a state without a default, so ShaderResetStates can walk the whole
// index range and skip the gaps. The ShaderXxxDefault functions assert instead.
static uint32_t ShaderRenderStateLookup(uint32_t state) {
    for (const auto& entry : s_renderDefaults)
        if (entry[0] == state)
            return entry[1];
    return NODEF;
}

static uint32_t ShaderSamplerStateLookup(uint32_t state) {
    for (const auto& entry : s_samplerDefaults)
        if (entry[0] == state)
            return entry[1];
    return NODEF;
}

static uint32_t ShaderStageStateLookup(uint32_t stage, uint32_t state) {
    // The default coordinate set is the stage's own number, 3 for stage 3, so it cannot come from
    // a table with one value for all later stages.
    if (state == D3DTSS_TEXCOORDINDEX)
        return stage;
    for (const auto& entry : s_stageDefaults)
        if (entry[0] == state)
            return stage ? entry[2] : entry[1];
    return NODEF;
}

uint32_t ShaderRenderStateDefault(uint32_t state) {
    ASSERT_TEXT(state < SHADER_RS_COUNT, "index < SHADER_RS_COUNT");
    uint32_t result = ShaderRenderStateLookup(state);
    // Logged ahead of the assert, which does not say which state was asked for.
    if (result == NODEF)
        LogMsg(2, "index %u", state);
    ASSERT(result != NODEF);
    return result;
}

uint32_t ShaderSamplerStateDefault(uint32_t state) {
    ASSERT_TEXT(state < SHADER_SAMPLER_STATE_COUNT, "index < SHADER_SAMPLER_STATE_COUNT");
    uint32_t result = ShaderSamplerStateLookup(state);
    ASSERT(result != NODEF);
    return result;
}

uint32_t ShaderStageStateDefault(uint32_t stage, uint32_t state) {
    ASSERT_TEXT(state < SHADER_TSS_COUNT, "index < SHADER_TSS_COUNT");
    uint32_t result = ShaderStageStateLookup(stage, state);
    ASSERT(result != NODEF);
    return result;
}

// A list is its mask words followed by one value per set bit, in ascending bit order. With one
// mask word of 0x5 it has 1 + 2 = 3 entries.
uint32_t ShaderListLength(const uint32_t* list, uint32_t maskWords) {
    uint32_t length = maskWords;
    for (uint32_t w = 0; w < maskWords; ++w)
        length += (uint32_t)std::popcount(list[w]);
    return length;
}

// Appends a list in the packed form that the Apply functions read, leaving out states at their
// default. If states 2 and 5 are set and 2 is at its default, one mask word of 0x20 and a single
// value are written. The set states must fit the mask words, below 32 for one and 64 for two, or
// values would follow without a bit to name them.
void ShaderListAppend(std::vector<uint32_t>* out, uint32_t maskWords, const DxStateList& list,
                      uint32_t (*stateDefault)(uint32_t stage, uint32_t state), uint32_t stage) {
    uint64_t kept = 0;
    // Clearing the lowest set bit each round visits the states in ascending order, and the loop
    // that writes the values goes the same way, so values and bits pair up.
    for (uint64_t bits = list.set; bits; bits &= bits - 1) {
        uint32_t state = (uint32_t)std::countr_zero(bits);
        if (list.values[state] != stateDefault(stage, state))
            kept |= 1ull << state;
    }
    for (uint32_t w = 0; w < maskWords; ++w)
        out->push_back((uint32_t)(kept >> (32 * w)));
    for (uint64_t bits = kept; bits; bits &= bits - 1)
        out->push_back(list.values[std::countr_zero(bits)]);
}

// Changes one state outside the lists while keeping the cache true. The state needs an entry in
// the defaults table, as its default is looked up even when the device holds another value.
void ShaderSetRenderState(DxContext* context, uint32_t state, uint32_t value) {
    uint32_t word = state / 32, bit = 1u << (state % 32);
    // A clear bit means the device is at the default; the stored value may then be left over from
    // earlier and must not be read.
    uint32_t current =
        (context->rsMask[word] & bit) ? context->rsValues[state] : ShaderRenderStateDefault(state);
    if (value == current)
        return;
    DX9_CHECK(context->device->SetRenderState(state, value));
    // Going back to the default clears the bit rather than storing the value, so the next list
    // does not reset a state that is already there.
    if (value == ShaderRenderStateDefault(state)) {
        context->rsMask[word] &= ~bit;
    } else {
        context->rsMask[word] |= bit;
        context->rsValues[state] = value;
    }
}

// Makes the device match the list exactly, since a state it leaves out goes back to its default.
// If the device holds states 19 and 27 and the list names 19 and 20, then 27 is reset, 20 is sent,
// and 19 is sent only if its value differs.
void ShaderApplyRenderStates(DxContext* context, uint32_t count, const uint32_t* list) {
    ASSERT(count >= 2);
    ASSERT_TEXT(count == ShaderListLength(list, 2), "count == 2 + bits");
    IDirect3DDevice9* device = context->device;
    // Picks the states set on the device but absent from the list. The mask is still the old one
    // here and is replaced only after the second loop has compared against it.
    for (uint32_t w = 0; w < 2; ++w)
        for (uint32_t bits = context->rsMask[w] & ~list[w]; bits; bits &= bits - 1) {
            uint32_t state = 32 * w + (uint32_t)std::countr_zero(bits);
            DX9_CHECK(device->SetRenderState(state, ShaderRenderStateDefault(state)));
        }
    const uint32_t* value = list + 2;
    for (uint32_t w = 0; w < 2; ++w) {
        for (uint32_t bits = list[w]; bits; bits &= bits - 1, ++value) {
            // Isolates the lowest set bit: 1100 in binary gives 0100.
            uint32_t bit = bits & (0u - bits);
            uint32_t state = 32 * w + (uint32_t)std::countr_zero(bits);
            if (!(context->rsMask[w] & bit) || context->rsValues[state] != *value)
                DX9_CHECK(device->SetRenderState(state, *value));
            context->rsValues[state] = *value;
        }
        // From here the mask describes the new list. Replacing it before the comparisons would
        // make stale stored values look current and skip needed calls.
        context->rsMask[w] = list[w];
    }
    // The values must run out exactly with the bits; anything else means a malformed list.
    ASSERT_TEXT(value == list + count, "state == term");
}

// The sampler and stage forms: one mask word over the stage's states.
template <class TSet>
static void ShaderApplyStageList(uint32_t stage, uint32_t count, const uint32_t* list,
                                 uint32_t* mask, uint32_t* values,
                                 uint32_t (*stateDefault)(uint32_t stage, uint32_t state),
                                 TSet set) {
    ASSERT(count >= 1);
    ASSERT_TEXT(count == ShaderListLength(list, 1), "count == 1 + bits");
    // First the states that the list no longer names return to their defaults, which may depend on
    // the stage.
    for (uint32_t bits = *mask & ~list[0]; bits; bits &= bits - 1) {
        uint32_t state = (uint32_t)std::countr_zero(bits);
        uint32_t value = stateDefault(stage, state);
        ASSERT_TEXT(value != NODEF, "result != NODEF");
        set(state, value);
    }
    const uint32_t* value = list + 1;
    for (uint32_t bits = list[0]; bits; bits &= bits - 1, ++value) {
        uint32_t state = (uint32_t)std::countr_zero(bits);
        // Sent when the device was at the default or held another value. A list holds no default
        // values, so a clear bit always means a difference.
        if (!(*mask & (1u << state)) || values[state] != *value)
            set(state, *value);
        values[state] = *value;
    }
    *mask = list[0];
    ASSERT_TEXT(value == list + count, "state == term");
}

// Gives the sampler lookup the two-argument form that ShaderApplyStageList calls; the stage is
// ignored because sampler defaults do not vary with it.
uint32_t ShaderSamplerDefaultOf(uint32_t, uint32_t state) {
    return ShaderSamplerStateDefault(state);
}

void ShaderApplySamplerStates(DxContext* context, uint32_t stage, uint32_t count,
                              const uint32_t* list) {
    ASSERT(stage < SHADER_MAX_STAGES);
    IDirect3DDevice9* device = context->device;
    // Mask and values are those of this stage alone, so the other stages keep their sampler
    // states.
    ShaderApplyStageList(stage, count, list, &context->samplerMask[stage],
                         context->samplerValues[stage], ShaderSamplerDefaultOf,
                         [&](uint32_t state, uint32_t value) {
                             DX9_CHECK(device->SetSamplerState(stage, state, value));
                         });
}

void ShaderApplyStageStates(DxContext* context, uint32_t stage, uint32_t count,
                            const uint32_t* list) {
    ASSERT(stage < SHADER_MAX_STAGES);
    IDirect3DDevice9* device = context->device;
    ShaderApplyStageList(stage, count, list, &context->stageMask[stage],
                         context->stageValues[stage], ShaderStageStateDefault,
                         [&](uint32_t state, uint32_t value) {
                             DX9_CHECK(device->SetTextureStageState(stage, state, value));
                         });
}

// Brings the device and the cache to the same known point when the device's contents cannot be
// relied on. The defaults go straight to the device without the usual comparison, because a
// cleared mask would claim that they are already there.
void ShaderResetStates(DxContext* context) {
    IDirect3DDevice9* device = context->device;
    memset(context->rsMask, 0, sizeof(context->rsMask));
    memset(context->samplerMask, 0, sizeof(context->samplerMask));
    memset(context->stageMask, 0, sizeof(context->stageMask));
    // Made on the first reset and kept through later ones; ShaderDestroyAll clears the pointer, so
    // it can be made again.
    if (!context->shaderCache)
        context->shaderCache = ShaderCacheCreate(device, Dx9VertexShaderGenerate);
    memset(context->rsValues, 0, sizeof(context->rsValues));
    // A reset device holds no shaders and no vertex format of ours.
    context->curPixelShader = nullptr;
    // Null here and 0 below differ from any real shader and format, so the next ShaderPrepareDraw
    // sends both.
    context->curVertexShader = nullptr;
    context->curFvf = 0;
    // States without a default are skipped and keep whatever the device has.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (uint32_t value = ShaderRenderStateLookup(state); value != NODEF)
            DX9_CHECK(device->SetRenderState(state, value));
    for (uint32_t stage = 0; stage < 8; ++stage) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (uint32_t value = ShaderSamplerStateLookup(state); value != NODEF)
                DX9_CHECK(device->SetSamplerState(stage, state, value));
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state)
            if (uint32_t value = ShaderStageStateLookup(stage, state); value != NODEF)
                DX9_CHECK(device->SetTextureStageState(stage, state, value));
    }
    // The constant caches are not cleared but sent in full, which makes the device agree with
    // them. Without this, ShaderPrepareDraw would find a matching cached value and leave the
    // register unset.
    DX9_CHECK(
        device->SetPixelShaderConstantF(0, &context->psConstants[0][0], SHADER_PS_CONSTANT_CACHE));
    DX9_CHECK(
        device->SetVertexShaderConstantF(0, &context->vsConstants[0][0], SHADER_VS_CONSTANT_CACHE));
}

// A bound pixel shader takes over from the texture stage states, so it has to go before the fixed
// stage 0 setup can show. The cached pointer spares the call when none is bound.
static void ShaderForgetPixelShader(DxContext* context) {
    if (!context->curPixelShader)
        return;
    context->curPixelShader = nullptr;
    DX9_CHECK(context->device->SetPixelShader(nullptr));
}

// Puts the device into a plain textured and alpha-blended state by way of the normal Apply
// functions, so the cache stays right and a repeated call costs no state changes. The performance
// display draws with it.
void ShaderRestoreDefaults(DxContext* context) {
    // Two mask words and then the values in ascending state number: source blend, destination
    // blend, blend enable. A state added here needs its value at the place its number gives it.
    static const uint32_t s_render[] = {
        (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
        D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    static const uint32_t s_sampler[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER), 1,
                                         1};
    // Texture times vertex colour, for both colour and alpha. The second alpha argument is left at
    // its default, the current colour, which at stage 0 is the vertex colour.
    static const uint32_t s_stage[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) |
                                           (1u << D3DTSS_COLORARG2) | (1u << D3DTSS_ALPHAOP) |
                                           (1u << D3DTSS_ALPHAARG1),
                                       D3DTOP_MODULATE,
                                       D3DTA_TEXTURE,
                                       D3DTA_DIFFUSE,
                                       D3DTOP_MODULATE,
                                       D3DTA_TEXTURE};
    ShaderForgetPixelShader(context);
    ShaderApplyRenderStates(context, (uint32_t)std::size(s_render), s_render);
    ShaderApplySamplerStates(context, 0, (uint32_t)std::size(s_sampler), s_sampler);
    ShaderApplyStageStates(context, 0, (uint32_t)std::size(s_stage), s_stage);
}

// Registers the object under its id, so the slot must already exist and be empty; ShaderGet grows
// the array first.
CDxShader::CDxShader(DxContext* context, uint32_t shaderId)
    : m_context(context), m_shaderId(shaderId) {
    ASSERT(shaderId < context->shaderArray.size() && !context->shaderArray[shaderId]);
    context->shaderArray[shaderId] = this;
    context->shaderList.push_back(this);
}

// Undoes the constructor's registration, so deleting the object is all a caller has to do. The
// object is always found in the list, as the constructor put it there.
CDxShader::~CDxShader() {
    ASSERT(m_context->shaderArray[m_shaderId] == this);
    m_context->shaderArray[m_shaderId] = nullptr;
    auto& list = m_context->shaderList;
    list.erase(std::find(list.begin(), list.end(), this));
}

// Returns the shader for the id and creates it on first use. A binary program is tried first; one
// without passes is thrown away and the stage form takes its place, so callers get an object in
// either case.
CDxShader* ShaderGet(DxContext* context, uint32_t shaderId) {
    // Grows only, so ids already in use keep their slots.
    if (context->shaderArray.size() <= shaderId)
        context->shaderArray.resize(shaderId + 1, nullptr);
    if (CDxShader* shader = context->shaderArray[shaderId])
        return shader;
    if (DxCallbacks().DdiCbProgramIsBinary(shaderId)) {
        CDxShader* binary = ShaderBinaryCreate(context, shaderId);
        if (!binary->PassCount()) {
            // Deleting empties the slot again, which the fallback needs: the constructor of the
            // next object asserts that it is free.
            delete binary;
            ASSERT_TEXT(!context->shaderArray[shaderId], "!shader");
        }
    }
    if (!context->shaderArray[shaderId])
        ShaderStageCreate(context, shaderId);
    // The new object is read from the slot that its constructor filled, not from a return value.
    CDxShader* shader = context->shaderArray[shaderId];
    ASSERT(shader);
    return shader;
}

// Applies one pass, creating the shader if needed. With no passes it returns 0 and leaves both
// outputs untouched, so the caller must look at the result first. Of three passes, pass 2 is
// reported as the last.
uint32_t ShaderBeginPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassDesc* out,
                         uint32_t* isLastPass) {
    CDxShader* shader = ShaderGet(context, shaderId);
    uint32_t count = shader->PassCount();
    if (!count)
        return 0;
    *isLastPass = count == pass + 1;
    return shader->ApplyPass(pass, out);
}

// Selects the vertex shader and format for a draw and sends the changed constants. The shader must
// already exist, for example through ShaderBeginPass, because this function does not create it.
// The item constants must be sorted by id for the binary search, and constantMap needs room for
// SHADER_BUILTIN_CONSTANTS entries.
void ShaderPrepareDraw(DxContext* context, uint32_t shaderId, uint32_t itemFlags, uint32_t pass,
                       uint32_t vertexFormat, uint32_t directionalLights, uint32_t pointLights,
                       const DdiItemConstant* constants, uint32_t constantCount,
                       uint32_t* constantMap) {
    ASSERT_TEXT(shaderId < context->shaderArray.size(), "shaderId < context->shaderArray.Count()");
    CDxShader* shader = context->shaderArray[shaderId];
    ASSERT(shader);
    DxVertexShaderKey key = {};
    shader->GetVertexShaderKey(pass, &key);
    uint32_t word = key.stateWord;
    if (itemFlags & 0x800)
        word |= 0x8;
    // 2 when fog is off or the item has flag 0x100, 1 when fog and haze are both on, 0 for fog
    // without haze.
    uint32_t haze = (!context->fogOn || (itemFlags & 0x100)) ? 2 : context->hazeOn ? 1 : 0;
    // Packs the choices into one word: point lights from bit 3, haze from bit 6, the state word
    // from bit 8. A state word of 1 with haze 2, one point light and three directional lights
    // gives 256 + 128 + 8 + 3 = 395.
    uint32_t keyWord =
        (((word << 2 | haze) << 3 | (pointLights & 7)) << 3) | (directionalLights & 7);
    const std::vector<uint32_t>* bindings = nullptr;
    IDirect3DVertexShader9* vertexShader = ShaderCacheGetVertexShader(
        context->shaderCache, &bindings, key.vertexShaderId, keyWord, vertexFormat,
        key.generatorCount, key.generators, context->boneLimit);
    ASSERT(vertexShader);
    if (vertexShader != context->curVertexShader) {
        context->curVertexShader = vertexShader;
        DX9_CHECK(context->device->SetVertexShader(vertexShader));
    }
    // DxPerfDisplayFrame and ShaderResetStates set the cached format to 0 so that this comparison
    // fails and the format is sent again.
    if (vertexFormat != context->curFvf) {
        DxSetVertexFormat(context, vertexFormat);
        context->curFvf = vertexFormat;
    }
    uint32_t deviceCount = 0;
    const float* deviceValues = nullptr;
    DxCallbacks().DdiCbDeviceConstants(context->coreDevice, &deviceCount, &deviceValues);
    // All ones marks a built-in constant that this vertex shader does not use.
    std::fill(constantMap, constantMap + SHADER_BUILTIN_CONSTANTS, 0xffffffffu);
    const DdiItemConstant* end = constants + constantCount;
    // The bindings are pairs of constant id and register word.
    for (size_t i = 0; i + 1 < bindings->size(); i += 2) {
        uint32_t id = (*bindings)[i], registerWord = (*bindings)[i + 1];
        // Built-in constants are not sent here; the caller gets their register words through the
        // map.
        if (id < SHADER_BUILTIN_CONSTANTS) {
            constantMap[id] = registerWord;
            continue;
        }
        // Ids past the built-in ones count the core's own constants from 0, and the low 16 bits of
        // the register word are the register.
        uint32_t wanted = id - SHADER_BUILTIN_CONSTANTS, reg = registerWord & 0xffff;
        const DdiItemConstant* found = std::lower_bound(
            constants, end, wanted,
            [](const DdiItemConstant& constant, uint32_t want) { return constant.id < want; });
        float value[4];
        // The item's own value wins over the device-wide one, which is four floats per constant.
        // If neither exists, the register keeps what it holds.
        if (found != end && found->id == wanted)
            memcpy(value, found->value, sizeof(value));
        else if (wanted < deviceCount)
            memcpy(value, deviceValues + 4 * wanted, sizeof(value));
        else
            continue;
        // Compared as floats, so a NaN is always sent again.
        bool same = reg < SHADER_VS_CONSTANT_CACHE;
        for (uint32_t c = 0; c < 4 && same; ++c)
            same = context->vsConstants[reg][c] == value[c];
        if (same)
            continue;
        // Registers beyond the cache have nothing to compare with, so they are sent on each draw.
        if (reg < SHADER_VS_CONSTANT_CACHE)
            memcpy(context->vsConstants[reg], value, sizeof(value));
        DX9_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
    }
}

void ShaderDestroy(DxContext* context, uint32_t shaderId) {
    if (shaderId >= context->shaderArray.size() || !context->shaderArray[shaderId])
        return;
    // The destructor clears the slot and leaves the list, so a later ShaderGet for this id builds
    // a new object.
    delete context->shaderArray[shaderId];
    ASSERT_TEXT(context->shaderArray[shaderId] == nullptr,
                "context->shaderArray[shaderId] == NULL");
}

void ShaderDestroyAll(DxContext* context) {
    // Each destructor removes its object from the list, so the loop ends. A range loop would
    // break, since the list shrinks while it is walked.
    while (!context->shaderList.empty())
        delete context->shaderList.back();
    if (context->shaderCache)
        ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
}

uint32_t ShaderValidate(DxContext* context, const DdiCmdValidateProgram& cmd) {
    // An id not used before is created here, so validating also builds the program.
    return ShaderGet(context, cmd.programId)->IsValid() ? DDI_OK : DDI_FAILED;
}

// Sorted by byte order for the binary search.
static const char* const s_builtinConstants[SHADER_BUILTIN_CONSTANTS] = {
    "grProjection",       "grView",
    "grViewProj",         "grWorld",
    "grWorldView",        "grWorldViewProj",
    "grLightAmbient",     "grLightDirDiffuse0",
    "grLightDirDiffuse1", "grLightDirDiffuse2",
    "grLightDirDiffuse3", "grLightDirDiffuse4",
    "grLightDirDiffuse5", "grLightDirDiffuse6",
    "grLightDirDiffuse7", "grLightDirDir0",
    "grLightDirDir1",     "grLightDirDir2",
    "grLightDirDir3",     "grLightDirDir4",
    "grLightDirDir5",     "grLightDirDir6",
    "grLightDirDir7",     "grLightPtDiffuse0",
    "grLightPtDiffuse1",  "grLightPtDiffuse2",
    "grLightPtDiffuse3",  "grLightPtDiffuse4",
    "grLightPtDiffuse5",  "grLightPtDiffuse6",
    "grLightPtDiffuse7",  "grLightPtPos0",
    "grLightPtPos1",      "grLightPtPos2",
    "grLightPtPos3",      "grLightPtPos4",
    "grLightPtPos5",      "grLightPtPos6",
    "grLightPtPos7",      "grTexTrans0",
    "grTexTrans1",        "grTexTrans2",
    "grTexTrans3",        "grTexTrans4",
    "grTexTrans5",        "grTexTrans6",
    "grTexTrans7",        "grCameraPosition",
    "grModelColor",       "grTime",
    "grHazeColor",        "grHazeHeight",
    "grHazeParams",       "grBones",
};

// Pairs a name with its position in the table, which sorting would otherwise lose.
struct IShaderConstantIndex {
    const char* name;
    uint32_t id;
};

// The names in byte order with their ids, built once.
static const std::vector<IShaderConstantIndex>& ShaderConstantIndex() {
    static const std::vector<IShaderConstantIndex> s_index = [] {
        std::vector<IShaderConstantIndex> index;
        // The id is the position in the table, which is not in byte order: grBones has id 53 yet
        // sorts first, and grProjection has id 0. Moving a table entry therefore changes ids but
        // not the search.
        for (uint32_t id = 0; id < SHADER_BUILTIN_CONSTANTS; ++id)
            index.push_back({s_builtinConstants[id], id});
        std::sort(index.begin(), index.end(),
                  [](const auto& a, const auto& b) { return strcmp(a.name, b.name) < 0; });
        return index;
    }();
    return s_index;
}

// Returns the id of a built-in name, or SHADER_BUILTIN_CONSTANTS when there is none. The prefix
// test turns away other names before the search, and an empty name fails at its first character
// without the second being read.
uint32_t ShaderConstantFind(const char* name) {
    if (name[0] != 'g' || name[1] != 'r')
        return SHADER_BUILTIN_CONSTANTS;
    const auto& index = ShaderConstantIndex();
    auto found = std::lower_bound(
        index.begin(), index.end(), name,
        [](const auto& entry, const char* key) { return strcmp(entry.name, key) < 0; });
    // lower_bound gives the first name not below the key, which need not be equal: "grTim" lands
    // on grTime and is rejected here.
    if (found == index.end() || strcmp(found->name, name))
        return SHADER_BUILTIN_CONSTANTS;
    return found->id;
}
