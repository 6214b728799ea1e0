// The model file writer: every field little-endian at its place in the file's records.
#include "tools/model/ModelWriter.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Handle.h"
#include "base/services/Chunk.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/MdlLoad.h"
#include "tools/LeWriter.h"
#include "tools/model/ModelWriterInt.h"

namespace {

// Narrows by a plain cast: a size of 2^32 or more would lose its high bits. The byte and halfword
// count fields further down have less room still, so lists must stay within the width of the field
// that counts them.
uint32_t WriterU32(size_t n) {
    return uint32_t(n);
}

// Steps down from the asked level until it meets a list that has indices, and stops at level 0
// even if that one is empty. With sizes 300, 0, 0 a request for level 2 returns level 0's list.
// The reference points into the geoset, so it lives no longer than g.
const std::vector<uint16_t>& LevelIndices(const MdwGeoset& g, uint32_t level) {
    while (level && g.indices[level].empty())
        --level;
    return g.indices[level];
}

// Writes one mesh record: nine header words, the index lists, the interleaved vertices, the size
// of each group's node list, the nodes themselves and the seams. The variable-length data is
// worked out first because its counts precede it.
void WriteGeoset(CLeWriter& out, const MdwGeoset& g) {
    // Three floats make a vertex, so 24 floats give 8 vertices. The normals and each texture set
    // must cover the same number of vertices, as this count alone is passed on for the
    // interleaving.
    uint32_t vertexCount = WriterU32(g.positions.size() / 3);
    uint32_t groupCount = WriterU32(g.groupNodes.size());
    uint32_t mdlFvf = 0, stride = 0;
    MdlFvfBuild(!g.normals.empty(), false, false, g.forceGroup, WriterU32(g.texCoords.size()),
                groupCount, &mdlFvf, &stride);
    // The buffer needs the stride that MdlFvfBuild just derived from the streams present; a format
    // and stride from different inputs would no longer agree on the vertex layout.
    std::vector<uint8_t> vertices(size_t(vertexCount) * stride);
    std::vector<const float*> sets;
    for (const std::vector<float>& set : g.texCoords)
        sets.push_back(set.data());
    // A local copy, so that the call gets a writable array while the const description stays as it
    // was.
    std::vector<uint32_t> runs = g.groupVertexCounts;
    MdlFvfInterleave(vertices.data(), MdlFvfToGrFvf(mdlFvf), stride, vertexCount,
                     g.positions.data(), g.normals.data(), nullptr, nullptr, sets.data(),
                     WriterU32(runs.size()), runs.data());
    // Counts are taken after the fallback, so an omitted level reports the count of the level it
    // borrows from, not zero. Sizes 300, 0, 120 are written as 300, 300, 120.
    uint32_t counts[3];
    for (uint32_t level = 0; level < 3; ++level)
        counts[level] = WriterU32(LevelIndices(g, level).size());
    // The group lists joined in group order. The header carries the joined length, and the group
    // sizes written after the vertices tell where each group's run begins and ends.
    std::vector<uint32_t> nodes;
    for (const std::vector<uint32_t>& group : g.groupNodes)
        nodes.insert(nodes.end(), group.begin(), group.end());
    out.U32(g.materialIndex);
    for (uint32_t count : counts)
        out.U32(count);
    out.U32(vertexCount);
    out.U32(mdlFvf);
    out.U32(groupCount);
    out.U32(WriterU32(nodes.size()));
    out.U32(WriterU32(g.seams.size()));
    for (uint32_t level = 0; level < 3; ++level) {
        // A level whose count equals the previous one adds no indices. With counts 300, 300, 120
        // the file holds 300 indices and then 120. The test compares counts and not contents, so a
        // level with indices of its own needs a count different from the level before it.
        if (level && counts[level] == counts[level - 1])
            continue;
        for (uint16_t index : LevelIndices(g, level))
            out.U16(index);
    }
    out.Append(vertices.data(), vertices.size());
    for (const std::vector<uint32_t>& group : g.groupNodes)
        out.U32(WriterU32(group.size()));
    for (uint32_t node : nodes)
        out.U32(node);
    for (const MdwGeoset::Seam& seam : g.seams) {
        out.U32(seam.vertex);
        out.U32(seam.keyA);
        out.U32(seam.keyB);
    }
}

// Writes one cloth record: a fixed header with the counts, then the arrays in a set order. Only
// the header says how long the arrays are, so a new array or a changed order affects where
// everything after it is found.
void WriteCloth(CLeWriter& out, const MdwCloth& c) {
    // Bytes per vertex: three floats of position and two floats for each texture pair. With one
    // pair the stride is 20, so 40 floats are 40 * 4 / 20 = 8 vertices.
    uint32_t stride = 12 + 8 * c.texCoordCount;
    uint32_t vertexCount = WriterU32(c.vertices.size() * 4 / stride);
    out.U32(WriterU32(c.groupTable.size()));
    out.U32(WriterU32(c.transforms.size()));
    out.U32(c.materialIndex);
    out.U8(c.flags);
    out.F32(c.mass);
    out.U8(c.rigidness);
    out.U8(0);
    out.U8(c.texCoordCount);
    out.U16(vertexCount);
    out.U32(WriterU32(c.indices.size()));
    out.U32(c.lockCount);
    out.U32(WriterU32(c.colliders.size()));
    out.U16(WriterU32(c.softLocks.size()));
    // Only the lengths are counted, one per constraint. The matching pairs list must hold exactly
    // twice as many indices, since its own size is not written.
    out.U16(WriterU32(c.lengths[0].size()));
    out.U16(WriterU32(c.lengths[1].size()));
    out.U16(c.lodVertexCount);
    out.U32(WriterU32(c.lodIndices.size()));
    // Flag 0x40 asks for a group word for every vertex; without it just the locked vertices get
    // one. The flag is in the header too, so the number of words can be worked out from what was
    // written before.
    MdwPutClothMesh(out, c.groupTable, c.transforms, c.vertexGroups,
                    (c.flags & 0x40) ? vertexCount : c.lockCount, c.vertices);
    for (uint16_t index : c.indices)
        out.U16(index);
    MdwPutClothColliders(out, c.colliders);
    out.F32s(c.softLocks.data(), c.softLocks.size());
    // Each level's pairs are directly followed by that level's lengths, so level 1's pairs start
    // after level 0's lengths. An empty level adds nothing.
    for (uint32_t level = 0; level < 2; ++level) {
        for (uint16_t index : c.pairs[level])
            out.U16(index);
        out.F32s(c.lengths[level].data(), c.lengths[level].size());
    }
    for (uint16_t index : c.lodIndices)
        out.U16(index);
    // Neither this array nor transitionVertices has a count in the header, so their sizes must
    // agree with the vertex counts that are written there.
    out.F32s(c.barycentric.data(), c.barycentric.size());
    for (uint16_t index : c.transitionVertices)
        out.U16(index);
}

// Writes exactly 80 bytes: 16 + 4 + 4 + 4 + 8 + 12 + 24 + 8. MdwWriteGeometry multiplies by that
// size to get the cloud section's length, so a field added here must be added there as well.
void WriteEmitter(CLeWriter& out, const MdwEmitter& e) {
    out.Zeros(16);
    out.U8(e.linkPoint);
    out.Zeros(3);
    out.U32(e.kind);
    out.F32(e.period);
    out.F32s(e.range, 2);
    out.F32s(e.vector, 3);
    for (const float* range : e.ranges)
        out.F32s(range, 2);
    out.F32s(e.mass, 2);
}

// Writes the fixed records of all clouds first, then all emitters, then the obstacles as three
// columns of planes, drags and types. Each cloud's share is found by adding up the counts of the
// clouds before it, so every loop has to visit the clouds in the same order.
void WriteCloudSection(CLeWriter& out, const MdwGeometry& g) {
    for (const MdwCloud& c : g.clouds) {
        out.U32(c.flags);
        // The cast keeps the bit pattern, so the default slot of -1 is stored as 0xFFFFFFFF.
        out.U32(uint32_t(c.slot));
        out.U32(c.materialIndex);
        out.U32(c.scaleTableId);
        out.F32(c.scale);
        out.U32(0);
        out.F32(c.value);
        out.F32s(c.vectorA, 3);
        out.F32s(c.vectorB, 3);
        out.F32s(c.lifetime, 2);
        for (uint32_t word : c.flipbook)
            out.U32(word);
        out.F32(c.flipbookFps);
        // These two counts end the 88-byte cloud record and are what divides the shared emitter
        // and obstacle arrays between the clouds.
        out.U32(WriterU32(c.emitters.size()));
        out.U32(WriterU32(c.obstacles.size()));
    }
    for (const MdwCloud& c : g.clouds) {
        for (const MdwEmitter& e : c.emitters)
            WriteEmitter(out, e);
    }
    for (const MdwCloud& c : g.clouds) {
        for (const MdwObstacle& o : c.obstacles)
            out.F32s(o.plane, 4);
    }
    for (const MdwCloud& c : g.clouds) {
        for (const MdwObstacle& o : c.obstacles)
            out.F32(o.drag);
    }
    for (const MdwCloud& c : g.clouds) {
        for (const MdwObstacle& o : c.obstacles)
            out.U32(o.type);
    }
}

// Writes an 8-byte record per material, then the layers of all materials column by column. With
// materials of 2 and 1 layers each column has 3 entries, the first two belonging to the first
// material.
void WriteLayeredMaterials(CLeWriter& out, const MdwGeometry& g) {
    for (const MdwLayeredMtl& m : g.layeredMtls) {
        out.U8(m.flags);
        out.U8(m.shader);
        out.U32(m.colorTableId);
        out.U8(m.pixelShader);
        out.U8(WriterU32(m.layers.size()));
    }
    // Flattening once gives every column the same order. The pointers stay valid because g is not
    // changed while they are in use.
    std::vector<const MdwLayer*> layers;
    for (const MdwLayeredMtl& m : g.layeredMtls) {
        for (const MdwLayer& layer : m.layers)
            layers.push_back(&layer);
    }
    for (const MdwLayer* l : layers)
        out.U16(l->flags);
    for (const MdwLayer* l : layers)
        out.U8(uint8_t(l->texArray));
    for (const MdwLayer* l : layers)
        out.U32(l->transformHash);
    for (const MdwLayer* l : layers)
        out.U8(l->op);
    for (const MdwLayer* l : layers)
        out.U8(l->pathWord);
    // Any nonzero flag adds this column. The flag itself goes into the geometry header, and
    // WriteBinaryMaterials obeys the same one, so both kinds of material have the column or
    // neither does.
    if (g.slotColumnFlag) {
        for (const MdwLayer* l : layers)
            out.U8(l->slot);
    }
}

// Writes a fixed record per material, then one column at a time across all materials: texture
// references, constants, transforms. The three byte counts in each record tell how many entries of
// every column are its own.
void WriteBinaryMaterials(CLeWriter& out, const MdwGeometry& g) {
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        out.U8(m.flags);
        out.U8(m.fileIndex);
        out.U32(m.colorTableId);
        out.U8(WriterU32(m.texRefs.size()));
        out.U8(WriterU32(m.constants.size()));
        out.U8(WriterU32(m.transforms.size()));
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::TexRef& r : m.texRefs)
            out.U16(r.flags);
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::TexRef& r : m.texRefs)
            out.U8(r.pathWord);
    }
    if (g.slotColumnFlag) {
        for (const MdwBinaryMtl& m : g.binaryMtls) {
            for (const MdwBinaryMtl::TexRef& r : m.texRefs)
                out.U8(r.slot);
        }
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::Constant& c : m.constants)
            out.U32(c.flags);
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::Constant& c : m.constants)
            out.U32(c.tableId);
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        // The extra byte is the terminating zero that c_str() guarantees. No length is stored, so
        // the terminator is what separates one name from the next.
        for (const MdwBinaryMtl::Constant& c : m.constants)
            out.Append(c.name.c_str(), c.name.size() + 1);
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::Transform& t : m.transforms)
            out.U32(t.first);
    }
    for (const MdwBinaryMtl& m : g.binaryMtls) {
        for (const MdwBinaryMtl::Transform& t : m.transforms)
            out.U32(t.second);
    }
}

