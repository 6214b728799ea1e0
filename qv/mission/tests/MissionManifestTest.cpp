// Map manifests beyond their lists: which manifest's downloads run when several arrive, what the
// server is told once they are fetched, and the mission manifest cache in archive file 5 (its
// checks, its day, its versions, and leaving or changing language).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/services/Chunk.h"
#include "base/testing/Testing.h"
#include "platform/stub/Stub.h"
#include "qv/composite/CpsData.h"
#include "qv/const/ConstSkill.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCliInt.h"
#include "tools/LeWriter.h"

namespace {

constexpr uint64_t HOUR = MISSION_CACHE_DAY / 24;

// What the manifests asked of the downloader and sent to the server. The pending callbacks are a
// set, as the downloader keeps them: the same callback waits once.
struct Seen {
    std::vector<std::vector<uint32_t>> requests;   // ids, then the flags last
    std::set<int (*)()> pending;
    uint32_t cancels = 0;
    bool loadingScreen = false;
    std::vector<std::vector<uint32_t>> sent;   // each record's words
    std::vector<uint32_t> skillFiles;
    uint32_t skillBroadcasts = 0;
};
Seen s_seen;

// The downloader, the server and the frames as the manifests reach them: each call kept in
// s_seen.
class CRecorders final : public MissionManifestServices {
public:
    void Request(uint32_t count, const uint32_t* ids, uint32_t flags) override {
        std::vector<uint32_t> request(ids, ids + count);
        request.push_back(flags);
        s_seen.requests.push_back(request);
    }
    int WhenDone(int (*callback)(), uint32_t) override {
        s_seen.pending.insert(callback);
        return 0;
    }
    void WhenDoneCancel(int (*callback)()) override { s_seen.pending.erase(callback); }
    void CancelAll() override { ++s_seen.cancels; }
    bool IsLoadingScreen() override { return s_seen.loadingScreen; }
    void Send(const void* record, uint32_t bytes) override {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), record, words.size() * 4);
        s_seen.sent.push_back(words);
    }
    void Broadcast(uint32_t msgId, void* payload) override {
        ASSERT_EQ(msgId, uint32_t(UI_MSG_MISSION_SKILL_FILES));
        const auto* files = static_cast<const MissionSkillFiles*>(payload);
        s_seen.skillFiles.assign(files->fileIds, files->fileIds + files->count);
        ++s_seen.skillBroadcasts;
    }
};
CRecorders s_recorders;

std::vector<uint8_t> List(std::vector<uint32_t> ids) {
    std::vector<uint8_t> out(2);
    const uint16_t count = uint16_t(ids.size());
    memcpy(out.data(), &count, 2);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i == 0) {
            out.resize(6);
            memcpy(out.data() + 2, &ids[0], 4);
        } else {
            out.push_back(255);
            const uint32_t delta = ids[i] - ids[i - 1];
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(&delta),
                       reinterpret_cast<const uint8_t*>(&delta) + 4);
        }
    }
    return out;
}

// A cache file image built chunk by chunk, so that a test can break any one of its parts.
struct CacheImage {
    uint8_t type = MISSION_CACHE_RIFF_TYPE;
    std::vector<uint32_t> header = {0, 0, MISSIONS};
    std::vector<uint8_t> mask = std::vector<uint8_t>(MISSION_MASK_BYTES);
    std::vector<uint32_t> values = std::vector<uint32_t>(MISSIONS);
    bool withValues = true;

    std::vector<uint8_t> Bytes() const {
        HRiff riff = RiffCreate(type);
        auto put = [riff](uint32_t id, const void* data, size_t bytes) {
            RiffChunkBeginWrite(riff, id)->Append(static_cast<const uint8_t*>(data),
                                                  uint32_t(bytes));
            RiffChunkEndWrite(riff, id);
        };
        put(0, header.data(), header.size() * 4);
        put(1, mask.data(), mask.size());
        if (withValues)
            put(2, values.data(), values.size() * 4);
        TArray<uint8_t> image;
        RiffWrite(riff, &image);
        HandleRelease(riff);
        return {image.begin(), image.end()};
    }
    void SetTime(uint64_t time) {
        header[0] = uint32_t(time);
        header[1] = uint32_t(time >> 32);
    }
};

