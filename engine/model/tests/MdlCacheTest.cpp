// The model file cache over an archive in a scratch folder and loose files beside it: sharing,
// lineages, expansion on demand, lingering records and failure reports.
#include <chrono>
#include <string>
#include <thread>

#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/services/Chunk.h"
#include "base/testing/Testing.h"
#include "engine/gr/tests/GrTestFixture.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/mdlpreload/MdlPreload.h"
#include "engine/model/tests/MdlModelFixture.h"
#include "platform/stub/Stub.h"
#include "tools/model/ModelCompressFile.h"
#include "tools/model/ModelWriter.h"

namespace {

// The triangle with a person's bounds: 20 units round, 70 tall.
MdwModel Humanlike() {
    MdwModel m = Triangle();
    // A radius of 20 differs from the 36 that a record without a skeleton reports, so tests can
    // tell the file's bounds from the default ones.
    m.skeleton.cylinders = {{0, 20.0f, 70.0f, 0.0f}};
    m.collision.cylinders = {{0, 20.0f, 70.0f, 0.0f}};
    return m;
}

// Models come from two places: Put stores one stream of a numbered file in the archive, and Loose
// writes an expanded file into the scratch folder. Tests then load by path and look at the shared
// cache records. The cache outlives a single test, so each one has to leave it without unused
// records.
class MdlCacheTest : public GrClockTest {
protected:
    void SetUp() override {
        GrClockTest::SetUp();   // the model clock moves only when the test says
        StubTakeCalls();
    }

    void TearDown() override {
        // Records are found by path, and ids such as 0x5006 and 0x5007 are used by more than one
        // test with different contents. A record left over would be returned in place of the new
        // file.
        MdlDeleteUnused();
        GrClockTest::TearDown();
    }