// Adds up what count returns for each item; an empty list gives 0. It supplies the header totals
// for arrays that are spread over several materials.
template <typename T, typename F>
size_t SumOf(const std::vector<T>& items, F count) {
    size_t sum = 0;
    for (const T& item : items)
        sum += count(item);
    return sum;
}

// Writes the index count, the vertex count, the indices and the positions, with no padding
// between. Three indices take 6 bytes, so the floats then begin 14 bytes into the record, which is
// not a multiple of four.
void WriteCollisionLayer(CLeWriter& out, const MdwCollisionLayer& layer) {
    out.U32(WriterU32(layer.indices.size()));
    out.U32(WriterU32(layer.positions.size() / 3));
    for (uint16_t index : layer.indices)
        out.U16(index);
    out.F32s(layer.positions.data(), layer.positions.size());
}

// A track: the key times, then the values.
void WriteKeys(CLeWriter& out, const std::vector<MdwPositionKey>& keys) {
    // No key count is written here. The caller has to write it beforehand, as MdwPutNodeTracks and
    // the texture animations do.
    for (const MdwPositionKey& key : keys)
        out.U32(uint32_t(key.time));
    for (const MdwPositionKey& key : keys)
        out.F32s(key.value, 3);
}

}   // namespace

// The three counts come first and are written even when they are zero, so a node without keys
// takes 6 bytes. Two position keys alone make 6 + 2 * 4 + 2 * 12 = 38 bytes. Rotations have loops
// of their own because their values are four floats, not three.
void MdwPutNodeTracks(CLeWriter& out, const MdwNode& n) {
    out.U16(WriterU32(n.positions.size()));
    out.U16(WriterU32(n.rotations.size()));
    out.U16(WriterU32(n.scales.size()));
    WriteKeys(out, n.positions);
    for (const MdwRotationKey& key : n.rotations)
        out.U32(uint32_t(key.time));
    for (const MdwRotationKey& key : n.rotations)
        out.F32s(key.value, 4);
    WriteKeys(out, n.scales);
}

