// Per-draw constants: node and model transforms, bones, camera, lights, named material constants,
// texture-coordinate transforms and bump perturbation. Every upload goes through the register
// caches (vertex 0-52, pixel 0-7), compared bitwise, so a draw sends only what changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

using IDx9::DxDrawState;

// For each draw, the item's node, model, lights and texture coordinates become shader constants.
// DxDrawTransforms refreshes view and projection in the DxDrawState when the node changes and
// builds the world products from them; DxDrawLights and DxDrawPixelConstants read the lights and
// ambient colour from the same state. Matrices are row-major for row vectors, so a product applies
// its left factor first, and DxUploadMatrix transposes them just before upload. For vertex
// constants the state's constantMap decides what is sent, while pixel constants arrive as id and
// register pairs. Bump matrices go straight to the texture stages instead.
constexpr uint32_t DX_NO_REGISTER = 0xffffffff;
// Sizes the local arrays of DxDrawTexTransforms and DxDrawPerturbation, so a coordCount above it
// would overrun them.
constexpr uint32_t DX_MAX_TEXCOORDS = 7;

// The product is built in a local array, so out may be the same matrix as a or b; DxDrawTransforms
// relies on this when it multiplies the projection in place.
void DxMatrixMultiply(float* out, const float* a, const float* b) {
    float result[16];
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column)
            result[row * 4 + column] = a[row * 4] * b[column] + a[row * 4 + 1] * b[4 + column] +
                                       a[row * 4 + 2] * b[8 + column] +
                                       a[row * 4 + 3] * b[12 + column];
    memcpy(out, result, sizeof(result));
}

// Swaps only the elements above the diagonal with their mirror images; running over all pairs
// would swap each one back.
void DxMatrixTranspose(float* m) {
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = row + 1; column < 4; ++column)
            std::swap(m[row * 4 + column], m[column * 4 + row]);
}

// A mirrored view (water reflections) has a negative determinant and keeps its inverse; only a
// matrix that is singular in practice gives the zero matrix.
void DxMatrixInverse(float* out, const float* m) {
    // Holds the adjugate, the transposed cofactors, until all sixteen terms are read, so out may
    // alias m.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m: the first column of the adjugate already holds the
    // matching cofactors, so no further minors are needed.
    float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Written as a negated comparison so that a NaN determinant also takes the zero-matrix path.
    // The limit is absolute: a uniform scale of 0.01 has determinant 1e-6 and is inverted, while
    // 0.001 gives 1e-9 and counts as singular.
    if (!(std::fabs(determinant) > 1e-8f)) {
        memset(out, 0, sizeof(inv));
        return;
    }
    for (uint32_t i = 0; i < 16; ++i)
        out[i] = inv[i] / determinant;
}

// Sets one register of four floats. A register at or beyond the cache size has no remembered
// value, so it is sent on each call.
void DxVertexConstantSet(DxContext* context, uint32_t reg, const float* value) {
    if (reg < SHADER_VS_CONSTANT_CACHE) {
        // Comparing bits rather than floats means 0.0 and -0.0 count as different, which costs one
        // extra upload, while a NaN with the same bits counts as unchanged.
        if (!memcmp(context->vsConstants[reg], value, 16))
            return;
        memcpy(context->vsConstants[reg], value, 16);
    }
    DX9_CHECK(context->device->SetVertexShaderConstantF(reg, value, 1));
}

// mapValue packs the first register in the low half and the register count in the high half:
// 0x00040008 means four registers starting at 8. values must hold four floats for each register
// counted.
void DxVertexConstantSetRange(DxContext* context, uint32_t mapValue, const float* values) {
    uint32_t reg = mapValue & 0xffff, count = mapValue >> 16;
    if (!count)
        return;
    // The range is compared and sent as a whole, so one changed float resends all its registers.
    if (reg + count <= SHADER_VS_CONSTANT_CACHE) {
        if (!memcmp(context->vsConstants[reg], values, 16 * count))
            return;
        memcpy(context->vsConstants[reg], values, 16 * count);
    }
    DX9_CHECK(context->device->SetVertexShaderConstantF(reg, values, count));
}

// Pixel counterpart of DxVertexConstantSet, with its own cache; register numbers of the two shader
// stages are independent.
void DxPixelConstantSet(DxContext* context, uint32_t reg, const float* value) {
    if (reg < SHADER_PS_CONSTANT_CACHE) {
        if (!memcmp(context->psConstants[reg], value, 16))
            return;
        memcpy(context->psConstants[reg], value, 16);
    }
    DX9_CHECK(context->device->SetPixelShaderConstantF(reg, value, 1));
}