    // The stream is the caller's choice, so a test can store the compressed form, the expanded
    // form, or two that disagree. The function returns void because ASSERT_NE needs that.
    void Put(uint32_t fileId, uint8_t stream, const std::vector<uint8_t>& content) {
        HFile file = FileOpenIdEx(m_archive.Get(), fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
    }
    static std::u16string IdPath(uint32_t fileId) {
        // Room for two characters and the terminator: an id is passed around as a very short path,
        // while log messages show it as a number such as '0x005003'.
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        return path;
    }
    std::u16string Loose(const char* name, const MdwModel& model) {
        m_dir.Write(name, MdwWriteExpanded(model));
        return m_dir.Path(name);
    }
    // The text may stand anywhere in a line, so the checks do not depend on what the log puts
    // around it.
    static bool Logged(const std::vector<std::u16string>& lines, const std::u16string& text) {
        for (const std::u16string& line : lines) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }

    CTestScratch m_dir;
    CTestDefaultArchive m_archive;
};

}   // namespace

TEST_F(MdlCacheTest, NamesThatDifferInCaseShareOneRecordOfEachKind) {
    std::u16string path = Loose("Hero.mdl", Humanlike());
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(path.c_str(), &geometry, &skeleton, nullptr);
    ASSERT_TRUE(geometry && skeleton);
    EXPECT_EQ(geometry->m_geosets.count, 1u);
    EXPECT_TRUE(skeleton->IsValid());
    EXPECT_EQ(geometry->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE,
              MODEL_GEOMETRY_FLAG_LOOSE_FILE);
    std::u16string other = path;
    // Only a to z change, by taking 32 away: 'e' (101) becomes 'E' (69). The folder part changes
    // too, so the whole path must be compared without regard to case.
    for (char16_t& c : other)
        c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    ModelGeometry* geometry2 = nullptr;
    ModelSkeleton* skeleton2 = nullptr;
    MdlLoad(other.c_str(), &geometry2, &skeleton2, nullptr);
    EXPECT_EQ(geometry2, geometry);
    EXPECT_EQ(skeleton2, skeleton);
    // The first argument picks the kind of record: 0 for skeletons, 1 for geometry. One path can
    // have a record of each.
    EXPECT_EQ(MdlFindLoaded(0, other.c_str()), skeleton);
    EXPECT_EQ(MdlFindLoaded(1, path.c_str()), geometry);
}

TEST_F(MdlCacheTest, AFileWithOneKindOfChunkGivesTheOtherRecordEmpty) {
    MdwModel onlySkeleton = Humanlike();
    onlySkeleton.hasGeometry = false;
    MdwModel onlyGeometry = Humanlike();
    onlyGeometry.hasSkeleton = false;
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(Loose("s.mdl", onlySkeleton).c_str(), &geometry, &skeleton, nullptr);
    EXPECT_TRUE(skeleton->IsValid());
    // The missing kind still gets a record, only an empty one. Callers therefore have to ask
    // HasParts or IsValid; a non-null pointer says nothing about the content.
    EXPECT_FALSE(geometry->HasParts());
    MdlLoad(Loose("g.mdl", onlyGeometry).c_str(), &geometry, &skeleton, nullptr);
    EXPECT_FALSE(skeleton->IsValid());
    EXPECT_TRUE(geometry->HasParts());
    // The file's collision data say 20, but without a skeleton chunk the record keeps a default
    // radius of 36.
    EXPECT_EQ(skeleton->m_bounds[0].radius, 36.0f);
}

TEST_F(MdlCacheTest, ASkeletonThatNamesItselfLoadsWithoutRecursion) {
    MdwModel model = Humanlike();
    // The name is taken relative to the file's own folder, so it leads back to the file being
    // loaded.
    model.lineage = {u"self.mdl"};
    model.skeleton.sequences.push_back({1, 77});
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(Loose("self.mdl", model).c_str(), nullptr, &skeleton, nullptr);
    ASSERT_TRUE(skeleton->IsValid());
    ASSERT_EQ(skeleton->m_lineage.Count(), 1u);
    // The entry is the very record being loaded. Loading it anew by name would lead to the same
    // lineage again without end.
    EXPECT_EQ(skeleton->m_lineage[0], skeleton);
    // It holds nobody, so it can be let go.
    MdlRetain(skeleton);
    // Passing true skips the lingering time. Had the skeleton taken a reference on itself, the
    // count would not reach zero here and the record would stay in the cache.
    MdlRelease(skeleton, true);
    EXPECT_FALSE(MdlIsLoaded(0, m_dir.Path("self.mdl").c_str()));
}

TEST_F(MdlCacheTest, ALineageIsLoadedAndHeldByItsHeir) {
    MdwModel ancestor = Humanlike();
    ancestor.skeleton.sequences[0].id = 5;
    MdwModel heir = Humanlike();
    heir.lineage = {u"anc.mdl"};
    heir.skeleton.sequences[0].skeletonIndex = 1;
    // The ancestor has to be on disk before the heir is loaded, because the heir's load reads its
    // lineage as well.
    Loose("anc.mdl", ancestor);
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(Loose("heir.mdl", heir).c_str(), nullptr, &skeleton, nullptr);
    ASSERT_TRUE(skeleton->IsValid());
    ModelSkeleton* loaded = skeleton->m_lineage[0];
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_sequences[0].id, 5u);
    // The single reference is the heir's. MdlLoad adds none for the caller, so the ancestor lives
    // as long as the heir does.
    EXPECT_EQ(loaded->m_instanceCount, 1u);
    EXPECT_EQ(MdlFindLoaded(0, m_dir.Path("anc.mdl").c_str()), loaded);
}

TEST_F(MdlCacheTest, ALineageWithoutSequencesFailsItsHeirWith2Then4) {
    MdwModel ancestor = Humanlike();
    // The ancestor's file exists and opens but has no skeleton chunk, so the failure is about
    // missing sequences and not about a missing file.
    ancestor.hasSkeleton = false;
    MdwModel heir = Humanlike();
    heir.lineage = {u"anc.mdl"};
    Loose("anc.mdl", ancestor);
    std::vector<uint8_t> image = MdwWriteExpanded(heir);
    // The heir is read straight from memory; heir.mdl is not on disk until the loader's turn
    // below. The buffer has to stay alive while the container is open.
    HRiff riff = RiffOpen(0, uint32_t(image.size()), image.data());
    ASSERT_NE(riff, nullptr);
    std::u16string heirPath = m_dir.Path("heir.mdl");
    // This skeleton lives on the stack, outside the cache. Its path still matters: it is where
    // anc.mdl is looked for and the name the log message gives.
    ModelSkeleton skeleton(heirPath.c_str());
    CTestLogLines log;
    // Two codes are involved: the log line says 2, while the caller is told MDL_LOAD_LINEAGE.
    EXPECT_EQ(MdlReadSkeletonChunks(riff, &skeleton), MDL_LOAD_LINEAGE);
    HandleRelease(riff);
    EXPECT_TRUE(Logged(log.Take(), u"Model: load failed on '" + heirPath + u"' (2)"));
    EXPECT_FALSE(skeleton.IsValid());
    // A failed read leaves no half-filled lineage behind, so nothing is left pointing at the
    // ancestor that is dropped.
    EXPECT_EQ(skeleton.m_lineage.Count(), 0u);
    // The ancestor nobody holds is dropped.
    EXPECT_FALSE(MdlIsLoaded(0, m_dir.Path("anc.mdl").c_str()));

    // Through the loader: the read is tried once more, and the heir stays invalid.
    ModelSkeleton* loaded = nullptr;
    MdlLoad(Loose("heir.mdl", heir).c_str(), nullptr, &loaded, nullptr);
    // Taking the lines also empties the log, so they are kept in a variable whenever more than one
    // check needs them.
    std::vector<std::u16string> lines = log.Take();
    EXPECT_TRUE(Logged(lines, u"Model: rebloating"));
    EXPECT_FALSE(loaded->IsValid());
}

