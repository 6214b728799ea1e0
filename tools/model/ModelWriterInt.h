// tools/model/ModelWriterInt.h: the skeleton and cloth records that the expanded and the compressed
// writers both write unchanged, for the writers only.
#pragma once
#include <vector>

#include "tools/LeWriter.h"
#include "tools/model/ModelWriter.h"

void MdwPutCylinders(CLeWriter& out, const std::vector<MdwCylinder>& cylinders);
void MdwPutLinkPoints(CLeWriter& out, const std::vector<MdwLinkPoint>& points);
// The sequences in file order, each after its skeleton index byte when the form has one. The
// model finds a sequence by halving the list, so the ids must not descend (asserted).
void MdwPutSequences(CLeWriter& out, const std::vector<MdwSequence>& sequences, bool skeletonIndex);
void MdwPutDeformerSets(CLeWriter& out, const std::vector<MdwDeformerSet>& sets);
void MdwPutVisTracks(CLeWriter& out, const std::vector<MdwVisTrack>& tracks);
void MdwPutTables(CLeWriter& out, const std::vector<MdwTable>& tables);
// A skeleton node's track block: the three key counts, then the position, rotation and scale keys.
void MdwPutNodeTracks(CLeWriter& out, const MdwNode& node);
void MdwPutSoundFileEvents(CLeWriter& out, const std::vector<MdwSoundFileEvent>& events);
// A cloth's group table, transforms, `groups` vertex groups (zeros past those given) and
// vertices, as both cloth forms hold them; and its collision shapes.
void MdwPutClothMesh(CLeWriter& out, const std::vector<uint32_t>& groupTable,
                     const std::vector<uint32_t>& transforms,
                     const std::vector<uint32_t>& vertexGroups, uint32_t groups,
                     const std::vector<float>& vertices);
void MdwPutClothColliders(CLeWriter& out, const std::vector<MdwClothCollider>& colliders);
