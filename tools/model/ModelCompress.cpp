// The compressed geometry writer. The sections the expansion copies are cut out of the expanded
// chunk the model writer makes, so both forms always agree; only geosets are encoded here.
#include "tools/model/ModelCompress.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/Bytes.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlFvf.h"
#include "tools/LeWriter.h"

namespace {

uint32_t U32(size_t n) {
    return uint32_t(n);
}

// Maps [-1, 1] onto 0..top, where scale is half of top. For top 0xffff, -1 gives 0, 0 gives
// 32767.5 rounded up to 32768, and 1 gives 65535; values outside the range are clamped first so
// that the unsigned cast gets no negative number.
uint32_t Quantise(float value, float scale, uint32_t top) {
    float q = std::round((std::clamp(value, -1.0f, 1.0f) + 1.0f) * scale);
    return std::min(uint32_t(q), top);
}

// Encodes one geoset from its description, not from the expanded bytes. Only index list 0 is
// written. The counts go ahead of the arrays they size, so a change to an array's length must
// reach its count as well.
void WriteCompressedGeoset(CLeWriter& out, const MdwGeoset& g, const MdwCompressOptions& options,
                           bool first) {
    uint32_t vertexCount = U32(g.positions.size() / 3);
    std::vector<uint16_t> indices = g.indices[0];
    if (first && options.damage == MdwDamage::INDEX_PAST_VERTICES)
        indices[0] = uint16_t(vertexCount);
    std::vector<uint32_t> nodes;
    for (const std::vector<uint32_t>& group : g.groupNodes)
        nodes.insert(nodes.end(), group.begin(), group.end());
    out.U32(options.geosetFlags);
    out.U16(g.materialIndex);
    out.U16(0);
    out.U32(U32(indices.size()));
    out.U32(vertexCount);
    out.U32(U32(g.texCoords.size()));
    out.U32(U32(g.groupNodes.size()));
    out.U32(U32(nodes.size()));
    out.U32(U32(g.seams.size()));
    for (uint16_t index : indices)
        out.U16(index);
    out.F32s(g.positions.data(), g.positions.size());
    for (uint32_t v = 0; v < vertexCount; ++v) {
        static const float up[3] = {0, 0, 1};
        out.U32(MdwPackNormal(g.normals.empty() ? up : &g.normals[3 * v]));
    }
    // The coordinate sets are joined end to end, first every pair of set 0, then set 1, and split
    // into one U and one V stream. A run can therefore cross from one set into the next.
    std::vector<float> us, vs;
    for (const std::vector<float>& set : g.texCoords) {
        for (size_t k = 0; k + 1 < set.size(); k += 2) {
            us.push_back(set[k]);
            vs.push_back(set[k + 1]);
        }
    }
    std::vector<uint16_t> fractionU, fractionV;
    MdwCoordRuns runsU, runsV;
    MdwSplitCoords(us, &fractionU, &runsU);
    MdwSplitCoords(vs, &fractionV, &runsV);
    // Shortens the U runs by one element in total. A last run of length 1 is removed whole with
    // its integer, so the fault adds no run of length 0 and both lists stay equally long.
    if (first && options.damage == MdwDamage::SHORT_RUNS && !runsU.lengths.empty()) {
        if (runsU.lengths.back() > 1) {
            --runsU.lengths.back();
        } else {
            runsU.lengths.pop_back();
            runsU.integers.pop_back();
        }
    }
    out.U16(U32(runsU.lengths.size()));
    out.U16(U32(runsV.lengths.size()));
    for (uint16_t length : runsU.lengths)
        out.U16(length);
    for (uint16_t length : runsV.lengths)
        out.U16(length);
    for (int16_t integer : runsU.integers)
        out.U16(uint16_t(integer));
    for (int16_t integer : runsV.integers)
        out.U16(uint16_t(integer));
    for (size_t k = 0; k < fractionU.size(); ++k) {
        out.U16(fractionU[k]);
        out.U16(fractionV[k]);
    }
    for (size_t group = 0; group < g.groupNodes.size(); ++group) {
        uint32_t run = group < g.groupVertexCounts.size() ? g.groupVertexCounts[group] : 0;
        out.U16(std::min(run, std::min(vertexCount, 0xffffu)));
    }
    for (const std::vector<uint32_t>& group : g.groupNodes)
        out.U8(U32(group.size()));
    for (uint32_t node : nodes)
        out.U8(node);
    for (size_t k = 0; k < g.seams.size(); ++k) {
        const MdwGeoset::Seam& seam = g.seams[k];
        bool damage = first && k == 0 && options.damage == MdwDamage::PINNED_PAST_VERTICES;
        out.U32(damage ? vertexCount : seam.vertex);
        out.U32(seam.keyA);
        out.U32(seam.keyB);
    }
}

// The bytes of one expanded geoset, from its own counts.
size_t ExpandedGeosetBytes(const uint8_t* p) {
    // Three index counts, of which the second and third add indices only when they differ from the
    // count before: 36, 36, 36 takes 36 indices, and 36, 18, 18 takes 36 + 18 = 54.
    uint32_t counts[3] = {BytesGetLe32(p + 4), BytesGetLe32(p + 8), BytesGetLe32(p + 12)};
    size_t indices = counts[0] + (counts[1] != counts[0] ? counts[1] : 0) +
                     (counts[2] != counts[1] ? counts[2] : 0);
    size_t stride = GrFvfVertexSize(MdlFvfToGrFvf(BytesGetLe32(p + 20)));
    return 36 + indices * 2 + size_t(BytesGetLe32(p + 16)) * stride +
           size_t(BytesGetLe32(p + 24)) * 4 + size_t(BytesGetLe32(p + 28)) * 4 +
           size_t(BytesGetLe32(p + 32)) * 12;
}

// The cloth section: the options' packed cloths, or else the geometry's own packed.
void AppendPackedCloths(CLeWriter& out, const MdwGeometry& g, const MdwCompressOptions& options) {
    std::vector<MdwPackedCloth> packed;
    for (const MdwCloth& cloth : g.cloths)
        packed.push_back(MdwPackCloth(cloth));
    std::vector<uint8_t> section =
        MdwWritePackedCloths(options.cloths ? *options.cloths : packed, options.clothDamage);
    out.Append(section.data(), section.size());
}

}   // namespace

