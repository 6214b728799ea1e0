// The faction frontier. Every placed map of world 2 is a control point of the faction that holds
// it; each point's influence falls off with distance (hyperbolic to falloffStartDistance, then
// linear to nothing at falloffEndDistance). A faction's line is where its influence and the
// other's balance: the field is sampled on a square grid, marching squares finds the crossings on
// the grid's edges, and the crossings are chained while the grid is swept:
//   1. each crossing lies on one grid edge and so belongs to the two cells beside it;
//   2. a cell joins its crossings in pairs: its bottom and left ones, its top and right ones, or
//      the one it was given with the one it makes; so a crossing has at most two neighbours;
//   3. a crossing with fewer than two ends a chain; chains without ends are loops.
// Each chain becomes strips of a band on the faction's side of the line, shown where the other
// faction is strong enough.
#include "qv/ui/game/map/MapFrontier.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "qv/const/Const.h"
#include "qv/ui/game/map/MapFrontierInt.h"
#include "qv/ui/game/map/MapHelpers.h"

namespace {

// Keeps a set of control points and one cached model per faction, rebuilt only when dirty.
// MapFrontierRefresh reads the mission table and passes owners and positions to
// FrontierSetControlPoint, which, like FrontierSetFalloff, marks every faction dirty on a real
// change. MapFrontierBuildModels then has FactionModel run the bounds, the grid, the chains and
// the strips for dirty factions and hands out duplicated handles. MapFrontierCreate must come
// first, as it makes the field the other calls work on, and MapFrontierDestroy releases it with
// its materials and models.
constexpr uint32_t FRONTIER_WORLD = 2;
constexpr uint32_t FRONTIER_FVF = 265;   // position, colour, one set of texture coordinates
constexpr float FRONTIER_SPACING = 25;
constexpr float FRONTIER_ALPHA_LOW = 0.17f, FRONTIER_ALPHA_HIGH = 0.18f;
constexpr uint32_t FRONTIER_FALLBACK_COLOR = 0x80C040C0;
constexpr int32_t NO_NODE = -1;

struct CFactionRow {
    uint32_t faction;
    uint32_t lineArt;
};
// The numbers are matched with those MapGetControllingFaction gives for a map, and the row order
// is the order in which the models are handed out.
constexpr CFactionRow s_factionRows[] = {{0, MAP_FRONTIER_LINE_ART_0},
                                         {1, MAP_FRONTIER_LINE_ART_1}};

// A crossing of the line with a grid edge, and its neighbours along the line.
struct CIntercept {
    Vector2 point;
    Vector2 direction;
    float strength;
    // Indices into the node vector, not pointers, since it still grows while links are made. Slot
    // 0 is filled first, so an empty slot 1 means fewer than two neighbours.
    int32_t link[2];
};

struct CSample {
    float value;
    Vector2 direction;
    float strength;
};

// The nodes in order along the line. A loop does not repeat its first node at the end; AddChain
// closes it.
struct CChain {
    std::vector<int32_t> nodes;
    bool loop;
};

// Each faction's line depends on all control points, as its own or as the other side's, so one
// change makes every model stale.
void MarkAllDirty(FrontierField* field) {
    for (auto& [number, faction] : field->factions)
        faction.dirty = 1;
}

bool Differs(float a, float b, float tolerance) {
    return std::fabs(a - b) > tolerance;
}

Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float Length(const Vector2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The crossing between samples a (at pa) and b (at pb), where the value passes 0.
int32_t AddIntercept(std::vector<CIntercept>& nodes, const CSample& a, const Vector2& pa,
                     const CSample& b, const Vector2& pb) {
    // The callers pass values of opposite sign, so the divisor is not 0 and t lies between 0 and
    // 1. Values of -0.2 and 0.6 give t = 0.2 / 0.8 = 0.25, a quarter of the way from a to b.
    const float t = -a.value / (b.value - a.value);
    nodes.push_back({Lerp(pa, pb, t),
                     Lerp(a.direction, b.direction, t),
                     a.strength + (b.strength - a.strength) * t,
                     {NO_NODE, NO_NODE}});
    return int32_t(nodes.size() - 1);
}

// Links both ways, using the first free slot on each side. A third link would break the walk in
// Chains, hence the assertion.
void Connect(std::vector<CIntercept>& nodes, int32_t a, int32_t b) {
    for (int32_t from : {a, b}) {
        const int32_t to = from == a ? b : a;
        CIntercept& node = nodes[size_t(from)];
        ASSERT_TEXT(node.link[1] == NO_NODE, "!intercept->IsLinked()");
        node.link[node.link[0] == NO_NODE ? 0 : 1] = to;
    }
}

// A cell's crossings: bottom and left were made by its neighbours, right and top by itself.
void LinkCell(std::vector<CIntercept>& nodes, int32_t bottom, int32_t left, int32_t right,
              int32_t top) {
    const bool hasBottom = bottom != NO_NODE, hasLeft = left != NO_NODE;
    // With all four edges crossed the pairing is ambiguous, and this is the fixed choice. This
    // branch goes on to the top and right pair below, while the one with a single given crossing
    // returns.
    if (hasBottom && hasLeft) {
        Connect(nodes, bottom, left);
    } else if (hasBottom || hasLeft) {
        const int32_t given = hasBottom ? bottom : left;
        const int32_t made = right != NO_NODE ? right : top;
        // A corner sample of exactly 0 gives its two edges no crossing, which can leave the given
        // one without a partner. It is not linked then, and its chain ends here.
        if (made != NO_NODE)
            Connect(nodes, given, made);
        return;
    }
    if (right != NO_NODE && top != NO_NODE)
        Connect(nodes, top, right);
}

// Marching squares over the grid; the samples of row -1 and column -1 count as 0, so no crossing
// lies on those edges.
std::vector<CIntercept> Rasterise(const FrontierField& field, int32_t faction,
                                  const FrontierRaster& raster) {
    std::vector<CIntercept> nodes;
    const float g = field.gridSpacing;
    const uint32_t columns = raster.columns;
    // Index 0 stands for column -1, so column j is kept at j + 1.
    std::vector<CSample> below(columns + 1, CSample{0, {0, 0}, 0});
    std::vector<CSample> current(columns + 1, CSample{0, {0, 0}, 0});
    // For each column, the crossing on the top edge of the cell below, which is the bottom edge of
    // the cell in hand. openRight does the same for the cell to the left.
    std::vector<int32_t> openTop(columns + 1, NO_NODE);
    for (uint32_t i = 0; i < raster.rows; ++i) {
        const float y = raster.rect.y0 + g * float(i + 1);
        int32_t openRight = NO_NODE;
        for (uint32_t j = 0; j < columns; ++j) {
            const float x = raster.rect.x0 + g * float(j + 1);
            const FrontierSampleResult result = FrontierSample(field, faction, {x, y});
            const CSample s = {result.value, result.direction, result.strength};
            const CSample& under = below[j + 1];
            const CSample& left = current[j];
            int32_t right = NO_NODE, top = NO_NODE;
            // Strictly negative, so a sample of 0 makes no crossing. With a bias of 0 the value is
            // 0 where no point reaches, so the outer rim of a faction's area draws no line.
            if (under.value * s.value < 0)
                right = AddIntercept(nodes, under, {x, y - g}, s, {x, y});
            if (left.value * s.value < 0)
                top = AddIntercept(nodes, left, {x - g, y}, s, {x, y});
            // Must come before the next two lines, which overwrite the crossings handed over by
            // the neighbours.
            LinkCell(nodes, openTop[j + 1], openRight, right, top);
            openTop[j + 1] = top;
            openRight = right;
            current[j + 1] = s;
        }
        // The finished row becomes the one below. The old values left in current are overwritten
        // column by column before they are read.
        std::swap(below, current);
        current[0] = {0, {0, 0}, 0};
    }
    return nodes;
}

// Open chains are walked first, from nodes without a second link, so the nodes left unvisited can
// only form loops. The other way round, a walk could start in the middle of an open chain and cut
// it in two.
std::vector<CChain> Chains(const std::vector<CIntercept>& nodes) {
    std::vector<CChain> chains;
    std::vector<bool> visited(nodes.size(), false);
    const auto walk = [&](int32_t start, bool loop) {
        CChain chain = {{}, loop};
        int32_t previous = NO_NODE, at = start;
        while (at != NO_NODE && !visited[size_t(at)]) {
            visited[size_t(at)] = true;
            chain.nodes.push_back(at);
            const CIntercept& node = nodes[size_t(at)];
            // Goes on by the link it did not come from. At the start previous is NO_NODE, so a set
            // link 0 is taken; a node without links makes a chain of one, which yields no band.
            const int32_t next = node.link[0] != previous ? node.link[0] : node.link[1];
            previous = at;
            at = next;
        }
        chains.push_back(std::move(chain));
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!visited[i] && nodes[i].link[1] == NO_NODE)
            walk(int32_t(i), false);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!visited[i])
            walk(int32_t(i), true);
    }
    return chains;
}

