// tools/model/ModelProps.h: the realm's map props, generated in code: a tree, a rock, a hut whose
// collision runs hold a portal through its door, a fence and a flag. Each carries outline runs in
// its collision chunks (a loop per polygon, flag 2 on a loop's last point) and its bounds. Not
// part of the client. Any thread.
#pragma once
#include <cstdint>
#include <string>

#include "tools/model/ModelWriter.h"

MdwModel ModelPropsTree(const std::u16string& textureName);
MdwModel ModelPropsRock(const std::u16string& textureName);
// The hut's outside wall (polygon 1) and its floor (polygon 2) meet at the door, portal 1.
MdwModel ModelPropsHut(const std::u16string& textureName);
MdwModel ModelPropsFence(const std::u16string& textureName);
// A pole with a cloth flag that has only its packed form: serve it compressed.
MdwModel ModelPropsFlag(const std::u16string& textureName);

// A gate: two posts and a door between them (node 1) that lifts by its open animation and stays
// up, and stands down in its idle one; its blocker is the door's outline (polygon 1).
constexpr uint32_t MODEL_PROPS_GATE_OPEN = 0x35E6AE29;
constexpr uint32_t MODEL_PROPS_GATE_IDLE = 0x36F05E31;
constexpr float MODEL_PROPS_GATE_LIFT = 110.0f;
MdwModel ModelPropsGate(const std::u16string& textureName);
// The gate's post: a wooden post standing in the light with the effect prop's glow on its top (its
// light, sparks, banner and bolts over glowTexture); the post itself is the second texture's.
MdwModel ModelPropsGatePost(const std::u16string& woodTexture, const std::u16string& glowTexture);
