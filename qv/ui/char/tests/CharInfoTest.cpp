/*
 * Checks what the character info panel displays and answers for a listed character. A test encodes
 * a CharSummary to bytes, List puts them into the account's character list under a name, and Panel
 * creates the panel for that name, so the entries must be listed before the panel looks them up.
 * The panel is then read in two ways: Line and Shown inspect its child lines, and Ask sends it
 * query messages. Expected lines are built as coded text and compared in that form, not as
 * displayed words.
 */
#include "qv/ui/char/CharInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/char/tests/CharSelTestFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The last coded word is the terminator; it is dropped because Line stops at the terminator too,
// and the two strings must compare equal.
std::u16string Coded(const char16_t* coded) {
    return std::u16string(coded, TextCodedWords(coded) - 1);
}

Bytes Encoded(const CharSummary& summary) {
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    return Bytes(bytes.begin(), bytes.end());
}

// A valid summary: chapter 2, level 15, professions 3 and 5, on a map of the mission table.
CharSummary Sample() {
    CharSummary summary;
    // Sex 1 is why this character's lines carry marker 10; the summaries below that leave the sex
    // at 0 get marker 11.
    summary.appearance = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 3) |
                         CharDataAppearancePack(CHAR_APPEARANCE_SEX, 1);
    summary.chapter = 2;
    summary.level = 15;
    summary.secondary = 5;
    summary.statsFlag = 1;
    summary.mapId = 12;
    return summary;
}

class CharInfoTest : public CharAccountTest {
protected:
    // The bytes go into the entry's own array, so they must fit it. summaryBytes alone tells the
    // reader where they end, which is how a shortened summary is recognised.
    static void List(const char16_t* name, const Bytes& summary) {
        GcCharacterEntry entry = {};
        StrCopy(entry.name, name, GC_NAME_CHARS);
        entry.summaryBytes = uint32_t(summary.size());
        std::copy(summary.begin(), summary.end(), entry.summary);
        GcAuthGetAccount().characters.push_back(entry);
    }

    FrameId Panel(const char16_t* name) {
        return FrameCreate(m_parent, 0, 14, CharSelectInfoProc, const_cast<char16_t*>(name),
                           nullptr);
    }

    static std::u16string Line(FrameId panel, uint32_t code) {
        TArray<char16_t> chars(128);
        CtlMsgOut70(FrameGetChild(panel, code), &chars);
        return std::u16string(chars.Ptr());
    }

    static bool Shown(FrameId panel, uint32_t code) {
        return FrameIsShown(FrameGetChild(panel, code));
    }

    template <typename T>
    static T Ask(FrameId panel, uint32_t msgId) {
        // Starts from a value no test expects, so a message the panel leaves unanswered fails the
        // comparison.
        T value = T(0x7777);
        Send(panel, msgId, nullptr, &value);
        return value;
    }

    static std::u16string Marked(const char16_t* coded, uint32_t marker) {
        return Coded(TextConcat(coded, marker));
    }
};

TEST_F(CharInfoTest, ShowsEveryLineOfAValidSummary) {
    List(u"Ann", Encoded(Sample()));
    const FrameId panel = Panel(u"Ann");
    EXPECT_EQ(Line(panel, 3), Coded(TextEncodeParams(8, 7u, u"Ann", 0u)));
    const uint32_t male = 10;
    EXPECT_EQ(Line(panel, 4),
              Marked(TextEncodeParams(767, 10u, TextEncode(ConstCharGetProfessionNameTextId(3)),
                                      11u, TextEncode(ConstCharGetProfessionNameTextId(5)), 0u),
                     male));
    EXPECT_EQ(Line(panel, 6), Marked(TextEncode(456), male));
    EXPECT_EQ(Line(panel, 0), Marked(TextEncode(ConstChapterGetTextId1(2)), male));
    EXPECT_EQ(Line(panel, 1), Marked(TextEncodeParams(458, 1u, 15u, 0u), male));
    EXPECT_EQ(Line(panel, 2),
              Coded(TextEncodeParams(455, 10u,
                                     TextEncode(ConstMissionGetClientData(12)->nameTextId), 0u)));
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u, 6u})
        EXPECT_TRUE(Shown(panel, code)) << code;
    EXPECT_FALSE(Shown(panel, 5));
    EXPECT_EQ(Ask<int32_t>(panel, CHAR_INFO_MSG_GET_CHAPTER), 2);
    EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_PVP), 0u);
    EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_PRIMARY), 3u);
    EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_SECONDARY), 5u);
    EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_VALID), 1u);
}