// A matrix constant: transposed, at most four registers (fewer when the map says so).
static void DxUploadMatrix(DxContext* context, const DxDrawState& state, uint32_t id,
                           const float* matrix) {
    uint32_t mapValue = state.constantMap[id];
    if (mapValue == DX_NO_REGISTER)
        return;
    float transposed[16];
    // The caller's matrix must stay untransposed, because DxDrawTransforms goes on multiplying
    // with state->view and state->viewProj after they are uploaded.
    memcpy(transposed, matrix, sizeof(transposed));
    DxMatrixTranspose(transposed);
    // The cap keeps the upload inside the sixteen floats of the local copy. With a count of 3 the
    // registers receive the first three columns of the matrix, and the fourth, which is 0, 0, 0, 1
    // for an affine transform, is left out.
    uint32_t count = std::min(mapValue >> 16, 4u);
    DxVertexConstantSetRange(context, (mapValue & 0xffff) | count << 16, transposed);
}

// Sends exactly one register and ignores the count in the upper half of the map value.
static void DxUploadVector(DxContext* context, const DxDrawState& state, uint32_t id,
                           const float* value) {
    if (state.constantMap[id] != DX_NO_REGISTER)
        DxVertexConstantSet(context, state.constantMap[id] & 0xffff, value);
}

static const float s_identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Prepares the transform constants of one item. The node part must come first, since the world
// products below use state->view and state->viewProj, which keep their values from an earlier call
// when the node is the same.
void DxDrawTransforms(DxContext* context, DxDrawState* state, const DdiCmdDrawItem& item,
                      bool softwareSkinned) {
    const DdiCallbacks& core = DxCallbacks();
    // Consecutive items of one node skip the callback, the inversions and the view uploads.
    if (item.nodeId != state->nodeId) {
        float view[16], projection[16];
        core.DdiCbNodeTransforms(item.nodeId, view, projection, state->camera);
        state->nodeId = item.nodeId;
        bool planes = context->clipPlanes > 0;
        if (planes && (context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES)) {
            // The device has no user planes: the one plane becomes the projection's near plane.
            ASSERT(context->clipPlanes == 1);
            float viewProj[16], toClip[16], clip[4];
            DxMatrixMultiply(viewProj, view, projection);
            // Planes transform by the inverse transpose of the matrix that transforms points. The
            // inverse is taken from the projection before it is altered, so the plane ends up in
            // the clip space of the normal projection.
            DxMatrixInverse(toClip, viewProj);
            DxMatrixTranspose(toClip);
            const float* plane = context->clipPlaneArray[0].data();
            for (uint32_t column = 0; column < 4; ++column)
                clip[column] = plane[0] * toClip[column] + plane[1] * toClip[4 + column] +
                               plane[2] * toClip[8 + column] + plane[3] * toClip[12 + column];
            float fold[16];
            memcpy(fold, s_identity, sizeof(fold));
            // Replaces the third column of an identity matrix with the clip-space plane.
            // Multiplying by it leaves x, y and w as they were and makes z the dot product of the
            // position with the plane. Direct3D clips where z is below 0, so points on the plane's
            // negative side disappear.
            for (uint32_t row = 0; row < 4; ++row)
                fold[row * 4 + 2] = clip[row];
            DxMatrixMultiply(projection, projection, fold);
        }
        memcpy(state->view, view, sizeof(view));
        memcpy(state->projection, projection, sizeof(projection));
        // Computed after the fold, so the combined matrix and the separately uploaded projection
        // agree on depth.
        DxMatrixMultiply(state->viewProj, view, projection);
        // Devices with user planes get them through DxClipPlanesApply. frustumId lives in the
        // context rather than in the draw state, so the planes are not applied again while it
        // still names this node, even if a different DxDrawState is in use.
        if (planes && !(context->adapter.compatFlags & COMPAT_NO_CLIP_PLANES) &&
            context->frustumId != item.nodeId) {
            float toClip[16];
            DxMatrixInverse(toClip, state->viewProj);
            DxMatrixTranspose(toClip);
            context->frustumId = item.nodeId;
            DxClipPlanesApply(context, toClip);
        }
        DxUploadMatrix(context, *state, GR_CONST_VIEW, state->view);
        DxUploadMatrix(context, *state, GR_CONST_PROJECTION, state->projection);
        DxUploadMatrix(context, *state, GR_CONST_VIEW_PROJ, state->viewProj);
    }
    float world[16];
    // With software skinning the world matrix is the identity, so the world-view products equal
    // the view matrices, and no bone constants are sent.
    if (softwareSkinned) {
        memcpy(world, s_identity, sizeof(world));
    } else {
        // The drawing rows (3x4 per group), not callback 39's depth planes (one row per group).
        const float* rows = nullptr;
        uint32_t groupCount = 0;
        FDdiGroupMatrices groupMatrices = DxGroupMatrices();
        ASSERT(groupMatrices);
        groupMatrices(item.modelId, item.submodel, &groupCount, &rows);
        ASSERT_TEXT(rows && groupCount, "groupCount");
        if (uint32_t bones = state->constantMap[GR_CONST_BONES]; bones != DX_NO_REGISTER) {
            // The shader declares room for its most groups; a model sends the groups it has.
            const uint32_t count = std::min(bones >> 16, 3 * groupCount);
            // Bones go up without a transpose because the 3x4 rows already have the register
            // layout, three registers per group. With room for 60 registers and a model of 4
            // groups, 12 are sent; the limit also stops the upload from reading past the model's
            // rows.
            DxVertexConstantSetRange(context, (bones & 0xffff) | count << 16, rows);
        }
        // Turns the first group's 3x4 rows into the row-vector layout used here. The translation
        // moves from the end of each row to the bottom row: rows[3], rows[7] and rows[11] become
        // world[12], world[13] and world[14].
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t column = 0; column < 3; ++column)
                world[row * 4 + column] = rows[column * 4 + row];
        world[3] = world[7] = world[11] = 0.0f;
        world[15] = 1.0f;
    }
    float worldView[16], worldViewProj[16];
    DxMatrixMultiply(worldView, world, state->view);
    DxMatrixMultiply(worldViewProj, world, state->viewProj);
    // Sent for each item, not just on a node change; the register cache drops the repeats.
    DxUploadVector(context, *state, GR_CONST_CAMERA_POSITION, state->camera);
    DxUploadMatrix(context, *state, GR_CONST_WORLD, world);
    DxUploadMatrix(context, *state, GR_CONST_WORLD_VIEW, worldView);
    DxUploadMatrix(context, *state, GR_CONST_WORLD_VIEW_PROJ, worldViewProj);
}

