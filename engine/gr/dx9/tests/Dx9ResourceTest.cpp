// The buffer allocator and the texture objects.
#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DxBuffers = CDx9Test;
using DxTextures = CDx9Test;

// Checks how vertex and index data share device buffers and how texture objects follow the core's
// textures. The buffer cases allocate, release and end frames by hand, because compaction, idle
// destruction and the freeing of frame-list allocations happen at the end of a frame. The texture
// cases put fake textures in the core, bind them by id and read the resulting level, format and
// memory back through DxTextureDescribe. The sort cases run on plain arrays without a device.
static const DxBufferInfo* BufferOf(DxContext* context, uint32_t size,
                                    std::vector<DxBufferInfo>* storage) {
    *storage = DxBufferDescribe(context);
    // The result points into the caller's storage, so it holds only until that vector is refilled
    // or destroyed. Buffers are told apart by size alone, and the first match wins.
    for (const DxBufferInfo& info : *storage)
        if (info.size == size)
            return &info;
    return nullptr;
}

TEST_F(DxBuffers, PooledBelowTwoThirdsOfAPoolBufferDedicatedFromThere) {
    CreateDevice();
    struct Case {
        uint32_t bytes, bufferSize;
    };
    // Two thirds of 0x40000 (262144) is 174762 in whole bytes. One byte less still goes into a
    // pool buffer of 0x40000; exactly 174762 gets a buffer of its own size.
    for (const Case& c : {Case{174761, 0x40000}, Case{174762, 174762}}) {
        SCOPED_TRACE(c.bytes);
        IDx9::DxBufferAlloc* alloc =
            DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 1, c.bytes, true);
        ASSERT_TRUE(alloc);
        std::vector<DxBufferInfo> buffers;
        EXPECT_TRUE(BufferOf(Context(), c.bufferSize, &buffers));
        EXPECT_EQ(alloc->offset, 0u);
        DxBufferEndFrame(Context());
    }
}

TEST_F(DxBuffers, OffsetsKeepTheStride) {
    CreateDevice();
    IDx9::DxBufferAlloc* bytes = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 1, 100, false);
    IDx9::DxBufferAlloc* vertices = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 24, 3, false);
    ASSERT_TRUE(bytes && vertices);
    EXPECT_EQ(vertices->buffer, bytes->buffer);
    // The first allocation ends at byte 100. The next multiple of the stride 24 is 120, so 20
    // bytes of padding come first and the vertices start at index 120 / 24 = 5.
    EXPECT_EQ(vertices->offset, 120u);
    EXPECT_EQ(vertices->size, 72u + 20u);   // the padding in front counts
    uint32_t first = 0, count = 0;
    DxBufferRange(vertices, &first, &count);
    EXPECT_EQ(first, 5u);
    // The padding belongs to the allocation's size but not to its vertex range.
    EXPECT_EQ(count, 3u);
    // Dynamic allocations never share a buffer with static ones.
    IDx9::DxBufferAlloc* dynamic = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 24, 3, true);
    EXPECT_NE(dynamic->buffer, bytes->buffer);
}

TEST_F(DxBuffers, MostlyDeadStaticBufferIsCompacted) {
    CreateDevice();
    struct Case {
        uint32_t liveKiB;
        bool compacted;
    };
    // Both cases fill 200 KiB. With 60 KiB live (30 percent) the buffer is compacted, with 70 KiB
    // (35 percent) it is left alone.
    for (const Case& c : {Case{60, true}, Case{70, false}}) {
        SCOPED_TRACE(c.liveKiB);
        // Without this the buffer of the previous case would still be there and could be the one
        // found by size below.
        DxBufferDestroyAll(Context());
        IDx9::DxBufferAlloc* dead =
            DxBufferAllocate(Context(), DX_BUFFER_INDEX, 2, (200 - c.liveKiB) * 512, false);
        IDx9::DxBufferAlloc* live =
            DxBufferAllocate(Context(), DX_BUFFER_INDEX, 2, c.liveKiB * 512, false);
        ASSERT_TRUE(dead && live);
        ASSERT_EQ(dead->buffer, live->buffer);
        DxBufferRelease(Context(), dead);
        DxBufferEndFrame(Context());
        EXPECT_EQ(live->buffer == nullptr, c.compacted);   // a detached owner rebuilds
        std::vector<DxBufferInfo> buffers;
        const DxBufferInfo* info = BufferOf(Context(), 0x40000, &buffers);
        ASSERT_TRUE(info);
        // Compaction empties the buffer but keeps it. Otherwise the fill stays at 200 KiB although
        // part of it is dead: a release lowers only the live count, and the hole is not reused.
        EXPECT_EQ(info->fill, c.compacted ? 0u : 200u * 1024);
        EXPECT_EQ(info->live, c.compacted ? 0u : c.liveKiB * 1024);
    }
}

