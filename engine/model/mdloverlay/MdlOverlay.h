// engine/model/mdloverlay/MdlOverlay.h: a model's overlay model (collision hulls and layers, paths,
// normals, bones, bounds, lights, sound events drawn over it) and its material views. Main context
// thread.
#pragma once
#include <cstdint>

struct ModelInstance;

// Releases the current overlay and builds the one of that kind (0 none).
void MdlTexSetEffectModel(ModelInstance* model, uint32_t kind);
// Builds the overlay again after the model's materials or geometry changed.
void MdlTexRebuildEffectModel(ModelInstance* model);
// Material view 0, 1 or 2; answers 0 for any other mode, which changes nothing.
uint32_t MdlTexSetViewMode(ModelInstance* model, uint32_t mode);
