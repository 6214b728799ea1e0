/*
 * Turns a model description into the downloaded form of a model file: geometry and skeleton are
 * compressed, and other data is wrapped in numbered chunks. The skeleton starts from the expanded
 * header with a new flags word, then appends its sections in a fixed order, the optional ones only
 * when their bit is set. Key times are coded as the error of a linear prediction and rotations as
 * differences between angle words, both in a variable number of bytes. MdwWriteCompressed gathers
 * the chunks and hands them to the file writer.
 */
#include "tools/model/ModelCompressFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/MdlLoad.h"
#include "tools/LeWriter.h"
#include "tools/model/ModelCompress.h"
#include "tools/model/ModelWriterInt.h"

namespace {

constexpr double ANGLE_STEP = 9.587526437826455e-05;   // 2 pi / 65535
// Single-precision pi widened to double, a little above the true value, so an angle of -pi still
// gives a sum of at least 0.
constexpr double PI = 3.1415927410125732;
constexpr uint32_t SOUND_NO_SEQUENCE_INDEX = 0x10000;
constexpr uint32_t SOUND_NO_SEQUENCE_ID = 0xd3bdf2c9u;

uint32_t Count(size_t size) {
    return uint32_t(size);
}

template <typename Key>
std::vector<uint32_t> Times(const std::vector<Key>& keys) {
    std::vector<uint32_t> times;
    for (const Key& key : keys)
        times.push_back(uint32_t(key.time));
    return times;
}

void PutPositionKeys(CLeWriter& out, const std::vector<MdwPositionKey>& keys) {
    MdwPutKeyTimes(&out.bytes, Times(keys));
    for (const MdwPositionKey& key : keys)
        out.F32s(key.value, 3);
}

void PutTables(CLeWriter& out, const std::vector<MdwTable>& tables) {
    out.U32(Count(tables.size()));
    MdwPutTables(out, tables);
}

std::vector<uint8_t> VersionedList(uint32_t version, const std::vector<std::u16string>& names) {
    std::vector<uint8_t> list = MdwWriteNameList(names);
    if (list.empty())
        return {};
    CLeWriter out;
    out.U32(version);
    out.Append(list.data(), list.size());
    return out.Take();
}

std::vector<uint8_t> UiImageChunk(const std::vector<uint8_t>& image) {
    if (image.empty())
        return {};
    CLeWriter out;
    out.U32(1);
    out.U32(0);
    out.U32(1);
    out.U32(16);
    out.Append(image.data(), image.size());
    return out.Take();
}

}   // namespace

// Each time is predicted from the two before it, so evenly spaced keys soon cost one byte each: 0,
// 100, 200, 300 give errors 0, 100, 0, 0 and the bytes 40, e4 01, 40, 40 in hex. The first byte
// holds six bits of magnitude, 0x40 for a non-negative error and 0x80 when more bytes follow.
void MdwPutKeyTimes(std::vector<uint8_t>* out, const std::vector<uint32_t>& times) {
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t value : times) {
        int64_t delta = int64_t(value) - (int64_t(last1) + (int64_t(last1) - int64_t(last2)));
        // The decoder works modulo 2^32: the shorter way round is the code.
        delta = int64_t(int32_t(uint32_t(delta)));
        uint32_t magnitude = uint32_t(delta < 0 ? -delta : delta);
        uint8_t byte = uint8_t((magnitude & 0x3f) | (delta >= 0 ? 0x40 : 0));
        magnitude >>= 6;
        // Three groups of seven bits on top of the first six reach bit 26; what is left of a
        // 32-bit magnitude, at most five bits, goes into a fifth byte without a continue bit.
        for (int step = 0; step < 3 && magnitude; ++step) {
            out->push_back(byte | 0x80);
            byte = uint8_t(magnitude & 0x7f);
            magnitude >>= 7;
        }
        if (magnitude) {
            out->push_back(byte | 0x80);
            byte = uint8_t(magnitude);
        }
        out->push_back(byte);
        last2 = last1;
        last1 = value;
    }
}

