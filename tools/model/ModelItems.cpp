// The realm's items as models: each a few boxes {centre x, y, z, half x, y, z} lying on the ground.
#include "tools/model/ModelItems.h"

#include <array>
#include <vector>

#include "base/rtl/Assert.h"
#include "tools/model/ModelRealm.h"

namespace {

struct ItemShape {
    std::vector<std::array<float, 6>> boxes;
    float radius, height;
    uint32_t colour;
};

const ItemShape& ItemShapeOf(EModelItem item) {
    static const ItemShape s_shapes[uint32_t(EModelItem::COUNT)] = {
        // A blade, its guard and grip.
        {{{8, 0, -2, 40, 3, 1}, {-33, 0, -3, 2, 10, 2}, {-43, 0, -3, 8, 2, 2}}, 52, 6, 0xFFB8C0C8},
        // A round shield lying on its face, its boss up.
        {{{0, 0, -3, 25, 22, 3}, {0, 0, -3, 22, 25, 3}, {0, 0, -8, 6, 6, 2}}, 26, 10, 0xFF8A5A32},
        {{{0, 0, -15, 18, 12, 15}, {0, 0, -32, 14, 10, 2}}, 20, 34, 0xFF906838},
        {{{0, 0, -6, 8, 8, 6}, {0, 0, -13, 3, 3, 1}}, 10, 14, 0xFF7A5A30},
        // A clump of moss that glows green.
        {{{0, 0, -5, 14, 10, 5}, {12, 8, -4, 8, 8, 4}, {-10, 9, -3, 7, 6, 3}}, 22, 10, 0xFF60D070},
        {{{0, 0, -8, 4, 4, 8}, {0, 0, -18, 2, 2, 2}}, 5, 20, 0xFF3050C0},
        {{{0, 0, -3, 14, 10, 3}}, 16, 6, 0xFF902828},
    };
    ASSERT(uint32_t(item) < uint32_t(EModelItem::COUNT));
    return s_shapes[uint32_t(item)];
}

}   // namespace

MdwModel ModelItem(EModelItem item, const std::u16string& textureName) {
    const ItemShape& shape = ItemShapeOf(item);
    return ModelRealmBoxProp(shape.boxes, {0, shape.radius, shape.height, 0.0f}, textureName);
}

uint32_t ModelItemColour(EModelItem item) {
    return ItemShapeOf(item).colour;
}

MdwModel ModelItemMarker(const std::u16string& textureName) {
    return ModelRealmBoxProp({{0, 0, -0.5f, 26, 26, 0.5f}}, {0, 26.0f, 1.0f, 0.0f}, textureName);
}
