// The realm's generated models. Model space: x to the side, y forward, z down (up is -z), so a
// character of height 72 stands on z = 0 with its head at z = -72. Geometry and pivots are in
// the bind pose's model space: a node's matrix turns its pivot and then takes the pivot back.
#include "tools/model/ModelRealm.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float REALM_PI = 3.14159265f;
constexpr int32_t TICKS = 100000;   // per second

// How a box's faces take their texture: each face the whole texture, or the humanoid's skin,
// where a face's height on the body picks the texture's row (so bands of clothing run round the
// body across boxes) in the column of its kind of part.
// A sky box's faces take the texture's rows by height, from the box's top to its bottom.
enum class MdwBoxUv { Face, Body, Arm, Height };

constexpr float SKIN_HEIGHT = 72.0f;   // the skin's top row is the top of the head
constexpr uint32_t SKIN_COLUMNS = 4;   // body sides and back, body front, arms, unused
constexpr uint32_t SKIN_COLUMN_BODY = 0, SKIN_COLUMN_FRONT = 1, SKIN_COLUMN_ARM = 2;
// Texels kept clear at a column's sides, so that filtering never reaches the next column.
constexpr float SKIN_COLUMN_INSET = 2.0f;

void SkinUv(MdwBoxUv uv, int axis, float sign, const float p[3], const float center[3],
            const float half[3], float* tu, float* tv) {
    const int across = axis == 0 ? 1 : 0;
    const float local = (p[across] - center[across] + half[across]) / (2 * half[across]);
    uint32_t column = SKIN_COLUMN_ARM;
    if (uv == MdwBoxUv::Body)
        column = axis == 1 && sign > 0 ? SKIN_COLUMN_FRONT : SKIN_COLUMN_BODY;
    const float size = float(MODEL_REALM_SKIN_SIZE);
    const float width = size / SKIN_COLUMNS;
    *tu = (float(column) * width + SKIN_COLUMN_INSET + local * (width - 2 * SKIN_COLUMN_INSET)) /
          size;
    const float edge = 0.5f / size;
    *tv = std::clamp((SKIN_HEIGHT + p[2]) / SKIN_HEIGHT, edge, 1 - edge);
}