TEST_F(DxBuffers, BufferIdleFor601FramesIsDestroyed) {
    CreateDevice();
    IDx9::DxBufferAlloc* alloc = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 12, 10, false);
    ASSERT_TRUE(alloc);
    uint32_t created = DxBufferFrame(Context());
    // Nothing binds or locks the buffer after its allocation, so its idle time runs from there.
    // The loop stops at a difference of 601, and the next end of frame is the one that destroys
    // it.
    while (DxBufferFrame(Context()) - created < 601)
        DxBufferEndFrame(Context());   // the last end checked 600 frames of idleness
    EXPECT_TRUE(alloc->buffer);
    DxBufferEndFrame(Context());
    // The allocation was never released: idleness alone destroys the buffer. The owner's record
    // survives with a null buffer, which tells it to rebuild.
    EXPECT_FALSE(alloc->buffer);
    EXPECT_TRUE(DxBufferDescribe(Context()).empty());
}

TEST_F(DxBuffers, BindingTheSameBufferAgainMakesNoCall) {
    CreateDevice();
    IDx9::DxBufferAlloc* a = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 12, 10, false);
    IDx9::DxBufferAlloc* b = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 12, 10, false);
    Soft9LogEnable(true);
    DxBufferBindVertices(Context(), a);
    // The second allocation starts 120 bytes further on, yet needs no new binding. The stream
    // source therefore does not carry an allocation's position; DxBufferRange gives it as a first
    // vertex.
    DxBufferBindVertices(Context(), b);   // same buffer, same stride
    EXPECT_EQ(Soft9LogCount("SetStreamSource"), 1u);
}

TEST_F(DxBuffers, LockDiscardsOnlyAtTheFirstLockOfAFrame) {
    CreateDevice();
    IDx9::DxBufferAlloc* a = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 12, 10, true);
    IDx9::DxBufferAlloc* b = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 12, 10, true);
    // Logging starts after the allocations, so the log holds nothing from creating the buffer.
    Soft9LogEnable(true);
    ASSERT_TRUE(DxBufferLock(Context(), a));
    DxBufferUnlock(a);
    ASSERT_TRUE(DxBufferLock(Context(), b));
    DxBufferUnlock(b);
    std::vector<Soft9Call> calls = Soft9LogTake();
    ASSERT_EQ(calls.size(), 2u);
    // 0x2000 is D3DLOCK_DISCARD, 0x1000 is D3DLOCK_NOOVERWRITE and 0x800 is D3DLOCK_NOSYSLOCK. A
    // second discard in the same frame would throw away what was just written for the first
    // allocation.
    EXPECT_NE(calls[0].args.find("flags 0x2800"), std::string::npos);
    EXPECT_NE(calls[1].args.find("flags 0x1800"), std::string::npos);
}