// Fades the band in over a narrow range of the other side's influence. Between 0.17 and 0.18, a
// strength of 0.175 is halfway and gives 127; the early returns keep the result within 0 to 255.
uint32_t Alpha(const FrontierField& field, float strength) {
    if (strength <= field.alphaLow)
        return 0;
    if (strength >= field.alphaHigh)
        return 255;
    return uint32_t(
        std::floor((strength - field.alphaLow) / (field.alphaHigh - field.alphaLow) * 255));
}

// A chain's point with its band: the outer edge FRONTIER_BAND away against the field's direction.
struct CBandPoint {
    Vector2 point, outer, middle;
    uint32_t alpha;
};

CBandPoint BandPoint(const FrontierField& field, const CIntercept& node) {
    // A zero direction cannot be normalised. The outer edge then falls on the line itself and the
    // band has no width there.
    const float length = Length(node.direction);
    const Vector2 offset = length > 0 ? Vector2{-FRONTIER_BAND * node.direction.x / length,
                                                -FRONTIER_BAND * node.direction.y / length}
                                      : Vector2{0, 0};
    return {node.point,
            {node.point.x + offset.x, node.point.y + offset.y},
            {node.point.x + offset.x / 2, node.point.y + offset.y / 2},
            Alpha(field, node.strength)};
}

