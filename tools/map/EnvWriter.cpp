// tools/map/EnvWriter.cpp: Environment chunks from row tables, and the look of generated maps.
#include "tools/map/EnvWriter.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {

// Builds an Environment chunk out of packed byte rows. The Add methods for the blocks pack a
// struct through CRow and let AddRow return its index in that block's table; the caller gathers
// these indices in an EnvWriterRows and passes it to SetGlobal or AddLocal. Local entries, tags
// and polygons are kept as ready bytes with a count, and Write joins it all in tag order. The
// version must be settled before AddSky, because it decides the length of a sky row.
// EnvWriteGenerated fills a writer this way and leaves the call of Write to its caller.
constexpr uint32_t ENV_SIGNATURE = 0x92991030;
constexpr uint32_t ENV_VERSION = 16;

// Collects the bytes of one row or record with no padding between fields; wider fields go in
// little-endian. U8 keeps only the low eight bits of its argument.
struct CRow {
    TArray<uint8_t> bytes;
    void U8(uint32_t v) { bytes.Add(uint8_t(v)); }
    void U16(uint32_t v) { BytesPutLe16(bytes.Grow(2), v); }
    void U32(uint32_t v) { BytesPutLe32(bytes.Grow(4), v); }
    void F32(float v) { BytesPutLeF32(bytes.Grow(4), v); }
    void Bytes(const uint8_t* p, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            U8(p[i]);
    }
};

void Append(std::vector<uint8_t>* out, const TArray<uint8_t>& bytes) {
    out->insert(out->end(), bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// The order is that of the table numbers given to AddRow, clouds 0 to wind 7, so the index at
// position n refers to table n. The eight indices take 16 bytes.
CRow Indices(const EnvWriterRows& rows) {
    CRow row;
    for (uint16_t index : {rows.clouds, rows.post, rows.fog, rows.light, rows.extraName, rows.sky,
                           rows.water, rows.wind})
        row.U16(index);
    return row;
}

}   // namespace

// The row length flag is bit 16: the stored version is 0x10010 with long sky rows and 0x10 with
// short ones.
CEnvWriter::CEnvWriter(bool longSkyRows) : m_version(ENV_VERSION | (longSkyRows ? 0x10000 : 0)) {}

// Finds an equal name by a linear, case-sensitive search. Write does not put the names in the
// chunk, so the caller has to store Names() beside it, in this order, for the indices to mean
// anything.
uint16_t CEnvWriter::Name(const std::u16string& name) {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return uint16_t(i);
    m_names.push_back(name);
    return uint16_t(m_names.size() - 1);
}

// Rows are compared as packed bytes, not as structs. Two skies that differ only in hazeOffset
// therefore share one row when the short form leaves that byte out.
uint16_t CEnvWriter::AddRow(uint32_t table, const TArray<uint8_t>& row) {
    std::vector<uint8_t> bytes(row.Ptr(), row.Ptr() + row.Count());
    std::vector<std::vector<uint8_t>>& rows = m_tables[table];
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == bytes)
            return uint16_t(i);
    rows.push_back(bytes);
    return uint16_t(rows.size() - 1);
}

// Fields are put one by one, so the padding of the struct never reaches the row: 1 + 1 + 4 + 1 + 1
// + 2 = 10 bytes. The other blocks follow the same pattern.
uint16_t CEnvWriter::AddClouds(const EnvWriterClouds& r) {
    CRow row;
    row.U8(r.opacity);
    row.U8(r.fadeBand);
    row.U32(r.altitude);
    row.U8(r.tiling);
    row.U8(r.speed);
    row.U16(r.texture);
    return AddRow(0, row.bytes);
}

uint16_t CEnvWriter::AddPost(const EnvWriterPost& r) {
    CRow row;
    row.U8(r.bloom);
    row.U8(r.filterLevel);
    row.U8(r.filterAmount);
    row.Bytes(r.filterColor, 3);
    return AddRow(1, row.bytes);
}

uint16_t CEnvWriter::AddFog(const EnvWriterFog& r) {
    CRow row;
    row.Bytes(r.color, 3);
    row.U32(r.start);
    row.U32(r.end);
    // The signed haze distances keep their bit pattern: -1000 is stored as 0xFFFFFC18.
    row.U32(uint32_t(r.hazeStart));
    row.U32(uint32_t(r.hazeEnd));
    return AddRow(2, row.bytes);
}