TEST_F(DxBuffers, GeosetBuffersAreBuiltOnceAndSortedOnesEveryDraw) {
    CreateDevice();
    CFakeGeoset geoset;
    geoset.positions = {0, 0, 1, 1, 0, 5, 0, 1, 2, 1, 1, 2};   // z: 1, 5, 2, 2
    geoset.indices = {0, 1, 2, 0, 2, 3};
    FakeCore().geosets[4] = geoset;
    DdiCmdDrawItem item = {};
    item.geometryId = 4;
    DxBuiltGeometry first, again;
    ASSERT_TRUE(DxGeosetBuild(Context(), 0, item, &first));
    EXPECT_EQ(first.fvf, (uint32_t)D3DFVF_XYZ);
    EXPECT_EQ(first.indexCount, 6u);
    EXPECT_EQ(first.vertexCount, 4u);
    EXPECT_EQ(std::count(FakeCore().present.begin(), FakeCore().present.end(),
                         std::pair<uint32_t, uint32_t>{DDI_ID_GEOSET, 4}),
              1);
    // An unchanged read count proves that the second build came from the kept buffers and not from
    // the core.
    uint32_t reads = FakeCore().geosetReads;
    ASSERT_TRUE(DxGeosetBuild(Context(), 0, item, &again));
    EXPECT_EQ(again.vertices, first.vertices);
    EXPECT_EQ(again.indices, first.indices);
    EXPECT_EQ(FakeCore().geosetReads, reads);
    // Sorted by the sum of z: (0 1 2) 8 before (0 2 3) 5; rebuilt for every draw.
    item.itemFlags = 0x40000;
    DxBuiltGeometry sorted;
    ASSERT_TRUE(DxGeosetBuild(Context(), 0, item, &sorted));
    EXPECT_NE(sorted.indices, first.indices);
    // Sorted indices are good for this frame only, while the unsorted ones stay with the geoset.
    EXPECT_TRUE(sorted.indices->onFrameList);
    auto* data = static_cast<uint16_t*>(DxBufferLock(Context(), sorted.indices));
    ASSERT_TRUE(data);
    EXPECT_EQ(std::vector<uint16_t>(data, data + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    DxBufferUnlock(sorted.indices);
    // Sorting changes only the order of the indices, so the vertex buffer is shared with the
    // unsorted draw.
    EXPECT_EQ(sorted.vertices, first.vertices);
    // The geoset's death puts its buffers on the frame list; the next frame frees them.
    IDx9::DxBufferAlloc* vertices = first.vertices;
    DxGeosetDestroy(Context(), 4);
    DxBufferEndFrame(Context());
    EXPECT_EQ(vertices->guardValue, BUFFER_GUARD_FREED);
}

// The flag picks a triangle's key from its three vertices: 0x20000 the minimum, 0x40000 the sum,
// 0x80000 the maximum. Triangles with larger keys come first, so the sums 8, 5, 11 put (3 4 5) in
// front, then (0 1 2), then (0 2 3).
TEST(DxSort, TrianglesByKeyThenVertexOrder) {
    const float keys[] = {1.0f, 5.0f, 2.0f, 2.0f, 0.0f, 9.0f};
    struct Case {
        uint32_t flags;
        std::vector<uint16_t> want;
    };
    // Triangles (0 1 2), (0 2 3), (3 4 5): minima 1, 1, 0; sums 8, 5, 11; maxima 5, 2, 9.
    for (const Case& c :
         {Case{0x20000, {0, 1, 2, 0, 2, 3, 3, 4, 5}},   // a tie: vertex order
          Case{0x40000, {3, 4, 5, 0, 1, 2, 0, 2, 3}}, Case{0x80000, {3, 4, 5, 0, 1, 2, 0, 2, 3}}}) {
        SCOPED_TRACE(c.flags);
        std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 3, 4, 5};
        DxSortTriangles(indices.data(), 9, keys, c.flags);
        EXPECT_EQ(indices, c.want);
    }
    std::vector<uint16_t> few = {2, 1, 0};
    DxSortTriangles(few.data(), 3, keys, 0x40000);
    // Whole triangles move, but the indices within one keep their order; swapping two of them
    // would flip the winding.
    EXPECT_EQ(few, (std::vector<uint16_t>{2, 1, 0}));
}

// A texture's place in the list is its sampler: {3, 4} puts texture 3 on sampler 0 and texture 4
// on sampler 1. The return value carries no information.
static uint32_t Bind(DxContext* context, std::vector<uint32_t> ids, float priority = 1.0f) {
    DxTexturesBind(context, (uint32_t)ids.size(), ids.data(), priority);
    return 0;
}

TEST_F(DxTextures, SameIdsBoundAgainMakeNoSetTexture) {
    CreateDevice();
    FakeCore().textures[3] = CFakeTexture();
    FakeCore().textures[4] = CFakeTexture();
    Soft9LogEnable(true);
    Bind(Context(), {3, 4}, 2.0f);
    EXPECT_EQ(Soft9LogCount("SetTexture"), 2u);
    Soft9LogTake();
    Bind(Context(), {3, 4}, 1.0f);
    EXPECT_EQ(Soft9LogCount("SetTexture"), 0u);
    Bind(Context(), {4, 3}, 0.5f);   // both change sampler: two calls
    EXPECT_EQ(Soft9LogCount("SetTexture"), 2u);
    DxTextureInfo info;
    ASSERT_TRUE(DxTextureDescribe(Context(), 3, &info));
    EXPECT_EQ(info.priority, 0.5f);   // used twice this frame: the smaller priority
    const auto& present = FakeCore().present;
    // The core is told once that the texture exists on the device, however often it is bound.
    EXPECT_EQ(std::count(present.begin(), present.end(),
                         std::pair<uint32_t, uint32_t>{DDI_ID_TEXTURE, 4}),
              1);
    DxTexturesUnbind(Context());
}

TEST_F(DxTextures, BiasNeverReducesASmallTextureAndResetsTheAboveCount) {
    CreateDevice();
    CFakeTexture big;
    big.levels = 7;
    CFakeTexture small = big;
    small.width = small.height = 4;
    small.levels = 3;
    FakeCore().textures[1] = big;
    FakeCore().textures[2] = small;
    Bind(Context(), {1, 2});
    // The new bias reaches textures that already exist, without another bind.
    DxTexturesSetBias(Context(), 2);
    DxTextureInfo info;
    ASSERT_TRUE(DxTextureDescribe(Context(), 1, &info));
    EXPECT_EQ(info.lod, 2u);
    // Two levels down, 64 x 64 becomes 16 x 16. At 4 bytes a texel that is 1024 bytes, and the
    // factor 4 / 3 for the smaller levels makes 1365.
    EXPECT_EQ(info.memory, 16u * 16 * 4 * 4 / 3);
    ASSERT_TRUE(DxTextureDescribe(Context(), 2, &info));
    EXPECT_EQ(info.lod, 0u);
    // Over budget: the big texture goes one level above the bias, the small one never moves.
    Context()->videoMemoryBudget = 64;
    Context()->textureBytesTouched = 100000;   // a new object's first frame is not counted
    DxTexturesBudget(Context(), 0);
    ASSERT_TRUE(DxTextureDescribe(Context(), 1, &info));
    EXPECT_EQ(info.lod, 3u);
    // This counts textures reduced further than the bias asks: level 3 against a bias of 2.
    EXPECT_EQ(Context()->texAboveBias, 1u);
    ASSERT_TRUE(DxTextureDescribe(Context(), 2, &info));
    EXPECT_EQ(info.lod, 0u);
    DxTexturesSetBias(Context(), 1);
    EXPECT_EQ(Context()->texAboveBias, 0u);
    ASSERT_TRUE(DxTextureDescribe(Context(), 1, &info));
    // A new bias sets the level outright, dropping the extra reduction made for the budget: 3 goes
    // back to 1.
    EXPECT_EQ(info.lod, 1u);
    DxTexturesUnbind(Context());
}

TEST_F(DxTextures, DirtyRectangleWhileLostDestroysAndTheNextBindRefills) {
    CreateDevice();
    FakeCore().textures[8] = CFakeTexture();
    Bind(Context(), {8});
    uint32_t blits = FakeCore().blits;
    EXPECT_EQ(
        CDdiStream().Add(DdiCmdTextureDirty{{}, 8, 0, 0, 16, 16}, DDI_CMD_TEXTURE_DIRTY).Run(),
        DDI_OK);
    EXPECT_EQ(FakeCore().rectBlits, 1u);   // not lost: the rectangle is sent again
    // While the device is lost the rectangle cannot be sent. The texture object is dropped
    // instead, so no stale texels remain, and the command still succeeds.
    Context()->devLost = 1;
    EXPECT_EQ(
        CDdiStream().Add(DdiCmdTextureDirty{{}, 8, 0, 0, 16, 16}, DDI_CMD_TEXTURE_DIRTY).Run(),
        DDI_OK);
    Context()->devLost = 0;
    DxTextureInfo info;
    EXPECT_FALSE(DxTextureDescribe(Context(), 8, &info));
    Bind(Context(), {8});
    EXPECT_TRUE(DxTextureDescribe(Context(), 8, &info));
    // The new object is filled from the core again, which raises the blit count.
    EXPECT_GT(FakeCore().blits, blits);
    IDirect3DBaseTexture9* bound = Soft9DeviceTexture(Device(), 0);
    ASSERT_TRUE(bound);
    DxTexturesUnbind(Context());
}

TEST_F(DxTextures, FileSizesTheDeviceCannotHoldGetThePlaceholder) {
    CreateDevice();
    CFakeTexture huge;
    huge.width = 100000;
    huge.height = 64;
    CFakeTexture deep;
    deep.levels = 99;   // more levels than 64 x 64 has
    FakeCore().textures[1] = huge;
    FakeCore().textures[2] = deep;
    Bind(Context(), {1, 2});
    DxTextureInfo info;
    ASSERT_TRUE(DxTextureDescribe(Context(), 1, &info));
    EXPECT_TRUE(info.hasTexture);
    // The oversized texture is still usable: a one-level texture takes its place.
    EXPECT_EQ(info.levels, 1u);
    ASSERT_TRUE(DxTextureDescribe(Context(), 2, &info));
    // The level count is cut to the full chain of a 64 x 64 texture: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(info.levels, 7u);
    DxTexturesUnbind(Context());
}

TEST_F(DxTextures, FormatFallsBackToTheNextCandidate) {
    CreateDevice();
    CFakeTexture texture;
    texture.formats = {{10, 8}, {13, 8}, {2, 16}};   // AL 8 and P 8 have no device format
    FakeCore().textures[1] = texture;
    Bind(Context(), {1});
    DxTextureInfo info;
    ASSERT_TRUE(DxTextureDescribe(Context(), 1, &info));
    // Candidates are tried in the order listed, so the third is taken only after the first two
    // fail. Its second number is bits per texel: 16 bits make 2 bytes in the memory check.
    EXPECT_EQ(info.format, 2u);
    EXPECT_EQ(info.memory, 64u * 64 * 2);
    DxTexturesUnbind(Context());
}

TEST_F(DxTextures, RenderTargetOutsideTheTargetFormatsIsFatal) {
    CreateDevice();
    CFakeTexture target;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    target.formats = {{11, 8}};   // L 8: a texture format, never a render target here
    FakeCore().textures[1] = target;
    // The statement runs in a child process, so the abort does not end the test run. The pattern
    // is a regular expression matched against the assertion's text, so renaming the field or
    // m_format breaks this test.
    EXPECT_DEATH(Bind(Context(), {1}), "context->texSupportedRenderTargets & \\(1 << m_format\\)");
}

TEST_F(DxTextures, ProbeReportsRenderTargetCapabilities) {
    CreateDevice();
    EXPECT_TRUE(Context()->adapter.devCaps & DEVCAPS_RT_FORMAT);
    EXPECT_TRUE(Context()->adapter.devCaps & DEVCAPS_RT_ALPHA);
    // Bit n of these masks stands for format n. Bit 11 must be clear among the render targets,
    // which is what makes format 11 fatal in the case above.
    EXPECT_TRUE(Context()->texSupportedRenderTargets & 1u);
    EXPECT_FALSE(Context()->texSupportedRenderTargets & (1u << 11));
    EXPECT_TRUE(Context()->texSupported & (1u << 15));
}