// Adds the two vertices across the band, outer edge first; the indices in AddChain count on this
// order. The colour is white with the alpha in the top byte.
void AddPair(FrontierGeometry& geometry, const CBandPoint& band, float u) {
    const uint32_t color = band.alpha << 24 | 0xFFFFFF;
    geometry.vertices.push_back({band.outer.x, band.outer.y, 0, color, u, 1});
    geometry.vertices.push_back({band.point.x, band.point.y, 0, color, u, 0});
}

// Turns each segment of the chain into a quad, appended to the last geometry in out while that has
// room, so several chains can share one. Neighbouring quads share a pair of vertices unless
// newStrip is set.
void AddChain(const FrontierField& field, const std::vector<CIntercept>& nodes, const CChain& chain,
              float uScale, uint32_t maxVertices, std::vector<FrontierGeometry>& out) {
    std::vector<CBandPoint> points;
    points.reserve(chain.nodes.size() + 1);
    for (int32_t node : chain.nodes)
        points.push_back(BandPoint(field, nodes[size_t(node)]));
    if (chain.loop && points.size() > 1)
        points.push_back(points.front());
    float u = 0;
    bool newStrip = true;
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const CBandPoint& p = points[k];
        const CBandPoint& q = points[k + 1];
        // Keeps u from growing without end along a long line. One vertex cannot carry both the old
        // and the new u, so the point is written again as the start of a new strip.
        if (std::fabs(u) > FRONTIER_U_LIMIT) {
            u += u > 0 ? -FRONTIER_U_LIMIT : FRONTIER_U_LIMIT;
            newStrip = true;
        }
        const Vector2 outerMiddle = Lerp(p.outer, q.outer, 0.5f);
        const Vector2 lineMiddle = Lerp(p.point, q.point, 0.5f);
        const float width = Length({outerMiddle.x - lineMiddle.x, outerMiddle.y - lineMiddle.y});
        const float along = Length({q.middle.x - p.middle.x, q.middle.y - p.middle.y});
        // The texture is scaled by the band's width: 25 along a band 20 wide, at a uScale of 0.5,
        // moves u by 0.625. Without width u stands still, which avoids a division by 0.
        const float uNext = width > 0 ? u + along / width * uScale : u;
        // A segment is dropped only when both ends are invisible; with one visible end it carries
        // the fade. u moves on either way, so the pattern keeps its place when the band reappears.
        if (p.alpha || q.alpha) {
            // A new strip needs four vertices, a continued one two. With a limit of 6, the third
            // quad of a strip would make 8, so it opens a new geometry and repeats its first pair
            // there.
            if (out.empty() || out.back().vertices.size() + (newStrip ? 4 : 2) > maxVertices) {
                out.emplace_back();
                out.back().vertices.reserve(100);
                newStrip = true;
            }
            FrontierGeometry& geometry = out.back();
            if (newStrip)
                AddPair(geometry, p, u);
            AddPair(geometry, q, uNext);
            const size_t b = geometry.vertices.size();
            ASSERT_TEXT(b >= 4, "vertices.Count() >= 4");
            // Two triangles over the last two pairs. For the first quad b is 4, which gives 0, 1,
            // 2 and 2, 1, 3.
            for (size_t index : {b - 4, b - 3, b - 2, b - 2, b - 3, b - 1})
                geometry.indices.push_back(uint16_t(index));
            newStrip = false;
        } else {
            newStrip = true;
        }
        u = uNext;
    }
}