// An axis-aligned box of 24 vertices (4 per face, face normals) in one vertex group.
void AddBox(MdwGeoset& g, const float center[3], const float half[3], MdwBoxUv uv) {
    static const int s_faces[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                      {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    uint16_t base = uint16_t(g.positions.size() / 3);
    for (int f = 0; f < 6; ++f) {
        int axis = s_faces[f][0], u = s_faces[f][1], v = s_faces[f][2];
        float sign = (f & 1) ? -1.0f : 1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            float sv = corner >= 2 ? 1.0f : -1.0f;
            float p[3], n[3] = {0, 0, 0};
            p[axis] = center[axis] + sign * half[axis];
            p[u] = center[u] + su * sign * half[u];
            p[v] = center[v] + sv * half[v];
            n[axis] = sign;
            g.positions.insert(g.positions.end(), p, p + 3);
            g.normals.insert(g.normals.end(), n, n + 3);
            float tu = 0.5f + 0.5f * su, tv = 0.5f + 0.5f * sv;
            if (uv == MdwBoxUv::Height)
                tv = (p[2] - center[2] + half[2]) / (2 * half[2]);
            else if (uv != MdwBoxUv::Face)
                SkinUv(uv, axis, sign, p, center, half, &tu, &tv);
            g.texCoords[0].push_back(tu);
            g.texCoords[0].push_back(tv);
        }
        // The corners run the other way round on the faces towards the negative axes (u is
        // mirrored there): their triangles take them in reverse, so every face winds outwards.
        uint16_t q = uint16_t(base + 4 * f);
        if (f & 1)
            g.indices[0].insert(g.indices[0].end(), {q, uint16_t(q + 2), uint16_t(q + 1), q,
                                                     uint16_t(q + 3), uint16_t(q + 2)});
        else
            g.indices[0].insert(g.indices[0].end(), {q, uint16_t(q + 1), uint16_t(q + 2), q,
                                                     uint16_t(q + 2), uint16_t(q + 3)});
    }
}

MdwGeoset NewGeoset() {
    MdwGeoset g;
    g.texCoords.resize(1);
    g.groupVertexCounts.clear();
    g.groupNodes.clear();
    return g;
}

// Boxes in groups, one group per node that has a box.
struct MdwBox {
    uint32_t node;
    float center[3];
    float half[3];
    MdwBoxUv uv = MdwBoxUv::Face;
};
MdwGeoset BoxGeoset(const std::vector<MdwBox>& boxes) {
    MdwGeoset g = NewGeoset();
    for (const MdwBox& box : boxes) {
        AddBox(g, box.center, box.half, box.uv);
        g.groupVertexCounts.push_back(24);
        g.groupNodes.push_back({box.node});
    }
    g.forceGroup = true;
    return g;
}

MdwLayeredMtl PlainMaterial(bool textured) {
    MdwLayeredMtl mtl;
    MdwLayer layer;
    // The constant colour added (0x1 and 0x4 of the file), unlit: the look of glows and effects;
    // no texture name without a texture (0x10).
    layer.flags = textured ? 0x5 : 0x15;
    mtl.layers.push_back(layer);
    return mtl;
}

// The texture modulated by the lit diffuse colour (0x2 and 0x8 of the file), in the opaque sort
// group: solid things standing in the world's light.
MdwLayeredMtl LitMaterial() {
    MdwLayeredMtl mtl;
    mtl.shader = MODEL_REALM_BODY_SHADER;
    MdwLayer layer;
    layer.flags = 0xA;
    mtl.layers.push_back(layer);
    return mtl;
}

// A skeleton of one unmoving node and one sequence, with link points on that node.
MdwSkeleton StaticSkeleton(const MdwCylinder& bounds, std::vector<MdwLinkPoint> linkPoints) {
    MdwSkeleton s;
    s.cylinders = {bounds};
    s.nodes[0].flags = uint32_t(linkPoints.size()) << 8;
    s.linkPoints = std::move(linkPoints);
    s.sequences[0] = {0, 0, 0, TICKS, 0, 0, 0, 1.0f};
    return s;
}

MdwModel Prop(const std::vector<MdwBox>& boxes, const MdwCylinder& bounds,
              std::vector<MdwLinkPoint> linkPoints = {}) {
    MdwModel m;
    m.geometry.layeredMtls.push_back(PlainMaterial(false));
    m.geometry.geosets.push_back(BoxGeoset(boxes));
    m.skeleton = StaticSkeleton(bounds, std::move(linkPoints));
    m.collision.cylinders = {bounds};
    return m;
}

// A flat quad of size x size at height z, facing up, textured repeat times across.
MdwGeoset Quad(float size, float z, float repeat) {
    MdwGeoset g = NewGeoset();
    float h = size / 2;
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (const auto& c : corners) {
        g.positions.insert(g.positions.end(), {c[0], c[1], z});
        g.normals.insert(g.normals.end(), {0, 0, -1});
        g.texCoords[0].insert(g.texCoords[0].end(),
                              {(c[0] / size + 0.5f) * repeat, (c[1] / size + 0.5f) * repeat});
    }
    g.indices[0] = {0, 2, 1, 0, 3, 2};
    g.groupVertexCounts = {4};
    g.groupNodes = {{0}};
    return g;
}

// The humanoid's nodes in depth-first order, pivots relative to the parent, and the box each
// node carries relative to its pivot; the file takes both into model space.
struct MdwBone {
    int parent;
    float pivot[3];
    float boxCenter[3];
    float boxHalf[3];
};
const MdwBone s_bones[MODEL_REALM_HUMANOID_NODES] = {
    {-1, {0, 0, -38}, {0, 0, -1}, {6, 3.5f, 3}},            // 0 pelvis
    {0, {0, 0, -5}, {0, 0, -3}, {5.5f, 3, 3}},              // 1 spine
    {1, {0, 0, -8}, {0, 0, -4}, {7, 4, 4.5f}},              // 2 chest
    {2, {0, 0, -9}, {0, 0, -1.5f}, {1.5f, 1.5f, 2}},        // 3 neck
    {3, {0, 0, -3}, {0, 0.5f, -4}, {3.5f, 4, 4.5f}},        // 4 head
    {2, {-4, 0, -6}, {-2.5f, 0, 0}, {2.5f, 1.5f, 1.5f}},    // 5 left clavicle
    {5, {-5, 0, 0}, {0, 0, 5}, {1.8f, 1.8f, 5}},            // 6 left upper arm
    {6, {0, 0, 11}, {0, 0, 5}, {1.5f, 1.5f, 5}},            // 7 left forearm
    {7, {0, 0, 10}, {0, 0, 2}, {1.2f, 2, 2}},               // 8 left hand
    {2, {4, 0, -6}, {2.5f, 0, 0}, {2.5f, 1.5f, 1.5f}},      // 9 right clavicle
    {9, {5, 0, 0}, {0, 0, 5}, {1.8f, 1.8f, 5}},             // 10 right upper arm
    {10, {0, 0, 11}, {0, 0, 5}, {1.5f, 1.5f, 5}},           // 11 right forearm
    {11, {0, 0, 10}, {0, 0, 2}, {1.2f, 2, 2}},              // 12 right hand
    {0, {-3.5f, 0, 1}, {0, 0, 8.5f}, {2.5f, 2.5f, 8.5f}},   // 13 left thigh
    {13, {0, 0, 17}, {0, 0, 8.5f}, {2, 2, 8.5f}},           // 14 left calf
    {14, {0, 0, 17}, {0, 1.5f, 1}, {2, 3.5f, 1}},           // 15 left foot
    {15, {0, 4, 1}, {0, 1.5f, 0}, {2, 1.5f, 1}},            // 16 left toes
    {0, {3.5f, 0, 1}, {0, 0, 8.5f}, {2.5f, 2.5f, 8.5f}},    // 17 right thigh
    {17, {0, 0, 17}, {0, 0, 8.5f}, {2, 2, 8.5f}},           // 18 right calf
    {18, {0, 0, 17}, {0, 1.5f, 1}, {2, 3.5f, 1}},           // 19 right foot
    {19, {0, 4, 1}, {0, 1.5f, 0}, {2, 1.5f, 1}},            // 20 right toes
};
constexpr uint32_t HEAD = 4;
constexpr uint32_t STREAK_NODE = 12;   // the right hand
// The fight's sequences follow walk and run, a second apart.
constexpr int32_t ACTIONS_START = 7 * TICKS;
// The arms' nodes, from the left clavicle to the right hand, wear sleeves and show the hands.
constexpr uint32_t FIRST_ARM_NODE = 5, LAST_ARM_NODE = 12;
// Where the head link point sits, from the head's pivot (link points, unlike the geometry, are
// placed in their node's frame): the middle of the head, a little towards the face.
constexpr float HEAD_LINK_POINT[3] = {0, 0.5f, -2};
// The chest's link point: the middle of the chest's box.
constexpr uint32_t REALM_CHEST = 2;
constexpr float CHEST_LINK_POINT[3] = {0, 0, -4};

struct MdwClip {
    uint32_t id;
    int32_t start, end;
    float swing;   // of legs and arms, radians; 0 stands still
    float bob;     // of the pelvis, units
};

// Rotation about x of node n at phase t (0..1) of a clip. The idle stands still, so that a
// screen showing idle characters looks the same whatever frame it is taken at.
float SwingAngle(uint32_t node, const MdwClip& clip, float t) {
    float wave = std::sin(2 * REALM_PI * t);
    switch (node) {
        case 13:
        case 11:
            return clip.swing * wave;
        case 17:
        case 7:
            return -clip.swing * wave;
        case 14:
        case 18: {
            float knee = std::sin(2 * REALM_PI * t + (node == 14 ? 0.0f : REALM_PI));
            return clip.swing * 0.8f * (knee > 0 ? knee : 0.0f);
        }
        default:
            return 0.0f;
    }
}

// A row's base id in the unarmed weapon set (letter u, code 19).
constexpr uint32_t UnarmedId(uint32_t base) {
    return 23u * base + 19u - 0x20000000u;
}

// The fight's motions. Rotations are about x (positive leans forward, and a negative angle swings
// an arm forward and up); the pelvis takes the whole body down as it falls on its back.
enum class MdwMotion { Strike, Raise, Thrust, Flinch, Fall, Lie, GetUp, Dance };
struct MdwAction {
    uint32_t id;
    float seconds;
    MdwMotion motion;
    float event;   // sequence event 1 (the blow lands, the spell leaves) at this time; < 0 none
};
const MdwAction s_actions[] = {
    {UnarmedId(0x337C96C1), 1.0f, MdwMotion::Strike, 0.3f},    // attack
    {UnarmedId(0x3712868A), 1.0f, MdwMotion::Raise, -1.0f},    // wind-up and combat idle
    {UnarmedId(0x3158BD67), 1.0f, MdwMotion::Raise, -1.0f},    // casting at another
    {UnarmedId(0x3176ABA3), 0.8f, MdwMotion::Thrust, 0.4f},    // the cast's release
    {UnarmedId(0x305009BE), 0.8f, MdwMotion::Thrust, 0.4f},    // other casts' releases
    {UnarmedId(0x338019B5), 0.5f, MdwMotion::Flinch, -1.0f},   // hit reaction
    {UnarmedId(0x3001EFF5), 0.8f, MdwMotion::Fall, -1.0f},     // knocked down
    {UnarmedId(0x33E47BF0), 1.0f, MdwMotion::Lie, -1.0f},      // lying
    {UnarmedId(0x33D7112B), 0.6f, MdwMotion::GetUp, -1.0f},    // getting up, rising
    {UnarmedId(0x30213BC4), 1.2f, MdwMotion::Fall, -1.0f},     // dying, held lying
    {0x31939CBB, 2.0f, MdwMotion::Dance, -1.0f},               // the emote
};
constexpr int ACTION_KEYS = 8;
constexpr float LIE_ANGLE = -REALM_PI / 2;
constexpr float LIE_DROP = 34.0f;   // the pelvis from its height to the ground's, lying

float Ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// How far down a fall is at phase t of the motion: 0 standing, 1 lying.
float Down(MdwMotion motion, float t) {
    switch (motion) {
        case MdwMotion::Fall:
            return Ease(t / 0.7f);
        case MdwMotion::Lie:
            return 1.0f;
        case MdwMotion::GetUp:
            return 1.0f - Ease(t);
        default:
            return 0.0f;
    }
}

float ActionAngle(uint32_t node, const MdwAction& action, float t) {
    const bool rightArm = node == 10, leftArm = node == 6;
    switch (action.motion) {
        case MdwMotion::Strike:   // up by the event, down through it
            if (rightArm)
                return t < 0.25f ? -2.4f * Ease(t / 0.25f) : -2.4f * (1 - Ease((t - 0.25f) / 0.5f));
            return node == 1 ? 0.2f * std::sin(REALM_PI * t) : 0.0f;
        case MdwMotion::Raise:
            return rightArm || leftArm ? -1.5f * Ease(t / 0.3f) : 0.0f;
        case MdwMotion::Thrust:
            return rightArm || leftArm
                       ? -1.5f - 0.4f * std::sin(REALM_PI * std::min(t / 0.5f, 1.0f)) +
                             1.5f * Ease((t - 0.5f) / 0.5f)
                       : 0.0f;
        case MdwMotion::Flinch:
            return node == 1 || node == 2 ? -0.3f * std::sin(REALM_PI * t) : 0.0f;
        case MdwMotion::Fall:
        case MdwMotion::Lie:
        case MdwMotion::GetUp:
            if (node == 0)
                return LIE_ANGLE * Down(action.motion, t);
            return rightArm || leftArm ? -0.6f * Down(action.motion, t) : 0.0f;
        case MdwMotion::Dance:
            if (rightArm)
                return -2.6f + 0.4f * std::sin(4 * REALM_PI * t);
            if (leftArm)
                return -2.6f - 0.4f * std::sin(4 * REALM_PI * t);
            return node == 13 || node == 17
                       ? 0.25f * std::sin(2 * REALM_PI * t + (node == 13 ? 0 : REALM_PI))
                       : 0.0f;
    }
    return 0.0f;
}

// The pelvis's offset, down being +z.
float ActionLift(const MdwAction& action, float t) {
    if (action.motion == MdwMotion::Dance)
        return -2.0f * std::fabs(std::sin(2 * REALM_PI * t));
    return LIE_DROP * Down(action.motion, t);
}

}   // namespace

