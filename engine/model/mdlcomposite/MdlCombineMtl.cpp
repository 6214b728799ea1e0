// Combined materials: which parts share a material (and so a ComboSet), the texture and material
// file names of every file gathered into one list each, and the combined material tables.
// Equal materials are found by a hash of their words and then compared field by field; the
// fields the build binds later (colour table and texture matrix indices) take no part.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "engine/model/mdlcomposite/MdlCombineInt.h"

namespace MdlCombine {

namespace {

// The low seven bits of a path word index the source file's own name list: 0x185 & 0x7F gives name
// 5.
constexpr uint32_t PATH_INDEX_MASK = 0x7F;
constexpr uint32_t SLOT_MASK = 0x1F;

// Rotating after each XOR makes the order of layers or textures count in the hash, and no bits are
// lost: 0x20000001 becomes 9, its top set bit coming round to bit 0.
uint32_t Rotate(uint32_t h) {
    return std::rotl(h, 3);
}

// An empty name counts as relative. That test has to come first, since name[1] would otherwise be
// read past the terminator of an empty string.
bool IsRelative(const char16_t* name) {
    return !name[0] || (name[0] != u'/' && name[0] != u'\\' && name[1] != u':');
}

// The name as the combined geometry keeps it: a loose file's relative names get its folder.
std::u16string FullName(const ModelGeometry* source, const char16_t* name) {
    std::u16string full;
    if ((source->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE) && IsRelative(name)) {
        std::u16string file = source->m_name;
        // Either separator ends the folder, and it stays in the result: file "a/b/c.mdl" with name
        // "d.tex" gives "a/b/d.tex". A file name without a separator leaves the folder empty, so
        // the name is kept as it stands.
        size_t cut = file.find_last_of(u"/\\");
        if (cut != std::u16string::npos)
            full = file.substr(0, cut + 1);
    }
    return full + name;
}

// Guards the arrays indexed by blit slot (slotPath, slotUsed, blitTextures). The masked slot can
// reach 31, so test it here before using it as an index.
bool IsBlitSlot(uint32_t slotWord) {
    return (slotWord & SLOT_MASK) < MODEL_NUM_TEX_BLITIDS;
}

// The combined texture name index of one layer or texture reference; NONE refuses the file.
uint32_t ResolveTexture(ComboTable& table, const ModelGeometry* source, uint32_t slotWord,
                        uint32_t pathWord) {
    uint32_t slot = slotWord & SLOT_MASK;
    // The first layer or reference that names a blit slot settles its path for the whole combine;
    // later ones get the same index and their own path word is not looked at. Slots start at -1
    // because 0 is a valid index.
    if (IsBlitSlot(slotWord) && table.slotPath[slot] >= 0)
        return uint32_t(table.slotPath[slot]);
    uint32_t raw = pathWord & PATH_INDEX_MASK;
    // Must precede the lookup below, as the index comes straight from the file.
    if (raw >= source->m_textureNames.count) {
        table.Fail("texture name past the file's list");
        return NONE;
    }
    uint32_t index = table.textures.Add(FullName(source, source->m_textureNames.names[raw]));
    if (IsBlitSlot(slotWord))
        table.slotPath[slot] = int32_t(index);
    return index;
}

// Texture paths are compared by their index in the combined list, which means the same for every
// source file. firstLayer is left out, being just a position in one file's table. The layer counts
// are compared before the loop, so b.layers can be indexed with x's count.
bool LayersEqual(const ComboSet& a, const ComboSet& b) {
    const MdlLayeredMtl& x = a.layered;
    const MdlLayeredMtl& y = b.layered;
    if (x.renderFlags != y.renderFlags || x.stageFlags != y.stageFlags ||
        x.layerCount != y.layerCount || x.sortOrder != y.sortOrder ||
        x.colorTableId != y.colorTableId || x.pixelShaderId != y.pixelShaderId)
        return false;
    for (uint32_t i = 0; i < x.layerCount; ++i) {
        const MdlLayer& p = a.layers[i];
        const MdlLayer& q = b.layers[i];
        if (a.texPathIndex[i] != b.texPathIndex[i] || p.pathWord != q.pathWord ||
            (p.slot & SLOT_MASK) != (q.slot & SLOT_MASK) || p.flags != q.flags ||
            p.texArray != q.texArray || p.transformHash != q.transformHash || p.op != q.op)
            return false;
    }
    return true;
}

// Works as LayersEqual does for the other material type. firstConst and endConst are positions in
// one file, so the number of constants is compared instead; the three loops rely on the count
// tests before them to stay inside b's vectors.
bool BinaryEqual(const ComboSet& a, const ComboSet& b) {
    const MdlBinaryMtl& x = a.binary;
    const MdlBinaryMtl& y = b.binary;
    if (x.renderFlags != y.renderFlags || x.stageFlags != y.stageFlags ||
        a.mtlFileIndex != b.mtlFileIndex || x.texRefCount != y.texRefCount ||
        x.colorTableId != y.colorTableId || x.texTransformCount != y.texTransformCount ||
        a.consts.size() != b.consts.size())
        return false;
    for (uint32_t i = 0; i < x.texRefCount; ++i) {
        const MdlBinaryTexRef& p = a.texRefs[i];
        const MdlBinaryTexRef& q = b.texRefs[i];
        if (a.texPathIndex[i] != b.texPathIndex[i] || p.pathWord != q.pathWord ||
            (p.slot & SLOT_MASK) != (q.slot & SLOT_MASK) || p.layerFlags != q.layerFlags)
            return false;
    }
    for (size_t i = 0; i < a.consts.size(); ++i) {
        if (a.consts[i].flags != b.consts[i].flags || a.consts[i].tableId != b.consts[i].tableId)
            return false;
    }
    for (size_t i = 0; i < a.texTransforms.size(); ++i) {
        if (a.texTransforms[i].firstWord != b.texTransforms[i].firstWord ||
            a.texTransforms[i].animationId != b.texTransforms[i].animationId)
            return false;
    }
    return true;
}

// The track takes no part in the hash, so parts with the same material but different visibility
// tracks meet in one bucket and are told apart here. The type is tested first because each
// comparison reads records that a set of the other type leaves empty.
bool CombosEqual(const ComboSet& a, const ComboSet& b) {
    if (a.mtlType != b.mtlType || a.track != b.track)
        return false;
    return a.mtlType == ComboSet::LAYERED_MTL ? LayersEqual(a, b) : BinaryEqual(a, b);
}

// A block of count string pointers followed by the strings, as the readers leave a name list.
void WriteNameList(const NameTable& from, MdlNameList* out) {
    ASSERT(!out->names);
    uint32_t count = uint32_t(from.names.size());
    // With no names, the list stays as it was and nothing is allocated.
    if (!count)
        return;
    size_t textUnits = 0;
    for (const std::u16string& name : from.names)
        textUnits += name.size() + 1;
    // Pointers go first so that they get the block's alignment. With 8-byte pointers, "ab" and "c"
    // take 16 bytes of table and 2 * (3 + 2) bytes of text, 26 in all, and the second string
    // starts at byte 22.
    size_t tableBytes = size_t(count) * sizeof(char16_t*);
    auto* block = static_cast<uint8_t*>(MEMALLOC(tableBytes + 2 * textUnits, 0));
    auto** table = reinterpret_cast<char16_t**>(block);
    auto* text = reinterpret_cast<char16_t*>(block + tableBytes);
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = text;
        memcpy(text, from.names[i].c_str(), 2 * (from.names[i].size() + 1));
        text += from.names[i].size() + 1;
    }
    out->count = count;
    out->names = table;
}

}   // namespace