std::vector<uint8_t> MdwNodeTracks(const MdwNode& node) {
    CLeWriter out;
    MdwPutNodeTracks(out, node);
    // The writer is local and done with, so its buffer is moved out rather than copied.
    return std::move(out.bytes);
}

// Writes each table as id, key count, times and raw values. The size of one value is not recorded,
// so values must hold the key count times the size that this kind of table uses, already in file
// byte order.
void MdwPutTables(CLeWriter& out, const std::vector<MdwTable>& tables) {
    for (const MdwTable& table : tables) {
        out.U32(table.id);
        out.U32(WriterU32(table.times.size()));
        for (int32_t time : table.times)
            out.U32(uint32_t(time));
        out.Append(table.values.data(), table.values.size());
    }
}

// Writes 16 bytes per cylinder and no count. The skeleton puts the count in its header, the
// collision chunk right before the records.
void MdwPutCylinders(CLeWriter& out, const std::vector<MdwCylinder>& cylinders) {
    for (const MdwCylinder& c : cylinders) {
        out.U32(c.set);
        out.F32(c.radius);
        out.F32(c.top);
        out.F32(c.bottom);
    }
}

void MdwPutLinkPoints(CLeWriter& out, const std::vector<MdwLinkPoint>& points) {
    for (const MdwLinkPoint& p : points) {
        out.U32(p.id);
        out.F32s(p.position, 3);
        out.U32(p.node);
        out.U32(p.visibility);
    }
}