// A light's diffuse colour and direction or position, as the constants carry them.
static void DxLightDiffuse(const IDx9::DxLight& light, float* out) {
    // The light stores its colour components in the opposite order to the constant, so the first
    // and third are exchanged. The fourth stays 0 unless the caller fills it, as the point lights
    // do.
    out[0] = light.value[2];
    out[1] = light.value[1];
    out[2] = light.value[0];
    out[3] = 0.0f;
}

// Writes the vertex shader's light constants. Slot n uses the base id plus n, so the ids of each
// light constant must be consecutive. The state holds indices into context->lights, not the lights
// themselves.
void DxDrawLights(DxContext* context, DxDrawState* state) {
    DxUploadVector(context, *state, GR_CONST_LIGHT_AMBIENT, state->ambient);
    for (uint32_t n = 0; n < state->dirLightCount; ++n) {
        uint32_t index = state->dirLights[n];
        ASSERT_TEXT(index < DX_LIGHTS, "lightIndex < arrsize(context->lights)");
        const IDx9::DxLight& light = context->lights[index];
        float diffuse[4], direction[4] = {light.value[6], light.value[7], light.value[8], 0.0f};
        DxLightDiffuse(light, diffuse);
        DxUploadVector(context, *state, GR_CONST_LIGHT_DIR_DIR0 + n, direction);
        DxUploadVector(context, *state, GR_CONST_LIGHT_DIR_DIFFUSE0 + n, diffuse);
    }
    // Registers keep their contents between draws, so without this a shader that reads slot 0
    // would still be lit by the light of an earlier draw.
    if (!state->dirLightCount) {
        static const float s_zero[4] = {};
        DxUploadVector(context, *state, GR_CONST_LIGHT_DIR_DIR0, s_zero);
        DxUploadVector(context, *state, GR_CONST_LIGHT_DIR_DIFFUSE0, s_zero);
    }
    for (uint32_t n = 0; n < state->ptLightCount; ++n) {
        uint32_t index = state->ptLights[n];
        ASSERT_TEXT(index < DX_LIGHTS, "lightIndex < arrsize(context->lights)");
        const IDx9::DxLight& light = context->lights[index];
        float range = light.value[10];
        // The fourth component carries the range divided by 32, so a range of 64 gives 2.
        float position[4] = {light.value[6], light.value[7], light.value[8], range / 32.0f};
        float diffuse[4];
        DxLightDiffuse(light, diffuse);
        // The range travels a second time with the colour, here undivided but capped at 1e19.
        diffuse[3] = std::min(range, 1e19f);
        DxUploadVector(context, *state, GR_CONST_LIGHT_PT_POS0 + n, position);
        DxUploadVector(context, *state, GR_CONST_LIGHT_PT_DIFFUSE0 + n, diffuse);
    }
}

