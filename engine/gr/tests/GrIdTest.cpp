/*
 * Checks how object ids are handed out and taken back, and how the objects' lifetimes reach the
 * devices as command records. An object gets its id when constructed and gives it up at its last
 * release. The back end reports through a callback that a device holds an id, and from then on
 * releases and changes queue records for that device. The tests run the queues with
 * GrDeviceExecuteQueues and compare the bytes the fake back end received. Taking the calls empties
 * its list, so each check sees only what came since the last one.
 */
#include "engine/gr/GrId.h"

#include "engine/gr/tests/GrTestFixture.h"

namespace {

class CGrTestObject : public CGrIdObject {
public:
    // The constructor takes the single reference a test holds, so one Release ends the object and
    // frees its id. The pointer must not be used after that.
    explicit CGrTestObject(uint32_t type) : CGrIdObject(type) { AddRef(); }
    void Release() { DecRef(); }
};

}   // namespace

TEST_F(GrTest, IdsAreReusedLastFreedFirstAndNeverZero) {
    auto* a = new CGrTestObject(DDI_ID_DYNASET);
    auto* b = new CGrTestObject(DDI_ID_DYNASET);
    uint32_t idA = a->GetId();
    uint32_t idB = b->GetId();
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idB, 0u);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(GrIdResolve(DDI_ID_DYNASET, idA), a);
    // The order matters: a is freed last, so its id is the first to be given out again, to c, and
    // d gets the one freed before it.
    b->Release();
    a->Release();
    EXPECT_FALSE(GrIdManagerIsValid(DDI_ID_DYNASET, idA));
    auto* c = new CGrTestObject(DDI_ID_DYNASET);
    auto* d = new CGrTestObject(DDI_ID_DYNASET);
    EXPECT_EQ(c->GetId(), idA);
    EXPECT_EQ(d->GetId(), idB);
    c->Release();
    d->Release();
    // Resolving an id whose object is gone asserts instead of returning null. Callers that are
    // unsure have to ask GrIdManagerIsValid first.
    EXPECT_DEATH(GrIdResolve(DDI_ID_DYNASET, idA), "Assertion: ptr");
}

// Only the device whose back end built the object gets the destroy record, in its queue 0; an
// id that comes back for a new object starts held by no device.
TEST_F(GrTest, DestroyRecordGoesOnlyToTheDeviceHoldingTheId) {
    HGrDevice first = CreateCleanDevice();
    HGrDevice second = CreateCleanDevice();
    uint32_t firstId = DeviceId(first);
    auto* geoset = new CGrTestObject(DDI_ID_GEOSET);
    auto* other = new CGrTestObject(DDI_ID_GEOSET);
    uint32_t id = geoset->GetId();
    // Plays the part of the back end reporting that the first device has built the geoset. Without
    // this mark the release below would queue nothing, as it does for the other object.
    GrFakeDdiCallbacks().DdiCbMarkPresent(firstId, DDI_ID_GEOSET, id);
    other->Release();   // held by no device: nothing to destroy
    geoset->Release();
    EXPECT_EQ(GrDeviceExecuteQueues(first), 1u);
    // The return value of 1 is no count of calls: this device sends nothing and still returns 1.
    EXPECT_EQ(GrDeviceExecuteQueues(second), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].device, firstId);
    DdiCmdDestroyObject destroy = {};
    destroy.idType = DDI_ID_GEOSET;
    destroy.id = id;
    EXPECT_EQ(calls[0].bytes, GrFakeRecord(DDI_CMD_DESTROY_OBJECT, destroy));

    auto* reused = new CGrTestObject(DDI_ID_GEOSET);
    EXPECT_EQ(reused->GetId(), id);
    // The reused id was marked for the first device under its old owner. The empty call list shows
    // that the mark went away with that object and does not cause a second destroy.
    reused->Release();
    EXPECT_EQ(GrDeviceExecuteQueues(first), 1u);
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
}

// The used set reaches the back end in queue 1 ahead of the stream, once per execution, and its
// bits clear afterwards while its words stay.
TEST_F(GrTest, UsedObjectsGoToQueueOneAndClearAfterTheExecution) {
    HGrDevice device = CreateCleanDevice();
    uint32_t deviceId = DeviceId(device);
    // Bit i of the mask selects ids[i], so 0b01111 leaves out the 9. The invalid id is selected
    // but skipped, which leaves 3 and 40 in the set.
    const uint32_t ids[] = {3, DDI_INVALID_ID, 40, 3, 9};
    EXPECT_EQ(GrIdMarkUsed(deviceId, 5, ids, 0b01111, 0), 5u);   // 9 is not selected
    EXPECT_EQ(GrIdUsedCount(deviceId), 2u);                      // 3 twice counts once
    GrDeviceClear(device, GR_CLEAR_COLOR, 0);
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    EXPECT_EQ(GrIdUsedCount(deviceId), 0u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 2u);
    DdiCmdTexturesUsed used = {};
    // The set is sent as a bit array of 32 ids per word. Id 40 is bit 8 of word 1, so two words
    // are needed.
    used.wordCount = 2;
    std::vector<uint8_t> expected = GrFakeRecord(DDI_CMD_TEXTURES_USED, used);
    const uint32_t words[2] = {1u << 3, 1u << (40 - 32)};
    expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(words),
                    reinterpret_cast<const uint8_t*>(words) + sizeof(words));
    // The first word of a record is its size in bytes. GrFakeRecord knows nothing of the bit words
    // appended here, so the size is written again to cover them.
    uint32_t size = uint32_t(expected.size());
    memcpy(expected.data(), &size, sizeof(size));
    EXPECT_EQ(calls[0].bytes, expected);
    EXPECT_EQ(GrFakeOpcodes(calls[1].bytes), std::vector<uint32_t>{DDI_CMD_CLEAR});

    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);   // nothing used since
    EXPECT_TRUE(GrFakeDdiTakeCalls().empty());
    EXPECT_DEATH(GrIdMarkUsed(deviceId, 1, ids, 1, -1), "depth >= 0");
}

TEST_F(GrTest, ChangedTextureIsUpdatedOnTheDevicesHoldingIt) {
    HGrDevice device = CreateCleanDevice();
    uint32_t deviceId = DeviceId(device);
    auto* texture = new CGrTestObject(DDI_ID_TEXTURE);
    const uint32_t rect[4] = {1, 2, 3, 4};
    GrIdTextureChanged(texture->GetId(), rect);   // not held yet: nothing
    GrFakeDdiCallbacks().DdiCbMarkPresent(deviceId, DDI_ID_TEXTURE, texture->GetId());
    GrIdTextureChanged(texture->GetId(), rect);
    // An update leaves the device holding the texture, unlike a destroy, so a second change queues
    // a second record. The two are not merged and arrive in one call.
    GrIdTextureChanged(texture->GetId(), rect);   // still held after the first update
    EXPECT_EQ(GrDeviceExecuteQueues(device), 1u);
    std::vector<GrFakeDdiCall> calls = GrFakeDdiTakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    DdiCmdTextureDirty dirty = {};
    dirty.textureId = texture->GetId();
    dirty.x0 = 1, dirty.y0 = 2, dirty.x1 = 3, dirty.y1 = 4;
    EXPECT_EQ(calls[0].bytes, GrFakeJoin({GrFakeRecord(DDI_CMD_TEXTURE_DIRTY, dirty),
                                          GrFakeRecord(DDI_CMD_TEXTURE_DIRTY, dirty)}));
    texture->Release();
}