uint32_t ModelRealmWalkId() {
    return UnarmedId(0x365BE353);   // row 17
}

uint32_t ModelRealmRunId() {
    return UnarmedId(0x365BEA51);   // row 24
}

namespace {

struct SkinRgb {
    float r, g, b;
};

SkinRgb SkinMix(const SkinRgb& a, const SkinRgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

SkinRgb SkinScale(const SkinRgb& c, float s) {
    return {c.r * s, c.g * s, c.b * s};
}

// The texture is stored in blocks of 4 x 4 texels that hold two colours and the steps between
// them, so every band starts on a block's row: band k of the body starts this high.
constexpr float SkinBlockHeight(uint32_t blockRow) {
    return SKIN_HEIGHT * (1 - float(4 * blockRow) / float(MODEL_REALM_SKIN_SIZE));
}

// The tunic of each profession, 1 to 10; any other profession wears grey.
constexpr SkinRgb s_tunics[MODEL_REALM_PROFESSIONS + 1] = {
    {128, 128, 128}, {160, 42, 40},   {44, 118, 62},  {48, 78, 160},
    {196, 152, 52},  {112, 56, 142},  {34, 128, 130}, {200, 104, 40},
    {96, 108, 122},  {214, 208, 190}, {58, 58, 70},
};
constexpr SkinRgb SKIN = {222, 176, 144};
constexpr SkinRgb HAIR = {74, 52, 36};
constexpr SkinRgb LEATHER = {66, 46, 32};
constexpr SkinRgb BOOTS = {52, 38, 28};
constexpr SkinRgb EYES = {40, 32, 30};
// The body's material adds the texture once more, unlit, by as much as its alpha is above one
// half: the skin's alpha stays at one half, so that the light alone shades the body.
constexpr uint32_t SKIN_ALPHA = 0x7F;

// The colour at height h on the body (0 at the feet, SKIN_HEIGHT at the top of the head) in a
// column of the texture. No block holds more than two colours of the bands.
SkinRgb SkinColor(uint32_t column, float h, const SkinRgb& tunic) {
    const SkinRgb trim = SkinScale(tunic, 0.62f);
    if (column == SKIN_COLUMN_ARM)
        return h >= SkinBlockHeight(15) ? tunic : h >= SkinBlockHeight(16) ? trim : SKIN;
    if (h >= SkinBlockHeight(column == SKIN_COLUMN_FRONT ? 1 : 3))
        return HAIR;
    if (h >= SkinBlockHeight(5))
        return SKIN;
    if (h >= SkinBlockHeight(6))
        return trim;   // the collar
    if (h >= SkinBlockHeight(14))
        return tunic;
    if (h >= SkinBlockHeight(15))
        return LEATHER;   // the belt
    if (h >= SkinBlockHeight(28))
        return SkinScale(SkinMix(tunic, {92, 84, 74}, 0.65f), 0.72f);   // the trousers
    return BOOTS;
}

// The texture at texel (x, y).
SkinRgb SkinTexel(uint32_t x, uint32_t y, const SkinRgb& tunic) {
    const uint32_t width = MODEL_REALM_SKIN_SIZE / SKIN_COLUMNS;
    const uint32_t column = x / width;
    const float inColumn = float(x - column * width) + 0.5f - SKIN_COLUMN_INSET;
    const float across = std::clamp(inColumn / (float(width) - 2 * SKIN_COLUMN_INSET), 0.0f, 1.0f);
    const float h = SKIN_HEIGHT * (1 - (float(y) + 0.5f) / float(MODEL_REALM_SKIN_SIZE));
    SkinRgb c = SkinColor(column, h, tunic);
    // The eyes: two texels square each, inside the face's block, clear of the hair's.
    const uint32_t inFront = x - width * SKIN_COLUMN_FRONT;
    if (column == SKIN_COLUMN_FRONT && (y == 10 || y == 11) &&
        (inFront / 2 == 5 || inFront / 2 == 10))
        c = EYES;
    // Rounded shading: lighter down the middle of each face, darker towards its edges.
    return SkinScale(c, 0.8f + 0.2f * std::sin(REALM_PI * across));
}

}   // namespace

std::vector<uint32_t> ModelRealmSkin(uint32_t profession) {
    const SkinRgb& tunic = s_tunics[profession <= MODEL_REALM_PROFESSIONS ? profession : 0];
    const uint32_t size = MODEL_REALM_SKIN_SIZE;
    auto byte = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 255.0f))); };
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const SkinRgb c = SkinTexel(x, y, tunic);
            pixels[size_t(y) * size + x] =
                SKIN_ALPHA << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
        }
    }
    return pixels;
}

