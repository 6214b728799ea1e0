// The adapter compatibility table: vendor, device, operating system and driver version decide
// the compatibility flags, the two recommended levels and the vendor name of an adapter.
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

// Turns the identity of an adapter into the settings the renderer runs with. The vendor and device
// ids are first mapped to small class numbers, the operating system word to a third, and these
// classes together with the driver version select rows of a rule table whose flags are OR-ed
// together. The device class alone then picks the two levels, and the vendor class the name.
// DxAdapterClassify runs these steps in that order, since each later lookup needs the classes
// found before it. The tables are linked only by the class numbers, so a class renumbered in one
// must be renumbered in all.
struct IDxVendor {
    uint32_t vendorClass;
    const char16_t* name;
};
// A null name is a valid entry: classes 1, 7 and 9 are known vendors whose adapters end with an
// empty vendorName. Rules can still be written against those classes.
static const IDxVendor s_vendorNames[] = {
    {1, nullptr},   {2, u"3dlabs"}, {3, u"ati"}, {4, u"intel"}, {5, u"matrox"},
    {6, u"nvidia"}, {7, nullptr},   {8, u"sis"}, {9, nullptr},
};

// Both ends of the device range are inclusive, so a single device is written with the same id
// twice.
struct IDxDeviceRow {
    uint32_t vendorId, lowestDevice, highestDevice, vendorClass, deviceClass;
};
// The search stops at the first row that holds the device id, so order matters where ranges
// overlap. Device 0x5157 gets class 15 only because its own row stands before the wide range
// 0x514D to 0x516D of class 18; with the wide row moved up it would become 18. In the same way
// 0x0324 lies in two rows and takes 47 from the earlier one. Put a narrow exception ahead of the
// range that surrounds it.
static const IDxDeviceRow s_devices[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},  {0x121A, 0x0005, 0x0005, 1, 2},
    {0x121A, 0x0007, 0x0007, 1, 3},  {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5},  {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},  {0x3D3D, 0x0009, 0x0009, 2, 6},
    {0x3D3D, 0x0100, 0x0100, 2, 6},  {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6},  {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8},  {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9},  {0x1002, 0x5245, 0x534E, 3, 9},
    {0x1002, 0x4C46, 0x4C46, 3, 9},  {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11}, {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12}, {0x1002, 0x4237, 0x4237, 3, 13},
    {0x1002, 0x4437, 0x4437, 3, 13}, {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13}, {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15}, {0x1002, 0x4242, 0x4242, 3, 16},
    {0x1002, 0x5148, 0x5155, 3, 16}, {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17}, {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17}, {0x1002, 0x514D, 0x516D, 3, 18},
    {0x1002, 0x5833, 0x5838, 3, 18}, {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19}, {0x1002, 0x5940, 0x5942, 3, 19},
    {0x1002, 0x5D44, 0x5D44, 3, 19}, {0x1002, 0x5C41, 0x5C41, 3, 19},
    {0x1002, 0x5C43, 0x5C43, 3, 19}, {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20}, {0x1002, 0x4E44, 0x4E45, 3, 21},
    {0x1002, 0x4E64, 0x4E65, 3, 21}, {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22}, {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22}, {0x1002, 0x4E4A, 0x4E4B, 3, 22},
    {0x1002, 0x4E68, 0x4E6B, 3, 22}, {0x1002, 0x5B60, 0x5B60, 3, 23},
    {0x1002, 0x5B70, 0x5B70, 3, 23}, {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23}, {0x1002, 0x3E50, 0x3E50, 3, 24},
    {0x1002, 0x3E70, 0x3E70, 3, 24}, {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24}, {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25}, {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25}, {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27}, {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29}, {0x8086, 0x2582, 0x2582, 4, 30},
    {0x8086, 0x2782, 0x2782, 4, 30}, {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30}, {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31}, {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31}, {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32}, {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32}, {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34}, {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36}, {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37}, {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39}, {0x10DE, 0x0028, 0x002D, 6, 40},
    {0x10DE, 0x00A0, 0x00A0, 6, 40}, {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41}, {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42}, {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45}, {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43}, {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44}, {0x10DE, 0x0300, 0x030F, 6, 46},
    {0x10DE, 0x0310, 0x031F, 6, 46}, {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46}, {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48}, {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49}, {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49}, {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49}, {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50}, {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51}, {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51}, {0x10DE, 0x00C0, 0x00C1, 6, 51},
    {0x10DE, 0x00C2, 0x00C2, 6, 51}, {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51}, {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52}, {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54}, {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55}, {0x1039, 0x6300, 0x6300, 8, 56},
    {0x1023, 0x9880, 0x9800, 9, 57},
};
// Pins the row count, so a row lost or doubled in an edit stops the build. Change the number
// together with the table.
static_assert(std::size(s_devices) == 129);