uint16_t CEnvWriter::AddLight(const EnvWriterLight& r) {
    CRow row;
    row.Bytes(r.ambientColor, 3);
    row.U8(r.ambientIntensity);
    row.Bytes(r.sunColor, 3);
    row.U8(r.sunIntensity);
    return AddRow(3, row.bytes);
}

uint16_t CEnvWriter::AddExtraName(uint16_t name) {
    CRow row;
    row.U16(name);
    return AddRow(4, row.bytes);
}

uint16_t CEnvWriter::AddSky(const EnvWriterSky& r) {
    CRow row;
    row.U8(r.innerScale);
    for (uint16_t name : {r.ramp, r.clouds, r.overlay, r.sunTexture})
        row.U16(name);
    row.U8(r.hazeHeight);
    row.U16(r.scroll1);
    row.U16(r.scroll2);
    row.U8(r.sunSize);
    // The fields above make 15 bytes, and this one brings the row to 16. Rows do not record their
    // own length, so all the sky rows of a chunk must be added under the same version.
    if (m_version >> 16)
        row.U8(r.hazeOffset);
    return AddRow(5, row.bytes);
}

uint16_t CEnvWriter::AddWater(const EnvWriterWater& r) {
    CRow row;
    row.U8(r.kind);
    row.U8(r.flags);
    // Three zero bytes follow the flags, which puts the level at byte 5 of the row.
    for (int i = 0; i < 3; ++i)
        row.U8(0);
    row.F32(r.level);
    for (float value : r.params)
        row.F32(value);
    row.Bytes(r.color1, 4);
    row.Bytes(r.color2, 4);
    row.U16(r.texture1);
    row.U16(r.texture2);
    return AddRow(6, row.bytes);
}

uint16_t CEnvWriter::AddWind(const EnvWriterWind& r) {
    CRow row;
    for (uint8_t value : {r.yaw, r.pitch, r.gust, r.speed})
        row.U8(value);
    return AddRow(7, row.bytes);
}

// Replaces any earlier global entry, unlike AddLocal, which appends. Without this call Write puts
// out tag 8 with nothing behind it.
void CEnvWriter::SetGlobal(const EnvWriterRows& rows, uint8_t sunAngle) {
    CRow row = Indices(rows);
    row.U8(sunAngle);
    m_global.assign(row.bytes.Ptr(), row.bytes.Ptr() + row.bytes.Count());
}

// Entries are not merged even when equal, so the index is simply the order of adding. AddTag and
// AddPolygon refer to the entry by it.
uint16_t CEnvWriter::AddLocal(const EnvWriterRows& rows, float x, float y, uint32_t inner,
                              uint32_t outer) {
    CRow row = Indices(rows);
    row.F32(x);
    row.F32(y);
    row.U32(inner);
    row.U32(outer);
    Append(&m_locals, row.bytes);
    return uint16_t(m_localCount++);
}

void CEnvWriter::AddTag(uint16_t id, uint16_t entry, uint8_t flags) {
    CRow row;
    row.U16(id);
    row.U16(entry);
    row.U8(flags);
    Append(&m_tags, row.bytes);
    ++m_tagCount;
}

void CEnvWriter::AddPolygon(uint16_t entry, const std::vector<Vector2>& points) {
    // The number of points is stored in a single byte.
    ASSERT(points.size() < 256);
    CRow row;
    row.U8(uint32_t(points.size()));
    row.U16(entry);
    for (const Vector2& point : points) {
        row.F32(point.x);
        row.F32(point.y);
    }
    Append(&m_polygons, row.bytes);
    ++m_polygonCount;
}

void CEnvWriter::Write(TArray<uint8_t>* out) const {
    BytesPutLe32(out->Grow(4), ENV_SIGNATURE);
    BytesPutLe32(out->Grow(4), m_version);
    // An empty table still gets its number and a zero count; only the rows are left out.
    for (uint32_t table = 0; table < 8; ++table) {
        out->Add(uint8_t(table));
        BytesPutLe16(out->Grow(2), uint32_t(m_tables[table].size()));
        for (const std::vector<uint8_t>& row : m_tables[table])
            for (uint8_t byte : row)
                out->Add(byte);
    }
    // A negative count leaves the count field out. The global record uses this, as there is
    // exactly one such entry.
    auto record = [out](uint32_t tag, const std::vector<uint8_t>& bytes, int32_t count) {
        out->Add(uint8_t(tag));
        if (count >= 0)
            BytesPutLe16(out->Grow(2), uint32_t(count));
        for (uint8_t byte : bytes)
            out->Add(byte);
    };
    record(8, m_global, -1);
    record(9, m_locals, int32_t(m_localCount));
    record(11, m_tags, int32_t(m_tagCount));
    if (m_polygonCount)
        record(12, m_polygons, int32_t(m_polygonCount));
    out->Add(255);
}