MdwModel ModelRealmHumanoid(uint32_t profession, uint32_t sex, const std::u16string& textureName) {
    MdwModel m;
    float width = sex ? 0.9f : 1.0f;
    // Word A and B tie geometry and skeleton together; the profession keeps files apart.
    m.skeleton.wordA = m.geometry.wordA = 0x48750000u | profession << 4 | sex;
    m.skeleton.wordB = m.geometry.wordB = 0x56690000u | profession << 4 | sex;
    m.textureNames = {textureName};

    // The two-layer body: the skin, then the same texture again for its detail pass.
    MdwLayeredMtl body;
    // The opaque group: drawn with depth writes, so that a box's near faces hide its far ones.
    body.shader = MODEL_REALM_BODY_SHADER;
    body.pixelShader = MODEL_REALM_BODY_PIXEL_SHADER;
    MdwLayer skin;
    skin.flags = 0x5;
    body.layers.push_back(skin);
    MdwLayer detail = skin;
    detail.op = 1;
    body.layers.push_back(detail);
    m.geometry.layeredMtls.push_back(body);

    float pivots[MODEL_REALM_HUMANOID_NODES][3] = {};
    std::vector<MdwBox> boxes;
    for (uint32_t n = 0; n < MODEL_REALM_HUMANOID_NODES; ++n) {
        const MdwBone& bone = s_bones[n];
        const float parent[3] = {bone.parent < 0 ? 0 : pivots[bone.parent][0],
                                 bone.parent < 0 ? 0 : pivots[bone.parent][1],
                                 bone.parent < 0 ? 0 : pivots[bone.parent][2]};
        pivots[n][0] = parent[0] + bone.pivot[0] * width;
        pivots[n][1] = parent[1] + bone.pivot[1];
        pivots[n][2] = parent[2] + bone.pivot[2];
        MdwBox box = {n,
                      {pivots[n][0] + bone.boxCenter[0] * width, pivots[n][1] + bone.boxCenter[1],
                       pivots[n][2] + bone.boxCenter[2]},
                      {bone.boxHalf[0] * width, bone.boxHalf[1] * width, bone.boxHalf[2]},
                      n >= FIRST_ARM_NODE && n <= LAST_ARM_NODE ? MdwBoxUv::Arm : MdwBoxUv::Body};
        boxes.push_back(box);
    }
    m.geometry.geosets.push_back(BoxGeoset(boxes));

    MdwSkeleton& s = m.skeleton;
    const MdwClip clips[3] = {{MODEL_REALM_IDLE, 0, 2 * TICKS, 0.0f, 0.0f},
                              {ModelRealmWalkId(), 3 * TICKS, 4 * TICKS, 0.45f, 1.0f},
                              {ModelRealmRunId(), 5 * TICKS, 5 * TICKS + 66000, 0.8f, 2.0f}};
    s.cylinders = {{0, 20.0f, 72.0f, 0.0f}};
    s.nodes.resize(MODEL_REALM_HUMANOID_NODES);
    int depth[MODEL_REALM_HUMANOID_NODES] = {};
    for (uint32_t n = 0; n < MODEL_REALM_HUMANOID_NODES; ++n) {
        const MdwBone& bone = s_bones[n];
        MdwNode& node = s.nodes[n];
        node.pivot[0] = pivots[n][0];
        node.pivot[1] = pivots[n][1];
        node.pivot[2] = pivots[n][2];
        depth[n] = bone.parent < 0 ? 0 : depth[bone.parent] + 1;
        // Levels to go back before this node: 0 when the node before it is its parent.
        uint32_t pop = n ? uint32_t(depth[n - 1] + 1 - depth[n]) : 0;
        node.flags = pop | (n == HEAD || n == REALM_CHEST ? 1u << 8
                            : n == STREAK_NODE            ? 2u << 8
                                                          : 0u);
        for (const MdwClip& clip : clips) {
            for (int k = 0; k <= 4; ++k) {
                float t = k / 4.0f;
                int32_t time = clip.start + int32_t(std::lround((clip.end - clip.start) * t));
                float half = SwingAngle(n, clip, t) / 2;
                node.rotations.push_back({time, {std::sin(half), 0, 0, std::cos(half)}});
                if (n == 0) {
                    float lift = -clip.bob * std::fabs(std::sin(2 * REALM_PI * t));
                    node.positions.push_back({time, {0, 0, lift}});
                }
            }
        }
        int32_t start = ACTIONS_START;
        for (const MdwAction& action : s_actions) {
            const int32_t length = int32_t(std::lround(action.seconds * float(TICKS)));
            for (int k = 0; k <= ACTION_KEYS; ++k) {
                const float t = float(k) / ACTION_KEYS;
                const int32_t time = start + int32_t(std::lround(float(length) * t));
                const float half = ActionAngle(n, action, t) / 2;
                node.rotations.push_back({time, {std::sin(half), 0, 0, std::cos(half)}});
                if (n == 0)
                    node.positions.push_back({time, {0, 0, ActionLift(action, t)}});
            }
            start += length + TICKS;
        }
    }
    s.linkPoints = {{MODEL_REALM_HEAD_LINK_POINT,
                     {HEAD_LINK_POINT[0], HEAD_LINK_POINT[1], HEAD_LINK_POINT[2]},
                     HEAD,
                     0}};
    // The fight's weapon: the streak's two points along the right hand, from the grip to beyond
    // the fingers.
    for (float along : {0.0f, 14.0f})
        s.linkPoints.push_back({MODEL_REALM_STREAK_POINT, {0, 0, 2 + along}, STREAK_NODE, 0});
    s.linkPoints.push_back({MODEL_REALM_CHEST_LINK_POINT,
                            {CHEST_LINK_POINT[0], CHEST_LINK_POINT[1], CHEST_LINK_POINT[2]},
                            REALM_CHEST,
                            0});
    s.sequences.clear();
    // The feet come down at a quarter and three quarters of walk and run: left (2), right (6).
    for (const MdwClip& clip : clips) {
        MdwSequence q = {0, clip.id, clip.start, clip.end, 0, 0, 0, 1.0f};
        if (clip.swing > 0) {
            q.firstEvent = uint8_t(s.seqEvents.size());
            for (const auto& [phase, foot] : {std::pair{0.25f, 2}, std::pair{0.75f, 6}})
                s.seqEvents.push_back(
                    {int32_t(std::lround(float(clip.end - clip.start) * phase)), uint8_t(foot)});
            q.endEvent = uint8_t(s.seqEvents.size());
        }
        s.sequences.push_back(q);
    }
    int32_t start = ACTIONS_START;
    for (const MdwAction& action : s_actions) {
        const int32_t length = int32_t(std::lround(action.seconds * float(TICKS)));
        MdwSequence q = {0, action.id, start, start + length, 0, 0, 0, 1.0f};
        q.firstEvent = q.endEvent = uint8_t(s.seqEvents.size());
        if (action.event >= 0) {
            s.seqEvents.push_back({int32_t(std::lround(action.event * float(TICKS))), 1});
            q.endEvent = uint8_t(s.seqEvents.size());
        }
        s.sequences.push_back(q);
        start += length + TICKS;
    }
    // The characters' animation index looks sequences up by id.
    std::stable_sort(s.sequences.begin(), s.sequences.end(),
                     [](const MdwSequence& a, const MdwSequence& b) { return a.id < b.id; });

    m.collision.cylinders = s.cylinders;
    return m;
}