// Tries a material of two stages and falls back to one with the line texture alone if the first
// cannot be made or an existing device does not validate it. The caller owns the result.
HGrMaterial LineMaterial(uint32_t lineArt) {
    char16_t path[3];
    BuildArchiveFilePath(lineArt, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t bufferOp[] = {7};
    const uint32_t stageCount[] = {2};
    const uint32_t args[] = {35, 8};
    const HGrTexture textures[] = {texture, nullptr};
    const uint32_t colorOp[] = {0, 16}, alphaOp[] = {13, 13};
    const uint32_t texFlags[] = {256, 0};
    const int32_t texArray[] = {0, -1};
    HGrMaterial material =
        GrMaterialCreatePasses(1, bufferOp, stageCount, 2, args, textures, colorOp, alphaOp,
                               texFlags, texArray, nullptr, 0x10003e0, 0);
    if (material && GrDeviceIsCreated() && !GrDeviceValidateMaterial(nullptr, material))
        HandleReleaseAndClear(&material);
    if (!material) {
        const uint32_t op = 7, layerFlags = 322;
        material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 992, 0);
    }
    // Released only here, because the fallback uses the texture too.
    HandleReleaseSafe(texture);
    return material;
}

// Returns a new reference that the caller has to release, while the cached model stays with the
// field. Null means that there is no line to draw.
HGrModel FactionModel(FrontierField* field, uint32_t number) {
    FrontierFaction& faction = field->factions[number];
    if (faction.dirty) {
        HandleReleaseAndClear(&faction.model);
        if (!faction.material) {
            const uint32_t color = FRONTIER_FALLBACK_COLOR;
            faction.material = GrMaterialCreateSolidEx(&color, 992, 0);
        }
        const std::vector<FrontierGeometry> line =
            FrontierBuildLine(field, int32_t(number), faction.uScale);
        if (!line.empty()) {
            std::vector<HGrGeometry> geosets;
            std::vector<HGrMaterial> materials(line.size(), faction.material);
            for (const FrontierGeometry& part : line) {
                geosets.push_back(GrGeosetCreate(uint32_t(part.vertices.size()), FRONTIER_FVF,
                                                 const_cast<FrontierVertex*>(part.vertices.data()),
                                                 uint32_t(part.indices.size()),
                                                 const_cast<uint16_t*>(part.indices.data()), 0));
                ASSERT(geosets.back());
            }
            faction.model = GrModelCreate(uint32_t(geosets.size()), geosets.data(),
                                          materials.data(), nullptr, nullptr);
            for (HGrGeometry geoset : geosets)
                HandleRelease(geoset);
        }
        // Cleared even when no line came out, so an empty result is not computed again on each
        // call.
        faction.dirty = 0;
    }
    return faction.model ? HandleDuplicate(faction.model) : nullptr;
}

}   // namespace

void FrontierSetFalloff(FrontierField* field, float nearScale, float start, float end, float bias) {
    ASSERT_TEXT(start < end, "falloffStartDistance < falloffEndDistance");
    // This comes to 1 / nearScale: 20 gives 0.05, and influence is down to a half at a distance of
    // 20.
    const float k = 0.5f / (nearScale * 0.5f);
    if (!Differs(k, field->falloffK, 0.01f) &&
        !Differs(start, field->falloffStartDistance, 0.01f) &&
        !Differs(end, field->falloffEndDistance, 0.01f) && !Differs(bias, field->bias, 0.0001f))
        return;
    field->falloffK = k;
    field->falloffStartDistance = start;
    field->falloffEndDistance = end;
    field->bias = bias;
    // The linear part starts at the value the near part ends with, so influence has no jump. With
    // k = 0.05, a start of 500 and an end of 1000, that is 1 / 26, about 0.038, which falls to 0
    // over the next 500.
    field->startValue = 1 / (start * k + 1);
    field->endSquared = end * end;
    field->linearSlope = field->startValue / (end - start);
    field->linearOffset = end * field->linearSlope;
    MarkAllDirty(field);
}