// Folds just A to Z, so other letters must match exactly. The first spelling added is the one
// written out. Names are never removed, so an index handed out stays good for the whole combine.
uint32_t NameTable::Add(const std::u16string& name) {
    std::u16string key = name;
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    }
    auto found = index.find(key);
    if (found != index.end())
        return found->second;
    uint32_t next = uint32_t(names.size());
    names.push_back(name);
    index.emplace(key, next);
    return next;
}

// Builds a candidate set from the source material, hashes it and searches its bucket for an equal
// one; if none is found, the candidate is appended. Callers get an index, which stays valid when
// table.combos grows and moves its elements.
uint32_t ComboFind(ComboTable& table, const ModelGeometry* source, uint32_t mtlIndex,
                   uint32_t track) {
    if (table.failed)
        return NONE;
    const uint32_t layeredCount = source->m_layeredMtlCount;
    // Part indices count the layered materials first, then the binary ones. With 3 layered and 2
    // binary, index 2 is the last layered, 3 is binary material 0, and 5 is refused.
    if (mtlIndex >= layeredCount + source->m_binaryMtls.mtlCount) {
        table.Fail("material index past the file's materials");
        return NONE;
    }
    ComboSet combo;
    combo.track = track;
    // Parts are dropped for a missing blit texture just when the destination has this flag.
    // blitTextures is read in that case alone, and must then point to an array covering the blit
    // slots.
    const bool blitFilter = table.dest->m_geometryFlags & MODEL_GEOMETRY_FLAG_NO_LINK_POINTS;
    auto dropped = [&](uint32_t slotWord) {
        return blitFilter && IsBlitSlot(slotWord) && !table.blitTextures[slotWord & SLOT_MASK];
    };

    if (mtlIndex < layeredCount) {
        const MdlLayeredMtl& mtl = source->m_layeredMtls[mtlIndex];
        combo.mtlType = ComboSet::LAYERED_MTL;
        combo.layered = mtl;
        combo.layers.assign(source->m_layers.Ptr() + mtl.firstLayer,
                            source->m_layers.Ptr() + mtl.firstLayer + mtl.layerCount);
        // texPathIndex has room for 15 entries, so 15 layers pass and 16 are refused before the
        // loop below fills it.
        if (combo.layers.size() > MAX_MTL_TEXTURES) {
            table.Fail("material with too many layers");
            return NONE;
        }
        // All layers are checked before any is resolved, so that a dropped part adds no texture
        // name and marks no slot as used.
        for (const MdlLayer& layer : combo.layers) {
            if (dropped(layer.slot))
                return NONE;
        }
        // The hash may use only fields that LayersEqual also compares; otherwise equal materials
        // could land in different buckets and never be merged. Fields left out of it merely cost
        // an extra comparison.
        combo.hash = mtl.renderFlags;
        for (uint32_t i = 0; i < combo.layers.size(); ++i) {
            const MdlLayer& layer = combo.layers[i];
            combo.texPathIndex[i] = ResolveTexture(table, source, layer.slot, layer.pathWord);
            if (table.failed)
                return NONE;
            if (IsBlitSlot(layer.slot))
                table.slotUsed[layer.slot & SLOT_MASK] = true;
            // With renderFlags 1 and one layer of op 2 and flags 4, the value is 1 ^ 2 ^ 4 = 7,
            // rotated to 56.
            combo.hash = Rotate(combo.hash ^ layer.op ^ layer.flags);
        }
    } else {
        const auto& binary = source->m_binaryMtls;
        const MdlBinaryMtl& mtl = binary.mtls[mtlIndex - layeredCount];
        combo.mtlType = ComboSet::BINARY_MTL;
        combo.binary = mtl;
        combo.texRefs.assign(binary.texRefs.Ptr() + mtl.firstTexRef,
                             binary.texRefs.Ptr() + mtl.firstTexRef + mtl.texRefCount);
        if (combo.texRefs.size() > MAX_MTL_TEXTURES) {
            table.Fail("material with too many textures");
            return NONE;
        }
        for (const MdlBinaryTexRef& ref : combo.texRefs) {
            if (dropped(ref.slot))
                return NONE;
        }
        if (mtl.fileIndex >= source->m_materialNames.count) {
            table.Fail("material file name past the file's list");
            return NONE;
        }
        combo.mtlFileIndex =
            table.materialFiles.Add(FullName(source, source->m_materialNames.names[mtl.fileIndex]));
        // Seeded with the combined index, not the file's own, so the same material file named by
        // two sources gives the same seed.
        combo.hash = combo.mtlFileIndex;
        for (uint32_t i = 0; i < combo.texRefs.size(); ++i) {
            const MdlBinaryTexRef& ref = combo.texRefs[i];
            combo.texPathIndex[i] = ResolveTexture(table, source, ref.slot, ref.pathWord);
            if (table.failed)
                return NONE;
            if (IsBlitSlot(ref.slot))
                table.slotUsed[ref.slot & SLOT_MASK] = true;
            combo.hash = Rotate(combo.hash ^ combo.texPathIndex[i]);
        }
        // The range is half open: firstConst 4 and endConst 7 take constants 4, 5 and 6.
        for (uint32_t c = mtl.firstConst; c < mtl.endConst; ++c) {
            combo.consts.push_back(binary.consts[c]);
            // The name's text is copied because the constant still points at the source's string,
            // and the caller releases the sources after the combine. ComboWriteMaterials repoints
            // it to text held by the destination.
            combo.constNames.emplace_back(binary.consts[c].name);
        }
        combo.texTransforms.assign(
            binary.texTransforms.Ptr() + mtl.firstTexTransform,
            binary.texTransforms.Ptr() + mtl.firstTexTransform + mtl.texTransformCount);
    }

    std::vector<uint32_t>& bucket = table.comboHash[combo.hash];
    for (uint32_t index : bucket) {
        if (CombosEqual(table.combos[index], combo))
            return index;
    }
    // The totals grow for new sets alone. ComboWriteMaterials stores them as the table counts and
    // asserts that it wrote as many records.
    if (combo.mtlType == ComboSet::LAYERED_MTL) {
        table.layeredCount += 1;
        table.layerCount += uint32_t(combo.layers.size());
    } else {
        table.binaryCount += 1;
        table.texRefCount += uint32_t(combo.texRefs.size());
        table.constCount += uint32_t(combo.consts.size());
        table.texTransformCount += uint32_t(combo.texTransforms.size());
    }
    uint32_t index = uint32_t(table.combos.size());
    bucket.push_back(index);
    table.combos.push_back(std::move(combo));
    return index;
}

