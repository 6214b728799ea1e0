// The error texts: code texts, durations, the texts of each result kind with their addresses and
// support numbers, and the store's sub-codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/File.h"
#include "base/rtl/Product.h"
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/text/Text.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/dialog/UiError.h"

namespace {

using ErrorWords = std::vector<uint16_t>;

ErrorWords ToWords(const char16_t* coded) {
    return ErrorWords(coded, coded + TextCodedWords(coded));
}

constexpr uint32_t P_NUM = TEXT_PARAM_NUM_FIRST;
constexpr uint32_t P_STR = TEXT_PARAM_STR_FIRST;
constexpr uint32_t P_CODED = TEXT_PARAM_CODED_FIRST;

// 10.0.0.<last>:<port>
ExeAddr Addr(uint8_t last, uint16_t port) {
    ExeAddr addr = {};
    addr.family = EXE_ADDR_FAMILY_INET;
    addr.address = 10u | (uint32_t(last) << 24);
    ExeAddrSetPort(port, &addr);
    return addr;
}

ErrorWords WithAddress(const char16_t* text, const char16_t* shown) {
    return ToWords(TextEncodeParams(1241, P_CODED, text, P_CODED + 1,
                                    TextEncodeParams(8, P_STR, shown, 0), 0));
}

// Texts of code 7 look for the resume record in the data archive: each test has a scratch one.
class UiErrorTextTest : public testing::Test {
protected:
    void SetUp() override { GcAuthMsgInitialize(); }
    void TearDown() override {
        GcAuthMsgShutdown();
        TextRecycleBuffers();
    }
    static ErrorWords Result(uint32_t kind, const void* record, uint32_t* code = nullptr) {
        uint32_t shown = 0;
        const ErrorWords words = ToWords(UiErrorGetResultText(kind, record, &shown));
        if (code)
            *code = shown;
        return words;
    }