uint32_t MdwPackNormal(const float* vector) {
    // The up vector (0, 0, 1) becomes x 0x8000, y 0x4000 and a clear sign bit, together
    // 0x40008000. The size of z is not kept; it follows from x and y only for unit input.
    uint32_t a = Quantise(vector[0], 65535.0f / 2.0f, 0xffff);
    uint32_t b = Quantise(vector[1], 32767.0f / 2.0f, 0x7fff) | (vector[2] < 0.0f ? 0x8000 : 0);
    return a | b << 16;
}

void MdwSplitCoords(const std::vector<float>& values, std::vector<uint16_t>* fractions,
                    MdwCoordRuns* runs) {
    // Floor keeps the fraction non-negative: 1.25 gives integer 1 and fraction 16384, -0.25 gives
    // integer -1 and fraction 49151. The values 0.5, 0.75, 1.25 make runs of length 2 and 1 with
    // integers 0 and 1. Integer parts have to fit in 16 signed bits, and results are appended to
    // what the outputs already hold.
    for (float value : values) {
        float integer = std::floor(value);
        fractions->push_back(uint16_t(std::lround((value - integer) * 65535.0f)));
        // A run also ends at 0xffff elements, the most its 16-bit length can hold; the next one
        // then repeats the same integer.
        if (runs->integers.empty() || runs->integers.back() != int16_t(integer) ||
            runs->lengths.back() == 0xffff) {
            runs->integers.push_back(int16_t(integer));
            runs->lengths.push_back(0);
        }
        ++runs->lengths.back();
    }
}