// Expects a writer with empty tables: the rule about row 0 below holds only if the global entry's
// rows are the first ones added.
void EnvWriteGenerated(const EnvWriterLook& look, const RectF& rect, CEnvWriter* w) {
    const uint16_t none = ENV_WRITER_NO_NAME;
    // Row 0 of every table is the global entry's, so that a local entry's 0 keeps its block.
    EnvWriterRows global = {};
    global.clouds = w->AddClouds({150, 96, 2600, 34, 40, w->Name(look.cloudTexture)});
    global.post = w->AddPost({20, 255, 0, {255, 255, 255}});
    global.fog = w->AddFog({{0xd8, 0xb8, 0x98}, 6000, 26000, -1000, -1000});
    global.light = w->AddLight({{0xd0, 0xb8, 0xb0}, 150, {0xc0, 0xe8, 0xff}, 220});
    global.extraName = w->AddExtraName(none);
    // The two scroll values lie just above the zero point of 32768: 33200 / 32768 - 1 is about
    // 0.013 and 32968 / 32768 - 1 about 0.006.
    global.sky = w->AddSky({200, w->Name(look.skyRamp), w->Name(look.skyClouds), none,
                            w->Name(look.sunTexture), 40, 33200, 32968, 10, 0});
    EnvWriterWater water = {2,
                            7,
                            look.waterLevel,
                            {0, 1, 0.5f, 0.05f, 1, 0.02f, 0.6f, 0.8f, 40},
                            {0x70, 0x58, 0x30, 0xc0},
                            {0x90, 0x80, 0x60, 0x80},
                            none,
                            none};
    global.water = w->AddWater(water);
    global.wind = w->AddWind({32, 0, 90, 60});
    // Angles are 256ths of a full turn: 28 * 360 / 256 = 39.4 degrees.
    w->SetGlobal(global, 28);   // the sun about 40 degrees up

    // A hazier hollow near the centre: fog and light only.
    EnvWriterRows hazy = {};
    // With a fresh writer this becomes fog row 1, and the light below light row 1; the six indices
    // left at 0 keep the global look.
    hazy.fog = w->AddFog({{0xc8, 0xc0, 0xb8}, 3000, 18000, -1000, -1000});
    hazy.light = w->AddLight({{0xc8, 0xc0, 0xc0}, 170, {0xb0, 0xd0, 0xf0}, 200});
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    w->AddLocal(hazy, cx + 3000, cy + 3000, 2000, 5000);

    // A darker, still corner in the south-west, tagged for the game's fades.
    EnvWriterRows dusk = {};
    dusk.fog = w->AddFog({{0x80, 0x70, 0x70}, 4000, 20000, -1000, -1000});
    dusk.wind = w->AddWind({200, 0, 0, 10});
    // The position and outer radius are 0 because the polygon added below gives the area; 1500 is
    // the width of its fade.
    const uint16_t corner = w->AddLocal(dusk, 0, 0, 1500, 0);
    const float x0 = rect.x0 + 1000, y0 = rect.y0 + 1000;
    // The shape is placed from the rectangle's low corner. With x0 and y0 of the rectangle at 0
    // the points are (1000, 1000), (10000, 1000), (7000, 8000) and (1000, 10000).
    w->AddPolygon(corner, {{x0, y0}, {x0 + 9000, y0}, {x0 + 6000, y0 + 7000}, {x0, y0 + 9000}});
    w->AddTag(1, corner, 0);

    // A night look that only fades may bring: off the map's ground, inactive.
    EnvWriterRows night = {};
    night.fog = w->AddFog({{0x40, 0x20, 0x20}, 2000, 12000, -1000, -1000});
    night.light = w->AddLight({{0x80, 0x60, 0x60}, 60, {0xff, 0xc0, 0xa0}, 60});
    const uint16_t nightEntry = w->AddLocal(night, cx, cy, 100, 200);
    w->AddTag(2, nightEntry, 1);
    // Gives the global entry a tag too, so that it can be addressed like the local ones.
    w->AddTag(3, 0xFFFF, 0);
}