// Writes 22 bytes per sequence, or 23 when skeletonIndex puts the index byte in front. The list is
// checked, not sorted, so the caller must bring it in ascending id order; equal ids pass the
// check.
void MdwPutSequences(CLeWriter& out, const std::vector<MdwSequence>& sequences,
                     bool skeletonIndex) {
    ASSERT_TEXT(
        std::is_sorted(sequences.begin(), sequences.end(),
                       [](const MdwSequence& a, const MdwSequence& b) { return a.id < b.id; }),
        "sequences sorted by id");
    for (const MdwSequence& q : sequences) {
        if (skeletonIndex)
            out.U8(q.skeletonIndex);
        out.U32(q.id);
        out.U32(uint32_t(q.start));
        out.U32(uint32_t(q.end));
        out.U8(q.firstEvent);
        out.U8(q.endEvent);
        out.U32(uint32_t(q.loopStart));
        out.F32(q.speed);
    }
}

// The node count sits between the three fixed words and the nodes, so the records differ in length
// and can only be walked from the first one on.
void MdwPutDeformerSets(CLeWriter& out, const std::vector<MdwDeformerSet>& sets) {
    for (const MdwDeformerSet& d : sets) {
        for (uint32_t word : d.words)
            out.U32(word);
        out.U32(WriterU32(d.nodes.size()));
        for (uint32_t node : d.nodes)
            out.U32(node);
    }
}

void MdwPutVisTracks(CLeWriter& out, const std::vector<MdwVisTrack>& tracks) {
    for (const MdwVisTrack& t : tracks) {
        out.U32(t.bit);
        out.U32(WriterU32(t.times.size()));
        // The initial state stands between the count and the times, so a track without times still
        // has its full 12-byte head.
        out.U32(t.initial);
        for (int32_t time : t.times)
            out.U32(uint32_t(time));
    }
}

// Writes the cloth arrays that follow the record header. The parameter groups, not the size of
// vertexGroups, decides how many group words appear: with groups 5 and two entries given, three
// zeros follow them, while entries beyond groups are left out.
void MdwPutClothMesh(CLeWriter& out, const std::vector<uint32_t>& groupTable,
                     const std::vector<uint32_t>& transforms,
                     const std::vector<uint32_t>& vertexGroups, uint32_t groups,
                     const std::vector<float>& vertices) {
    for (uint32_t count : groupTable)
        out.U32(count);
    for (uint32_t transform : transforms)
        out.U32(transform);
    for (uint32_t v = 0; v < groups; ++v)
        out.U32(v < vertexGroups.size() ? vertexGroups[v] : 0);
    out.F32s(vertices.data(), vertices.size());
}