std::vector<uint8_t> MdwWriteCompressedGeometry(const MdwGeometry& g,
                                                const MdwCompressOptions& options) {
    // Cloths are written packed, so they are taken out before expanding; otherwise their expanded
    // bytes would stand in the body and throw the running offset off.
    MdwGeometry withoutCloths = g;
    withoutCloths.cloths.clear();
    std::vector<uint8_t> expanded = MdwWriteGeometry(withoutCloths);
    const uint8_t* h = expanded.data();
    // The body starts after an 84-byte header. From here on this offset has to pass every section
    // of the expanded chunk in its order, whether copied or skipped, since each cut begins where
    // the last one ended.
    size_t at = 84;
    // Cuts the next `bytes` of the expanded chunk's body.
    auto cut = [&](size_t bytes) {
        std::vector<uint8_t> piece(expanded.begin() + long(at),
                                   expanded.begin() + long(at + bytes));
        at += bytes;
        return piece;
    };
    uint32_t standardMtls = h[24], binaryMtls = h[25], constants = BytesGetLe16(h + 26);
    uint32_t textures = h[28], binaryTextures = h[29], pairs = BytesGetLe16(h + 30);
    uint32_t addressColumn = BytesGetLe32(h + 32);

    CLeWriter out;
    // The first 48 bytes serve as the new header; the words at 40 and 44 take the limits, and the
    // flags at 8 are patched near the end, once every section has set its bit.
    out.bytes.assign(expanded.begin(), expanded.begin() + 48);
    uint32_t flags = 0;
    for (const MdwGeoset& geoset : g.geosets)
        flags |= geoset.forceGroup ? 0x1 : 0;
    out.Put32(40, std::bit_cast<uint32_t>(options.limits[0]));
    out.Put32(44, std::bit_cast<uint32_t>(options.limits[1]));
    if (!g.lights.empty()) {
        flags |= 0x2;
        out.U32(U32(g.lights.size()));
        std::vector<uint8_t> piece = cut(g.lights.size() * 28);
        out.Append(piece.data(), piece.size());
    }
    if (!g.lightAnims.empty()) {
        flags |= 0x40;
        out.U32(U32(g.lightAnims.size()));
        for (size_t k = 0; k < g.lightAnims.size(); ++k) {
            const uint8_t* e = expanded.data() + at;
            size_t bytes =
                24 + size_t(BytesGetLe32(e + 8)) * 7 +
                (size_t(BytesGetLe32(e + 12)) + BytesGetLe32(e + 16) + BytesGetLe32(e + 20)) * 8;
            std::vector<uint8_t> piece = cut(bytes);
            out.Append(piece.data(), piece.size());
        }
    }
    if (standardMtls) {
        std::vector<uint8_t> piece =
            cut(standardMtls * 8 + textures * 9 + (addressColumn ? textures : 0));
        out.Append(piece.data(), piece.size());
    }
    if (binaryMtls) {
        size_t start = at;
        at += binaryMtls * 9 + binaryTextures * (addressColumn ? 4 : 3) + constants * 8;
        // Each constant has a zero-terminated string here, so the size of this part is found only
        // by scanning for the terminators.
        for (uint32_t k = 0; k < constants; ++k) {
            while (expanded[at])
                ++at;
            ++at;
        }
        at += pairs * 8;
        out.Append(expanded.data() + start, at - start);
    }
    if (!g.cloths.empty() || options.cloths) {
        flags |= 0x20;
        AppendPackedCloths(out, g, options);
    }
    if (!g.lightnings.empty()) {
        flags |= 0x80;
        uint32_t sources = 0, targets = 0;
        for (const MdwLightning& l : g.lightnings) {
            sources += l.sourceCount;
            targets += l.targetCount;
        }
        out.U32(U32(g.lightnings.size()));
        out.U32(sources);
        out.U32(targets);
        std::vector<uint8_t> piece = cut(g.lightnings.size() * 48 + sources * 24 + targets * 16);
        out.Append(piece.data(), piece.size());
    }
    if (!g.geosets.empty()) {
        flags |= 0x8;
        out.U32(U32(g.geosets.size()));
        for (size_t k = 0; k < g.geosets.size(); ++k) {
            WriteCompressedGeoset(out, g.geosets[k], options, k == 0);
            // The expanded geoset is stepped over, not copied, so that the collision layers behind
            // it are cut at the right place.
            at += ExpandedGeosetBytes(expanded.data() + at);
        }
    }
    auto layers = [&](uint32_t flag, size_t count, size_t headerBytes) {
        if (!count)
            return;
        flags |= flag;
        out.U32(U32(count));
        for (size_t k = 0; k < count; ++k) {
            // The two counts are the last 8 bytes of the entry header, which is why both header
            // sizes work. With 8 header bytes and counts 36 and 24 the entry takes 8 + 72 + 288 =
            // 368 bytes.
            const uint8_t* e = expanded.data() + at + headerBytes - 8;
            std::vector<uint8_t> piece =
                cut(headerBytes + size_t(BytesGetLe32(e)) * 2 + size_t(BytesGetLe32(e + 4)) * 12);
            out.Append(piece.data(), piece.size());
        }
    };
    layers(0x10, g.collisionLayers.size(), 8);
    layers(0x400, g.extraEntries.size(), 12);
    if (!g.streaks.empty() || !g.streakEmitters.empty()) {
        flags |= 0x200;
        out.U32(U32(g.streaks.size()));
        out.U32(U32(g.streakEmitters.size()));
        std::vector<uint8_t> piece = cut(g.streaks.size() * 16 + g.streakEmitters.size() * 84);
        out.Append(piece.data(), piece.size());
    }
    if (!g.visLists.empty()) {
        flags |= 0x100;
        out.U32(U32(g.visLists.size()));
        for (const auto& list : g.visLists) {
            std::vector<uint8_t> piece = cut(4 + list.size() * 8);
            out.Append(piece.data(), piece.size());
        }
    }
    if (!g.clouds.empty()) {
        flags |= 0x4;
        // The word at 52 is the byte size of the cloud data as well as the first of the four words
        // copied.
        out.U32(BytesGetLe32(h + 52));
        out.U32(BytesGetLe32(h + 56));
        out.U32(BytesGetLe32(h + 60));
        out.U32(BytesGetLe32(h + 64));
        std::vector<uint8_t> piece = cut(BytesGetLe32(h + 52));
        out.Append(piece.data(), piece.size());
    }
    out.Put32(8, flags);
    if (options.damage == MdwDamage::TRAILING_BYTE)
        out.U8(0);
    return out.Take();
}