// Unpacks a colour with alpha in the top byte, then red, green and blue, into 0 to 1: 0x80FF0000
// becomes 1, 0, 0 and about 0.502.
static void DxModelColor(uint32_t color, float* out) {
    out[0] = (float)((color >> 16) & 0xff) / 255.0f;
    out[1] = (float)((color >> 8) & 0xff) / 255.0f;
    out[2] = (float)(color & 0xff) / 255.0f;
    out[3] = (float)(color >> 24) / 255.0f;
}

// Fills the registers a pixel shader asks for. pairs holds pairCount entries of two words, the
// constant id and then its register; ids from SHADER_BUILTIN_CONSTANTS up are named material
// constants, lower ones are computed here.
void DxDrawPixelConstants(DxContext* context, const DxDrawState& state, const uint32_t* pairs,
                          uint32_t pairCount, const DdiCmdDrawItem& item) {
    const DdiCallbacks& core = DxCallbacks();
    for (uint32_t i = 0; i < pairCount; ++i) {
        uint32_t id = pairs[2 * i], reg = pairs[2 * i + 1] & 0xffff;
        // Starts at zero, which is what the shader receives when no source below supplies a value.
        float value[4] = {};
        if (id >= SHADER_BUILTIN_CONSTANTS) {
            uint32_t key = id - SHADER_BUILTIN_CONSTANTS;
            const DdiItemConstant* end = item.constants + item.constantCount;
            // The binary search needs item.constants sorted by ascending id. It returns the first
            // id not below the key, which may be a different constant or the end, hence both tests
            // further down.
            const DdiItemConstant* found = std::lower_bound(
                item.constants, end, key,
                [](const DdiItemConstant& constant, uint32_t want) { return constant.id < want; });
            uint32_t deviceCount = 0;
            const float* deviceValues = nullptr;
            core.DdiCbDeviceConstants(context->coreDevice, &deviceCount, &deviceValues);
            // The item's own value wins over the device-wide one, which is indexed directly by key
            // with four floats each. If neither exists, a trace is written and zeros are still
            // sent, so the register does not keep another material's value.
            if (found != end && found->id == key)
                memcpy(value, found->value, sizeof(value));
            else if (key < deviceCount)
                memcpy(value, deviceValues + 4 * key, sizeof(value));
            else
                core.DdiCbTrace("Shader constant %u (\"%s\") has not been set (model=0x%x.", id,
                                core.DdiCbConstantName(key), core.DdiCbModelIdentity(item.modelId));
        } else if (id == GR_CONST_LIGHT_AMBIENT) {
            memcpy(value, state.ambient, sizeof(value));
        } else if (id == GR_CONST_LIGHT_DIR_DIFFUSE0) {
            // Item flag 0x1000 turns off the directional colour only; the direction below is sent
            // regardless.
            if (state.dirLightCount && !(item.itemFlags & 0x1000))
                DxLightDiffuse(context->lights[state.dirLights[0]], value);
        } else if (id == GR_CONST_LIGHT_DIR_DIR0) {
            if (state.dirLightCount) {
                const IDx9::DxLight& light = context->lights[state.dirLights[0]];
                memcpy(value, light.value + 6, 3 * sizeof(float));
            }
        } else if (id == GR_CONST_MODEL_COLOR) {
            DxModelColor(item.color, value);
        } else if (id == GR_CONST_HAZE_COLOR) {
            memcpy(value, context->fogColor, sizeof(value));
        } else {
            // A built-in id not handled above leaves its register untouched, unlike a missing
            // material constant, which is zeroed.
            continue;
        }
        DxPixelConstantSet(context, reg, value);
    }
}

