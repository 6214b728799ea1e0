// The realm's map props. Model space: x to the side, y forward, z down, standing on z = 0.
#include "tools/model/ModelProps.h"

#include <initializer_list>

#include "tools/model/ModelRealm.h"

namespace {

// A closed loop of run points around a rectangle of polygon `id`; `portalEdge` (0..3, or -1)
// starts the edge that is a portal to polygon `beyond`.
void AddLoop(MdwCollision* collision, uint8_t id, float x0, float y0, float x1, float y1,
             int portalEdge = -1, uint8_t beyond = 0) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        MdwPathPoint p;
        p.position[0] = corners[i][0];
        p.position[1] = corners[i][1];
        p.id = id;
        p.flags = i == 3 ? 2 : 0;
        if (i == portalEdge) {
            p.kind = 1;
            p.linkId = beyond;
        }
        collision->pathPoints.push_back(p);
    }
}

}   // namespace

MdwModel ModelPropsTree(const std::u16string& textureName) {
    MdwModel m = ModelRealmBoxProp(
        {{0, 0, -70, 9, 9, 70}, {0, 0, -200, 60, 60, 80}, {0, 0, -300, 35, 35, 30}},
        {0, 60.0f, 330.0f, 0.0f}, textureName);
    AddLoop(&m.collision, 1, -9, -9, 9, 9);
    return m;
}

MdwModel ModelPropsRock(const std::u16string& textureName) {
    MdwModel m = ModelRealmBoxProp({{0, 0, -20, 45, 35, 25}, {10, -5, -50, 25, 20, 10}},
                                   {0, 48.0f, 60.0f, 0.0f}, textureName);
    AddLoop(&m.collision, 1, -45, -35, 45, 35);
    return m;
}

MdwModel ModelPropsHut(const std::u16string& textureName) {
    // Four walls of a 240-unit square, a door in the front (-y) wall, and a roof.
    MdwModel m = ModelRealmBoxProp({{-120, 0, -80, 6, 120, 80},
                                    {120, 0, -80, 6, 120, 80},
                                    {0, 120, -80, 120, 6, 80},
                                    {-75, -120, -80, 45, 6, 80},
                                    {75, -120, -80, 45, 6, 80},
                                    {0, 0, -170, 130, 130, 10}},
                                   {0, 175.0f, 180.0f, 0.0f}, textureName);
    // The outside (edge 0 runs along the front wall through the door) and the floor inside.
    AddLoop(&m.collision, 1, -126, -126, 126, 126, 0, 2);
    AddLoop(&m.collision, 2, -114, -114, 114, 114, 0, 1);
    return m;
}

MdwModel ModelPropsFence(const std::u16string& textureName) {
    MdwModel m = ModelRealmBoxProp({{0, 0, -25, 150, 3, 5},
                                    {0, 0, -10, 150, 3, 4},
                                    {-145, 0, -30, 4, 4, 30},
                                    {0, 0, -30, 4, 4, 30},
                                    {145, 0, -30, 4, 4, 30}},
                                   {0, 150.0f, 60.0f, 0.0f}, textureName);
    AddLoop(&m.collision, 1, -150, -4, 150, 4);
    return m;
}

MdwModel ModelPropsFlag(const std::u16string& textureName) {
    MdwModel m =
        ModelRealmBoxProp({{0, 0, -110, 3, 3, 110}}, {0, 40.0f, 220.0f, 0.0f}, textureName);
    // A flag of 6 x 4 cells at the pole's top, column by column from the pole: the first column,
    // along the pole, is locked. Only its packed form is whole (the expansion derives the rest).
    constexpr uint16_t COLUMNS = 6, ROWS = 4;
    MdwCloth flag;
    for (uint16_t column = 0; column <= COLUMNS; ++column) {
        for (uint16_t row = 0; row <= ROWS; ++row)
            flag.vertices.insert(flag.vertices.end(),
                                 {3.0f + 12.0f * column, 0.0f, -215.0f + 12.5f * row,
                                  float(column) / COLUMNS, float(row) / ROWS});
    }
    for (uint16_t column = 0; column < COLUMNS; ++column) {
        for (uint16_t row = 0; row < ROWS; ++row) {
            uint16_t a = uint16_t(column * (ROWS + 1) + row), b = uint16_t(a + ROWS + 1);
            flag.indices.insert(flag.indices.end(),
                                {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)});
        }
    }
    flag.lockCount = ROWS + 1;
    flag.flags = 0;   // the expansion builds its second level of detail
    m.geometry.cloths.push_back(flag);
    AddLoop(&m.collision, 1, -3, -3, 3, 3);
    return m;
}

MdwModel ModelPropsGate(const std::u16string& textureName) {
    constexpr int32_t ticks = 100000;   // a second
    // The posts on node 0, the door (the third box) on node 1.
    MdwModel m = ModelRealmBoxProp({{-110, 0, -120, 8, 8, 120},
                                    {110, 0, -120, 8, 8, 120},
                                    {0, 0, -55, 102, 4, 55},
                                    {0, 0, -244, 118, 8, 4}},
                                   {0, 120.0f, 250.0f, 0.0f}, textureName);
    m.geometry.geosets[0].groupNodes[2] = {1};
    MdwSkeleton& s = m.skeleton;
    s.nodes.resize(2);
    // Idle from 0 to 1 s with the door down; opening from 2 s to 3 s lifts it.
    s.nodes[1].positions = {{0, {0, 0, 0}},
                            {ticks, {0, 0, 0}},
                            {2 * ticks, {0, 0, 0}},
                            {3 * ticks, {0, 0, -MODEL_PROPS_GATE_LIFT}}};
    // Sequences go by ascending id, which the model finds them by; the still one (id 0, the
    // door down) is what the map plays before anyone asks for another.
    static_assert(MODEL_PROPS_GATE_OPEN < MODEL_PROPS_GATE_IDLE);
    s.sequences = {{0, 0, 0, ticks, 0, 0, 0, 1.0f},
                   {0, MODEL_PROPS_GATE_OPEN, 2 * ticks, 3 * ticks, 0, 0, 0, 1.0f},
                   {0, MODEL_PROPS_GATE_IDLE, 0, ticks, 0, 0, 0, 1.0f}};
    AddLoop(&m.collision, 1, -118, -8, 118, 8);
    return m;
}

MdwModel ModelPropsGatePost(const std::u16string& woodTexture, const std::u16string& glowTexture) {
    // The effect prop's glow sits at the top of its stick: a post and its cap take its place.
    const MdwModel post = ModelRealmBoxProp({{0, 0, -29, 5, 5, 29}, {0, 0, -60, 8, 8, 2}},
                                            {0, 40.0f, 70.0f, 0.0f}, woodTexture);
    MdwModel m = ModelRealmEffectProp(glowTexture);
    m.geometry.geosets[0] = post.geometry.geosets[0];
    m.geometry.layeredMtls[0] = post.geometry.layeredMtls[0];
    m.geometry.layeredMtls[0].layers[0].pathWord = uint8_t(m.textureNames.size());
    m.textureNames.push_back(woodTexture);
    return m;
}