void MdwPutClothColliders(CLeWriter& out, const std::vector<MdwClothCollider>& colliders) {
    for (const MdwClothCollider& collider : colliders) {
        out.U32(collider.transform);
        out.U32(collider.shape);
        out.F32s(collider.point, 3);
        out.F32s(collider.axis, 3);
        out.F32(collider.radius);
    }
}

void MdwPutSoundFileEvents(CLeWriter& out, const std::vector<MdwSoundFileEvent>& events) {
    for (const MdwSoundFileEvent& e : events) {
        out.U32(e.name);
        out.U32(e.kept);
        out.U32(e.key);
    }
}

// Builds the geometry chunk: a header with the counts and flags, then the sections in fixed order.
// The sections carry no tags, so their order and the header's counts are what locates them.
std::vector<uint8_t> MdwWriteGeometry(const MdwGeometry& g) {
    CLeWriter out;
    uint32_t layerCount =
        WriterU32(SumOf(g.layeredMtls, [](const MdwLayeredMtl& m) { return m.layers.size(); }));
    size_t cloudBytes = 0;
    uint32_t emitters = 0, obstacles = 0;
    for (const MdwCloud& c : g.clouds) {
        emitters += WriterU32(c.emitters.size());
        obstacles += WriterU32(c.obstacles.size());
    }
    // The sizes are those of a cloud record, an emitter and an obstacle in WriteCloudSection. One
    // cloud with two emitters and one obstacle gives 88 + 160 + 24 = 272 bytes. The value goes
    // into the header before the section exists, so it must match what is written later.
    if (!g.clouds.empty())
        cloudBytes = g.clouds.size() * 88 + emitters * 80 + obstacles * 24;
    out.U32(g.version);
    out.U32(0);
    // The bits are derived from the lists and not taken from the description, so they agree with
    // the tests below that write or skip the cloth and lightning sections.
    out.U32((g.cloths.empty() ? 0 : 0x20) | (g.lightnings.empty() ? 0 : 0x80));
    out.U32(g.wordA);
    out.U32(g.wordB);
    out.U32(0);
    // The layer, texture reference, constant and transform fields among these hold totals over all
    // materials, because those arrays are stored as shared columns. In the one-byte fields a total
    // can be at most 255.
    out.U8(WriterU32(g.layeredMtls.size()));
    out.U8(WriterU32(g.binaryMtls.size()));
    out.U16(
        WriterU32(SumOf(g.binaryMtls, [](const MdwBinaryMtl& m) { return m.constants.size(); })));
    out.U8(layerCount);
    out.U8(WriterU32(SumOf(g.binaryMtls, [](const MdwBinaryMtl& m) { return m.texRefs.size(); })));
    out.U16(
        WriterU32(SumOf(g.binaryMtls, [](const MdwBinaryMtl& m) { return m.transforms.size(); })));
    out.U32(g.slotColumnFlag);
    out.U32(g.classFlags);
    out.Zeros(8);
    out.U8(WriterU32(g.lights.size()));
    out.U8(WriterU32(g.streaks.size()));
    out.U8(WriterU32(g.streakEmitters.size()));
    out.U8(0);
    out.U32(WriterU32(cloudBytes));
    out.U32(WriterU32(g.clouds.size()));
    out.U32(emitters);
    out.U32(obstacles);
    out.U32(WriterU32(g.geosets.size()));
    out.U32(WriterU32(g.visLists.size()));
    out.U16(WriterU32(g.collisionLayers.size()));
    out.U16(WriterU32(g.extraEntries.size()));
    out.U16(WriterU32(g.lightAnims.size()));
    out.U16(WriterU32(g.lightnings.size()));

    for (const MdwLight& l : g.lights) {
        out.U8(l.kind);
        out.U8(l.red);
        out.U8(l.green);
        out.U8(l.blue);
        out.F32(l.intensity);
        out.F32(l.nearDistance);
        out.F32(l.farDistance);
        out.F32s(l.vector, 3);
    }
    for (const MdwLightAnim& a : g.lightAnims) {
        out.U32(a.lightId);
        out.U32(a.kept);
        // Only the times are counted. The colours must supply three bytes for each colour time,
        // and each values list one float for each of its times.
        out.U32(WriterU32(a.colorTimes.size()));
        for (const std::vector<float>& times : a.times)
            out.U32(WriterU32(times.size()));
        out.F32s(a.colorTimes.data(), a.colorTimes.size());
        out.Append(a.colors.data(), a.colors.size());
        for (uint32_t t = 0; t < 3; ++t) {
            out.F32s(a.times[t].data(), a.times[t].size());
            out.F32s(a.values[t].data(), a.values[t].size());
        }
    }
    WriteLayeredMaterials(out, g);
    WriteBinaryMaterials(out, g);
    if (!g.cloths.empty()) {
        // The size word comes before the records but is known only after them, so its place is
        // remembered and a zero holds it until Put32 fills it in.
        size_t sizeAt = out.Here();
        out.U32(0);
        out.U32(WriterU32(g.cloths.size()));
        for (const MdwCloth& c : g.cloths)
            WriteCloth(out, c);
        // The byte size of the records, as the expansion writes it.
        out.Put32(sizeAt, WriterU32(out.Here() - sizeAt - 8));
    }
    // Writes all lightning records, then every source, then every target. The two counts in each
    // record divide the shared arrays, so the three loops must keep the same order.
    if (!g.lightnings.empty()) {
        for (const MdwLightning& l : g.lightnings) {
            out.U32(l.flags);
            out.U32(l.materialIndex);
            out.F32s(l.lifetime, 2);
            out.F32(l.flickerRate);
            out.U32(l.segments);
            out.F32s(l.values, 4);
            out.U32(l.sourceCount);
            out.U32(l.targetCount);
        }
        for (const MdwLightning& l : g.lightnings) {
            for (uint32_t i = 0; i < l.sourceCount; ++i) {
                // The stated count rules, not the list: missing sources become zero records and
                // surplus ones are dropped. A sourceCount of 3 with one source writes that source
                // and two zero records of 24 bytes.
                MdwLightningEnd end = i < l.sources.size() ? l.sources[i] : MdwLightningEnd{};
                out.U32(end.linkPoint);
                out.U32(end.kind);
                out.F32(end.period);
                out.F32s(end.range, 2);
                out.U32(end.targetMask);
            }
        }
        for (const MdwLightning& l : g.lightnings) {
            for (uint32_t i = 0; i < l.targetCount; ++i) {
                // Targets are padded or cut like the sources, but take 16 bytes each, as period
                // and targetMask are left out.
                MdwLightningEnd end = i < l.targets.size() ? l.targets[i] : MdwLightningEnd{};
                out.U32(end.linkPoint);
                out.U32(end.kind);
                out.F32s(end.range, 2);
            }
        }
    }
    for (const MdwGeoset& geoset : g.geosets)
        WriteGeoset(out, geoset);
    for (const MdwCollisionLayer& layer : g.collisionLayers)
        WriteCollisionLayer(out, layer);
    for (const MdwCollisionLayer& entry : g.extraEntries) {
        // A zero word precedes each of these entries; the rest has the same layout as a collision
        // layer.
        out.U32(0);
        WriteCollisionLayer(out, entry);
    }
    for (const MdwStreak& s : g.streaks) {
        out.U32(s.kept);
        out.U32(s.materialIndex);
        out.U32(uint32_t(s.slot));
        out.U32(s.kept2);
    }
    for (const MdwStreakEmitter& e : g.streakEmitters) {
        out.U32(e.mode);
        out.U32(e.streak);
        out.U32(e.startLink);
        out.U32(e.endLink);
        out.F32s(e.position, 3);
        out.F32s(e.direction, 3);
        out.Zeros(28);
        out.F32(e.lifeTime);
        out.F32(e.period);
        out.F32(e.value);
        out.U32(e.colorTableId);
    }
    // The header holds the number of lists and each list starts with its own length, so an empty
    // list still takes 4 bytes.
    for (const auto& list : g.visLists) {
        out.U32(WriterU32(list.size()));
        for (const auto& entry : list) {
            out.U32(entry.first);
            out.U32(entry.second);
        }
    }
    WriteCloudSection(out, g);
    return out.Take();
}

