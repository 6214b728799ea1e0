// Adapter enumeration, capability words, video memory, the compatibility table and vertex
// formats.
#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DxAdapters = CDx9Test;

// Loads the library over one configured adapter and copies its record.
static IDx9::DxAdapter LoadAdapter(const Soft9Adapter& adapter) {
    // Configuration comes before the reload because the record is built from whatever the fake
    // runtime describes when Dx9Load runs.
    Soft9Config config;
    config.adapters = {adapter};
    Soft9Configure(config);
    // Drops both the loaded library and the remembered memory figure, so the next load reads the
    // adapter just configured and not the state of an earlier case.
    Dx9Unload();
    DxVideoMemoryForget();
    IDx9::DxAdapter record = {};
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. If a
    // step fails, the test still goes on with the record, which was zeroed for that reason.
    EXPECT_TRUE(Dx9Load());
    EXPECT_TRUE(DxAdapterCopy(0, &record));
    return record;
}

TEST_F(DxAdapters, VertexShadersNeedPixelShadersAndConstantsAreClamped) {
    struct Case {
        uint32_t vs, ps, constants;
        bool vertexShaders;
        uint32_t recorded;
    };
    // In the first case the vertex shader version is 2.0 but the pixel shader version is 1.0, so
    // neither vertex shader bit is set and the constant count becomes 0. With both at 1.1, the
    // count is held between 96 and 256: 8192 comes down to 256 and 64 goes up to 96.
    for (const Case& c : {Case{0xFFFE0200, 0xFFFF0100, 256, false, 0},
                          Case{0xFFFE0101, 0xFFFF0101, 8192, true, 256},
                          Case{0xFFFE0101, 0xFFFF0101, 64, true, 96}}) {
        SCOPED_TRACE(c.constants);
        Soft9Adapter adapter = Soft9DefaultAdapter();
        adapter.caps.VertexShaderVersion = c.vs;
        adapter.caps.PixelShaderVersion = c.ps;
        adapter.caps.MaxVertexShaderConst = c.constants;
        IDx9::DxAdapter record = LoadAdapter(adapter);
        EXPECT_EQ((record.devCaps & DEVCAPS_VS_11) != 0, c.vertexShaders);
        EXPECT_EQ((record.devCaps & DEVCAPS_VS_PAIR) != 0, c.vertexShaders);
        EXPECT_EQ(record.vsConstants, c.recorded);
        // Does not follow the constant count: 128 is expected with 256 constants as well as with
        // 96.
        EXPECT_EQ(record.vsValue, c.vertexShaders ? 128u : 0u);
    }
}

TEST_F(DxAdapters, CapabilityWordFromTheCaps) {
    IDx9::DxAdapter record = LoadAdapter(Soft9DefaultAdapter());
    uint32_t want = DEVCAPS_CUBE_MIPMAP | DEVCAPS_ANISO_4 | DEVCAPS_ANISO_8 | DEVCAPS_ANISO_16 |
                    DEVCAPS_TRILINEAR | DEVCAPS_GAMMA | DEVCAPS_HAL | DEVCAPS_HW_RASTER |
                    DEVCAPS_HW_TNL | DEVCAPS_MSAA_2 | DEVCAPS_MSAA_4 | DEVCAPS_NONPOW2 |
                    DEVCAPS_PS_11 | DEVCAPS_VS_PAIR | DEVCAPS_VS_11 | DEVCAPS_ENUMERATED;
    // Compares the whole word, so a capability bit that is newly reported for the default adapter
    // has to be added to the list above.
    EXPECT_EQ(record.devCaps, want);
    EXPECT_EQ(record.userClipPlanes, 6u);
    EXPECT_EQ(record.textureStages, 8u);
    // A hardware device without hardware rasterisation is left out.
    Soft9Adapter software = Soft9DefaultAdapter();
    software.caps.DevCaps = 0;
    Soft9Config config;
    config.adapters = {software, Soft9DefaultAdapter()};
    Soft9Configure(config);
    Dx9Unload();
    ASSERT_TRUE(Dx9Load());
    EXPECT_TRUE(DxAdapterCopy(0, &record));
    // The index passed to DxAdapterCopy counts the adapters that were kept, while ordinal keeps
    // the runtime's own number. With adapter 0 skipped, record 0 has ordinal 1 and there is no
    // record 1.
    EXPECT_EQ(record.ordinal, 1u);
    EXPECT_FALSE(DxAdapterCopy(1, &record));
}