const std::vector<uint32_t>& ModelRealmPregameFileIds() {
    static const std::vector<uint32_t> s_ids = {301007, 301072, 300852, 300851, 229360,
                                                164377, 301069, 301016, 301026};
    return s_ids;
}

namespace {

// The pregame props: boxes over the stone texture, lit, when it is named; else plain.
MdwModel PregameStones(const std::vector<MdwBox>& boxes, const MdwCylinder& bounds,
                       const ModelRealmPregameTextures& textures) {
    MdwModel m = Prop(boxes, bounds);
    if (!textures.stone.empty()) {
        m.geometry.layeredMtls[0] = LitMaterial();
        m.textureNames = {textures.stone};
    }
    return m;
}

// A standing stone {x, y, half width, half height}, its foot on the ground.
struct PregameStone {
    float x, y, half, height;
};
void AddStones(std::vector<MdwBox>& boxes, const std::vector<PregameStone>& stones) {
    for (const PregameStone& s : stones)
        boxes.push_back({0, {s.x, s.y, -s.height}, {s.half, s.half * 0.7f, s.height}});
}

// The ring behind the place where the characters stand: a gate of two stones and a lintel
// straight behind it, and stones to either side, the camera's side open.
std::vector<MdwBox> PregameRing() {
    std::vector<MdwBox> boxes;
    AddStones(boxes, {{-56, -330, 13, 60}, {56, -330, 13, 60}});
    boxes.push_back({0, {0, -330, -127}, {82, 11, 7}});
    AddStones(boxes, {{-212, -253, 12, 48},
                      {212, -253, 12, 54},
                      {-319, -85, 11, 42},
                      {319, -85, 12, 46},
                      {-310, 113, 10, 34},
                      {310, 113, 11, 38}});
    return boxes;
}

}   // namespace

