// engine/model/MdlPose.h: key-frame interpolation and the skeleton pass that turns a model's play
// states into one world matrix per skeleton node, and the play states themselves: sequences,
// cross-fades, overlays and partial play. Key tracks come from files: a track of one key is
// constant and keys out of order never leave the interval they bracket. Main context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/gr/GrMatrix.h"
#include "engine/model/MdlModel.h"

// The key interval of a time: *index and the fraction between key index and index + 1. Before
// the first key: 0, 0; at or after the last: count - 2, 1. A single key gives 0, 0.
float KeySearch(const uint8_t* keyTimes, uint32_t keyCount, int32_t time, uint32_t* index);
// The last key at or before a time (0 before the first).
uint32_t KeyFloor(const uint8_t* keyTimes, uint32_t keyCount, int32_t time);
// A track is keyCount i32 times followed by keyCount values. The end keys come back exactly.
void KeyLerpVec3(const uint8_t* track, uint32_t keyCount, int32_t time, Vector3* out);
void KeyLerpQuat(const uint8_t* track, uint32_t keyCount, int32_t time, Vector4* out);

// Quaternions are (x, y, z, w). The blend takes the shorter way round.
void QuatNlerp(const Vector4& a, const Vector4& b, float t, Vector4* out);
void QuatToRows(const Vector4& q, const Vector3& translation, float rows[3][4]);
void QuatNlerpToRows(const Vector4& a, const Vector4& b, float t, float rows[3][4]);

// A node's three tracks, read from its track block.
struct MdlNodeTracks {
    uint32_t positionCount, rotationCount, scaleCount;
    const uint8_t *positions, *rotations, *scales;
};
MdlNodeTracks MdlGetNodeTracks(const MdlNode& node);

// Goes back on the world transform's stack to the parent of a node with these flags (its pop
// count) and saves it; false, without a change, when the nesting leaves the stack.
bool IModelNodeEnter(uint32_t flags, uint32_t* depth);
// Evaluate a node on the top of a transform stack; the blend weighs node b by x.
void NodeEvaluate(uint32_t transform, int32_t time, const MdlNode& node);
// NodeEvaluate followed by the translation by -pivot, in one multiplication where it can.
void NodeEvaluateBound(uint32_t transform, int32_t time, const MdlNode& node);
void NodeEvaluateBlend(uint32_t transform, int32_t timeA, int32_t timeB, float x,
                       const MdlNode& nodeA, const MdlNode& nodeB);

// A skeleton posed from one play state: its nodes (nesting, link points, pivots), and the nodes
// of the skeleton holding the sequence, whose tracks they follow (nodes past those keep their own).
struct MdlPoseNodes {
    const MdlNode* nodes;
    uint32_t count;
    const MdlNode* source;
    uint32_t sourceCount;
};
// Gathers what the pass reads of each node, nodes.count records into out: done once for a pairing
// and reused every frame while the skeletons stay the same.
void MdlPosePlanNodes(const MdlPoseNodes& nodes, MdlPoseNode* out);
// The skeleton pass of one play state, from the root matrix into arrays of count matrices instead
// of the transform stack, to the bit what the stack would hold: world[i] is node i's matrix with
// its pivot taken back, frames[i] (nodes with link points or a light) the matrix before. keys holds
// three key intervals a node (position, rotation, scale) where the next pose's key searches start;
// any values will do. Answers the number of nodes posed: nesting that leaves the stack ends the
// pass.
uint32_t MdlPoseSkeleton(const MdlPoseNode* nodes, uint32_t count, int32_t time,
                         const GrMatrix& root, GrMatrix* world, GrMatrix* frames, uint16_t* keys);

// The skeleton of a sequence: the model's own or one of its lineage; null when it is missing.
ModelSkeleton* IModelSequenceSkeleton(const ModelInstance* model, const MdlSequence* sequence);
// The skeleton pass: x is the weight of the secondary play state (0: the main state alone).
void IModelPose(ModelInstance* model, float x);

// The play states (MdlSeq.cpp).
// Advances the model's play states by ticks and answers the weight of the secondary state.
float IModelAdvanceSequences(ModelInstance* model, int32_t ticks);
// Advances one play state; answers whether it moved.
bool IModelAdvanceState(ModelInstance* model, MdlPlayState* state, int32_t ticks);
// The event list of a sequence (none past the table).
const MdlSeqEvent* ModelSeqGetEvents(HModel model, uint32_t index, uint32_t* count);
// Drops the fallback table (tests and shut-down).
void ModelSeqClearFallback();
// The sounds follow the model's placement; stopped ones are dropped.
void IModelMoveSounds(ModelInstance* model);
// A sound event's offset (three i16) and its place in the world by the model's placement.
Vector3 MdlSoundOffset(const uint8_t* p);
Vector3 IModelPlaceOffset(const ModelInstance* model, const Vector3& offset);
// Starts the sound of an 18-byte sound event body at its place and appends it to a list.
void IModelStartSound(ModelInstance* model, const uint8_t* body, uint32_t flags,
                      TArray<MdlModelSound>* sounds);