// Builds the skeleton chunk: a header of values and counts, then the sections. The sections do not
// follow the order of the header's counts: sequences are counted second but written after the
// nodes, visibility tracks and sequence events.
std::vector<uint8_t> MdwWriteSkeleton(const MdwSkeleton& s) {
    CLeWriter out;
    out.U32(s.version);
    out.U32(0);
    out.U32(s.bits);
    out.U32(s.wordA);
    out.U32(s.wordB);
    out.U32(WriterU32(s.cylinders.size()));
    out.U32(WriterU32(s.sequences.size()));
    out.U32(s.wordC);
    out.F32(s.impostorDistance);
    out.U32(s.attachLinkPoint);
    out.F32(s.linkScale);
    out.U32(WriterU32(s.nodes.size()));
    out.U32(uint32_t(s.nodeWord));
    out.U32(WriterU32(s.linkPoints.size()));
    out.U32(WriterU32(s.visTracks.size()));
    out.U16(WriterU32(s.seqEvents.size()));
    out.U16(WriterU32(s.modelEvents.size()));
    out.U32(WriterU32(s.soundEvents.size()));
    out.U32(WriterU32(s.soundFileEvents.size()));
    out.U32(WriterU32(s.texAnims.size()));
    out.U32(0);
    out.U16(WriterU32(s.colorTables.size()));
    out.U16(WriterU32(s.deformerSets.size()));
    out.U8(WriterU32(s.scaleTables.size()));
    out.U8(WriterU32(s.scalarTables.size()));
    out.U8(WriterU32(s.byteTables.size()));
    out.U8(WriterU32(s.vectorTables.size()));

    MdwPutCylinders(out, s.cylinders);
    MdwPutLinkPoints(out, s.linkPoints);
    for (const MdwNode& n : s.nodes) {
        out.F32s(n.pivot, 3);
        out.U32(n.flags);
    }
    // The track blocks vary in length, so they come after the fixed 16-byte records of all nodes,
    // in the same node order.
    for (const MdwNode& n : s.nodes)
        MdwPutNodeTracks(out, n);
    MdwPutVisTracks(out, s.visTracks);
    // Times and values are separate columns. Three events take 12 bytes and then 3, and the
    // sequences follow without padding.
    for (const auto& event : s.seqEvents)
        out.U32(uint32_t(event.first));
    for (const auto& event : s.seqEvents)
        out.U8(event.second);
    MdwPutSequences(out, s.sequences, true);
    MdwPutDeformerSets(out, s.deformerSets);
    // The sequence numbers form a column of their own ahead of the remaining 18-byte records; both
    // loops must run over the events in the same order.
    for (const MdwSoundEvent& e : s.soundEvents)
        out.U32(e.sequence);
    for (const MdwSoundEvent& e : s.soundEvents) {
        out.U32(uint32_t(e.time));
        out.U32(e.name);
        out.F32(e.range);
        for (int16_t c : e.position)
            out.U16(uint16_t(c));
    }
    MdwPutSoundFileEvents(out, s.soundFileEvents);
    for (const MdwTexAnim& a : s.texAnims) {
        out.F32s(a.baseOffset, 3);
        out.U32(a.flags);
        out.U32(a.id);
    }
    // A second pass, since the fixed records of all animations come before the first track. Each
    // animation has two counts here, where a node has three.
    for (const MdwTexAnim& a : s.texAnims) {
        out.U16(WriterU32(a.positions.size()));
        out.U16(WriterU32(a.scales.size()));
        WriteKeys(out, a.positions);
        WriteKeys(out, a.scales);
    }
    // The kind of a table is given only by its place in this order, matched with the counts in the
    // header, so two of these calls cannot be swapped.
    MdwPutTables(out, s.colorTables);
    MdwPutTables(out, s.scaleTables);
    MdwPutTables(out, s.scalarTables);
    MdwPutTables(out, s.byteTables);
    MdwPutTables(out, s.vectorTables);
    for (const auto& event : s.modelEvents)
        out.U32(event.first);
    for (const auto& event : s.modelEvents) {
        // Works on a copy so that the payload can be made exactly 8 bytes: 3 bytes gain five
        // zeros, and anything past the eighth is cut off.
        std::vector<uint8_t> record = event.second;
        record.resize(8);
        out.Append(record.data(), 8);
    }
    return out.Take();
}