MdwModel ModelRealmPregameModel(uint32_t fileId, const ModelRealmPregameTextures& textures) {
    MdwModel m;
    switch (fileId) {
        case 301007: {   // the ground, with the place where the characters stand
            // Wide enough to meet the sky box on every side, where the fog has taken it.
            constexpr float size = 5600.0f;
            if (textures.ground.empty()) {
                m.geometry.layeredMtls.push_back(PlainMaterial(false));
            } else {
                m.geometry.layeredMtls.push_back(LitMaterial());
                m.textureNames = {textures.ground};
            }
            m.geometry.geosets.push_back(Quad(size, 0.0f, size / 160.0f));
            MdwCylinder bounds = {0, size / 2, 1.0f, 0.0f};
            m.skeleton = StaticSkeleton(bounds, {{MODEL_REALM_STAND_LINK_POINT, {0, 0, 0}, 0, 0}});
            m.collision.cylinders = {bounds};
            break;
        }
        case 301072:   // at the shown character's head link point: a circlet round the brow
            m = Prop({{0, {0, 4.3f, -5}, {3.8f, 0.3f, 0.5f}},
                      {0, {0, -4.3f, -5}, {3.8f, 0.3f, 0.5f}},
                      {0, {-3.8f, 0, -5}, {0.3f, 4.3f, 0.5f}},
                      {0, {3.8f, 0, -5}, {0.3f, 4.3f, 0.5f}}},
                     {0, 6.0f, 6.0f, 4.0f});
            break;
        case 300852:   // the backdrop, plain: the ring of stones
            m = PregameStones(PregameRing(), {0, 420.0f, 140.0f, 0.0f}, textures);
            break;
        case 300851: {   // the backdrop, with more detail: the ring and fallen stones in it
            std::vector<MdwBox> boxes = PregameRing();
            boxes.push_back({0, {-120, -300, -9}, {34, 11, 9}});
            boxes.push_back({0, {160, -230, -7}, {9, 28, 7}});
            m = PregameStones(boxes, {0, 420.0f, 140.0f, 0.0f}, textures);
            break;
        }
        case 229360: {   // the post-processing quad: blit slot 5
            // It shows the processed scene as it is: the texture alone, neither lit nor tinted.
            // A textured layer needs a name, which the blit slot's texture stands in for when
            // drawn; without one the layer can only add its constant colour, which would cover
            // the scene.
            m.geometry.slotColumnFlag = 1;
            MdwLayeredMtl mtl = PlainMaterial(false);
            if (!textures.ground.empty()) {
                mtl.layers[0].flags = 0;
                m.textureNames = {textures.ground};
            }
            mtl.layers[0].slot = 6;
            m.geometry.layeredMtls.push_back(mtl);
            m.geometry.geosets.push_back(Quad(2.0f, 0.0f, 1.0f));
            MdwCylinder bounds = {0, 2.0f, 1.0f, 0.0f};
            m.skeleton = StaticSkeleton(bounds, {});
            m.collision.cylinders = {bounds};
            break;
        }
        case 164377:   // the platform under the shown character: a low step of two slabs
            m = PregameStones({{0, {0, 0, -1}, {40, 40, 1}}, {0, {0, 0, -2.5f}, {30, 30, 0.5f}}},
                              {0, 57.0f, 3.0f, -3.0f}, textures);
            break;
        case 301069: {   // the sky around the camera: a box seen from inside
            m = Prop({{0, {0, 0, 0}, {3000, 3000, 3000}, MdwBoxUv::Height}},
                     {0, 4243.0f, 3000.0f, -3000.0f});
            std::vector<uint16_t>& indices = m.geometry.geosets[0].indices[0];
            for (size_t i = 0; i + 2 < indices.size(); i += 3)
                std::swap(indices[i + 1], indices[i + 2]);
            if (!textures.sky.empty()) {
                // Unlit: the texture alone, in the opaque group.
                MdwLayeredMtl sky;
                sky.shader = MODEL_REALM_BODY_SHADER;
                MdwLayer layer;
                layer.flags = 0;
                sky.layers.push_back(layer);
                m.geometry.layeredMtls[0] = sky;
                m.textureNames = {textures.sky};
            }
            break;
        }
        case 301016:   // boulders to the left, and far ridges
            m = PregameStones({{0, {-120, -40, -9}, {16, 12, 9}},
                               {0, {-100, -20, -5}, {7, 6, 5}},
                               {0, {-700, -1500, -90}, {500, 160, 90}},
                               {0, {-1500, -900, -60}, {160, 420, 60}}},
                              {0, 1700.0f, 180.0f, 0.0f}, textures);
            break;
        case 301026:   // boulders to the right, and far ridges
            m = PregameStones({{0, {125, -30, -11}, {13, 17, 11}},
                               {0, {600, -1700, -130}, {450, 150, 130}},
                               {0, {1500, -700, -50}, {150, 500, 50}}},
                              {0, 1800.0f, 260.0f, 0.0f}, textures);
            break;
        default:
            m.hasGeometry = false;
            m.hasSkeleton = false;
            m.collision.hasClassFlags = false;
            break;
    }
    return m;
}

