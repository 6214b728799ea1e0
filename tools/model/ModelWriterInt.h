// tools/model/ModelWriterInt.h: the skeleton records that the expanded and the compressed writers
// both write unchanged, for the two writers only.
#pragma once
#include <vector>

#include "tools/LeWriter.h"
#include "tools/model/ModelWriter.h"

void MdwPutCylinders(CLeWriter& out, const std::vector<MdwCylinder>& cylinders);
void MdwPutLinkPoints(CLeWriter& out, const std::vector<MdwLinkPoint>& points);
// The sequence after its skeleton index byte.
void MdwPutSequence(CLeWriter& out, const MdwSequence& sequence);
void MdwPutDeformerSets(CLeWriter& out, const std::vector<MdwDeformerSet>& sets);
void MdwPutVisTracks(CLeWriter& out, const std::vector<MdwVisTrack>& tracks);
void MdwPutTables(CLeWriter& out, const std::vector<MdwTable>& tables);
void MdwPutSoundFileEvents(CLeWriter& out, const std::vector<MdwSoundFileEvent>& events);