TEST_F(DxAdapters, NonMaskableMultisamplingByVendor) {
    struct Case {
        uint32_t vendor, quality, caps;
        uint32_t level4;
    };
    // The first two cases differ in quality alone: going from 2 to 1 loses the four-sample bit,
    // yet entry 4 of the table stays 2. The table entry by itself therefore does not show that a
    // sample count is supported.
    for (const Case& c : {Case{0x10DE, 2, DEVCAPS_MSAA_2 | DEVCAPS_MSAA_3 | DEVCAPS_MSAA_4, 2},
                          Case{0x10DE, 1, DEVCAPS_MSAA_2 | DEVCAPS_MSAA_3, 2},
                          Case{0x1002, 1, DEVCAPS_MSAA_2 | DEVCAPS_MSAA_4, 1}}) {
        SCOPED_TRACE(c.vendor);
        Soft9Adapter adapter = Soft9DefaultAdapter();
        adapter.identifier.VendorId = c.vendor;
        // With no ordinary multisample types on offer, the MSAA bits checked below can come only
        // from the non-maskable type.
        adapter.multiSampleTypes = {};
        adapter.nonMaskableQuality = c.quality;
        IDx9::DxAdapter record = LoadAdapter(adapter);
        // The mask includes the eight-sample bit, so this also checks that eight samples are not
        // reported.
        EXPECT_EQ(
            record.devCaps & (DEVCAPS_MSAA_2 | DEVCAPS_MSAA_3 | DEVCAPS_MSAA_4 | DEVCAPS_MSAA_8),
            c.caps);
        EXPECT_EQ(record.nonMaskable, 1u);
        // Stops the test here if there is no table, because the next line indexes it.
        ASSERT_TRUE(record.qualityTable);
        EXPECT_EQ(record.qualityTable[4], c.level4);
    }
}

TEST_F(DxAdapters, VideoMemoryFromTheDiagnosticTextWithoutWrapping) {
    struct Case {
        const char16_t* text;
        uint32_t bytes;
    };
    // Megabytes become bytes: 256 * 2^20 is 0x10000000, and a 0x prefix is read as hexadecimal, so
    // 0x40 means 64 MB. 4096 MB is 2^32, one more than 32 bits can hold, so the result saturates
    // at 0xFFFFFFFF instead of wrapping to 0. Text without a number gives 0.
    for (const Case& c :
         {Case{u"256 MB", 0x10000000}, Case{u"0x40 MB", 0x4000000}, Case{u"4096 MB", 0xFFFFFFFF},
          Case{u"99999999999999 MB", 0xFFFFFFFF}, Case{u"n/a", 0}}) {
        SCOPED_TRACE(testing::Message() << c.bytes);
        EXPECT_EQ(DxVideoMemoryParse(c.text), c.bytes);
    }
    // No diagnostic answer: the 2-D service's figure.
    Soft9Config config = Soft9DefaultConfig();
    config.diagnosticMemory = u"";
    config.directDrawMemory = 0x2000000;
    Soft9Configure(config);
    Dx9Unload();
    DxVideoMemoryForget();
    ASSERT_TRUE(Dx9Load());
    IDx9::DxAdapter record;
    ASSERT_TRUE(DxAdapterCopy(0, &record));
    EXPECT_EQ(record.videoMemory, 0x2000000u);
}