MdwModel ModelRealmBoxProp(const std::vector<std::array<float, 6>>& boxes,
                           const MdwCylinder& bounds, const std::u16string& textureName) {
    std::vector<MdwBox> list;
    for (const std::array<float, 6>& b : boxes)
        list.push_back({0, {b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
    MdwModel m = Prop(list, bounds);
    m.geometry.layeredMtls[0] = LitMaterial();
    m.textureNames = {textureName};
    return m;
}

MdwModel ModelRealmEffectProp(const std::u16string& textureName) {
    MdwModel m = Prop({{0, {0, 0, -30}, {2, 2, 30}}}, {0, 40.0f, 70.0f, 0.0f},
                      {{1, {0, 0, -62}, 0, 0}, {2, {0, 0, -40}, 0, 0}});
    m.textureNames = {textureName};
    MdwGeometry& g = m.geometry;
    g.layeredMtls.push_back(PlainMaterial(true));
    g.lights.push_back({0, 255, 200, 120, 1.5f, 10.0f, 200.0f, {0, 0, -62}});

    MdwCloud cloud;
    cloud.materialIndex = 1;
    cloud.lifetime[0] = 0.5f;
    cloud.lifetime[1] = 1.5f;
    cloud.emitters.resize(2);
    cloud.emitters[0].linkPoint = 0;
    cloud.emitters[1].linkPoint = 1;
    cloud.emitters[1].kind = 1;
    cloud.obstacles.resize(1);
    g.clouds.push_back(cloud);

    // A banner of 3 x 2 vertices hanging from its top row.
    MdwCloth banner;
    banner.materialIndex = 1;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            float x = 2.0f + 8.0f * float(column);
            float z = -58.0f + 16.0f * float(row);
            banner.vertices.insert(banner.vertices.end(), {x, 0, z, float(column) / 2, float(row)});
        }
    }
    banner.indices = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    banner.lockCount = 3;
    // The expansion's distance constraints: every edge with a free end, at its rest length.
    banner.pairs[0] = {1, 4, 0, 4, 3, 4, 0, 3, 2, 5, 1, 5, 4, 5};
    for (size_t i = 0; i < banner.pairs[0].size(); i += 2) {
        const float* a = &banner.vertices[5 * size_t(banner.pairs[0][i])];
        const float* b = &banner.vertices[5 * size_t(banner.pairs[0][i + 1])];
        banner.lengths[0].push_back(
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[2] - b[2]) * (a[2] - b[2])));
    }
    g.cloths.push_back(banner);

    // A bolt every half second, from one side of the post's top to the other.
    MdwLightning bolt;
    bolt.materialIndex = 1;
    bolt.lifetime[0] = 0.2f;
    bolt.lifetime[1] = 0.4f;
    bolt.flickerRate = 10.0f;
    bolt.segments = 8;
    bolt.values[0] = 1.0f;    // scroll speed
    bolt.values[1] = 32.0f;   // texture length
    bolt.values[2] = 2.0f;    // half width
    bolt.values[3] = 0.1f;    // amplitude
    bolt.sources = {{0, 0.5f, {0, 4}, 1}};
    bolt.targets = {{0, 0.0f, {0, 4}, 0}};
    g.lightnings.push_back(bolt);
    g.streaks.push_back({0, 1, -1, 0});
    g.streakEmitters.push_back({});
    return m;
}

