// The sound stand-in: the positioned-sound calls models make are recorded and answer as a sound
// system without sounds does.
#include <gtest/gtest.h>

#include "engine/sound/Snd.h"
#include "platform/stub/Stub.h"

TEST(SndStub, PositionedSoundCallsAreRecordedAndFindNoSound) {
    // Empties the log first, so that the list compared below holds this test's three calls and
    // nothing recorded earlier.
    StubTakeCalls();
    const Vector3 at = {1, -2, 3.5f};
    HSound sound = SndPlay3d(u"Z:\\s\\bell.mp3", 0x2801, &at, 0);
    EXPECT_EQ(sound, nullptr);
    EXPECT_FALSE(SndSetSoundPosition(sound, &at));
    SndScriptSetVar(sound, 0x1234, -7);
    // The null handle is written as 0, the flags and the variable's id in hexadecimal, and 3.5f
    // without trailing zeros.
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{
                                   "SndPlay3d(Z:\\s\\bell.mp3, 0x2801, (1, -2, 3.5), 0)",
                                   "SndSetSoundPosition(0, (1, -2, 3.5))",
                                   "SndScriptSetVar(0, 0x1234, -7)",
                               }));
}

TEST(SndStubDeathTest, PositionedSoundsRefuseTheFlagsTheSystemSets) {
    const Vector3 at = {};
    // Each bit is joined to 0x801, which is part of the flags accepted above, so the tested bit
    // alone sets off the assertion.
    for (uint32_t flags : {0x80u, 0x100u, 0x200u, 0x10000000u})
        EXPECT_DEATH(SndPlay3d(u"a", flags | 0x801, &at, 1), "flags & NOT_ALLOWED");
}
