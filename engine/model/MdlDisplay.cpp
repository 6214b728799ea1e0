// The switches a map sets on the models it places: detail distance, diagnostic display and
// texture modes, and the bounding circle of an outline.
#include <algorithm>
#include <cmath>

#include "engine/model/MdlModel.h"

// Looks each model up by its handle and sets or reads a field; a handle that gives no model leaves
// the setters without effect and makes the getters return 0. The detail distance itself is not
// kept, only whether it is infinite. PolygonBoundingCircle needs no model.
void ModelSetDetailDistance(HModel handle, float distance) {
    ModelInstance* model = IModelFromHandle(handle);
    if (!model)
        return;
    if (std::isinf(distance))
        model->m_flags |= MODEL_STATE_FORCE_HIGH_LOD;
    else
        model->m_flags &= ~MODEL_STATE_FORCE_HIGH_LOD;
}

void ModelSetDisplayMode(HModel handle, uint32_t mode) {
    if (ModelInstance* model = IModelFromHandle(handle))
        model->m_displayMode = mode;
}

uint32_t ModelGetDisplayMode(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_displayMode : 0;
}

void ModelSetTextureMode(HModel handle, uint32_t mode) {
    if (ModelInstance* model = IModelFromHandle(handle))
        model->m_textureMode = mode;
}

uint32_t ModelGetTextureMode(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model ? model->m_textureMode : 0;
}

// Centres on the mean of the points, so the circle holds them all but need not be the smallest.
// For (0, 0), (6, 0) and (0, 3) the centre is (2, 1) and the squared radius 17. No points give
// zeros.
void PolygonBoundingCircle(const Vector2* points, uint32_t count, Vector2* centre,
                           float* squaredRadius) {
    Vector2 sum = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    *centre = count ? Vector2{sum.x / float(count), sum.y / float(count)} : sum;
    *squaredRadius = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        *squaredRadius = std::max(*squaredRadius, dx * dx + dy * dy);
    }
}