MdwModel ModelRealmProjectile(const std::u16string& textureName) {
    // The bolt lies along y, its flight's direction, with the trail's points at its ends.
    MdwModel m = Prop({{0, {0, 0, 0}, {2.5f, 6, 2.5f}}, {0, {0, 0, 0}, {1.5f, 9, 1.5f}}},
                      {0, 10.0f, 5.0f, -5.0f},
                      {{MODEL_REALM_STREAK_POINT, {0, -9, 0}, 0, 0},
                       {MODEL_REALM_STREAK_POINT, {0, 9, 0}, 0, 0}});
    m.textureNames = {textureName};
    MdwGeometry& g = m.geometry;
    g.layeredMtls[0] = PlainMaterial(true);
    g.lights.push_back({0, 255, 170, 90, 2.0f, 10.0f, 160.0f, {0, 0, 0}});
    // A slow spin over the flight.
    MdwNode& node = m.skeleton.nodes[0];
    for (int k = 0; k <= 4; ++k) {
        const float half = REALM_PI * float(k) / 4;
        node.rotations.push_back({k * TICKS / 4, {0, std::sin(half), 0, std::cos(half)}});
    }
    m.skeleton.sequences[0] = {0, MODEL_REALM_PROJECTILE_FLIGHT, 0, TICKS, 0, 0, 0, 1.0f};
    g.streaks.push_back({0, 0, -1, 0});
    MdwStreakEmitter trail;
    trail.startLink = 0;
    trail.endLink = 1;
    trail.lifeTime = 0.4f;
    trail.period = 0.02f;
    g.streakEmitters.push_back(trail);
    return m;
}

namespace {

// A ring of motes (cubes of half size `half`) of the given radius at height z, turning once about
// the model's axis in the second its one sequence lasts; glowing, or lit by the world.
MdwModel MoteRing(const std::u16string& textureName, uint32_t count, float radius, float z,
                  float half, bool glow) {
    std::vector<MdwBox> motes;
    for (uint32_t k = 0; k < count; ++k) {
        const float angle = 2 * REALM_PI * float(k) / float(count);
        motes.push_back(
            {0, {radius * std::cos(angle), radius * std::sin(angle), z}, {half, half, half}});
    }
    // Bounds a little beyond the ring: up to 2 above it and down to 2 below (z grows downward).
    MdwModel m = Prop(motes, {0, radius + 2, 2 - z, 2 + z});
    m.textureNames = {textureName};
    m.geometry.layeredMtls[0] = glow ? PlainMaterial(true) : LitMaterial();
    if (glow)
        m.geometry.lights.push_back({0, 255, 200, 120, 1.5f, 10.0f, 6 * radius + 12, {0, 0, z}});
    MdwNode& node = m.skeleton.nodes[0];
    for (int k = 0; k <= 4; ++k) {
        const float turn = REALM_PI * float(k) / 4;
        node.rotations.push_back({k * TICKS / 4, {0, 0, std::sin(turn), std::cos(turn)}});
    }
    return m;
}

}   // namespace

MdwModel ModelRealmCastGlow(const std::u16string& textureName) {
    // Eight motes in a ring at the chest.
    return MoteRing(textureName, 8, 18, -40, 1.5f, true);
}

MdwModel ModelRealmSparks(const std::u16string& textureName) {
    return MoteRing(textureName, 6, 5, 0, 1, true);
}

MdwModel ModelRealmDust(const std::u16string& textureName) {
    return MoteRing(textureName, 5, 4, -1, 0.75f, false);
}

MdwModel ModelRealmQuestModel(uint32_t shape, const std::vector<uint32_t>& sequences,
                              const std::u16string& textureName) {
    std::vector<MdwBox> boxes;
    switch (shape) {
        case MODEL_REALM_QUEST_MEDAL:
            // A disc of three crossed plates under a ribbon.
            boxes = {{0, {0, 0, 0}, {34, 3, 26}},
                     {0, {0, 0, 0}, {26, 3, 34}},
                     {0, {0, 0, 0}, {30, 3, 30}},
                     {0, {0, 1, -48}, {10, 2, 16}}};
            break;
        case MODEL_REALM_QUEST_TROPHY:
            // A cup on a stem and a foot.
            boxes = {{0, {0, 0, 36}, {26, 14, 6}},
                     {0, {0, 0, 18}, {6, 6, 14}},
                     {0, {0, 0, -12}, {22, 18, 18}},
                     {0, {0, 0, -34}, {30, 22, 5}}};
            break;
        default:
            // A pole with a hanging cloth.
            boxes = {{0, {-30, 0, 0}, {3, 3, 48}},
                     {0, {4, 0, -12}, {32, 2, 30}},
                     {0, {-30, 0, -50}, {6, 6, 3}}};
            break;
    }
    MdwModel m = Prop(boxes, {0, 40.0f, 50.0f, -50.0f});
    m.textureNames = {textureName};
    m.geometry.layeredMtls[0] = PlainMaterial(true);
    // One turn about the vertical axis in every two seconds.
    MdwNode& node = m.skeleton.nodes[0];
    const int32_t length = 2 * TICKS;
    const int32_t count = int32_t(std::max<size_t>(sequences.size(), 1));
    for (int32_t k = 0; k <= 8 * count; ++k) {
        const float half = REALM_PI * float(k % 8) / 8;
        node.rotations.push_back({k * length / 8, {0, 0, std::sin(half), std::cos(half)}});
    }
    m.skeleton.sequences.clear();
    for (size_t i = 0; i < sequences.size(); ++i) {
        const int32_t start = int32_t(i) * length;
        m.skeleton.sequences.push_back({0, sequences[i], start, start + length, 0, 0, 0, 1.0f});
    }
    if (m.skeleton.sequences.empty())
        m.skeleton.sequences.push_back(MdwSequence{});
    // Each keeps its turn of the track; the list goes by id, which the model finds them by.
    std::stable_sort(m.skeleton.sequences.begin(), m.skeleton.sequences.end(),
                     [](const MdwSequence& a, const MdwSequence& b) { return a.id < b.id; });
    return m;
}
