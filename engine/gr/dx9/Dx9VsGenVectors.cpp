// Derived vectors of a generated vertex shader: positions, normals, eye directions, half angles
// and light directions in object, tangent, view and world space. Each getter emits its code the
// first time a section asks and keeps the register to the end of the program; the order of its
// requests decides the registers the program uses, so it is kept as written.
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9VsGenInt.h"

using IDx9::ShaderGen;

// The base of most world-space vectors here. w is set to 1 so that a later four-component product
// with a view row, as in ShaderGenEmitViewDepth, picks up the translation.
uint32_t ShaderGen::GetPosWorld() {
    if (m_temp.posWorld != SHADER_GEN_UNSET)
        return m_temp.posWorld;
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t w = WorldRow(0);
    // M4X3 reads three consecutive rows starting at w, so WorldRow(0) must be followed by rows 1
    // and 2. Its destination may not be its source, hence the separate register.
    Emit(VSOP_M4X3, VsDst(r, VS_XYZ), {VsSrc(VsInput(0)), VsSrc(w)});
    Emit(VSOP_MOV, VsDst(r, VS_W), {VsSrc(one)});
    return m_temp.posWorld = r;
}

// A skinned vertex goes by way of GetPosWorld and the view matrix; otherwise the combined
// world-view constants do it in one step, without creating posWorld.
uint32_t ShaderGen::GetPosView() {
    if (m_temp.posView != SHADER_GEN_UNSET)
        return m_temp.posView;
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    if (m_skinned) {
        uint32_t posWorld = GetPosWorld();
        uint32_t view = ShaderGenAllocConst(GR_VIEW, 3);
        Emit(VSOP_M4X3, VsDst(r, VS_XYZ), {VsSrc(posWorld), VsSrc(view)});
    } else {
        uint32_t worldView = ShaderGenAllocConst(GR_WORLDVIEW, 3);
        Emit(VSOP_M4X3, VsDst(r, VS_XYZ), {VsSrc(VsInput(0)), VsSrc(worldView)});
    }
    Emit(VSOP_MOV, VsDst(r, VS_W), {VsSrc(one)});
    return m_temp.posView = r;
}

// Needs m_temp.normalObject to be set already; this is not checked. The three-row product leaves
// translation out, and normalising removes the length change that a scaled matrix causes.
uint32_t ShaderGen::GetNormalWorld() {
    if (m_temp.normalWorld != SHADER_GEN_UNSET)
        return m_temp.normalWorld;
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t w = WorldRow(0);
    Emit(VSOP_M3X3, VsDst(r, VS_XYZ), {VsSrc(m_temp.normalObject), VsSrc(w)});
    EmitNormalise(r);
    return m_temp.normalWorld = r;
}

// Takes the same two routes as GetNormalView's position counterpart, GetPosView, but with
// three-component products, since a direction must not be translated.
uint32_t ShaderGen::GetNormalView() {
    if (m_temp.normalView != SHADER_GEN_UNSET)
        return m_temp.normalView;
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    if (m_skinned) {
        uint32_t normalWorld = GetNormalWorld();
        uint32_t view = ShaderGenAllocConst(GR_VIEW, 3);
        Emit(VSOP_M3X3, VsDst(r, VS_XYZ), {VsSrc(normalWorld), VsSrc(view)});
    } else {
        uint32_t worldView = ShaderGenAllocConst(GR_WORLDVIEW, 3);
        Emit(VSOP_M3X3, VsDst(r, VS_XYZ), {VsSrc(m_temp.normalObject), VsSrc(worldView)});
    }
    EmitNormalise(r);
    return m_temp.normalView = r;
}

// Tangent space is built around the normal, so its normal is the constant (0, 0, 1).
uint32_t ShaderGen::GetNormalTangent() {
    if (m_temp.normalTangent != SHADER_GEN_UNSET)
        return m_temp.normalTangent;
    uint32_t zero = ShaderGenAllocLiteral(0.0f);
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    // A destination mask per MOV builds the constant in two instructions; w becomes 1 along with
    // z.
    Emit(VSOP_MOV, VsDst(r, VS_XY), {VsSrc(zero)});
    Emit(VSOP_MOV, VsDst(r, VS_ZW), {VsSrc(one)});
    return m_temp.normalTangent = r;
}

// Camera minus position, so the vector points from the vertex to the eye. GetHalfAngleWorld and
// the N.E factor in the lighting depend on that sign.
uint32_t ShaderGen::GetEyeDirWorld() {
    if (m_temp.eyeDirWorld != SHADER_GEN_UNSET)
        return m_temp.eyeDirWorld;
    uint32_t posWorld = GetPosWorld();
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t camera = ShaderGenAllocConst(GR_CAMERA_POSITION, 1);
    Emit(VSOP_ADD, VsDst(r, VS_XYZ), {VsSrc(camera), VsNeg(VsSrc(posWorld))});
    EmitNormalise(r);
    return m_temp.eyeDirWorld = r;
}

