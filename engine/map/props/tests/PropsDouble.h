// engine/map/props/tests/PropsDouble.h: scripts the answers of the props stand-in
// (engine/map/props) for tests: one prop's id, its segment hit and its walkable layer's height.
// Each control puts the double in the stand-in's place. Main context thread.
#pragma once
#include <cstdint>

// No props: no id is known, nothing is hit, no layer has a height.
void PropsDoubleReset();
// The prop of that index answers to the id.
void PropsDoubleSetId(uint32_t id, int32_t propIndex);
// Segments reaching `distance` (in units of their direction) hit the prop's 1-based layer.
void PropsDoubleSetHit(uint32_t propIndex, uint32_t layer, float distance);
// The height every walkable layer answers, or none.
void PropsDoubleSetLayerHeight(bool found, float height = 0);
// count props whose render models of this frame a segment hits at these distances (in units of
// its direction; below 0: missed).
void PropsDoubleSetRenderHits(const float* distances, uint32_t count);