// An unchanged owner and position return early, so a refresh without news leaves the cached models
// valid.
void FrontierSetControlPoint(FrontierField* field, uint32_t mapId, int32_t faction,
                             const Vector2& position) {
    auto found = field->controlPoints.find(mapId);
    if (found != field->controlPoints.end() && found->second.faction == faction &&
        !Differs(found->second.position.x, position.x, 0.001f) &&
        !Differs(found->second.position.y, position.y, 0.001f))
        return;
    field->controlPoints[mapId] = {faction, position};
    MarkAllDirty(field);
}

// Points of all other factions are summed together, and the value is positive where the asked
// faction outweighs them by more than the bias. The direction leads away from its own points and
// towards the others, which is why BandPoint goes against it.
FrontierSampleResult FrontierSample(const FrontierField& field, int32_t faction,
                                    const Vector2& point) {
    float own = 0, other = 0;
    Vector2 ownPull = {0, 0}, otherPull = {0, 0};
    for (const auto& [mapId, control] : field.controlPoints) {
        const Vector2 delta = {control.position.x - point.x, control.position.y - point.y};
        const float squared = delta.x * delta.x + delta.y * delta.y;
        // Written as a negated less-than, so that a distance that is not a number is skipped too.
        if (!(squared < field.endSquared))
            continue;
        const float d = std::sqrt(squared);
        float e, g;
        if (d < field.falloffStartDistance) {
            e = 1 / (d * field.falloffK + 1);
            // The falloff's slope divided by d, so that delta times g has the size of the slope.
            // At d = 0 there is no direction to give.
            g = d > 0 ? field.falloffK * e * e / d : 0;
        } else {
            e = field.linearOffset - d * field.linearSlope;
            g = field.linearSlope / d;
        }
        const Vector2 pull = {-delta.x * g, -delta.y * g};
        float& sum = control.faction == faction ? own : other;
        Vector2& pulls = control.faction == faction ? ownPull : otherPull;
        sum += e;
        pulls.x += pull.x;
        pulls.y += pull.y;
    }
    // Squeezes each sum x into x / (x + 1), between 0 and 1. Influences of 3 and 1 give 0.75 - 0.5
    // = 0.25; equal ones cancel, so without a bias the line lies where they match.
    const float a = 1 - 1 / (own + 1), b = 1 - 1 / (other + 1);
    // a / own and b / other, written so that no influence gives their limit 1, not 0 / 0.
    const float ownWeight = 1 / (own + 1), otherWeight = 1 / (other + 1);
    return {a - b - field.bias,
            {ownPull.x * ownWeight - otherPull.x * otherWeight,
             ownPull.y * ownWeight - otherPull.y * otherWeight},
            other};
}

// Encloses every point with the falloff's reach around it. No points count as success with an
// empty raster; false means that the bounds were not finite.
bool CalculateRasterBounds(FrontierField* field, FrontierRaster* out) {
    if (std::isnan(field->falloffEndDistance))
        field->falloffEndDistance = 1000;
    *out = {{0, 0, 0, 0}, 0, 0};
    if (field->controlPoints.empty())
        return true;
    const float reach = field->falloffEndDistance;
    bool first = true;
    for (const auto& [mapId, control] : field->controlPoints) {
        ASSERT_TEXT(!std::isnan(control.position.x), "!isnan(controlPoint->position.x)");
        ASSERT_TEXT(!std::isnan(control.position.y), "!isnan(controlPoint->position.y)");
        const Vector2& p = control.position;
        if (first) {
            out->rect = {p.x, p.y, p.x, p.y};
            first = false;
        }
        out->rect.x0 = std::fmin(out->rect.x0, p.x - reach);
        out->rect.y0 = std::fmin(out->rect.y0, p.y - reach);
        out->rect.x1 = std::fmax(out->rect.x1, p.x + reach);
        out->rect.y1 = std::fmax(out->rect.y1, p.y + reach);
    }
    const float width = out->rect.x1 - out->rect.x0, height = out->rect.y1 - out->rect.y0;
    if (!std::isfinite(width) || !std::isfinite(height)) {
        LogMsg(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", out->rect.x0,
               out->rect.x1, out->rect.y0, out->rect.y1, width, height);
        // A grid over no number would be sampled without end: no line is drawn.
        *out = {{0, 0, 0, 0}, 0, 0};
        return false;
    }
    // Rounded up, so the last samples lie on or past the far edge. A single point with a reach of
    // 1000 spans 2000 and gets 80 by 80 samples at a spacing of 25.
    out->columns = uint32_t(std::ceil(width / field->gridSpacing));
    out->rows = uint32_t(std::ceil(height / field->gridSpacing));
    return true;
}