// Here 0x40 marks a negative delta, the opposite of MdwPutKeyTimes. The difference wraps at 16
// bits, so from 65530 to 10 is +16, and three bytes are enough: 32768 after 0 is coded as -32768,
// bytes c0 80 04 in hex.
void MdwPutSignedDelta(std::vector<uint8_t>* out, uint16_t value, uint16_t previous) {
    int32_t delta = int16_t(uint16_t(value - previous));
    uint32_t magnitude = uint32_t(delta < 0 ? -delta : delta);
    uint8_t byte = uint8_t((magnitude & 0x3f) | (delta < 0 ? 0x40 : 0));
    if (magnitude >> 6) {
        out->push_back(byte | 0x80);
        byte = uint8_t((magnitude >> 6) & 0x7f);
        if (magnitude >> 13) {
            out->push_back(byte | 0x80);
            byte = uint8_t(magnitude >> 13);
        }
    }
    out->push_back(byte);
}

// Goes through the rotation matrix of a unit quaternion to three angles within -pi..pi, then
// spreads that range over 0..65535; the identity gives 32768 three times.
void MdwAngleWords(const float q[4], uint16_t words[3]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double r00 = 1 - 2 * (y * y + z * z), r01 = 2 * (x * y + z * w), r02 = 2 * (x * z - y * w);
    double r12 = 2 * (y * z + x * w), r22 = 1 - 2 * (x * x + y * y);
    // Rounding can push the sine slightly past 1, where asin returns NaN, hence the clamp.
    double angles[3] = {std::atan2(r12, r22), std::asin(std::clamp(-r02, -1.0, 1.0)),
                        std::atan2(r01, r00)};
    for (int i = 0; i < 3; ++i)
        words[i] = uint16_t(std::clamp(std::lround((angles[i] + PI) / ANGLE_STEP), 0L, 65535L));
}

std::vector<uint8_t> MdwCompressSkeleton(const MdwSkeleton& s) {
    uint32_t flags = s.bits & 0x7;
    flags |= s.linkPoints.empty() ? 0 : 0x8;
    flags |= s.nodes.empty() ? 0 : 0x10;
    flags |= s.texAnims.empty() ? 0 : 0x20;
    flags |= s.colorTables.empty() ? 0 : 0x40;
    flags |= s.visTracks.empty() ? 0 : 0x80;
    flags |= s.seqEvents.empty() ? 0 : 0x100;
    flags |= s.soundEvents.empty() && s.soundFileEvents.empty() ? 0 : 0x200;
    flags |= s.scaleTables.empty() ? 0 : 0x400;
    flags |= s.scalarTables.empty() ? 0 : 0x800;
    flags |= s.vectorTables.empty() ? 0 : 0x1000;
    flags |= s.byteTables.empty() ? 0 : 0x2000;
    flags |= s.deformerSets.empty() ? 0 : 0x4000;
    flags |= s.modelEvents.empty() ? 0 : 0x8000;

    // The leading 44 bytes are the expanded header's.
    CLeWriter out;
    out.bytes = MdwWriteSkeleton(s);
    out.bytes.resize(44);
    out.Put32(8, flags);
    MdwPutCylinders(out, s.cylinders);
    if (flags & 0x8) {
        out.U32(Count(s.linkPoints.size()));
        MdwPutLinkPoints(out, s.linkPoints);
    }
    if (flags & 0x10) {
        out.U32(Count(s.nodes.size()));
        out.U32(uint32_t(s.nodeWord));
        for (const MdwNode& n : s.nodes) {
            out.F32s(n.pivot, 3);
            out.U32(n.flags);
            out.U16(Count(n.positions.size()));
            out.U16(Count(n.rotations.size()));
            out.U16(Count(n.scales.size()));
            PutPositionKeys(out, n.positions);
            MdwPutKeyTimes(&out.bytes, Times(n.rotations));
            // Deltas restart from 0 at every node, and each of the three words has its own
            // predecessor, so a node's keys can be decoded without the node before it.
            uint16_t previous[3] = {0, 0, 0};
            for (const MdwRotationKey& key : n.rotations) {
                uint16_t words[3];
                MdwAngleWords(key.value, words);
                for (int i = 0; i < 3; ++i) {
                    MdwPutSignedDelta(&out.bytes, words[i], previous[i]);
                    previous[i] = words[i];
                }
            }
            PutPositionKeys(out, n.scales);
        }
    }
    if (flags & 0x100) {
        out.U32(Count(s.seqEvents.size()));
        for (const auto& event : s.seqEvents)
            out.U32(uint32_t(event.first));
        for (const auto& event : s.seqEvents)
            out.U8(event.second);
    }
    MdwPutSequences(out, s.sequences, false);
    if (flags & 0x4000) {
        out.U32(Count(s.deformerSets.size()));
        MdwPutDeformerSets(out, s.deformerSets);
    }
    if (flags & 0x200) {
        out.U32(Count(s.soundEvents.size()));
        out.U32(Count(s.soundFileEvents.size()));
        for (const MdwSoundEvent& e : s.soundEvents) {
            uint32_t id = e.sequence, sub = 0;
            if (e.sequence == SOUND_NO_SEQUENCE_INDEX) {
                id = SOUND_NO_SEQUENCE_ID;
            } else if (e.sequence < s.sequences.size()) {
                id = s.sequences[e.sequence].id;
                // Ids can repeat in neighbouring sequences, so the event names the id and how many
                // directly preceding sequences share it: with ids 7, 7, 9, index 1 becomes id 7,
                // sub 1. The bound on sub stops the walk at sequence 0.
                while (sub < e.sequence && s.sequences[e.sequence - sub - 1].id == id)
                    ++sub;
            }
            out.U32(uint32_t(e.time));
            out.U32(id);
            out.U8(sub);
            out.U8(e.name);
            out.F32(e.range);
            for (int16_t c : e.position)
                out.U16(uint16_t(c));
        }
        MdwPutSoundFileEvents(out, s.soundFileEvents);
    }
    // The order of the sections is not the order of their bits: 0x40 comes before 0x20 and 0x2000
    // before 0x1000, so a new section needs a fixed place as well as a bit.
    if (flags & 0x40)
        PutTables(out, s.colorTables);
    if (flags & 0x20) {
        out.U32(Count(s.texAnims.size()));
        out.U32(0);
        for (const MdwTexAnim& a : s.texAnims) {
            out.F32s(a.baseOffset, 3);
            out.U32(a.flags);
            out.U32(a.id);
            out.U16(Count(a.positions.size()));
            out.U16(Count(a.scales.size()));
            PutPositionKeys(out, a.positions);
            PutPositionKeys(out, a.scales);
        }
    }
    if (flags & 0x800)
        PutTables(out, s.scalarTables);
    if (flags & 0x2000)
        PutTables(out, s.byteTables);
    if (flags & 0x1000)
        PutTables(out, s.vectorTables);
    if (flags & 0x8000) {
        out.U32(Count(s.modelEvents.size()));
        for (const auto& event : s.modelEvents)
            out.U32(event.first);
        // The first pass writes element 0 of each event's second member, the second pass element
        // 4; where it is too short, a 0 keeps one byte per event in each pass.
        for (int half = 0; half < 2; ++half) {
            for (const auto& event : s.modelEvents)
                out.U8(event.second.size() > size_t(half * 4) ? event.second[half * 4] : 0);
        }
    }
    if (flags & 0x80) {
        out.U32(Count(s.visTracks.size()));
        MdwPutVisTracks(out, s.visTracks);
    }
    if (flags & 0x400)
        PutTables(out, s.scaleTables);
    return out.Take();
}

