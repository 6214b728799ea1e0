// Combined geosets and seam welding. Every ComboSet with geosets becomes one geoset: the vertices
// of its pieces in one buffer, renumbered groups and three index lists. Invariants:
// 1. Every piece vertex is written exactly once, or (a seam copy joining an earlier copy of the
//    same key with equal texture coordinates in the same ComboSet) mapped to that copy's vertex.
// 2. The first copy of a seam key met (ComboSet order, piece order, vertex order) decides its
//    position and normal; every copy of the key ends in the group of the union of the used nodes
//    of all its copies' groups (at most four).
// 3. A group is numbered when anything uses it, in creation order; the numbers are the groups of
//    the written vertices and of the geoset's group list.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrFvf.h"
#include "engine/model/MdlFvf.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/mdlcomposite/MdlCombineInt.h"

namespace MdlCombine {

namespace {

// Each seam record is three 32-bit words: the vertex it is about, then the two words that together
// form the seam key.
constexpr uint32_t SEAM_BYTES = 12;
// Nine 32-bit words, filled in by ComboCreateGeosets: material, three index counts, vertex count,
// vertex format, group count, node count and a zero.
constexpr uint32_t COMBINE_GEOSET_HEADER_BYTES = 36;

// Masking with bit - 1 keeps the format bits below bit, so the size of a vertex with just those
// components is where the wanted one starts. For bit 0x4 the mask is 0x3. This holds for a
// single-bit argument and components stored in bit order.
uint32_t Offset(uint32_t fvf, uint32_t bit) {
    return GrFvfVertexSize(fvf & (bit - 1));
}

// All pieces of a ComboSet are stepped with the set's one stride. The caller keeps vertex below
// the piece's vertexCount.
const uint8_t* SourceVertex(const ComboSet& combo, uint32_t piece, uint32_t vertex) {
    return combo.pieces[piece].geoset.vertices + size_t(vertex) * combo.stride;
}

// In a source vertex this number counts within its own piece's groups and has to go through
// Piece::groupOf. ComboCopyVertices replaces it in the written vertex.
uint32_t VertexGroup(const ComboSet& combo, const uint8_t* vertex) {
    return BytesGetLe32(vertex + Offset(combo.fvf, GR_FVF_GROUP));
}

// A format without texture coordinates has nothing that could differ, so seam copies of one key
// then always join within a ComboSet.
bool TexCoordsEqual(const ComboSet& combo, const uint8_t* a, const uint8_t* b) {
    if (!(combo.fvf & GR_FVF_TEXCOORDS(8)))
        return true;
    return MdlFvfTexCoordsEqual(combo.fvf, combo.stride, a, b);
}

// Distance between collider records; the first word of each is its node.
constexpr uint32_t CLOTH_COLLIDER_BYTES = 36;

// The offset of a cloth record's colliders: after its group table, transforms, vertex groups,
// vertices and indices.
size_t ClothColliders(const uint8_t* cloth) {
    uint32_t flags = cloth[12];
    uint32_t vertices = BytesGetLe16(cloth + 20);
    // With flag 0x40 set there is one vertex group word per vertex, and the count at offset 26 is
    // not consulted.
    uint32_t vertexGroups = (flags & 0x40) ? vertices : BytesGetLe32(cloth + 26);
    // Sums are widened to size_t before multiplying. With 2 groups, 3 transforms, 10 vertices, 10
    // vertex groups, cloth[19] of 1 and 24 indices, the colliders start 4 * 15 + 10 * 20 + 2 * 24
    // = 308 bytes after the header.
    return MDL_CLOTH_HEADER_BYTES +
           4 * (size_t(BytesGetLe32(cloth)) + BytesGetLe32(cloth + 4) + vertexGroups) +
           size_t(vertices) * (12 + 8 * size_t(cloth[19])) + 2 * size_t(BytesGetLe32(cloth + 22));
}

// Registers the groups of a cloth (its transform ids laid out group after group) and its
// colliders' nodes, all marked used.
void RegisterCloth(ComboTable& table, ComboSet& combo, const uint8_t* cloth) {
    const uint32_t groupCount = BytesGetLe32(cloth);
    const uint32_t transCount = BytesGetLe32(cloth + 4);
    const uint8_t* table32 = cloth + MDL_CLOTH_HEADER_BYTES;
    const uint8_t* ids = table32 + 4 * size_t(groupCount);
    uint64_t used = 0;
    for (uint32_t g = 0; g < groupCount && !table.failed; ++g) {
        uint32_t count = BytesGetLe32(table32 + 4 * g);
        // used never exceeds transCount here, so the subtraction cannot wrap. With 5 transforms
        // and 3 used, a count of 3 fails because only 2 remain.
        if (count > transCount - used) {
            table.Fail("cloth groups past its transforms");
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            ComboMarkUsed(table, BytesGetLe32(ids + 4 * (used + i)));
        // GROUP_CLOTH keeps the group numbered even if no vertex ends up in it.
        RegisterList(table, combo, ids + 4 * used, count, GROUP_CLOTH);
        used += count;
    }
    if (used != transCount)
        table.Fail("cloth groups short of its transforms");
    const uint8_t* colliders = cloth + ClothColliders(cloth);
    // Each collider hangs on one node, so it registers a group of that single node.
    for (uint32_t k = 0; k < BytesGetLe32(cloth + 30) && !table.failed; ++k) {
        ComboMarkUsed(table, BytesGetLe32(colliders + CLOTH_COLLIDER_BYTES * k));
        RegisterList(table, combo, colliders + CLOTH_COLLIDER_BYTES * k, 1, GROUP_CLOTH);
    }
}

}   // namespace

// Reads a group's node ids from file bytes and finds or creates the matching group of the
// ComboSet. On failure it returns NONE with table.failed set, so callers test the flag before
// using the index.
uint32_t RegisterList(ComboTable& table, ComboSet& combo, const uint8_t* nodes, uint32_t count,
                      uint32_t flags) {
    // Checked before the copy, because list has room for MAX_TRANSFORM_IDS entries.
    if (count > MAX_TRANSFORM_IDS) {
        table.Fail("transform group of more than four nodes");
        return NONE;
    }
    uint32_t list[MAX_TRANSFORM_IDS];
    for (uint32_t i = 0; i < count; ++i)
        list[i] = BytesGetLe32(nodes + 4 * i);
    return ComboFindGroup(combo, list, count, flags, table);
}

// Copies the cloth records of all ComboSets into one block and translates their material and node
// words. It needs outMtl and the nodes' final transform numbers, so it belongs after the skeleton
// has been compacted.
void ComboWriteCloths(ComboTable& table) {
    ModelGeometry* dest = table.dest;
    ASSERT_TEXT(!dest->m_cloths.count, "!m_clothCount");
    std::vector<std::pair<const uint8_t*, const ComboSet*>> cloths;
    size_t bytes = 0;
    for (const ComboSet& combo : table.combos) {
        for (const uint8_t* cloth : combo.cloths) {
            cloths.push_back({cloth, &combo});
            // Each record is rounded up to 8 bytes so that the next one starts aligned: a 50 byte
            // record takes 56.
            bytes += (size_t(MdlClothRecordBytes(cloth)) + 7) & ~size_t(7);
        }
    }
    if (cloths.empty())
        return;
    // The pointer table leads the block and the records follow it, so the one pointer kept in dest
    // covers the whole allocation.
    size_t tableBytes = (cloths.size() * sizeof(uint8_t*) + 7) & ~size_t(7);
    auto* block = static_cast<uint8_t*>(MEMALLOC(tableBytes + bytes, 0));
    auto** pointers = reinterpret_cast<uint8_t**>(block);
    uint8_t* to = block + tableBytes;
    // Turns a node id of the source skeleton into its number in the compacted one, in place.
    auto transform = [&table](uint8_t* word) {
        BytesPutLe32(word, table.nodes[BytesGetLe32(word)].transform);
    };
    for (size_t i = 0; i < cloths.size(); ++i) {
        const uint8_t* cloth = cloths[i].first;
        size_t size = size_t(MdlClothRecordBytes(cloth));
        // The source record belongs to the caller, so the changes below go to the copy.
        memcpy(to, cloth, size);
        pointers[i] = to;
        BytesPutLe32(to + 8, cloths[i].second->outMtl);
        uint8_t* ids = to + MDL_CLOTH_HEADER_BYTES + 4 * size_t(BytesGetLe32(to));
        for (uint32_t k = 0; k < BytesGetLe32(to + 4); ++k)
            transform(ids + 4 * k);
        // The counts and flags that decide the layout were copied unchanged, so the offset worked
        // out from the copy equals the one in the source.
        uint8_t* colliders = to + ClothColliders(to);
        for (uint32_t k = 0; k < BytesGetLe32(to + 30); ++k)
            transform(colliders + CLOTH_COLLIDER_BYTES * k);
        to += (size + 7) & ~size_t(7);
    }
    dest->m_cloths.count = uint32_t(cloths.size());
    dest->m_cloths.records = pointers;
}

// Finds the group of the ComboSet with exactly these nodes, in whatever order they come, or
// appends it. The returned index stays valid because groups are only appended, but a reference
// into combo.groups may not survive the call. An unknown node fails the table and returns NONE.
uint32_t ComboFindGroup(ComboSet& combo, const uint32_t* nodes, uint32_t count, uint32_t flags,
                        ComboTable& table) {
    ASSERT_TEXT(count <= MAX_TRANSFORM_IDS, "transformCount <= MAX_TRANSFORM_IDS");
    std::array<uint32_t, MAX_TRANSFORM_IDS + 1> key{};
    // The count leads the key and unused slots stay zero, so the group of node 0 alone,
    // {1,0,0,0,0}, differs from the empty group. Nodes 7 and 3 give {2,3,7,0,0}, the same key as 3
    // and 7.
    key[0] = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (nodes[i] >= table.nodes.size()) {
            table.Fail("transform group names a node the skeleton lacks");
            return NONE;
        }
        key[i + 1] = nodes[i];
    }
    // At most four: sorted in place by insertion.
    for (uint32_t i = 2; i <= count; ++i) {
        for (uint32_t j = i; j > 1 && key[j - 1] > key[j]; --j)
            std::swap(key[j - 1], key[j]);
    }
    auto found = combo.groupIndex.find(key);
    if (found != combo.groupIndex.end()) {
        // Uses add up: a group met first through a cloth and later through vertices carries both
        // flags.
        combo.groups[found->second].flags |= flags;
        return found->second;
    }
    GroupData group;
    group.count = count;
    std::copy(key.begin() + 1, key.begin() + 1 + count, group.nodes.begin());
    group.flags = flags;
    uint32_t index = uint32_t(combo.groups.size());
    combo.groups.push_back(std::move(group));
    combo.groupIndex.emplace(key, index);
    return index;
}

// Cloths go first, so their groups come earliest in creation order and get the lowest numbers.
// Piece groups are entered with no flags and count as unused until ComboPlanCopies or
// ComboMergeSeamGroups puts vertices in them.
void ComboRegisterGroups(ComboTable& table) {
    for (ComboSet& combo : table.combos) {
        for (const uint8_t* cloth : combo.cloths) {
            if (!table.failed)
                RegisterCloth(table, combo, cloth);
        }
        // A cloud keeps its node but registers no group. The node word is signed, and zero or a
        // negative value marks nothing.
        for (size_t c = 0; c < combo.clouds.size() / MDL_CLOUD_BYTES; ++c) {
            int32_t node = int32_t(BytesGetLe32(combo.clouds.data() + MDL_CLOUD_BYTES * c + 4));
            if (node > 0)
                ComboMarkUsed(table, uint32_t(node));
        }
        for (Piece& piece : combo.pieces) {
            const MdlGeoset& g = piece.geoset;
            const uint8_t* nodes = g.nodes;
            for (uint32_t k = 0; k < g.groupCount && !table.failed; ++k) {
                uint32_t count = BytesGetLe32(g.groups + 4 * k);
                // groupOf[k] takes the piece's group k to the ComboSet's group. Node lists are
                // packed without gaps: with counts 2 and 1, the second group's nodes start 8 bytes
                // in.
                piece.groupOf.push_back(RegisterList(table, combo, nodes, count, 0));
                nodes += 4 * size_t(count);
            }
        }
    }
}

// Splits each piece into runs of plain vertices and single seam copies, and files them under their
// groups without writing a vertex yet. It relies on groupOf from ComboRegisterGroups. Nodes of
// plain vertices are marked used here; those of seam copies are not, since ComboMergeSeamGroups
// must first see which nodes are in use without them.
void ComboPlanCopies(ComboTable& table) {
    for (uint32_t c = 0; c < table.combos.size() && !table.failed; ++c) {
        ComboSet& combo = table.combos[c];
        for (uint32_t p = 0; p < combo.pieces.size() && !table.failed; ++p) {
            Piece& piece = combo.pieces[p];
            const MdlGeoset& g = piece.geoset;
            piece.remap.assign(g.vertexCount, 0);
            uint32_t seam = 0;
            // Looks just at the next unread record, which works because records must follow vertex
            // order. With records for vertices 5 and 3, vertex 3 passes unnoticed, the second
            // record is never consumed, and the check after the loop fails.
            auto seamVertex = [&](uint32_t v) {
                return seam < g.seamCount && BytesGetLe32(g.seams + SEAM_BYTES * seam) == v;
            };
            uint32_t v = 0;
            while (v < g.vertexCount) {
                const uint8_t* vertex = SourceVertex(combo, p, v);
                uint32_t pieceGroup = VertexGroup(combo, vertex);
                // groupOf holds one entry per group of the piece, so the number must be checked
                // before it is used as an index.
                if (pieceGroup >= g.groupCount) {
                    table.Fail("vertex group past the geoset's groups");
                    return;
                }
                uint32_t groupIndex = piece.groupOf[pieceGroup];
                if (!seamVertex(v)) {
                    // A run ends at the next seam vertex or change of group. For six vertices in
                    // groups 0,0,0,1,1,1 with a seam at 2, the result is a run of 0 to 1, a seam
                    // copy of 2 and a run of 3 to 5.
                    uint32_t end = v + 1;
                    while (end < g.vertexCount && !seamVertex(end) &&
                           VertexGroup(combo, SourceVertex(combo, p, end)) == pieceGroup)
                        ++end;
                    GroupData& group = combo.groups[groupIndex];
                    group.copies.push_back(uint32_t(table.copies.size()));
                    table.copies.push_back({p, v, end - v});
                    group.flags |= GROUP_VERTICES;
                    for (uint32_t i = 0; i < group.count; ++i)
                        ComboMarkUsed(table, group.nodes[i]);
                    v = end;
                    continue;
                }
                const uint8_t* record = g.seams + SEAM_BYTES * seam++;
                auto key = std::make_pair(BytesGetLe32(record + 4), BytesGetLe32(record + 8));
                auto found = table.seamIndex.find(key);
                uint32_t s;
                // The first copy of a key fixes the position and normal that ComboCopyVertices
                // later writes into every vertex of the seam.
                if (found == table.seamIndex.end()) {
                    s = uint32_t(table.seams.size());
                    SeamVertex created;
                    memcpy(created.position, vertex, 12);
                    memcpy(created.normal, vertex + Offset(combo.fvf, GR_FVF_NORMAL), 12);
                    table.seams.push_back(std::move(created));
                    table.seamIndex.emplace(key, s);
                } else {
                    s = found->second;
                }
                uint32_t matching = NONE;
                for (uint32_t cmd : table.seams[s].cmds) {
                    const SeamCopyCmd& command = table.seamCmds[cmd];
                    const CopyVertex& first = table.copies[command.first];
                    // The ComboSet is compared first: another set writes to another buffer and may
                    // have another vertex format, so its bytes cannot be compared or shared.
                    if (command.combo == c &&
                        TexCoordsEqual(combo, SourceVertex(combo, first.piece, first.first),
                                       vertex)) {
                        matching = cmd;
                        break;
                    }
                }
                // Recorded for joined copies too, because the merged group has to cover the nodes
                // of every copy, not just of those written.
                table.seams[s].groups.push_back({c, groupIndex});
                uint32_t copy = uint32_t(table.copies.size());
                table.copies.push_back({p, v, 1});
                if (matching != NONE) {
                    // A joined copy keeps seam at NONE and enters no group's list, so it is not
                    // written. ComboCopyVertices reaches it through the command's more list and
                    // points it at the first copy's vertex.
                    table.seamCmds[matching].more.push_back(copy);
                } else {
                    table.copies[copy].seam = s;
                    table.seams[s].cmds.push_back(uint32_t(table.seamCmds.size()));
                    table.seamCmds.push_back({c, groupIndex, copy, {}});
                    combo.groups[groupIndex].copies.push_back(copy);
                    combo.groups[groupIndex].flags |= GROUP_VERTICES;
                }
                ++v;
            }
            // Seam records out of order or past the vertices are left over.
            if (seam != g.seamCount)
                table.Fail("seam records not in vertex order");
        }
    }
}

// Moves the written copies of each seam into one group per ComboSet, so that the seam follows the
// same nodes on both sides. It must run after ComboPlanCopies has marked the nodes of all plain
// vertices and before groups are numbered.
void ComboMergeSeamGroups(ComboTable& table) {
    for (SeamVertex& seam : table.seams) {
        uint32_t nodes[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (auto [c, g] : seam.groups) {
            const GroupData& group = table.combos[c].groups[g];
            for (uint32_t i = 0; i < group.count; ++i) {
                uint32_t node = group.nodes[i];
                // Skips nodes nothing else uses, so a seam alone does not keep them, and nodes
                // already collected. Groups {2,5} and {5,9} with 9 unused merge to {2,5}.
                if (!table.nodes[node].use ||
                    std::find(nodes, nodes + count, node) != nodes + count)
                    continue;
                // A fifth node is dropped with a log line; the combine goes on with the first
                // four.
                if (count < MAX_TRANSFORM_IDS)
                    nodes[count++] = node;
                else
                    LogMsg(2, "too many seam groups for combine");
            }
        }
        // If none of the nodes is in use yet, the copies stay in their own groups and the nodes of
        // those groups become used. Later seams in the loop see these marks, so the order of
        // table.seams affects the result.
        if (!count) {
            for (auto [c, g] : seam.groups) {
                const GroupData& group = table.combos[c].groups[g];
                for (uint32_t i = 0; i < group.count; ++i)
                    ComboMarkUsed(table, group.nodes[i]);
            }
            continue;
        }
        for (uint32_t cmd : seam.cmds) {
            SeamCopyCmd& command = table.seamCmds[cmd];
            ComboSet& combo = table.combos[command.combo];
            // This may append to combo.groups and move its storage, so groups are reached by index
            // from here on. The target is looked up with no flags and becomes used when a copy
            // moves in.
            uint32_t target = ComboFindGroup(combo, nodes, count, 0, table);
            if (target == command.group)
                continue;
            std::vector<uint32_t>& from = combo.groups[command.group].copies;
            from.erase(std::find(from.begin(), from.end(), command.first));
            // Only the vertex use is withdrawn. A group also held by a cloth keeps its other flag
            // and its number.
            if (from.empty())
                combo.groups[command.group].flags &= ~GROUP_VERTICES;
            combo.groups[target].copies.push_back(command.first);
            combo.groups[target].flags |= GROUP_VERTICES;
            command.group = target;
        }
    }
}

// Gives the used groups of each ComboSet dense numbers from 0, skipping those without flags. Flags
// set, clear, set give numbers 0, none, 1. It must follow the seam merge, which can empty or
// create groups, and precede ComboCopyVertices, which stores the numbers.
void ComboNumberGroups(ComboTable& table) {
    bool logged = false;
    for (ComboSet& combo : table.combos) {
        uint32_t next = 0;
        for (GroupData& group : combo.groups) {
            if (!group.flags)
                continue;
            group.number = next++;
            // Passing 255 is logged once for the whole combine, and numbering continues.
            if (group.number > 255 && !logged) {
                LogMsg(2, "Too many groups for '%S'", table.skeleton->m_name);
                logged = true;
            }
        }
    }
}

// Carries out the planned copies: writes the vertices group by group, records in remap where each
// source vertex went, then rewrites the index lists through remap.
void ComboCopyVertices(ComboTable& table) {
    for (ComboSet& combo : table.combos) {
        if (combo.pieces.empty())
            continue;
        // Sized for vertexTotal vertices. Joined seam copies take no slot, so the final
        // vertexCount can be lower.
        combo.verts.assign(size_t(combo.vertexTotal) * combo.stride, 0);
        const uint32_t groupOffset = Offset(combo.fvf, GR_FVF_GROUP);
        const uint32_t normalOffset = Offset(combo.fvf, GR_FVF_NORMAL);
        uint32_t out = 0;
        for (const GroupData& group : combo.groups) {
            for (uint32_t index : group.copies) {
                const CopyVertex& copy = table.copies[index];
                Piece& piece = combo.pieces[copy.piece];
                for (uint32_t k = 0; k < copy.count; ++k, ++out) {
                    ASSERT_TEXT(out < combo.vertexTotal, "dstVert <= combo.verts.Term()");
                    uint8_t* to = combo.verts.data() + size_t(out) * combo.stride;
                    memcpy(to, SourceVertex(combo, copy.piece, copy.first + k), combo.stride);
                    // Replaces the piece's own group number with the number in the combined
                    // geoset.
                    BytesPutLe32(to + groupOffset, group.number);
                    piece.remap[copy.first + k] = out;
                }
                if (copy.seam == NONE)
                    continue;
                ASSERT_TEXT(copy.count == 1, "1==cv->vertexCount");
                const SeamVertex& seam = table.seams[copy.seam];
                // out has already moved past the seam vertex, hence out - 1. Only position and
                // normal are taken from the seam; texture coordinates and the rest stay the copy's
                // own.
                uint8_t* to = combo.verts.data() + size_t(out - 1) * combo.stride;
                memcpy(to, seam.position, 12);
                memcpy(to + normalOffset, seam.normal, 12);
                for (uint32_t cmd : seam.cmds) {
                    const SeamCopyCmd& command = table.seamCmds[cmd];
                    // index names the copy just written, so this picks the command that owns it;
                    // that command's joined copies share the vertex.
                    if (command.first != index)
                        continue;
                    for (uint32_t more : command.more) {
                        const CopyVertex& joined = table.copies[more];
                        ASSERT_TEXT(joined.count == 1 && joined.seam == NONE,
                                    "1==scv->vertexCount");
                        combo.pieces[joined.piece].remap[joined.first] = out - 1;
                    }
                }
            }
        }
        combo.vertexCount = out;
        // The lists come after all vertices, because a joined copy's remap entry is filled when
        // its first copy is written, which may happen in a later group.
        for (uint32_t level = 0; level < 3; ++level) {
            std::vector<uint16_t>& list = combo.tris[level];
            for (Piece& piece : combo.pieces) {
                const MdlGeoset& g = piece.geoset;
                // A level stored with the previous level's count is that level again.
                uint32_t from = level;
                // With counts 300, 300 and 120, level 1 steps back to list 0 while level 2 reads
                // its own.
                while (from && g.indexCounts[from] == g.indexCounts[from - 1])
                    --from;
                for (uint32_t i = 0; i < g.indexCounts[from]; ++i) {
                    uint32_t vertex = BytesGetLe16(g.indices[from] + 2 * size_t(i));
                    list.push_back(uint16_t(piece.remap[vertex]));
                }
            }
            ASSERT_TEXT(list.size() == combo.indexCounts[level],
                        "dstTriPtr==combo.tris[detailIndex].Term()");
        }
    }
}

// Builds each geoset as a byte record in the order header, index lists, vertices, group counts,
// nodes, then moves the records into one block for dest. It needs the vertices and lists from
// ComboCopyVertices and the nodes' compacted transform numbers.
void ComboCreateGeosets(ComboTable& table) {
    ModelGeometry* dest = table.dest;
    ASSERT_TEXT(!dest->m_geosets.count, "!m_geoCount");
    ASSERT_TEXT(!dest->m_grGeosets.Count(), "!m_geosets");
    // The geosets are written as the reader leaves a file's, so the build makes their renderer
    // geosets as it does for any file.
    std::vector<std::vector<uint8_t>> records;
    for (const ComboSet& combo : table.combos) {
        if (combo.pieces.empty())
            continue;
        std::vector<uint32_t> groupCounts, nodes;
        // Walks the groups in the same order and with the same skip as ComboNumberGroups, so entry
        // k of the list is the group numbered k in the vertices.
        for (const GroupData& group : combo.groups) {
            if (!group.flags)
                continue;
            groupCounts.push_back(group.count);
            for (uint32_t i = 0; i < group.count; ++i) {
                uint32_t transform = table.nodes[group.nodes[i]].transform;
                ASSERT_TEXT(transform != NONE,
                            "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
                nodes.push_back(transform);
            }
        }
        ASSERT_TEXT(!groupCounts.empty() && !nodes.empty(), "sum == transforms->Count()");
        std::vector<uint8_t> record(COMBINE_GEOSET_HEADER_BYTES);
        uint8_t* h = record.data();
        BytesPutLe32(h, combo.outMtl);
        for (uint32_t level = 0; level < 3; ++level)
            BytesPutLe32(h + 4 + 4 * level, uint32_t(combo.tris[level].size()));
        BytesPutLe32(h + 16, combo.vertexCount);
        BytesPutLe32(h + 20, combo.fvf);
        BytesPutLe32(h + 24, uint32_t(groupCounts.size()));
        BytesPutLe32(h + 28, uint32_t(nodes.size()));
        BytesPutLe32(h + 32, 0);
        auto append = [&record](const void* data, size_t bytes) {
            const auto* from = static_cast<const uint8_t*>(data);
            record.insert(record.end(), from, from + bytes);
        };
        for (uint32_t level = 0; level < 3; ++level) {
            // A level with the previous level's count is left out and stands for that level again.
            // Counts 300, 300 and 120 store lists 0 and 2, while the header still holds all three
            // counts.
            if (level && combo.tris[level].size() == combo.tris[level - 1].size())
                continue;
            for (uint16_t index : combo.tris[level]) {
                uint8_t bytes[2];
                BytesPutLe16(bytes, index);
                append(bytes, 2);
            }
        }
        // Stops at vertexCount, leaving out the unused tail of the buffer.
        append(combo.verts.data(), size_t(combo.vertexCount) * combo.stride);
        for (uint32_t word : groupCounts) {
            uint8_t bytes[4];
            BytesPutLe32(bytes, word);
            append(bytes, 4);
        }
        for (uint32_t word : nodes) {
            uint8_t bytes[4];
            BytesPutLe32(bytes, word);
            append(bytes, 4);
        }
        records.push_back(std::move(record));
    }
    if (records.empty())
        return;
    // Same layout as in ComboWriteCloths: the pointer table, then the records, each padded to 8
    // bytes. A record of 101 bytes takes 104.
    size_t tableBytes = (records.size() * sizeof(uint8_t*) + 7) & ~size_t(7);
    size_t bytes = tableBytes;
    for (const std::vector<uint8_t>& record : records)
        bytes += (record.size() + 7) & ~size_t(7);
    auto* block = static_cast<uint8_t*>(MEMALLOC(bytes, 0));
    auto** pointers = reinterpret_cast<uint8_t**>(block);
    uint8_t* to = block + tableBytes;
    for (size_t i = 0; i < records.size(); ++i) {
        memcpy(to, records[i].data(), records[i].size());
        pointers[i] = to;
        to += (records[i].size() + 7) & ~size_t(7);
    }
    dest->m_geosets.count = uint32_t(records.size());
    dest->m_geosets.records = pointers;
}

}   // namespace MdlCombine
