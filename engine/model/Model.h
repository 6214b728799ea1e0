// engine/model/Model.h: the model module's switches and its shut-down. Main context thread.
#pragma once
#include <cstdint>

// Counted switches: each call with 1 adds one request.
void ModelDisableImpostors(uint32_t flag);
void ModelForceHighLod(uint32_t flag);
// With 1 the shared caches stay when the last model is released.
void ModelSetKeepCaches(uint32_t flag);
// Releases every model and the texture caches.
void ModelShutdown();

void ModelImpostorsInitialize();
void ModelImpostorsShutdown();
// The model effects from an archive file and an optional second file (null: none).
void ModelEffectsLoadFiles(uint32_t fileId, const char16_t* fileName);
// Post-processing of the rendered scene.
void PostProcEnable();
void PostProcDisable();