MdwChunks MdwCompressedChunks(const MdwModel& m, const MdwCompressedExtras& extras) {
    MdwChunks chunks;
    if (m.hasGeometry)
        chunks.push_back({3000, MdwWriteCompressedGeometry(m.geometry)});
    if (m.hasSkeleton)
        chunks.push_back({3001, MdwCompressSkeleton(m.skeleton)});
    MdwChunks collision = MdwCollisionChunks(m.collision);
    // The collision chunks are walked twice so that ids stay in rising order, path points before
    // the name lists and hulls after them. Collision chunks of another kind are left out.
    for (auto& chunk : collision) {
        if (chunk.first == MDL_CHUNK_PATH_POINTS)
            chunks.push_back({3002, chunk.second});
    }
    chunks.push_back({3003, VersionedList(1, m.textureNames)});
    chunks.push_back({3004, VersionedList(1, m.soundNames)});
    chunks.push_back({3005, VersionedList(1, m.lineage)});
    for (auto& chunk : collision) {
        if (chunk.first == MDL_CHUNK_HULLS)
            chunks.push_back({3007, chunk.second});
    }
    chunks.push_back({3008, VersionedList(1, m.materialNames)});
    chunks.push_back({3009, VersionedList(1, m.secondNames)});
    chunks.push_back({4003, UiImageChunk(extras.uiImage)});
    chunks.push_back({4010, UiImageChunk(extras.uiImageSecond)});
    return chunks;
}

std::vector<uint8_t> MdwWriteCompressed(const MdwModel& model, uint8_t type,
                                        const MdwCompressedExtras& extras) {
    return MdwWriteFile(MdwCompressedChunks(model, extras), type);
}