TEST_F(CharInfoTest, UnusableSummaryShowsOnlyTheNameAndTheNotice) {
    Bytes v3(37, 0);
    v3[0] = 3;
    Bytes sixItems = Encoded(Sample());
    // The record is valid apart from this byte, so the change here is what makes it unusable.
    sixItems[32] = 6;
    CharSummary five = Sample();
    for (uint32_t i = 0; i < 5; ++i)
        five.items.Add({100 + i, 1, 0});
    Bytes cutShort = Encoded(five);
    // Pins the full length with five items, so that the resize to 61 cuts exactly one byte off the
    // end.
    ASSERT_EQ(cutShort.size(), 62u);
    cutShort.resize(61);
    List(u"Old", v3);
    List(u"Six", sixItems);
    List(u"Cut", cutShort);
    List(u"Ann", Encoded(Sample()));
    // Not listed at all, or listed under another case, counts the same.
    for (const char16_t* name : {u"Old", u"Six", u"Cut", u"Nobody", u"ann"}) {
        SCOPED_TRACE(testing::Message() << char(name[0]) << char(name[1]));
        // Each pass starts on a valid character, so the lines and answers of "Ann" must be cleared
        // by the switch and not merely be absent from a new panel.
        const FrameId panel = Panel(u"Ann");
        ASSERT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_VALID), 1u);
        Send(panel, CHAR_INFO_MSG_SHOW, const_cast<char16_t*>(name));
        EXPECT_EQ(Line(panel, 5), Marked(TextEncode(460), 11));
        EXPECT_TRUE(Shown(panel, 5));
        EXPECT_TRUE(Shown(panel, 3));
        for (uint32_t code : {0u, 1u, 2u, 4u, 6u})
            EXPECT_FALSE(Shown(panel, code)) << code;
        EXPECT_EQ(Ask<int32_t>(panel, CHAR_INFO_MSG_GET_CHAPTER), -1);
        // With no usable summary the profession count stands for "none", as -1 does for the
        // chapter; 0 would be a real answer for a PvP character's chapter.
        EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_PRIMARY), uint32_t(CHAR_PROFESSIONS));
        EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_SECONDARY), uint32_t(CHAR_PROFESSIONS));
        EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_VALID), 0u);
        FrameDestroy(panel);
    }
    // A panel made without a name shows the notice too.
    const FrameId panel = Panel(nullptr);
    EXPECT_TRUE(Shown(panel, 5));
    EXPECT_EQ(Line(panel, 3), Coded(TextEncodeParams(8, 7u, u"", 0u)));
}

TEST_F(CharInfoTest, PvpCharacterSpecialPlaceAndMapsPastTheTable) {
    CharSummary pvp = Sample();
    pvp.isPvp = 1;
    pvp.chapter = 0;
    pvp.secondary = 0;
    // One nonzero location word is enough to replace the map's name with text 511, although map 12
    // is in the table.
    pvp.location[2] = 1;
    pvp.appearance = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 4);
    CharSummary far = Sample();
    // The first index past the table, since valid maps run from 0 to MISSIONS - 1.
    far.mapId = MISSIONS;
    far.appearance = 0;
    far.secondary = 0;
    List(u"Pip", Encoded(pvp));
    List(u"Far", Encoded(far));

    FrameId panel = Panel(u"Pip");
    EXPECT_EQ(Line(panel, 6), Marked(TextEncode(457), 11));
    EXPECT_FALSE(Shown(panel, 0));
    EXPECT_EQ(Line(panel, 2), Coded(TextEncodeParams(455, 10u, TextEncode(511), 0u)));
    // Secondary 0 leaves the primary's name alone on the line, without the two-profession text
    // 767.
    EXPECT_EQ(Line(panel, 4), Marked(TextEncode(ConstCharGetProfessionNameTextId(4)), 11));
    EXPECT_EQ(Ask<uint32_t>(panel, CHAR_INFO_MSG_GET_PVP), 1u);
    EXPECT_EQ(Ask<int32_t>(panel, CHAR_INFO_MSG_GET_CHAPTER), 0);

    // A map past the table names no place: the line goes, on a new panel and on one that showed
    // another character's place before.
    FrameMsgSend(panel, CHAR_INFO_MSG_SHOW, const_cast<char16_t*>(u"Far"), nullptr);
    EXPECT_FALSE(Shown(panel, 2));
    // The chapter line was hidden for chapter 0 and has to return for chapter 2 on the same panel.
    EXPECT_TRUE(Shown(panel, 0));
    panel = Panel(u"Far");
    EXPECT_FALSE(Shown(panel, 2));
    EXPECT_TRUE(Shown(panel, 0));
    EXPECT_EQ(Line(panel, 4), Marked(TextEncode(3), 11));
    FrameMsgSend(panel, CHAR_INFO_MSG_SHOW, const_cast<char16_t*>(u"Pip"), nullptr);
    EXPECT_TRUE(Shown(panel, 2));
}

TEST_F(CharInfoTest, LinesStackFromTheTopAndTheSizeHasAFloor) {
    List(u"Ann", Encoded(Sample()));
    const FrameId panel = Panel(u"Ann");
    const Vector2 pos = {0, 0}, size = {300, 400};
    FrameSetRect(panel, &pos, &size);
    FrameLayoutUpdate();
    float previousTop = 1e9f;
    // The codes in their order from top to bottom, which is not numeric; 5 is left out because the
    // notice is hidden here. Coordinates grow upwards: each line's upper edge y1 must lie below
    // the lower edge y0 of the one before, and the huge start value lets the first line pass.
    for (uint32_t code : {3u, 4u, 6u, 0u, 1u, 2u}) {
        SCOPED_TRACE(code);
        const RectF rect = FrameGetClientRect(FrameGetChild(panel, code));
        EXPECT_LT(rect.y1, previousTop);
        EXPECT_FLOAT_EQ(rect.x0, FrameGetClientRect(panel).x0 + 15);
        previousTop = rect.y0;
    }
    Vector2 wanted = {0, 0};
    FrameMsgIdealSize query = {1000, 1000, &wanted};
    Send(panel, FRAME_MSG_IDEAL_SIZE, &query);
    EXPECT_GE(wanted.x, 256.0f);
    EXPECT_GE(wanted.y, 140.0f);
}

}   // namespace