// Fetches the matrices for all coordinates in one callback and uploads those in use. sources and
// coordFlags must each hold coordCount entries.
void DxDrawTexTransforms(DxContext* context, const DdiCmdDrawItem& item, const DxDrawState& state,
                         const uint32_t* sources, uint32_t coordCount, const int32_t* coordFlags) {
    int32_t sourceCoords3d[DX_MAX_TEXCOORDS] = {};
    ASSERT_TEXT(coordCount <= DX_MAX_TEXCOORDS,
                "selected->texCoordCount <= arrsize(sourceCoords3d)");
    // A coordinate generated from a 3-D vector (the camera-space position of a ground overlay)
    // goes through the whole matrix: the 2-D form would scale the translation by its z.
    constexpr uint32_t TRANSFORM_XYZ = 0x10000;
    for (uint32_t n = 0; n < coordCount; ++n)
        sourceCoords3d[n] = (int32_t)((sources[n] & 1) ||
                                      (sources[n] != 0xFFFFFFFF && (sources[n] & TRANSFORM_XYZ)));
    float matrices[DX_MAX_TEXCOORDS][16];
    DxCallbacks().DdiCbTexCoordMatrices(item.modelId, coordCount, coordFlags, sourceCoords3d,
                                        &matrices[0][0]);
    // A flag of -1 marks a coordinate without a transform, so its matrix is not uploaded.
    for (uint32_t n = 0; n < coordCount; ++n)
        if (coordFlags[n] != -1)
            DxUploadMatrix(context, state, GR_CONST_TEX_TRANS0 + n, matrices[n]);
}

// Sets the 2x2 bump matrix of each coordinate that has flag 0x100, using the coordinate's index as
// the texture stage.
void DxDrawPerturbation(IDirect3DDevice9* device, const DdiCmdDrawItem& item, uint32_t coordCount,
                        const int32_t* coordFlags) {
    ASSERT(coordCount <= DX_MAX_TEXCOORDS);
    float perturbMatrix[DX_MAX_TEXCOORDS][2][2];
    DxCallbacks().DdiCbPerturbation(item.modelId, coordCount, coordFlags, &perturbMatrix[0][0][0]);
    for (uint32_t coord = 0; coord < coordCount; ++coord) {
        // -1 has to be tested by itself, because all its bits are set and it would pass the 0x100
        // test.
        if (coordFlags[coord] == -1 || !(coordFlags[coord] & 0x100))
            continue;
        uint32_t first;
        // Examines the bits rather than the number: 0xFFFFFFFF is a NaN pattern, and a NaN never
        // compares equal to anything.
        memcpy(&first, &perturbMatrix[coord][0][0], 4);
        ASSERT(first != 0xFFFFFFFF);
        ASSERT_TEXT(fabsf(perturbMatrix[coord][0][0]) <= 1.0f,
                    "fabs(perturbMatrix[coord][0][0]) <= 1.0f");
        ASSERT_TEXT(fabsf(perturbMatrix[coord][0][1]) <= 1.0f,
                    "fabs(perturbMatrix[coord][0][1]) <= 1.0f");
        ASSERT_TEXT(fabsf(perturbMatrix[coord][1][0]) <= 1.0f,
                    "fabs(perturbMatrix[coord][1][0]) <= 1.0f");
        ASSERT_TEXT(fabsf(perturbMatrix[coord][1][1]) <= 1.0f,
                    "fabs(perturbMatrix[coord][1][1]) <= 1.0f");
        // The four matrix states have consecutive numbers in row order, so i picks row i / 2 and
        // column i % 2. The call takes an integer, so the float's bits are copied; a cast would
        // turn 0.5 into 0.
        for (uint32_t i = 0; i < 4; ++i) {
            uint32_t bits;
            memcpy(&bits, &perturbMatrix[coord][i / 2][i % 2], 4);
            DX9_CHECK(device->SetTextureStageState(coord, D3DTSS_BUMPENVMAT00 + i, bits));
        }
    }
}

// Converts 100-nanosecond ticks to seconds, wrapping every 28800 seconds (8 hours). Taking the
// remainder in integers first keeps the float usable: just below 28800 its steps are about 2
// milliseconds, whereas a full file time would lose whole seconds. Effects driven by it must
// accept the jump back to 0.
float DxTimeSeconds(uint64_t fileTime) {
    return (float)(fileTime % 288000000000ull) / 10000000.0f;
}