TEST_F(MdlCacheTest, AnArchiveFileIsExpandedFromStream0OnDemand) {
    MdwModel model = Humanlike();
    // One path point gives the collision stream something to be recognised by when it is read back
    // below.
    model.collision.pathPoints.push_back({1, 0, {1, 2, 3}});
    // The compressed stream is the only one stored, so the expanded and collision streams seen
    // later must have been made by the load.
    Put(0x5001, MDL_STREAM_COMPRESSED, MdwWriteCompressed(model));
    std::u16string path = IdPath(0x5001);
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    HFile file = nullptr;
    MdlLoad(path.c_str(), &geometry, &skeleton, &file);
    EXPECT_NE(file, nullptr);
    // With a non-null last argument the load hands over the file it opened, and the caller has to
    // release it.
    HandleReleaseSafe(file);
    EXPECT_TRUE(skeleton->IsValid());
    EXPECT_EQ(geometry->m_textureNames.count, 1u);
    EXPECT_EQ(std::u16string(geometry->m_textureNames.names[0]), u"skin.tex");
    EXPECT_EQ(geometry->m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE_FILE, 0u);
    // The expansion is written back to the archive, so a later load can open the stream directly.
    EXPECT_TRUE(FileIdExists(m_archive.Get(), 0x5001, MDL_STREAM_EXPANDED));
    // The collision stream was written by the same expansion.
    uint32_t error = 1;
    HFile collision = ModelOpenCollisionFile(path.c_str(), &error);
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(error, 0u);
    TArray<MdlPathPoint> points;
    ModelReadCollision(collision, nullptr, nullptr, &points, nullptr);
    HandleRelease(collision);
    EXPECT_EQ(points.Count(), 1u);
    // Quietly: no expansion and no message.
    CTestLogLines log;
    EXPECT_EQ(MdlOpenExpandedFile(IdPath(0x5002).c_str(), MDL_OPEN_QUIET), nullptr);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(MdlCacheTest, AFailingSkeletonIsReadAgainAfterOneReexpansion) {
    MdwModel model = Humanlike();
    MdwModel damaged = model;
    // Without sequences the skeleton cannot be loaded. The damaged copy goes into the expanded
    // stream and the good one into the compressed stream, so expanding again can repair it.
    damaged.skeleton.sequences.clear();
    Put(0x5003, MDL_STREAM_EXPANDED, MdwWriteExpanded(damaged));
    Put(0x5003, MDL_STREAM_COMPRESSED, MdwWriteCompressed(model));
    CTestLogLines log;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(IdPath(0x5003).c_str(), nullptr, &skeleton, nullptr);
    std::vector<std::u16string> lines = log.Take();
    // The first read fails with 8, the compressed stream is expanded over the damaged one, and the
    // second read succeeds. The failure is logged even though the load ends well.
    EXPECT_TRUE(Logged(lines, u"Model: load failed on '0x005003' (8)"));
    EXPECT_TRUE(Logged(lines, u"Model: rebloating '0x005003'"));
    EXPECT_TRUE(skeleton->IsValid());
}

TEST_F(MdlCacheTest, AMissingFileIsReportedOnceAndNotRetried) {
    std::u16string path = IdPath(0x5004);
    CTestLogLines log;
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(path.c_str(), &geometry, &skeleton, nullptr);
    EXPECT_TRUE(Logged(log.Take(), u"Model: file '0x005004' could not be opened"));
    EXPECT_FALSE(skeleton->IsValid());
    EXPECT_FALSE(geometry->HasParts());
    // The file arrives later: the cached empty records stand until they are deleted.
    Put(0x5004, MDL_STREAM_EXPANDED, MdwWriteExpanded(Humanlike()));
    ModelSkeleton* again = nullptr;
    MdlLoad(path.c_str(), nullptr, &again, nullptr);
    // Being cached decides, not being valid: the empty record is returned without another look at
    // the archive, which is also why no second message appears.
    EXPECT_EQ(again, skeleton);
    EXPECT_FALSE(again->IsValid());
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(MdlCacheTest, AReleasedRecordLingers1000MsAndIsNotReloadedMeanwhile) {
    Put(0x5005, MDL_STREAM_EXPANDED, MdwWriteExpanded(Humanlike()));
    std::u16string path = IdPath(0x5005);
    ModelGeometry* geometry = nullptr;
    MdlLoad(path.c_str(), &geometry, nullptr, nullptr);
    MdlRetain(geometry);
    MdlRelease(geometry, false);
    EXPECT_EQ(MdlGetUnusedCount(), 1u);
    // Exactly 1000 ms after the release the record is still kept; it goes when more than 1000 ms
    // have passed, as the steps below show with one more millisecond.
    TimeAdvanceMs(1000);
    MdlPurgeExpired();
    ASSERT_EQ(MdlFindLoaded(1, path.c_str()), geometry);
    // Taken back within its time: out of s_unused, the same record, not read again (its file
    // has gone meanwhile).
    EXPECT_EQ(FileDeleteId(m_archive.Get(), 0x5005), 1);
    MdlRetain(geometry);
    EXPECT_EQ(MdlGetUnusedCount(), 0u);
    ModelGeometry* same = nullptr;
    MdlLoad(path.c_str(), &same, nullptr, nullptr);
    EXPECT_EQ(same, geometry);
    // The file is gone from the archive, so a geoset count of 1 can come only from the record kept
    // in memory.
    EXPECT_EQ(same->m_geosets.count, 1u);
    MdlRelease(geometry, false);
    // The second release starts the time anew. The clock is now 2000 ms past the first release but
    // 1000 ms past this one, so the record stays.
    TimeAdvanceMs(1000);
    MdlPurgeExpired();
    EXPECT_TRUE(MdlIsLoaded(1, path.c_str()));
    TimeAdvanceMs(1);
    MdlPurgeExpired();
    EXPECT_FALSE(MdlIsLoaded(1, path.c_str()));
    // After the purge the file is looked for again.
    MdlLoad(path.c_str(), &geometry, nullptr, nullptr);
    // A new record was made and the file, deleted above, was not found, so it is empty. A record
    // that had survived the purge would still have its parts.
    EXPECT_FALSE(geometry->HasParts());
}

TEST_F(MdlCacheTest, TheShutDownFlushDeletesEveryUnusedRecord) {
    Put(0x5006, MDL_STREAM_EXPANDED, MdwWriteExpanded(Humanlike()));
    ModelGeometry* geometry = nullptr;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(IdPath(0x5006).c_str(), &geometry, &skeleton, nullptr);
    MdlRetain(skeleton);
    // Both records are unused after the load, since it takes no reference for the caller.
    // Retaining the skeleton takes it out and leaves the geometry, hence 1.
    EXPECT_EQ(MdlGetUnusedCount(), 1u);
    // A preloaded file is kept by its model until the flush deletes the preloads first.
    Put(0x5007, MDL_STREAM_EXPANDED, MdwWriteExpanded(Humanlike()));
    // The archive reads the stream on its own thread: the preload is ready once the read is done.
    bool ready = ModelPreload(IdPath(0x5007).c_str()) == 1;
    // The step finishes the read once its data are there and the request then reports it. The
    // limit of 5000 waits keeps a read that does not end from hanging the test; the check after
    // the loop fails instead.
    for (int wait = 0; !ready && wait < 5000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ModelPreloadStep();
        ready = ModelPreload(IdPath(0x5007).c_str()) == 1;
    }
    EXPECT_TRUE(ready);
    EXPECT_TRUE(MdlIsLoaded(1, IdPath(0x5007).c_str()));
    ModelFlushUnused();
    EXPECT_FALSE(MdlIsLoaded(1, IdPath(0x5007).c_str()));
    EXPECT_EQ(MdlGetUnusedCount(), 0u);
    EXPECT_FALSE(MdlIsLoaded(1, IdPath(0x5006).c_str()));
    // The flush spares what is still held. The skeleton of the same file stays until the release
    // with true below deletes it at once.
    EXPECT_EQ(MdlFindLoaded(0, IdPath(0x5006).c_str()), skeleton);
    MdlRelease(skeleton, true);
    EXPECT_FALSE(MdlIsLoaded(0, IdPath(0x5006).c_str()));
}

TEST_F(MdlCacheTest, ANewRecordOfAnotherContainerTypeIsInvalid) {
    MdwModel model = Humanlike();
    // The chunks are those of a good expanded file; only the container type, 3, is wrong, so the
    // refusal cannot come from the content.
    Put(0x5006, MDL_STREAM_EXPANDED, MdwWriteFile(MdwExpandedChunks(model), 3));
    CTestLogLines log;
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(IdPath(0x5006).c_str(), nullptr, &skeleton, nullptr);
    EXPECT_TRUE(Logged(log.Take(), u"Model: invalid model file '0x005006'"));
    EXPECT_FALSE(skeleton->IsValid());
    // A geometry chunk of another version.
    model.geometry.version = 37;
    // A different id is needed here, because the first one already has a cached record that would
    // be returned without reading the file.
    Put(0x5007, MDL_STREAM_EXPANDED, MdwWriteExpanded(model));
    ModelGeometry* geometry = nullptr;
    MdlLoad(IdPath(0x5007).c_str(), &geometry, nullptr, nullptr);
    EXPECT_TRUE(Logged(log.Take(), u"Model: load failed on '0x005007' (6)"));
    EXPECT_FALSE(geometry->HasParts());
}

TEST_F(MdlCacheTest, SmallOrFlatModelsLoseTheImpostor) {
    struct Case {
        const char* what;
        uint32_t geosets;
        float top;
        bool impostor;
    };
    uint32_t fileId = 0x5100;
    for (const Case& c :
         {Case{"one small part", 1, 70.0f, false}, Case{"two parts", 2, 70.0f, true},
          Case{"two flat parts", 2, 1.5f, false}}) {
        SCOPED_TRACE(c.what);
        MdwModel model = Humanlike();
        // Every case asks for the impostor with this bit, so a missing flag below means the loader
        // took it away.
        model.skeleton.bits = 0x2;
        model.skeleton.cylinders[0].top = c.top;
        // Growing fills the new places with copies of the first geoset, so two parts differ from
        // one in number alone.
        model.geometry.geosets.resize(c.geosets, model.geometry.geosets[0]);
        // The id is raised before use, so the cases get 0x5101, 0x5102 and 0x5103. With a shared
        // id the first case's cached records would answer for the others.
        Put(++fileId, MDL_STREAM_EXPANDED, MdwWriteExpanded(model));
        ModelGeometry* geometry = nullptr;
        ModelSkeleton* skeleton = nullptr;
        // Both records are asked for in one load, since the flag is kept in the skeleton while the
        // part count belongs to the geometry.
        MdlLoad(IdPath(fileId).c_str(), &geometry, &skeleton, nullptr);
        EXPECT_EQ((skeleton->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) != 0, c.impostor);
    }
}

TEST_F(MdlCacheTest, LineageNamesAreArchivePathsOrRelativeToTheirFile) {
    MdwModel ancestor = Humanlike();
    ancestor.skeleton.sequences[0].id = 9;
    Put(0x5201, MDL_STREAM_EXPANDED, MdwWriteExpanded(ancestor));
    MdwModel heir = Humanlike();
    // The lineage name is the ancestor's archive path, which must be taken as it stands and not
    // joined to a folder like the plain names above.
    heir.lineage = {IdPath(0x5201)};
    Put(0x5200, MDL_STREAM_EXPANDED, MdwWriteExpanded(heir));
    ModelSkeleton* skeleton = nullptr;
    MdlLoad(IdPath(0x5200).c_str(), nullptr, &skeleton, nullptr);
    ASSERT_TRUE(skeleton->IsValid());
    // The id 9 was given to the ancestor alone, so it shows that the entry was resolved to file
    // 0x5201.
    EXPECT_EQ(skeleton->m_lineage[0]->m_sequences[0].id, 9u);

    // An absolute name inside a file is refused like other damage.
    heir.lineage = {m_dir.Path("anc.mdl")};
    // The ancestor does exist at that absolute path, so the failure with code 4 comes from the
    // form of the name and not from a missing file.
    Loose("anc.mdl", ancestor);
    CTestLogLines log;
    MdlLoad(Loose("abs.mdl", heir).c_str(), nullptr, &skeleton, nullptr);
    EXPECT_TRUE(Logged(log.Take(), u"Model: load failed on '" + m_dir.Path("abs.mdl") + u"' (4)"));
    EXPECT_FALSE(skeleton->IsValid());
}