// The word holds the major version in its low byte and the minor version in its high byte, so
// 0x0105 is 5.1 and 0x0a04 is 4.10.
struct IDxOsRow {
    uint16_t versionWord;
    uint32_t osClass;
};
static const IDxOsRow s_osClasses[] = {
    {0x0004, 1}, {0x0a04, 2}, {0x5a04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// Packs four 16-bit parts with the most significant first, so comparing two results as integers
// compares the versions part by part. DxVersion(4, 14, 10, 5664) gives 0x0004000E000A1620. No part
// is masked, so a value above 65535 would spill into the part to its left.
constexpr uint64_t DxVersion(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return a << 48 | b << 32 | c << 16 | d;
}
// Paired with DX_ANY_HIGH it makes a rule independent of the driver. The upper bound is exclusive,
// which leaves out only the version with all bits set.
constexpr uint64_t DX_ANY_LOW = 0;
constexpr uint64_t DX_ANY_HIGH = ~0ull;

// A class column of 0 matches any class; a driver matches when lowest <= version < limit.
struct IDxRule {
    // The first two numbers are those handed out by s_devices and the third is from s_osClasses.
    // The columns are combined with AND: {6, 0, 2} means any device of vendor class 6, but only on
    // operating system class 2.
    uint32_t vendorClass, deviceClass, osClass, reserved;
    // Because limit is exclusive, a rule for one exact version names the next one as its limit, as
    // 4.13.1.1240 to 4.13.1.1241 does.
    uint64_t lowest, limit;
    uint32_t flags, reserved2;
};
static const IDxRule s_rules[] = {
    {6, 41, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_CLIP_PLANES, 0},
    {6, 42, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_CLIP_PLANES, 0},
    {6, 43, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_CLIP_PLANES, 0},
    {6, 44, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_CLIP_PLANES, 0},
    {6, 0, 2, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_SETCURSOR_DEFAULT, 0},
    {6, 0, 3, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_SETCURSOR_DEFAULT, 0},
    {6, 46, 0, 0, DxVersion(4, 14, 10, 5664), DxVersion(4, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {6, 47, 0, 0, DxVersion(4, 14, 10, 5664), DxVersion(4, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {6, 48, 0, 0, DxVersion(4, 14, 10, 5664), DxVersion(4, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {6, 46, 0, 0, DxVersion(6, 14, 10, 5664), DxVersion(6, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {6, 47, 0, 0, DxVersion(6, 14, 10, 5664), DxVersion(6, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {6, 48, 0, 0, DxVersion(6, 14, 10, 5664), DxVersion(6, 14, 10, 5673), COMPAT_NO_HAZE, 0},
    {3, 13, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_ANISOTROPY, 0},
    {3, 14, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_ANISOTROPY, 0},
    {3, 15, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_ANISOTROPY, 0},
    {6, 38, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_UNREAD_20, 0},
    {3, 13, 0, 0, DxVersion(4, 14, 10, 6094), DxVersion(4, 14, 10, 6497),
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, 0},
    {3, 10, 0, 0, DxVersion(4, 14, 10, 6094), DxVersion(4, 14, 10, 6497),
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, 0},
    {3, 13, 0, 0, DxVersion(6, 14, 10, 6094), DxVersion(6, 14, 10, 6497),
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, 0},
    {3, 10, 0, 0, DxVersion(6, 14, 10, 6094), DxVersion(6, 14, 10, 6497),
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, 0},
    {4, 30, 0, 0, DX_ANY_LOW, DX_ANY_HIGH,
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_EMULATE_VERTEX_SHADERS | COMPAT_VIDMEM_64MB,
     0},
    {4, 31, 0, 0, DX_ANY_LOW, DX_ANY_HIGH,
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_EMULATE_VERTEX_SHADERS | COMPAT_VIDMEM_64MB,
     0},
    {4, 32, 0, 0, DX_ANY_LOW, DX_ANY_HIGH,
     COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING | COMPAT_EMULATE_VERTEX_SHADERS | COMPAT_VIDMEM_64MB,
     0},
    {4, 0, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_UNREAD_80, 0},
    {6, 0, 0, 0, DxVersion(4, 13, 1, 1240), DxVersion(4, 13, 1, 1241), COMPAT_NO_LOCK_FLAGS, 0},
    {6, 0, 0, 0, DxVersion(5, 13, 1, 1240), DxVersion(5, 13, 1, 1241), COMPAT_NO_LOCK_FLAGS, 0},
    {6, 0, 0, 0, DxVersion(4, 14, 10, 5664), DxVersion(4, 14, 10, 5673), COMPAT_NO_MULTISAMPLE, 0},
    {6, 0, 0, 0, DxVersion(6, 14, 10, 5664), DxVersion(6, 14, 10, 5673), COMPAT_NO_MULTISAMPLE, 0},
    {6, 43, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_BUMP_MAP, 0},
    {0, 0, 1, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {0, 0, 2, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {0, 0, 3, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {3, 0, 1, 0, DxVersion(4, 14, 1, 512), DX_ANY_HIGH,
     COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {3, 0, 2, 0, DxVersion(4, 14, 1, 512), DX_ANY_HIGH,
     COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {3, 0, 3, 0, DxVersion(4, 14, 1, 512), DX_ANY_HIGH,
     COMPAT_NO_PIXEL_SHADERS | COMPAT_NO_VERTEX_SHADERS, 0},
    {4, 27, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_RENDER_TARGETS, 0},
    {6, 39, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_RENDER_TARGETS, 0},
    {6, 40, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_RENDER_TARGETS, 0},
    {6, 0, 6, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_RESET, 0},
    {6, 0, 0, 0, DX_ANY_LOW, DxVersion(6, 0, 0, 0), COMPAT_WINDOWED_D16, 0},
    {3, 8, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_32BIT_TEXTURES, 0},
    {3, 9, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_32BIT_TEXTURES, 0},
    {3, 16, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_SOFTWARE_SKINNING, 0},
    {3, 17, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_SOFTWARE_SKINNING, 0},
    {3, 18, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_SOFTWARE_SKINNING, 0},
    {3, 19, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_SOFTWARE_SKINNING, 0},
    {6, 41, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_DXT1_FLAGGED, 0},
    {6, 42, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_DXT1_FLAGGED, 0},
    {6, 43, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_NO_DXT1_FLAGGED, 0},
    {3, 0, 0, 0, DxVersion(4, 14, 10, 0), DxVersion(4, 14, 10, 9138), COMPAT_NO_VENDOR_FLAG, 0},
    {3, 0, 0, 0, DxVersion(6, 14, 10, 0), DxVersion(6, 14, 10, 6476), COMPAT_NO_VENDOR_FLAG, 0},
    {6, 0, 0, 0, DxVersion(4, 14, 10, 0), DxVersion(4, 14, 10, 6176), COMPAT_NO_VENDOR_FLAG, 0},
    {6, 0, 0, 0, DxVersion(6, 14, 10, 0), DxVersion(6, 14, 10, 6177), COMPAT_NO_VENDOR_FLAG, 0},
    {6, 0, 0, 0, DX_ANY_LOW, DxVersion(6, 13, 10, 4072), COMPAT_RT_DEPTH_ALWAYS, 0},
    {6, 0, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_UNREAD_1000000, 0},
    {4, 26, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_VIDMEM_16MB, 0},
    {4, 27, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_VIDMEM_16MB, 0},
    {4, 28, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_VIDMEM_16MB, 0},
    {4, 29, 0, 0, DX_ANY_LOW, DX_ANY_HIGH, COMPAT_VIDMEM_16MB, 0},
};

struct IDxLevelRow {
    uint32_t deviceClass, levelA, levelB;
};
// Lists only the classes that differ from the default. A class without a row, such as 18, and the
// unknown class 0 keep the 2 and 2 set at the start of DxAdapterClassify. The two levels are
// independent: class 13 has 1 and 0, class 45 has 0 and 1.
static const IDxLevelRow s_levels[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1},
    {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0},
    {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0},
    {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {45, 0, 1}, {46, 1, 1},
    {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};
static_assert(std::size(s_levels) == 34);

// Needs an exact match of both version bytes, so 6.1 (0x0106) is not taken for 6.0 and gives 0.
uint32_t DxOsClass(uint16_t osVersionWord) {
    for (const IDxOsRow& row : s_osClasses)
        if (row.versionWord == osVersionWord)
            return row.osClass;
    // Class 0 satisfies only rules whose osClass column is 0; a rule that names a system class is
    // then skipped.
    return 0;
}

// Fills the flags, levels, ids and vendor name of the adapter in place. It starts from defaults
// each time, so it can be called again for the same adapter without old flags surviving.
void DxAdapterClassify(IDx9::DxAdapter* adapter, uint16_t osVersionWord) {
    adapter->compatFlags = 0;
    // Set before the device type test, so an adapter that is not a HAL device leaves with no flags
    // and both levels at 2. Its ids and vendor name are not touched.
    adapter->levelA = adapter->levelB = 2;
    if (adapter->deviceType != D3DDEVTYPE_HAL)
        return;
    D3DADAPTER_IDENTIFIER9 identifier;
    DX9_CHECK(Dx9Get()->GetAdapterIdentifier(adapter->ordinal, 0, &identifier));
    adapter->deviceId = identifier.DeviceId;
    adapter->vendorId = identifier.VendorId;

    uint32_t vendorClass = 0, deviceClass = 0;
    for (const IDxDeviceRow& row : s_devices) {
        if (row.vendorId != identifier.VendorId)
            continue;
        // Assigned before the range test on purpose: a device missing from the table still gets
        // its vendor class, and with it the vendor-wide rules and the name. Only deviceClass stays
        // 0, which shuts out the rules for single device classes.
        vendorClass = row.vendorClass;
        if (identifier.DeviceId >= row.lowestDevice && identifier.DeviceId <= row.highestDevice) {
            deviceClass = row.deviceClass;
            break;
        }
    }
    uint32_t osClass = DxOsClass(osVersionWord);
    for (const IDxRule& rule : s_rules) {
        // Zero is a wildcard only on the side of the rule. An adapter of unknown vendor has
        // vendorClass 0 and fails each rule that names a vendor, which leaves it the rules for
        // system classes 1 to 3.
        if ((rule.vendorClass && rule.vendorClass != vendorClass) ||
            (rule.deviceClass && rule.deviceClass != deviceClass) ||
            (rule.osClass && rule.osClass != osClass))
            continue;
        if (identifier.DriverVersion >= rule.lowest && identifier.DriverVersion < rule.limit)
            adapter->compatFlags |= rule.flags;
    }
    // Every HAL adapter ends up with this flag, whichever rules matched.
    adapter->compatFlags |= COMPAT_NO_CLIP_PLANES;
    for (const IDxLevelRow& row : s_levels)
        if (row.deviceClass == deviceClass) {
            adapter->levelA = row.levelA;
            adapter->levelB = row.levelB;
        }
    // Clears a name left from an earlier call and also supplies the terminator, because the copy
    // below writes no zero of its own.
    memset(adapter->vendorName, 0, sizeof(adapter->vendorName));
    // The copy stops one element before the end of vendorName, so the last zero always survives.
    // Vendor class 0 has no entry here and leaves the name empty.
    for (const IDxVendor& vendor : s_vendorNames)
        if (vendor.vendorClass == vendorClass && vendor.name)
            for (uint32_t i = 0; i + 1 < std::size(adapter->vendorName) && vendor.name[i]; ++i)
                adapter->vendorName[i] = vendor.name[i];
}