// Writes the number of names, then each name as 16-bit units with a zero unit after it. One name
// "ab" takes 4 + 4 + 2 = 10 bytes. An empty list gives no bytes at all, not a count of zero.
std::vector<uint8_t> MdwWriteNameList(const std::vector<std::u16string>& names) {
    CLeWriter out;
    if (names.empty())
        return {};
    out.U32(WriterU32(names.size()));
    for (const std::u16string& name : names) {
        for (char16_t unit : name)
            out.U16(unit);
        out.U16(0);
    }
    return out.Take();
}

std::vector<uint8_t> MdwWriteFile(const MdwChunks& chunks, uint8_t type) {
    HRiff riff = RiffCreate(type);
    for (const auto& chunk : chunks) {
        // The data is appended to the array the container hands out, between the begin and end
        // calls for the same id.
        TArray<uint8_t>* data = RiffChunkBeginWrite(riff, chunk.first);
        data->Append(chunk.second.data(), WriterU32(chunk.second.size()));
        RiffChunkEndWrite(riff, chunk.first);
    }
    TArray<uint8_t> image;
    RiffWrite(riff, &image);
    // The handle must last until RiffWrite has filled the image, and is released here because
    // nothing else in this function would do it.
    HandleRelease(riff);
    return std::vector<uint8_t>(image.begin(), image.end());
}