    CTestDefaultArchive m_archive;
};

TEST_F(UiErrorTextTest, EveryCodeHasAText) {
    struct Case {
        uint32_t code;
        uint32_t stringId;
    };
    for (const Case& c :
         {Case{7, 1257}, Case{3, 1262}, Case{241, 1262}, Case{109, 1262}, Case{104, 1246},
          Case{247, 99707}, Case{49, 1263}, Case{0, 1272}, Case{8, 1272}, Case{0xffffffff, 1272}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ToWords(UiErrorGetCodeText(c.code)), ToWords(TextEncode(c.stringId)));
    }
    EXPECT_EQ(ToWords(UiErrorGetCodeText(167)),
              ToWords(TextEncodeParams(31413, P_CODED, TextEncode(31412), 0)));
}

// Whole minutes rounded up; a day count past a year is open-ended, even for the largest
// durations, whose rounding must not wrap round to a few minutes.
TEST_F(UiErrorTextTest, DurationsRoundUpToMinutesAndLongOnesAreOpenEnded) {
    struct Case {
        uint32_t duration;
        uint32_t type;
        uint32_t stringId;
        uint32_t minutes;   // 0: no number
    };
    for (const Case& c :
         {Case{60, 1, 1319, 1}, Case{61, 1, 1319, 2}, Case{1, 1, 1319, 1}, Case{0, 1, 1271, 0},
          Case{120, 99, 1323, 2}, Case{8759 * 60, 2, 1321, 8759}, Case{8759 * 60 + 1, 2, 1310, 0},
          Case{8759 * 60 + 1, 4, 1315, 0}, Case{0xffffffff, 4, 1315, 0},
          Case{0xffffffc5, 1, 1310, 0}, Case{0xffffffff, 29, 88053, 0}}) {
        SCOPED_TRACE(testing::Message() << c.duration << " type " << c.type);
        const char16_t* want =
            c.minutes ? TextEncodeParams(c.stringId, P_NUM, c.minutes, 0) : TextEncode(c.stringId);
        EXPECT_EQ(ToWords(UiErrorDurationText(c.duration, c.type)), ToWords(want));
    }
    EXPECT_EQ(ToWords(UiErrorDurationText(90, 25)),
              ToWords(TextEncodeParams(79423, P_CODED, TextEncode(81877), P_NUM, 2u, 0)));
}

TEST_F(UiErrorTextTest, LoginSuspensionShowsItsDuration) {
    GcLoginResult login = {};
    login.error = 45;
    login.a = 60;   // seconds
    login.b = 1;    // type
    uint32_t code = 0;
    EXPECT_EQ(Result(14, &login, &code), ToWords(TextEncodeParams(1319, P_NUM, 1u, 0)));
    EXPECT_EQ(code, 45u);
    login.a = 61;
    EXPECT_EQ(Result(14, &login), ToWords(TextEncodeParams(1319, P_NUM, 2u, 0)));
}

// The store's results report the sub-code inside the code; a sub-code without a text falls back
// to the code's text.
TEST_F(UiErrorTextTest, StoreSubCodesChooseTheTextAndJoinTheCode) {
    struct Case {
        uint32_t kind, code, subCode;
        uint32_t stringId, shownCode;
    };
    for (const Case& c : {Case{55, 175, 1100, 39464, 1751100}, Case{59, 179, 1001, 39379, 1791001},
                          Case{60, 175, 1346, 81472, 1751346}, Case{55, 175, 1131, 38529, 1751131},
                          Case{55, 175, 1033, 1272, 1751033}, Case{55, 175, 1347, 1272, 1751347},
                          Case{55, 173, 1100, 40825, 173}, Case{59, 174, 0, 41252, 174},
                          Case{60, 7, 1100, 1257, 7}}) {
        SCOPED_TRACE(testing::Message() << c.code << "/" << c.subCode);
        const GcStoreValueResult record = {c.code, c.subCode};
        uint32_t code = 0;
        EXPECT_EQ(Result(c.kind, &record, &code), ToWords(TextEncode(c.stringId)));
        EXPECT_EQ(code, c.shownCode);
    }
}

// The kind's server address follows the text when any byte of it is set.
TEST_F(UiErrorTextTest, APresentAddressFollowsTheTextAndAZeroOneAddsNothing) {
    GcMapServerResult map = {};
    map.error = 5;
    EXPECT_EQ(Result(29, &map), ToWords(TextEncode(1258)));
    map.gameAddress = Addr(9, 6112);
    EXPECT_EQ(Result(29, &map), WithAddress(TextEncode(1258), u"10.0.0.9:6112"));
    map.gameAddress = {};
    map.gameAddress.zero[15] = 1;   // present, though it shows as 0.0.0.0
    EXPECT_EQ(Result(29, &map), WithAddress(TextEncode(1258), u"0.0.0.0:0"));

    GcConnectGameResult connect = {};
    connect.error = 17;
    connect.gameAddress = Addr(3, 80);
    EXPECT_EQ(Result(30, &connect), WithAddress(TextEncode(1279), u"10.0.0.3:80"));
    // Kinds without an address show none, whatever the record holds.
    EXPECT_EQ(Result(31, &connect), ToWords(TextEncode(1279)));
}

TEST_F(UiErrorTextTest, KindsChooseTheirOwnTexts) {
    GcMapServerResult map = {};
    map.error = 19;
    EXPECT_EQ(Result(29, &map), ToWords(TextEncode(1289)));
    map.c = 1;   // the flag word at +12
    EXPECT_EQ(Result(29, &map), ToWords(TextEncode(1290)));

    GcRenameResult rename = {};
    rename.error = 29;
    memcpy(rename.newName, u"Name", 10);
    EXPECT_EQ(Result(203, &rename), ToWords(TextEncodeParams(1274, P_STR, u"Name", 0)));
    rename.error = 22;
    EXPECT_EQ(Result(203, &rename), ToWords(TextEncode(1272)));

    GcEmailResult email = {};
    email.error = 22;
    memcpy(email.newEmail, u"a@b", 8);
    EXPECT_EQ(Result(16, &email), ToWords(TextEncodeParams(1270, P_STR, u"a@b", 0)));
}

// A name that fills its field without a terminator is read up to the field's end, not into the
// next field.
TEST_F(UiErrorTextTest, ARecordTextWithoutTerminatorEndsWithItsField) {
    GcRenameResult rename = {};
    rename.error = 25;
    std::u16string full(GC_NAME_CHARS, u'x');
    memcpy(rename.newName, full.data(), sizeof rename.newName);
    memcpy(rename.oldName, u"Other", 12);
    EXPECT_EQ(Result(37, &rename), ToWords(TextEncodeParams(1273, P_STR, full.c_str(), 0)));
}

// The record's text becomes a literal parameter: characters below 10 are dropped, not encoded.
TEST_F(UiErrorTextTest, ARecordTextLosesItsControlCharacters) {
    GcRenameResult rename = {};
    rename.error = 29;
    const char16_t name[] = {1, u'N', 9, u'a', 5, u'm', u'e', 0};
    memcpy(rename.newName, name, sizeof name);
    EXPECT_EQ(Result(203, &rename), ToWords(TextEncodeParams(1274, P_STR, u"Name", 0)));
}

TEST_F(UiErrorTextTest, TerritoryTextsNameTheAddressOnce) {
    GcLoginResult login = {};
    login.error = 8;
    login.territory = 2;
    EXPECT_EQ(Result(14, &login), ToWords(TextEncodeParams(1295, P_CODED, TextEncode(2578),
                                                           P_CODED + 1, TextEncode(17), 0)));
    login.gameAddress = Addr(1, 9);
    EXPECT_EQ(Result(14, &login),
              ToWords(TextEncodeParams(1296, P_CODED, TextEncode(2578), P_CODED + 1,
                                       TextEncodeParams(8, P_STR, u"10.0.0.1:9", 0), P_CODED + 2,
                                       TextEncode(17), 0)));

    // The character creation's territory is the account's.
    GcAuthGetAccount().accountTerritory = 5;
    GcCreateCharacterResult create = {};
    create.error = 8;
    EXPECT_EQ(Result(35, &create), ToWords(TextEncodeParams(1295, P_CODED, TextEncode(2577),
                                                            P_CODED + 1, TextEncode(17), 0)));
}

TEST_F(UiErrorTextTest, LoginDiagnosticNumbersFollowTheTextBeforeTheAddress) {
    GcLoginResult login = {};
    login.error = 18;
    login.portalStatus[0] = 1;
    login.portalStatus[1] = 65535;
    login.portalStatus[2] = 3;
    login.portalStatus[3] = 0xfffc;   // signed: -4
    login.gameAddress = Addr(2, 7);
    const char16_t* text = TextConcatParams(TextEncode(1280), 8, P_STR, u"\n\n[1:65535:3:-4]", 0);
    EXPECT_EQ(Result(14, &login), WithAddress(text, u"10.0.0.2:7"));
    login.portalStatus[0] = 0;   // the first number decides
    EXPECT_EQ(Result(14, &login), WithAddress(TextEncode(1280), u"10.0.0.2:7"));
}

// Code 7 also names the server the resume record would return to, when it is another one.
TEST_F(UiErrorTextTest, LostConnectionAlsoNamesTheResumeServer) {
    auto writeResume = [](const ExeAddr& target) {
        MissionResumeRecord record = {};
        record.target = target;
        uint8_t bytes[MISSION_RESUME_BYTES];
        MissionResumeEncode(record, ProductGetBuildId(), TimeGetMinutes(), bytes);
        HFile file = FileOpenId(MISSION_RESUME_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(FileWrite(file, bytes, sizeof bytes));
        HandleRelease(file);
    };

    GcMapServerResult map = {};
    map.error = 7;
    map.gameAddress = Addr(1, 1);
    const char16_t* lost = TextEncode(1257);
    // No resume record yet: the one address.
    EXPECT_EQ(Result(29, &map), WithAddress(lost, u"10.0.0.1:1"));

    writeResume(Addr(2, 2));
    EXPECT_EQ(Result(29, &map),
              ToWords(TextEncodeParams(38864, P_CODED, lost, P_CODED + 1,
                                       TextEncodeParams(8, P_STR, u"10.0.0.1:1", 0), P_CODED + 2,
                                       TextEncodeParams(8, P_STR, u"10.0.0.2:2", 0), 0)));
    // Without an address of its own the resume server is the only one.
    map.gameAddress = {};
    EXPECT_EQ(Result(29, &map), WithAddress(lost, u"10.0.0.2:2"));
    // The same server is named once.
    map.gameAddress = Addr(2, 2);
    EXPECT_EQ(Result(29, &map), WithAddress(lost, u"10.0.0.2:2"));
    // Other codes leave it out.
    map.error = 5;
    EXPECT_EQ(Result(29, &map), WithAddress(TextEncode(1258), u"10.0.0.2:2"));
}

TEST(UiErrorTextDeathTest, AResultNeedsItsCodeOut) {
    const GcStoreValueResult record = {1, 0};
    EXPECT_DEATH(UiErrorGetResultText(55, &record, nullptr), "errorCode");
}

}   // namespace