std::vector<FrontierGeometry> FrontierBuildLine(FrontierField* field, int32_t faction, float uScale,
                                                uint32_t maxVertices) {
    // The smallest strip needs four vertices, and the 16-bit indices bound a geometry from above.
    ASSERT(maxVertices >= 4 && maxVertices <= FRONTIER_GEOSET_VERTICES);
    std::vector<FrontierGeometry> out;
    FrontierRaster raster;
    if (field->controlPoints.empty() || !CalculateRasterBounds(field, &raster))
        return out;
    const std::vector<CIntercept> nodes = Rasterise(*field, faction, raster);
    for (const CChain& chain : Chains(nodes))
        AddChain(*field, nodes, chain, uScale, maxVertices, out);
    return out;
}

void MapFrontierCreate(MapFrontier* frontier, uint32_t world) {
    frontier->world = world;
    frontier->field = new FrontierField;
    FrontierField* field = frontier->field;
    // Other worlds get no faction rows, so their control points are collected but nothing is built
    // from them. The rows are added before the falloff is set, since MarkAllDirty reaches only
    // rows that exist.
    if (world == FRONTIER_WORLD) {
        for (const CFactionRow& row : s_factionRows) {
            FrontierFaction& faction = field->factions[row.faction];
            faction.material = LineMaterial(row.lineArt);
            faction.uScale = 0.5f;
        }
    }
    // A new field: every faction is still to be built.
    FrontierSetFalloff(field, 20, 500, 1000, 0);
    field->gridSpacing = FRONTIER_SPACING;
    field->alphaLow = FRONTIER_ALPHA_LOW;
    field->alphaHigh = FRONTIER_ALPHA_HIGH;
    MapFrontierRefresh(frontier);
}

// A second call does nothing, as the field pointer is cleared at the end. Models handed out
// earlier are references of their own and stay with their holder.
void MapFrontierDestroy(MapFrontier* frontier) {
    if (!frontier->field)
        return;
    for (auto& [number, faction] : frontier->field->factions) {
        HandleReleaseSafe(faction.material);
        HandleReleaseSafe(faction.model);
    }
    delete frontier->field;
    frontier->field = nullptr;
}

// The array must be empty on entry. It gets one reference for each faction that has a line,
// possibly none, and the caller has to release them.
void MapFrontierBuildModels(MapFrontier* frontier, TArray<HGrModel>* frontierModels) {
    ASSERT_TEXT(frontierModels, "frontierModels");
    ASSERT_TEXT(!frontierModels->Count(), "!frontierModels->Count()");
    if (frontier->world != FRONTIER_WORLD)
        return;
    for (const CFactionRow& row : s_factionRows) {
        if (HGrModel model = FactionModel(frontier->field, row.faction))
            frontierModels->Add(model);
    }
}

// Reads the control points again but keeps the field, the materials and the cached models.
void MapFrontierReset(MapFrontier* frontier) {
    MapFrontierRefresh(frontier);
}

// Worlds without a list of maps have no control points.
void MapFrontierRefresh(MapFrontier* frontier) {
    FrontierField* field = frontier->field;
    uint32_t count = 0;
    const uint32_t* maps = frontier->world < CONST_WORLD_MISSION_ROWS
                               ? ConstMissionGetWorldMissions(frontier->world, &count)
                               : nullptr;
    for (uint32_t i = 0; maps && i < count; ++i) {
        const uint32_t mapId = maps[i];
        const ConstMissionClientData* row = ConstMissionGetClientData(mapId);
        // A 0 in either coordinate is taken to mean that the map is not placed.
        if (!row || row->position.x == 0 || row->position.y == 0)
            continue;
        const uint32_t faction = MapGetControllingFaction(mapId);
        if (faction == MAP_FACTION_NONE) {
            // Only a point that was really there changes the field, so a map that stays without a
            // faction forces no rebuild.
            if (field->controlPoints.erase(mapId))
                MarkAllDirty(field);
            continue;
        }
        // The table's y is negated for the field: a row at (120, 300) becomes a point at (120,
        // -300).
        FrontierSetControlPoint(field, mapId, int32_t(faction),
                                {float(row->position.x), -float(row->position.y)});
    }
}
