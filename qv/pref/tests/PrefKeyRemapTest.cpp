// The stored key table drives the frame tree's key remapping: a key bound to another key's
// function in the account's record reaches that key's registration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/tests/FrameTestSupport.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefConst.h"
#include "qv/pref/PrefInt.h"
#include "qv/pref/tests/PrefAccountTestUtil.h"

namespace {
class PrefKeyRemapTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_account.StartStore();
    }

    void TearDown() override {
        m_account.StopStore();
        FrameTest::TearDown();
    }

    CPrefTestAccount m_account;
};
}   // namespace

TEST_F(PrefKeyRemapTest, KeyBoundInTheStoredRecordTriggersItsTargetsRegistration) {
    FrameId hot = Make(0, PROC_B);
    FrameKeyRegister(hot, 'Q', 0);
    FrameId listener = Make(0, PROC_C);
    FrameMsgRegister(listener, FRAME_MSG_KEY_REMAP);

    uint32_t keys[KEYS];
    memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys['E'] = 'Q';
    PrefSetKeys(KEYS, keys);
    IPrefFlush(PREF_LOCATION_ACCT);
    std::vector<uint8_t> record = m_account.TakeSetData();
    ASSERT_FALSE(record.empty());

    // The next login resets the table to the defaults, then applies the stored record.
    PrefResetAccountAndCharacter();
    TakeLog();
    KeyPress('E');
    EXPECT_TRUE(TakeMessages(hot).empty());
    PrefSetAccountData(uint32_t(record.size()), record.data());
    EXPECT_THAT(TakeMessages(listener), testing::AllOf(testing::Not(testing::IsEmpty()),
                                                       testing::Each(FRAME_MSG_KEY_REMAP)));
    KeyPress('E');
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"B 30 f2 k81 r0", "B 32 f2 k81 r0"}));

    // A record without keys still hands the frames the table the reset chose.
    PrefResetAccountAndCharacter();
    PrefSetAccountData(0, nullptr);
    KeyPress('E');
    EXPECT_TRUE(TakeMessages(hot).empty());
}
