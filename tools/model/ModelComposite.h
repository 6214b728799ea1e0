// tools/model/ModelComposite.h: the realm's characters as composited models: per profession and
// sex a skeleton file (the humanoid's, flagged composited, its nodes naming their parents) and
// four geometry files of the humanoid's parts, welded by seam keys at the neck and the waist.
// Generated in code from the humanoid of ModelRealm.h. Not part of the client. Any thread.
#pragma once
#include <cstdint>
#include <string>

#include "tools/model/ModelWriter.h"

enum MdwCompositePart : uint32_t {
    MDW_PART_HEAD,    // neck and head
    MDW_PART_TORSO,   // pelvis, spine and chest, with a collar welded to the neck
    MDW_PART_ARMS,    // clavicles to hands
    MDW_PART_LEGS,    // thighs to toes, with a belt welded to the pelvis
    MDW_PART_COUNT,
};
// Seam key a of the welded vertices; key b is the corner 0..3.
constexpr uint32_t MODEL_COMPOSITE_NECK_SEAM = 1;
constexpr uint32_t MODEL_COMPOSITE_WAIST_SEAM = 2;

// The skeleton file: the humanoid's skeleton (nodes, link point, sequences) and no geometry.
MdwModel ModelCompositeSkeleton(uint32_t profession, uint32_t sex);
// A part's geometry file (no skeleton), in the humanoid's body material over textureName.
MdwModel ModelCompositePart(MdwCompositePart part, uint32_t profession, uint32_t sex,
                            const std::u16string& textureName);