void ComboWriteMaterials(ComboTable& table) {
    ModelGeometry* dest = table.dest;
    WriteNameList(table.textures, &dest->m_textureNames);
    WriteNameList(table.materialFiles, &dest->m_materialNames);

    // Numbers layered sets before binary ones, the same order in which ComboFind reads a material
    // index. Sets of type layered, binary, layered get 0, 2 and 1.
    uint32_t next = 0;
    for (ComboSet& combo : table.combos) {
        if (combo.mtlType == ComboSet::LAYERED_MTL)
            combo.outMtl = next++;
    }
    for (ComboSet& combo : table.combos) {
        if (combo.mtlType == ComboSet::BINARY_MTL)
            combo.outMtl = next++;
    }

    // Counts distinct blit slots over both material types, so the layered and the binary tables
    // receive the same number.
    uint32_t slotsUsed = 0;
    for (bool used : table.slotUsed)
        slotsUsed += used ? 1 : 0;
    dest->m_layeredMtlCount = table.layeredCount;
    dest->m_layerCount = table.layerCount;
    dest->m_slotColumnFlag = slotsUsed;
    dest->m_layeredMtls.SetCount(0);
    dest->m_layers.SetCount(0);
    for (const ComboSet& combo : table.combos) {
        if (combo.mtlType != ComboSet::LAYERED_MTL)
            continue;
        MdlLayeredMtl mtl = combo.layered;
        mtl.colorTableIndex = 0;
        // Taken before this material's layers are added: if the first material has 2 layers, the
        // second starts at 2.
        mtl.firstLayer = dest->m_layers.Count();
        dest->m_layeredMtls.Add(mtl);
        for (uint32_t i = 0; i < combo.layers.size(); ++i) {
            MdlLayer layer = combo.layers[i];
            layer.slot &= SLOT_MASK;
            layer.matrixIndex = 0;
            layer.pathWord = combo.texPathIndex[i] | (layer.pathWord & ~PATH_INDEX_MASK);
            dest->m_layers.Add(layer);
        }
    }
    ASSERT_TEXT(dest->m_layeredMtls.Count() == table.layeredCount, "tbl.layeredMtlCount==mtlIndex");
    ASSERT_TEXT(dest->m_layers.Count() == table.layerCount, "tbl.shaderCount==shaderIndex");

    auto& binary = dest->m_binaryMtls;
    binary.mtlCount = table.binaryCount;
    binary.texRefCount = table.texRefCount;
    binary.constCount = table.constCount;
    binary.texTransformCount = table.texTransformCount;
    binary.slotColumnFlag = slotsUsed;
    // The constants' names are copied behind one another first, so that their pointers stay put.
    size_t nameBytes = 0;
    // Needs no type test: layered sets have no constant names, so the sum matches what the binary
    // loop below copies.
    for (const ComboSet& combo : table.combos) {
        for (const std::string& name : combo.constNames)
            nameBytes += name.size() + 1;
    }
    binary.names.SetCount(uint32_t(nameBytes));
    char* name = binary.names.Ptr();
    for (const ComboSet& combo : table.combos) {
        if (combo.mtlType != ComboSet::BINARY_MTL)
            continue;
        MdlBinaryMtl mtl = combo.binary;
        mtl.fileIndex = combo.mtlFileIndex;
        mtl.colorTableIndex = 0;
        mtl.firstTexRef = binary.texRefs.Count();
        mtl.firstConst = binary.consts.Count();
        // One past the last constant, as ComboFind reads it; a material without constants gets
        // endConst equal to firstConst.
        mtl.endConst = mtl.firstConst + uint32_t(combo.consts.size());
        mtl.firstTexTransform = binary.texTransforms.Count();
        binary.mtls.Add(mtl);
        for (uint32_t i = 0; i < combo.texRefs.size(); ++i) {
            MdlBinaryTexRef ref = combo.texRefs[i];
            ref.pathWord = combo.texPathIndex[i] | (ref.pathWord & ~PATH_INDEX_MASK);
            ref.slot &= SLOT_MASK;
            binary.texRefs.Add(ref);
        }
        for (size_t i = 0; i < combo.consts.size(); ++i) {
            MdlBinaryConst constant = combo.consts[i];
            constant.tableIndex = 0;
            // The terminator is copied too, and the cursor moves past it: "a" and "bc" fill 5
            // bytes, the second starting at byte 2.
            memcpy(name, combo.constNames[i].c_str(), combo.constNames[i].size() + 1);
            constant.name = name;
            name += combo.constNames[i].size() + 1;
            binary.consts.Add(constant);
        }
        for (MdlBinaryTexTransform transform : combo.texTransforms) {
            transform.matrixIndex = 0;
            binary.texTransforms.Add(transform);
        }
    }
    ASSERT_TEXT(binary.mtls.Count() == table.binaryCount, "tbl.binaryMtlCount==mtlIndex");
    ASSERT_TEXT(binary.texRefs.Count() == table.texRefCount, "tbl.binaryTextureCount==texIndex");
    ASSERT_TEXT(binary.consts.Count() == table.constCount, "tbl.binaryMtlConstCount==constIndex");
    ASSERT_TEXT(binary.texTransforms.Count() == table.texTransformCount,
                "tbl.binaryMtlUVAnimCount==uvAnimIndex");
}

void ComboTrimTexAnims(ComboTable& table) {
    ModelSkeleton* skeleton = table.skeleton;
    const ModelGeometry* dest = table.dest;
    auto used = [dest](uint32_t id) {
        for (const MdlLayer& layer : dest->m_layers) {
            // A zero transformHash never matches, so a layer without one cannot keep an animation
            // whose id is 0.
            if (layer.transformHash && layer.transformHash == id)
                return true;
        }
        for (const MdlBinaryTexTransform& transform : dest->m_binaryMtls.texTransforms) {
            if (transform.animationId == id)
                return true;
        }
        return false;
    };
    TArray<MdlTexAnim> kept;
    for (uint32_t i = 0; i < skeleton->m_texAnimCount; ++i) {
        if (used(skeleton->m_texAnims[i].id))
            kept.Add(skeleton->m_texAnims[i]);
    }
    // The kept animations stay in their old order. The count is stored apart from the array, so
    // both have to change together; when nothing is used, the list ends empty with count 0.
    skeleton->m_texAnims = kept;
    skeleton->m_texAnimCount = kept.Count();
}

}   // namespace MdlCombine
