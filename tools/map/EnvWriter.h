// tools/map/EnvWriter.h: writes Environment chunks from row tables: each block of settings is a
// table of distinct rows (an equal row is stored once) and an entry is eight row indices with its
// area. Values are given as stored (bytes, fractions in 1/256, angles in 2 pi / 256). Tests, the
// fuzz seeds and the generated maps call it; it checks nothing, so tests can write bad chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

constexpr uint16_t ENV_WRITER_NO_NAME = 0xFFFF;

struct EnvWriterClouds {
    uint8_t opacity, fadeBand;
    uint32_t altitude;
    uint8_t tiling, speed;
    uint16_t texture;
};
struct EnvWriterPost {
    uint8_t bloom, filterLevel, filterAmount;
    uint8_t filterColor[3];   // blue, green, red, as every colour here
};
struct EnvWriterFog {
    uint8_t color[3];
    uint32_t start, end;
    int32_t hazeStart, hazeEnd;
};
struct EnvWriterLight {
    uint8_t ambientColor[3], ambientIntensity;
    uint8_t sunColor[3], sunIntensity;
};
struct EnvWriterSky {
    uint8_t innerScale;
    uint16_t ramp, clouds, overlay, sunTexture;
    uint8_t hazeHeight;
    uint16_t scroll1, scroll2;   // speed (v / 32768 - 1)
    uint8_t sunSize;
    uint8_t hazeOffset;   // 16-byte rows only
};
struct EnvWriterWater {
    uint8_t kind, flags;
    float level;
    float params[9];
    uint8_t color1[4], color2[4];
    uint16_t texture1, texture2;
};
struct EnvWriterWind {
    uint8_t yaw, pitch, gust, speed;
};
// Row indices of an entry, in the chunk's order.
struct EnvWriterRows {
    uint16_t clouds, post, fog, light, extraName, sky, water, wind;
};

class CEnvWriter {
public:
    // 16-byte sky rows (the version's high half set) unless short.
    explicit CEnvWriter(bool longSkyRows = true);

    // The chunk's name list (its Dependencies); the index of an equal name is reused.
    uint16_t Name(const std::u16string& name);
    const std::vector<std::u16string>& Names() const { return m_names; }

    uint16_t AddClouds(const EnvWriterClouds& row);
    uint16_t AddPost(const EnvWriterPost& row);
    uint16_t AddFog(const EnvWriterFog& row);
    uint16_t AddLight(const EnvWriterLight& row);
    uint16_t AddExtraName(uint16_t name);
    uint16_t AddSky(const EnvWriterSky& row);
    uint16_t AddWater(const EnvWriterWater& row);
    uint16_t AddWind(const EnvWriterWind& row);

    void SetGlobal(const EnvWriterRows& rows, uint8_t sunAngle);
    // The entry's index; for a polygon entry inner is its fade width.
    uint16_t AddLocal(const EnvWriterRows& rows, float x, float y, uint32_t inner, uint32_t outer);
    // entry 0xFFFF: the global entry; flags bit 0: inactive.
    void AddTag(uint16_t id, uint16_t entry, uint8_t flags);
    // Without any polygon the chunk has no polygon record.
    void AddPolygon(uint16_t entry, const std::vector<Vector2>& points);
    // The version as stored; its low half must be 16.
    void SetVersion(uint32_t version) { m_version = version; }

    void Write(TArray<uint8_t>* out) const;

private:
    uint16_t AddRow(uint32_t table, const TArray<uint8_t>& row);

    uint32_t m_version;
    std::vector<std::u16string> m_names;
    std::vector<std::vector<uint8_t>> m_tables[8];
    std::vector<uint8_t> m_global;
    std::vector<uint8_t> m_locals;
    uint32_t m_localCount = 0;
    std::vector<uint8_t> m_tags;
    uint32_t m_tagCount = 0;
    std::vector<uint8_t> m_polygons;
    uint32_t m_polygonCount = 0;
};

// The texture names of a generated map's look, and the altitude of its water (its surface's z
// negated).
struct EnvWriterLook {
    std::u16string skyRamp, skyClouds, sunTexture, cloudTexture;
    float waterLevel = 0;
};
// A generated map's Environment: a global entry (fog, light, a sky layer with a sun, clouds with
// a fade band over the hills, water asking for the fullest technique, gusty wind), a hazier
// circle entry near the map's centre, a darker tagged polygon in its south-west and, under a
// tag, an inactive night look for fades.
void EnvWriteGenerated(const EnvWriterLook& look, const RectF& rect, CEnvWriter* writer);
