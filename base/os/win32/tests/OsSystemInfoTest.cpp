/*
 * Checks the machine description record, both full and brief. The sound fields come from whatever
 * OsSetSoundInfo stored last, so that call precedes the query; the processor fields of the brief
 * record must agree with OsGetCpuInfo.
 */
#include "base/os/win32/OsSystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(OsSystemInfo, RecordDescribesThisMachine) {
    OsSetSoundInfo("A sound device name longer than the field", "Second", 3, 2, 1);
    OsSystemInfo info;
    // Filled with a non-zero pattern so that fields expected to be 0 must really have been
    // written.
    memset(&info, 0xCC, sizeof(info));
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.version, 3);
    EXPECT_EQ(info.size, 92);
    EXPECT_EQ(info.zero0, 0);
    EXPECT_EQ(info.zero1, 0);
    EXPECT_GE(info.processors, 1);
    EXPECT_NE(info.cpuVendor[0], 0);
    EXPECT_NE(info.cpuSignature, 0);
    EXPECT_GT(info.memoryMb, 0);
    // A 64-bit processor always has these; the clock is measured only with a time-stamp counter.
    EXPECT_EQ(info.cpuFeatures & (OS_CPU_TSC | OS_CPU_SSE2 | OS_CPU_MMX),
              OS_CPU_TSC | OS_CPU_SSE2 | OS_CPU_MMX);
    EXPECT_GT(info.cpuMhz, 0);
    EXPECT_EQ(info.flags, OS_SYSINFO_NO_CONNECTION_STATE | OS_SYSINFO_NO_OPTICAL_LIST);
    EXPECT_EQ(info.displayDeviceId, 0u);
    EXPECT_EQ(info.directXLevel, 0);
    // Texts are cut to fit with their terminator and padded with zeros.
    EXPECT_STREQ(info.sound, "A sound device name lon");
    EXPECT_STREQ(info.sound2, "Second");
    EXPECT_EQ(info.sound2[15], 0);
    // The three numbers 3, 2, 1 share one word: 1 at the bottom, 3 from bit 4, 2 from bit 16,
    // giving 0x20031.
    EXPECT_EQ(info.soundValue, 1u | ((3u | 2u << 12) << 4));
    // The stored sound data outlives the test, so it is emptied again.
    OsSetSoundInfo("", "", 0, 0, 0);
}

TEST(OsSystemInfo, BriefRecordSkipsTheSlowParts) {
    OsSystemInfo brief;
    OsGetSystemInfoBrief(&brief);
    uint16_t features, signature;
    // Twelve raw characters without a terminator, hence memcmp below.
    char vendor[12];
    OsGetCpuInfo(&features, vendor, &signature);
    EXPECT_EQ(brief.cpuFeatures, features);
    EXPECT_EQ(brief.cpuSignature, signature);
    EXPECT_EQ(memcmp(brief.cpuVendor, vendor, 12), 0);
    EXPECT_EQ(brief.cpuMhz, 0);
    EXPECT_EQ(brief.flags, 0u);
}