TEST_F(DxAdapters, DisableCapsClearsThePairAndReportsMetric19) {
    CreateDevice();
    uint32_t caps = Context()->adapter.devCaps;
    // The pair bit must be set at the start, or finding it clear later would prove nothing.
    ASSERT_TRUE(caps & DEVCAPS_VS_PAIR);
    EXPECT_EQ(CDdiStream().Add(DdiCmdDisableCaps{{}, DEVCAPS_PS_11}, DDI_CMD_DISABLE_CAPS).Run(),
              DDI_OK);
    EXPECT_EQ(Context()->adapter.devCaps, caps & ~DEVCAPS_PS_11);
    EXPECT_EQ(CDdiStream().Add(DdiCmdDisableCaps{{}, DEVCAPS_VS_11}, DDI_CMD_DISABLE_CAPS).Run(),
              DDI_OK);
    // Only DEVCAPS_VS_11 was named in the command; the pair bit goes with it.
    EXPECT_FALSE(Context()->adapter.devCaps & (DEVCAPS_VS_11 | DEVCAPS_VS_PAIR));
    // The reported metric carries the stencil bit on top of the adapter's own word.
    EXPECT_EQ(FakeCore().Written(GR_MODE_WINDOWED, GR_METRIC_CAPS),
              Context()->adapter.devCaps | DEVCAPS_STENCIL);
    // Gamma is not among the bits that may be disabled, so the command asserts. The death test
    // runs in a child process and leaves this context unchanged.
    EXPECT_DEATH(CDdiStream().Add(DdiCmdDisableCaps{{}, DEVCAPS_GAMMA}, DDI_CMD_DISABLE_CAPS).Run(),
                 "cmd.disabledDevCaps & allowDisable");
}

TEST_F(DxAdapters, DisplayModesByIndex) {
    uint32_t width = 0, height = 0, bits = 0, refresh = 0;
    DdiCmdDisplayMode mode = {{}, 0, 3, &width, &height, &bits, &refresh};
    EXPECT_EQ(CDdiStream().Add(mode, DDI_CMD_DISPLAY_MODE).Run(), DDI_OK);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_EQ(bits, 24u);   // formats 20 to 22 count as 24 bits
    EXPECT_EQ(refresh, 75u);
    // The mode count is the first index past the end.
    mode.modeIndex = (uint32_t)Soft9DefaultAdapter().modes.size();
    EXPECT_EQ(CDdiStream().Add(mode, DDI_CMD_DISPLAY_MODE).Run(), DDI_BAD_MODE_INDEX);
    // The mode index is still out of range here, so getting DDI_NO_DEVICE shows that the adapter
    // is checked before the index.
    mode.adapter = 1;
    EXPECT_EQ(CDdiStream().Add(mode, DDI_CMD_DISPLAY_MODE).Run(), DDI_NO_DEVICE);
}

TEST_F(DxAdapters, CompatibilityByVendorDeviceDriverAndSystem) {
    struct Case {
        uint32_t vendor, device;
        uint64_t driver;
        uint16_t os;
        uint32_t flags, levelA, levelB;
        const char16_t* name;
    };
    // The driver version packs four 16-bit parts, highest first: 6, 14, 10 and 0x1626, which is
    // 5670.
    constexpr uint64_t v6_14_10_5670 = 0x0006000E000A1626ull;
    constexpr uint64_t v6_14_10_5673 = 0x0006000E000A1629ull;
    // The two 0x1234 cases differ only in the system value, so flags 0x800 and 0x10000 come from
    // the system and not from the vendor. That unlisted vendor gets level 2 for both levels and an
    // empty name.
    for (const Case& c : {
             Case{0x10DE, 0x0200, v6_14_10_5670, 0x0105,
                  0x1 | 0x200 | 0x400 | 0x200000 | 0x400000 | 0x1000000, 1, 1, u"nvidia"},
             // A driver equal to a rule's limit is outside the rule.
             Case{0x10DE, 0x0200, v6_14_10_5673, 0x0105,
                  0x1 | 0x400 | 0x200000 | 0x400000 | 0x1000000, 1, 1, u"nvidia"},
             Case{0x1234, 0x0001, v6_14_10_5670, 0x0105, 0x1, 2, 2, u""},
             Case{0x1234, 0x0001, v6_14_10_5670, 0x0a04, 0x1 | 0x800 | 0x10000, 2, 2, u""},
             Case{0x8086, 0x2582, v6_14_10_5670, 0x0106, 0x1 | 0x40 | 0x80 | 0x4000000 | 0x10000000,
                  1, 1, u"intel"},
         }) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.driver);
        Soft9Adapter adapter = Soft9DefaultAdapter();
        adapter.identifier.VendorId = c.vendor;
        adapter.identifier.DeviceId = c.device;
        adapter.identifier.DriverVersion = c.driver;
        Soft9Config config;
        config.adapters = {adapter};
        Soft9Configure(config);
        Dx9Unload();
        ASSERT_TRUE(Dx9Load());
        // The record passed in has no vendor, device or driver, so the classifier has to get them
        // through the loaded library. The system value is an argument, which keeps the result
        // independent of the machine running the test.
        IDx9::DxAdapter record = {};
        record.deviceType = D3DDEVTYPE_HAL;
        DxAdapterClassify(&record, c.os);
        EXPECT_EQ(record.compatFlags, c.flags);
        EXPECT_EQ(record.levelA, c.levelA);
        EXPECT_EQ(record.levelB, c.levelB);
        EXPECT_EQ(std::u16string(record.vendorName), c.name);
    }
}