// The eye sits at the view-space origin: the direction to it is -posView, normalised.
uint32_t ShaderGen::GetEyeDirView() {
    if (m_temp.eyeDirView != SHADER_GEN_UNSET)
        return m_temp.eyeDirView;
    uint32_t posView = GetPosView();
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    // Normalises by hand so that the negation can be folded into the final multiply. r.w keeps 1 /
    // length afterwards and is not part of the direction.
    Emit(VSOP_DP3, VsDst(r, VS_W), {VsSrc(posView), VsSrc(posView)});
    Emit(VSOP_RSQ, VsDst(r, VS_W), {VsSrc(r, VS_SWZ_WWWW)});
    Emit(VSOP_MUL, VsDst(r, VS_XYZ), {VsNeg(VsSrc(posView)), VsSrc(r, VS_SWZ_WWWW)});
    return m_temp.eyeDirView = r;
}

// Points from the eye to the vertex, hence the negated object-space eye direction.
uint32_t ShaderGen::GetEyeDirTangent() {
    if (m_temp.eyeDirTangent != SHADER_GEN_UNSET)
        return m_temp.eyeDirTangent;
    // GetEyeDirWorld points the other way, toward the eye. The vector is first taken to object
    // space in b, because the tangent, bitangent and normal it is projected on are object-space
    // vectors that must already be in m_temp.
    uint32_t eyeDirWorld = GetEyeDirWorld();
    uint32_t b = VsTemp(ShaderGenAllocTemp());
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    ShaderGenEmitToObject(VsSrc(eyeDirWorld), b);
    Emit(VSOP_DP3, VsDst(r, VS_X), {VsSrc(m_temp.tangent), VsNeg(VsSrc(b))});
    Emit(VSOP_DP3, VsDst(r, VS_Y), {VsSrc(m_temp.bitangent), VsNeg(VsSrc(b))});
    Emit(VSOP_DP3, VsDst(r, VS_Z), {VsSrc(m_temp.normalObject), VsNeg(VsSrc(b))});
    ReleaseIfTemp(b);
    EmitNormalise(r);
    return m_temp.eyeDirTangent = r;
}

// The half angle is the normalised sum of the directions to the eye and to directional light 0.
// The light constant points away from the light, so it is subtracted: eye (0, 0, 1) and light (-1,
// 0, 0) give (1, 0, 1), normalised to about (0.71, 0, 0.71).
uint32_t ShaderGen::GetHalfAngleWorld() {
    if (m_temp.halfAngleWorld != SHADER_GEN_UNSET)
        return m_temp.halfAngleWorld;
    uint32_t eyeDirWorld = GetEyeDirWorld();
    uint32_t lightDir = ShaderGenAllocConst(GR_LIGHT_DIR_DIR0, 1);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    Emit(VSOP_ADD, VsDst(r, VS_XYZ), {VsSrc(eyeDirWorld), VsNeg(VsSrc(lightDir))});
    EmitNormalise(r);
    return m_temp.halfAngleWorld = r;
}

// Rotates the world-space result row by row with no second normalise, so it keeps unit length only
// while the view rows are a pure rotation.
uint32_t ShaderGen::GetHalfAngleView() {
    if (m_temp.halfAngleView != SHADER_GEN_UNSET)
        return m_temp.halfAngleView;
    uint32_t halfAngleWorld = GetHalfAngleWorld();
    uint32_t view = ShaderGenAllocConst(GR_VIEW, 3);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    const uint32_t masks[3] = {VS_X, VS_Y, VS_Z};
    for (uint32_t row = 0; row < 3; ++row)
        Emit(VSOP_DP3, VsDst(r, masks[row]), {VsSrc(halfAngleWorld), VsSrc(view + row)});
    return m_temp.halfAngleView = r;
}

// Same route as GetEyeDirTangent, world to object to tangent space, but the sign is kept: the
// result points along the half angle.
uint32_t ShaderGen::GetHalfAngleTangent() {
    if (m_temp.halfAngleTangent != SHADER_GEN_UNSET)
        return m_temp.halfAngleTangent;
    uint32_t halfAngleWorld = GetHalfAngleWorld();
    uint32_t b = VsTemp(ShaderGenAllocTemp());
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    ShaderGenEmitToObject(VsSrc(halfAngleWorld), b);
    Emit(VSOP_DP3, VsDst(r, VS_X), {VsSrc(m_temp.tangent), VsSrc(b)});
    Emit(VSOP_DP3, VsDst(r, VS_Y), {VsSrc(m_temp.bitangent), VsSrc(b)});
    Emit(VSOP_DP3, VsDst(r, VS_Z), {VsSrc(m_temp.normalObject), VsSrc(b)});
    ReleaseIfTemp(b);
    EmitNormalise(r);
    return m_temp.halfAngleTangent = r;
}

