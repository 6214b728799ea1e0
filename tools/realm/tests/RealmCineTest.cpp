/*
 * Builds the realm's cinematic script, checks its chunks, then parses the whole script with the
 * client's reader while a fake map and a log queue are in place. The parsed tracks, statements and
 * position token are checked afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "base/rtl/Log.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"
#include "tools/realm/RealmCine.h"

namespace {

// The realm's script as the client reads it: whole, 20 seconds long, in two chunks, with its
// repeated group and its point on the ground.
TEST(RealmCine, TheScriptReadsWholeInTwoChunks) {
    const std::vector<uint8_t> bytes = RealmCineScript();
    EXPECT_EQ(bytes, RealmCineScript());   // made from code, the same every time
    const auto chunks = RealmCineChunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_LE(chunks[0].size(), CINE_CHUNK_MAX_BYTES);
    EXPECT_TRUE(chunks[2].empty());

    struct CGround final : CMapFake {
        float MapQueryTerrainAltitude(const Vector2&) override { return -7.0f; }
    };
    // The optional lets the fake map end right after the read, before the checks on the parsed
    // data.
    std::optional<CGround> ground(std::in_place);
    // Opened before the read, so the loop below can search the parser's messages for "Invalid".
    LogQueueReader* log = LogQueueCreate(0);
    CineScriptData script;
    CineScriptRead(&script, uint32_t(bytes.size()), bytes.data());
    uint32_t severity;
    while (const char16_t* line = LogQueueRead(log, &severity))
        EXPECT_EQ(std::u16string(line).find(u"Invalid"), std::u16string::npos);
    LogQueueDestroy(log);
    ground.reset();

    ASSERT_EQ(script.m_tracks.size(), 2u);
    EXPECT_EQ(script.m_tracks[1].count, script.m_statements.size());
    float last = 0;
    uint32_t repeats = 0;
    for (const CineStatement& s : script.m_statements) {
        last = std::max(last, s.time);
        if (s.statement == 90 && s.a[0] == 2 && s.group != 0)
            ++repeats;
    }
    // Statement times are in seconds, so a length of 20000 ms must give a last time of 20.
    EXPECT_FLOAT_EQ(last, REALM_CINE_MS / 1000.0f);
    EXPECT_EQ(repeats, 1u);
    ASSERT_EQ(script.m_posTokens.size(), 1u);
    // The height matches the fake terrain's answer.
    EXPECT_FLOAT_EQ(script.m_posTokens[0].point.z, -7.0f);
}

}   // namespace