TEST(DxFvf, RendererFormatsMapToDeviceFormats) {
    struct Case {
        uint32_t gr, d3d;
    };
    // Position alone maps to 0x2, but adding the group changes the position type to 0x8006, which
    // has one blend slot. Texture bits turn into a count taken from the highest one: 0x800 is the
    // fourth bit from 0x100, so the result is 0x400, four sets.
    for (const Case& c :
         {Case{GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x100, 0x8006 | 0x10 | 0x100},
          Case{GR_FVF_POSITION | 0x100 | 0x800, 0x2 | 0x400},
          Case{GR_FVF_POSITION | GR_FVF_DIFFUSE, 0x2 | 0x40},
          Case{GR_FVF_POSITION | GR_FVF_TANGENT_FRAME, 0x2 | D3DFVF_TANGENT_FRAME},
          Case{GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT,
               0x2 | 0x10 | D3DFVF_TANGENT | D3DFVF_BITANGENT}}) {
        SCOPED_TRACE(c.gr);
        EXPECT_EQ(DxFvfFromGr(c.gr), c.d3d);
    }
    // 12 bytes of position, 4 of group, 12 of normal and 8 for one texture set.
    EXPECT_EQ(DxGrFvfStride(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x100), 36u);
    // Bit 0x800 alone still takes the space of four texture sets, 4 * 8 bytes.
    EXPECT_EQ(DxGrFvfStride(GR_FVF_POSITION | 0x800), 12u + 32u);
    // The tangent frame excludes a separate normal, tangent or bitangent. The expected text is a
    // regular expression, hence the escaped brackets and bars.
    EXPECT_DEATH(DxFvfFromGr(GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL),
                 "!\\(grfvf & \\(GR_FVF_NORMAL \\| GR_FVF_TANGENT \\| GR_FVF_BITANGENT\\)\\)");
}

TEST_F(DxAdapters, TangentFormatsUseOneCachedDeclaration) {
    CreateDevice();
    uint32_t fvf = DxFvfFromGr(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | 0x100);
    // Logging starts after the device is created, so the counts cover just the calls below.
    Soft9LogEnable(true);
    DxSetVertexFormat(Context(), fvf);
    DxSetVertexFormat(Context(), fvf);
    // The second call reuses the declaration made by the first but still binds it again.
    EXPECT_EQ(Soft9LogCount("CreateVertexDeclaration"), 1u);
    EXPECT_EQ(Soft9LogCount("SetVertexDeclaration"), 2u);
    DxSetVertexFormat(Context(), 0x2 | 0x100);   // no bits of our own: a plain format word
    EXPECT_EQ(Soft9LogCount("SetFVF"), 1u);
    // A refused declaration leaves the current one and caches nothing.
    Soft9Inject("CreateVertexDeclaration", E_FAIL);
    // This format has not been used before in the test; a cached one would need no creation and
    // would never meet the injected failure.
    DxSetVertexFormat(Context(), DxFvfFromGr(GR_FVF_POSITION | GR_FVF_BITANGENT));
    EXPECT_EQ(Soft9LogCount("SetVertexDeclaration"), 2u);
}