MdwChunks MdwExpandedChunks(const MdwModel& m) {
    MdwChunks chunks;
    if (m.hasGeometry)
        chunks.push_back({MDL_CHUNK_GEOMETRY, MdwWriteGeometry(m.geometry)});
    if (m.hasSkeleton)
        chunks.push_back({MDL_CHUNK_SKELETON, MdwWriteSkeleton(m.skeleton)});
    // The name lists are added even when they hold no bytes; geometry and skeleton depend on their
    // flags instead, so a default but enabled skeleton is still written.
    chunks.push_back({MDL_CHUNK_TEXTURE_NAMES, MdwWriteNameList(m.textureNames)});
    chunks.push_back({MDL_CHUNK_SOUND_NAMES, MdwWriteNameList(m.soundNames)});
    chunks.push_back({MDL_CHUNK_LINEAGE, MdwWriteNameList(m.lineage)});
    chunks.push_back({MDL_CHUNK_MATERIAL_NAMES, MdwWriteNameList(m.materialNames)});
    chunks.push_back({MDL_CHUNK_SECOND_NAMES, MdwWriteNameList(m.secondNames)});
    return chunks;
}

// Each chunk begins with a fixed word, and the list chunks follow it with their count. Empty lists
// get no chunk, but the class flags depend on their own switch, so a default description still
// yields one 12-byte chunk.
MdwChunks MdwCollisionChunks(const MdwCollision& c) {
    MdwChunks chunks;
    if (c.hasClassFlags) {
        CLeWriter out;
        out.U32(1);
        out.U32(c.geometryClassFlags);
        out.U32(c.skeletonClassFlags);
        chunks.push_back({MDL_CHUNK_CLASS_FLAGS, out.Take()});
    }
    if (!c.pathPoints.empty()) {
        CLeWriter out;
        out.U32(2);
        out.U32(WriterU32(c.pathPoints.size()));
        for (const MdwPathPoint& p : c.pathPoints) {
            // The 16-byte record has its own field order, id first, which differs from the order
            // in the struct.
            out.U8(p.id);
            out.U8(p.flags);
            out.U8(p.kind);
            out.U8(p.linkId);
            out.F32s(p.position, 3);
        }
        chunks.push_back({MDL_CHUNK_PATH_POINTS, out.Take()});
    }
    if (!c.cylinders.empty()) {
        CLeWriter out;
        out.U32(1);
        out.U32(WriterU32(c.cylinders.size()));
        MdwPutCylinders(out, c.cylinders);
        chunks.push_back({MDL_CHUNK_CYLINDERS, out.Take()});
    }
    if (!c.hulls.empty()) {
        CLeWriter out;
        out.U32(1);
        out.U32(WriterU32(c.hulls.size()));
        for (const MdwHull& hull : c.hulls) {
            out.U32(hull.kind);
            // Four floats make a plane, so 24 floats are counted as 6 planes. The list should be a
            // multiple of four long, because all its floats are written whatever the count says.
            out.U32(WriterU32(hull.planes.size() / 4));
            out.F32s(hull.planes.data(), hull.planes.size());
        }
        chunks.push_back({MDL_CHUNK_HULLS, out.Take()});
    }
    return chunks;
}

std::vector<uint8_t> MdwWriteExpanded(const MdwModel& model) {
    return MdwWriteFile(MdwExpandedChunks(model));
}

std::vector<uint8_t> MdwWriteCollision(const MdwCollision& collision) {
    return MdwWriteFile(MdwCollisionChunks(collision));
}

// Puts the collision chunks after the expanded ones in a single file. The loop keeps the temporary
// list alive until it ends, so each chunk's data can be moved out of it instead of copied.
std::vector<uint8_t> MdwWriteCombined(const MdwModel& model) {
    MdwChunks chunks = MdwExpandedChunks(model);
    for (auto& chunk : MdwCollisionChunks(model.collision))
        chunks.push_back(std::move(chunk));
    return MdwWriteFile(chunks);
}