class MissionManifestTest : public testing::Test {
protected:
    void SetUp() override {
        s_seen = Seen{};
        m_archive = FileOpenArchive(m_dir.Path("Qv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                    nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        FileSetDefaultArchive(m_archive);
        m_previous = PropGet(PROP_SLOT_MISSION);
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
        MissionManifestSetServices(&s_recorders);
        Ctx().map = MISSION_MAP_GAME;
        StubTakeCalls();
    }
    void TearDown() override {
        MissionManifestSetServices(nullptr);
        PropSet(PROP_SLOT_MISSION, m_previous);
        MissionCliContextDestroy(m_context);
        HandleRelease(m_archive);
    }
    static MissionCliContext& Ctx() { return MissionCliCtx(); }

    // A whole manifest as the server sends it: phase 0 the composites, phase 1 the files.
    static void Manifest(uint32_t type, uint32_t mapId, uint32_t value,
                         const std::vector<uint32_t>& files,
                         const std::vector<uint32_t>& composites = {}) {
        const std::vector<uint8_t> lists[2] = {List(composites), List(files)};
        for (uint32_t phase = 0; phase < 2; ++phase) {
            MissionManifestPhase(phase);
            MissionManifestData(lists[phase].data(), uint32_t(lists[phase].size()));
        }
        MissionManifestComplete(type, mapId, value);
    }
    // The downloads finished: every waiting callback runs once.
    static void Finish() {
        const std::set<int (*)()> pending = std::move(s_seen.pending);
        s_seen.pending.clear();
        for (int (*callback)() : pending)
            callback();
    }
    static void StoreFile(const std::vector<uint8_t>& bytes) {
        HFile file = FileOpenId(MISSION_CACHE_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, bytes.data(), uint32_t(bytes.size())));
        HandleRelease(file);
    }
    // The stored cache; false when there is none or it is refused.
    static bool ReadFile(MissionCache* out) {
        HFile file = FileOpenId(MISSION_CACHE_FILE_ID, FILE_OPEN_READ, nullptr);
        if (!file)
            return false;
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        const bool valid = MissionCacheDecode(data, bytes, out);
        if (data)
            FileUnlock(file, data);
        HandleRelease(file);
        return valid;
    }
    static bool MaskBit(const uint8_t* mask, uint32_t mission) {
        return mask[mission / 8] & (1u << (mission % 8));
    }
    static std::vector<uint32_t> MaskRecord(std::initializer_list<uint32_t> missions) {
        std::vector<uint8_t> mask(MISSION_MASK_BYTES);
        for (uint32_t mission : missions)
            mask[mission / 8] |= uint8_t(1u << (mission % 8));
        std::vector<uint32_t> record = {MISSION_CMD_MASK, MISSION_MASK_BYTES};
        record.resize(2 + MISSION_MASK_BYTES / 4);
        memcpy(record.data() + 2, mask.data(), mask.size());
        return record;
    }

    CTestScratch m_dir;
    HArchive m_archive = nullptr;
    void* m_previous = nullptr;
    void* m_context = nullptr;
};

TEST_F(MissionManifestTest, CacheFileIsTakenOnlyWhenEveryPartIsRight) {
    CacheImage good;
    good.SetTime(0x0123456789ABCDEFull);
    good.mask[3] = 0x81;
    good.values[876] = 42;
    MissionCache cache{};
    ASSERT_TRUE(MissionCacheDecode(good.Bytes().data(), uint32_t(good.Bytes().size()), &cache));
    EXPECT_EQ(cache.time, 0x0123456789ABCDEFull);
    EXPECT_EQ(cache.mask[3], 0x81);
    EXPECT_EQ(cache.values[876], 42u);
    // What the client writes is what it reads.
    MissionCache again{};
    const std::vector<uint8_t> written = MissionCacheEncode(cache);
    ASSERT_TRUE(MissionCacheDecode(written.data(), uint32_t(written.size()), &again));
    EXPECT_EQ(memcmp(&again.values, &cache.values, sizeof cache.values), 0);
    EXPECT_EQ(memcmp(&again.mask, &cache.mask, sizeof cache.mask), 0);
    EXPECT_EQ(again.time, cache.time);

    struct Case {
        const char* what;
        void (*breakIt)(CacheImage&);
    };
    const Case cases[] = {
        {"another file type", [](CacheImage& c) { c.type = 3; }},
        {"a header of 8 bytes", [](CacheImage& c) { c.header.pop_back(); }},
        {"a header of 16 bytes", [](CacheImage& c) { c.header.push_back(0); }},
        {"another map count", [](CacheImage& c) { c.header[2] = MISSIONS - 1; }},
        {"a short mask", [](CacheImage& c) { c.mask.pop_back(); }},
        {"a long mask", [](CacheImage& c) { c.mask.push_back(0); }},
        {"short values", [](CacheImage& c) { c.values.pop_back(); }},
        {"no values", [](CacheImage& c) { c.withValues = false; }},
    };
    for (const Case& c : cases) {
        CacheImage image = good;
        c.breakIt(image);
        const std::vector<uint8_t> bytes = image.Bytes();
        EXPECT_FALSE(MissionCacheDecode(bytes.data(), uint32_t(bytes.size()), &cache)) << c.what;
    }
    const uint8_t text[] = "not a chunk file";
    EXPECT_FALSE(MissionCacheDecode(text, sizeof text, &cache));
    EXPECT_FALSE(MissionCacheDecode(nullptr, 0, &cache));
}

// A refused file counts as empty: every map is asked again, and the next flush replaces it.
TEST_F(MissionManifestTest, DamagedCacheFileIsReadAsEmptyAndRewritten) {
    CacheImage image;
    image.SetTime(TimeGetRealTime());
    image.values[7] = 3;
    image.mask[0] = 0x80;
    image.header[2] = 100;
    StoreFile(image.Bytes());
    MissionCacheLoad();
    const MissionCache& cache = Ctx().missionCache;
    EXPECT_EQ(cache.flags, uint32_t(MISSION_CACHE_LOADED | MISSION_CACHE_DIRTY));
    EXPECT_EQ(cache.values[7], 0u);
    EXPECT_FALSE(MaskBit(cache.mask, 7));
    MissionCacheFlush();
    MissionCache stored{};
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_EQ(stored.values[7], 0u);
    EXPECT_EQ(Ctx().missionCache.flags, uint32_t(MISSION_CACHE_LOADED));
}

// Within its day the cache holds; past it, or written in the future, it keeps its values but its
// mask goes, so that every map's version is confirmed again.
TEST_F(MissionManifestTest, CacheOutsideItsDayKeepsValuesButLosesItsMask) {
    const uint64_t now = TimeGetRealTime();
    struct Case {
        uint64_t written;
        bool keepsMask;
    };
    for (const Case& c :
         {Case{now - HOUR, true}, Case{now - 25 * HOUR, false}, Case{now + HOUR, false}}) {
        MissionCliManifestReset();   // the next use reads the file
        CacheImage image;
        image.SetTime(c.written);
        image.values[9] = 5;
        image.mask[1] = 0x02;
        StoreFile(image.Bytes());
        MissionCacheLoad();
        const MissionCache& cache = Ctx().missionCache;
        EXPECT_EQ(cache.values[9], 5u);
        EXPECT_EQ(MaskBit(cache.mask, 9), c.keepsMask);
        EXPECT_EQ((cache.flags & MISSION_CACHE_DIRTY) != 0, !c.keepsMask);
        if (c.keepsMask)
            EXPECT_EQ(cache.time, c.written);
        else
            EXPECT_GE(cache.time, now);
    }
}

// s2c 413: a map whose version the cache holds is confirmed; the others are asked for one at a
// time (c2s 145), each cache manifest's completion stores its version and asks for the next, and
// the mask of every known map (c2s 144) ends the round. A map id past the table is dropped.
TEST_F(MissionManifestTest, VersionsConfirmKnownMapsAndAskForTheRest) {
    CacheImage image;
    image.SetTime(TimeGetRealTime());
    image.values[5] = 7;
    image.values[9] = 1;
    StoreFile(image.Bytes());
    const uint32_t pairs[][2] = {{5, 7}, {9, 2}, {MISSIONS, 1}, {12, 3}};
    MissionManifestVersions(pairs, 4);
    ASSERT_EQ(s_seen.sent.size(), 1u);
    EXPECT_EQ(s_seen.sent[0], (std::vector<uint32_t>{MISSION_CMD_MANIFEST, 9}));
    MissionCache stored{};
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_TRUE(MaskBit(stored.mask, 5));

    Manifest(3, 9, 2, {100, 101});
    ASSERT_EQ(s_seen.requests.size(), 1u);
    EXPECT_EQ(
        s_seen.requests[0],
        (std::vector<uint32_t>{100, 101, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY}));
    EXPECT_EQ(s_seen.sent.size(), 1u);   // nothing until its files are there
    Finish();
    ASSERT_EQ(s_seen.sent.size(), 2u);
    EXPECT_EQ(s_seen.sent[1], (std::vector<uint32_t>{MISSION_CMD_MANIFEST, 12}));
    Manifest(3, 12, 3, {});
    Finish();
    ASSERT_EQ(s_seen.sent.size(), 3u);
    EXPECT_EQ(s_seen.sent[2], MaskRecord({5, 9, 12}));
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_EQ(stored.values[9], 2u);
    EXPECT_EQ(stored.values[12], 3u);
    EXPECT_EQ(Ctx().download.type, MANIFEST_TYPES);
}

// The map-ready message asks the next question only in an outpost, and not while observing.
TEST_F(MissionManifestTest, MapReadyAsksOnlyInAnOutpost) {
    Ctx().download.queue = {33};
    MissionManifestMapReady();
    Ctx().map = MISSION_MAP_OUTPOST;
    Ctx().playerFlags = MISSION_PLAYER_OBSERVER;
    MissionManifestMapReady();
    EXPECT_TRUE(s_seen.sent.empty());
    Ctx().playerFlags = 0;
    MissionManifestMapReady();
    MissionManifestMapReady();
    ASSERT_EQ(s_seen.sent.size(), 2u);
    EXPECT_EQ(s_seen.sent[0], (std::vector<uint32_t>{MISSION_CMD_MANIFEST, 33}));
    EXPECT_EQ(s_seen.sent[1], MaskRecord({}));
}

// A higher priority cancels the running downloads, a lower one is dropped (a cache manifest also
// while the loading screen shows, without a word to the server), an equal one runs beside it and
// the one wait then finishes the later manifest, once.
TEST_F(MissionManifestTest, PrioritiesCancelDropOrRunSideBySide) {
    Manifest(1, 4, 1, {200});
    EXPECT_EQ(Ctx().download.type, 1u);
    Manifest(0, 4, 2, {201});
    EXPECT_EQ(s_seen.cancels, 1u);
    EXPECT_EQ(Ctx().download.type, 0u);
    Manifest(3, 4, 3, {202});
    s_seen.loadingScreen = true;
    Ctx().download.type = MANIFEST_TYPES;
    Manifest(3, 4, 3, {203});
    Ctx().download.type = 0;
    s_seen.loadingScreen = false;
    ASSERT_EQ(s_seen.requests.size(), 2u);
    Manifest(0, 6, 4, {204});
    ASSERT_EQ(s_seen.requests.size(), 3u);
    EXPECT_EQ(s_seen.requests[2],
              (std::vector<uint32_t>{204, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LAST}));
    EXPECT_EQ(s_seen.cancels, 1u);
    EXPECT_EQ(s_seen.pending.size(), 1u);
    EXPECT_TRUE(s_seen.sent.empty());
    Finish();
    EXPECT_EQ(s_seen.sent, (std::vector<std::vector<uint32_t>>{{MISSION_CMD_READY}}));
    MissionCache stored{};
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_EQ(stored.values[6], 4u);
    EXPECT_EQ(stored.values[4], 0u);
    EXPECT_EQ(Ctx().download.type, MANIFEST_TYPES);
}

// The entered game map's manifest: its skill files are announced once fetched and its version
// is stored; an outpost's adds every composite's files and stores nothing. A plain manifest
// (type 2) notes no skill files and waits for nothing.
TEST_F(MissionManifestTest, EnteredMapAnnouncesSkillFilesAndStoresItsVersion) {
    // One composite besides the unused record 0: a geometry and a texture, whose low-resolution
    // file follows it.
    const uint32_t geometry = 0x4440, texture = 0x4450;
    CLeWriter data;
    data.U8(0);
    data.Words({0, CpsHeaderMake(3, 1, 0x3), geometry, texture});
    ASSERT_TRUE(CpsDataParse(data.bytes.data(), uint32_t(data.bytes.size())));
    const auto requested = [](uint32_t fileId) {
        const std::vector<uint32_t>& last = s_seen.requests.back();
        return std::find(last.begin(), last.end() - 1, fileId) != last.end() - 1;
    };
    MissionManifestBuildSkillFiles();
    const uint32_t icon = ConstSkillGetData(1)->icon;
    ASSERT_NE(icon, 0u);
    ASSERT_TRUE(std::binary_search(Ctx().skillFileIds.begin(), Ctx().skillFileIds.end(), icon));
    const uint32_t plain = 1;   // no skill's icon
    ASSERT_FALSE(std::binary_search(Ctx().skillFileIds.begin(), Ctx().skillFileIds.end(), plain));

    Manifest(2, 8, 1, {plain, icon});
    EXPECT_TRUE(Ctx().download.skillFiles.empty());
    EXPECT_TRUE(s_seen.pending.empty());
    Ctx().download.type = MANIFEST_TYPES;
    Manifest(0, 8, 11, {plain, icon});
    Finish();
    EXPECT_EQ(s_seen.skillBroadcasts, 1u);
    EXPECT_EQ(s_seen.skillFiles, (std::vector<uint32_t>{icon}));
    EXPECT_TRUE(Ctx().download.skillFiles.empty());
    EXPECT_EQ(s_seen.sent, (std::vector<std::vector<uint32_t>>{{MISSION_CMD_READY}}));
    MissionCache stored{};
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_EQ(stored.values[8], 11u);
    EXPECT_TRUE(MaskBit(stored.mask, 8));
    ASSERT_FALSE(s_seen.requests.empty());
    EXPECT_FALSE(requested(geometry));

    Ctx().map = MISSION_MAP_OUTPOST;
    Manifest(0, 10, 12, {icon});
    for (uint32_t file : {geometry, texture, texture + 1})
        EXPECT_TRUE(requested(file)) << file;
    Finish();
    CpsDataFree();
    EXPECT_EQ(s_seen.skillBroadcasts, 1u);
    EXPECT_EQ(s_seen.sent.size(), 2u);
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_EQ(stored.values[10], 0u);
}

// Leaving cancels the running downloads, writes what changed and forgets the cache, which the
// next use reads back from the file; a language change clears the mask and restarts the day.
TEST_F(MissionManifestTest, LeavingAndLanguageChangeWriteTheCache) {
    CacheImage image;
    image.SetTime(TimeGetRealTime());
    StoreFile(image.Bytes());
    Manifest(1, 4, 1, {200});
    MissionCacheSet(20, 6);
    MissionCliManifestReset();
    EXPECT_EQ(s_seen.cancels, 1u);
    EXPECT_TRUE(s_seen.pending.empty());
    EXPECT_EQ(Ctx().download.type, MANIFEST_TYPES);
    EXPECT_EQ(Ctx().missionCache.flags & MISSION_CACHE_LOADED, 0u);
    EXPECT_EQ(Ctx().missionCache.values[20], 0u);
    MissionCacheSet(21, 1);   // reads the file first
    EXPECT_EQ(Ctx().missionCache.values[20], 6u);
    EXPECT_TRUE(MaskBit(Ctx().missionCache.mask, 20));

    const uint64_t before = TimeGetRealTime();
    MissionCliSetTextLanguage(3);
    MissionCache stored{};
    ASSERT_TRUE(ReadFile(&stored));
    EXPECT_FALSE(MaskBit(stored.mask, 20));
    EXPECT_FALSE(MaskBit(stored.mask, 21));
    EXPECT_EQ(stored.values[21], 1u);
    EXPECT_GE(stored.time, before);
}

}   // namespace