// grLightDirDir0 is the direction the light shines; the vectors here point toward the light.
uint32_t ShaderGen::GetLightDirTangent() {
    if (m_temp.lightDirTangent != SHADER_GEN_UNSET)
        return m_temp.lightDirTangent;
    uint32_t lightDir = ShaderGenAllocConst(GR_LIGHT_DIR_DIR0, 1);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t b = VsTemp(ShaderGenAllocTemp());
    // The constant is copied to a temporary because ShaderGenEmitToObject multiplies its source by
    // matrix rows, and an instruction may not read two different constant registers.
    Emit(VSOP_MOV, VsDst(r), {VsSrc(lightDir)});
    ShaderGenEmitToObject(VsNeg(VsSrc(r)), b);
    // r can be overwritten from here on, as its old value has already been used up to make b.
    Emit(VSOP_DP3, VsDst(r, VS_X), {VsSrc(m_temp.tangent), VsSrc(b)});
    Emit(VSOP_DP3, VsDst(r, VS_Y), {VsSrc(m_temp.bitangent), VsSrc(b)});
    Emit(VSOP_DP3, VsDst(r, VS_Z), {VsSrc(m_temp.normalObject), VsSrc(b)});
    ReleaseIfTemp(b);
    EmitNormalise(r);
    return m_temp.lightDirTangent = r;
}

// Flips the sign so that the result points toward the light. It is not normalised, unlike the
// tangent version, so it is as long as the constant.
uint32_t ShaderGen::GetLightDirWorld() {
    if (m_temp.lightDirWorld != SHADER_GEN_UNSET)
        return m_temp.lightDirWorld;
    uint32_t lightDir = ShaderGenAllocConst(GR_LIGHT_DIR_DIR0, 1);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    Emit(VSOP_MOV, VsDst(r), {VsSrc(lightDir)});
    Emit(VSOP_MOV, VsDst(r), {VsNeg(VsSrc(r))});
    return m_temp.lightDirWorld = r;
}

// The copy t and the result r must be separate registers, since ShaderGenEmitToObject writes its
// destination before it has finished reading its source. The result is not normalised, so a scaled
// matrix changes its length.
uint32_t ShaderGen::GetLightDirObject() {
    if (m_temp.lightDirObject != SHADER_GEN_UNSET)
        return m_temp.lightDirObject;
    uint32_t lightDir = ShaderGenAllocConst(GR_LIGHT_DIR_DIR0, 1);
    uint32_t r = VsTemp(ShaderGenAllocTemp());
    uint32_t t = VsTemp(ShaderGenAllocTemp());
    Emit(VSOP_MOV, VsDst(t), {VsSrc(lightDir)});
    ShaderGenEmitToObject(VsNeg(VsSrc(t)), r);
    ReleaseIfTemp(t);
    return m_temp.lightDirObject = r;
}

// d = s.x W0 + s.y W1 + s.z W2: the transposed rows, which undo the rotation of a rigid object
// matrix (scale is not corrected).
void ShaderGen::ShaderGenEmitToObject(uint32_t source, uint32_t dest) {
    // source is a full operand, which lets callers pass a negated one, while dest is a plain
    // register number. With rows W0 = (0, 1, 0), W1 = (-1, 0, 0) and W2 = (0, 0, 1), the world
    // vector (1, 0, 0) gives W0, that is (0, 1, 0) in object space.
    Emit(VSOP_MUL, VsDst(dest), {VsSwz(source, VS_SWZ_XXXX), VsSrc(WorldRow(0))});
    Emit(VSOP_MAD, VsDst(dest), {VsSwz(source, VS_SWZ_YYYY), VsSrc(WorldRow(1)), VsSrc(dest)});
    Emit(VSOP_MAD, VsDst(dest), {VsSwz(source, VS_SWZ_ZZZZ), VsSrc(WorldRow(2)), VsSrc(dest)});
}

// d.xyz = i - 2 (i . n) n
void ShaderGen::ShaderGenEmitReflect(uint32_t dest, uint32_t incident, uint32_t normal) {
    // For i = (1, -1, 0) and n = (0, 1, 0) the dot product is -1, doubled to -2, and the result is
    // i + 2n = (1, 1, 0). n must have unit length, and dest must differ from both operands because
    // it holds the dot product while they are still read.
    Emit(VSOP_DP3, VsDst(dest), {incident, normal});
    Emit(VSOP_ADD, VsDst(dest), {VsSrc(dest), VsSrc(dest)});
    Emit(VSOP_MAD, VsDst(dest, VS_XYZ), {VsNeg(VsSrc(dest)), normal, incident});
}

uint32_t ShaderGen::ShaderGenEmitViewDepth() {
    if (m_temp.posView != SHADER_GEN_UNSET)
        return m_temp.posView;
    uint32_t t = VsTemp(ShaderGenAllocTemp());
    if (m_temp.posWorld != SHADER_GEN_UNSET) {
        uint32_t view = ShaderGenAllocConst(GR_VIEW, 3);
        // One product with the third view row costs less than a full transform. It counts on
        // posWorld.w being 1 to add the translation.
        Emit(VSOP_DP4, VsDst(t, VS_Z), {VsSrc(m_temp.posWorld), VsSrc(view + 2)});
    } else {
        uint32_t worldView = ShaderGenAllocConst(GR_WORLDVIEW, 3);
        Emit(VSOP_DP4, VsDst(t, VS_Z), {VsSrc(VsInput(0)), VsSrc(worldView + 2)});
    }
    return t;
}
