// The friends dialog and the vote dialog drawn by the render cycle on the software device with the
// realm's art, read back headless: a friends list with friends online, busy, away and offline,
// an ignored player and a recent party member; the vote with the leech reason not allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/friend/Friend.h"
#include "qv/friend/tests/FriendEvents.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/social/GmSocial.h"
#include "qv/ui/game/tests/e2e/GmRealmForms.h"

namespace {

constexpr Coord2u kSocialCapture = {620, 500};
constexpr uint32_t kSocialClear = 0xFF283038;

// The player's name coded, as the character client keeps it.
const char16_t* CodedPlayerName() {
    static const std::u16string s_coded =
        TextEncodeParams(2729, TEXT_PARAM_STR_FIRST, u"Aster Vale", 0);
    return s_coded.c_str();
}

class GmSocialGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        // The realm's forms come from the disk, before the file double holds the art.
        FrameSoftTest::SetUp();
        LoadRealmForms();
        m_friendsSize = RealmFormControlSize(u"GmView-Dialog", u"Friends");
        ServeRealmArt();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        PrefTestReset();
        PrefInitialize();
        m_mission.playerId = 3;
        m_client.playerNames[3] = CodedPlayerName();
        FriendTableConstruct();
        FriendTableClear();
    }
    void TearDown() override {
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        FriendTableClear();
        PrefTestReset();
        CFrameFakeDecoder::Remove();
        UiArtSoftTest::TearDown();
    }
    // A dialog at (x, y) from the screen's top-left corner, in the product's dialog frame; a
    // size of 0 is the dialog's own.
    FrameId Place(FFrameProc proc, const void* param, uint32_t title, float x, float y,
                  Vector2 size) {
        const FrameId frame = FrameCreate(FRAME_ID_ROOT, 0, uint32_t(100 + m_frames.size()), proc,
                                          const_cast<void*>(param), nullptr);
        FramePushClass(frame, UiCtlDlgProc, UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND);
        if (title)
            FrameSetTitle(frame, TextEncode(title));
        if (!size.x)
            size = FrameGetIdealSizeUnbounded(frame);
        const Vector2 pos = {x, float(kScreenH) - y - size.y};
        FrameSetRect(frame, &pos, &size);
        m_frames.push_back(frame);
        return frame;
    }
    static void Text(uint32_t id, const char16_t* shown) {
        CFrameFakeDecoder::Map(TextEncode(id), shown);
    }
    static void Literal(const char16_t* text) {
        CFrameFakeDecoder::Map(TextEncodeParams(8, TEXT_PARAM_STR_FIRST, text, 0), text);
    }
    // An entry of the category from the server, and its status.
    static void Friend(uint8_t key, const std::u16string& name, uint32_t category,
                       uint32_t status) {
        GcFriendResult added{};
        added.type = category;
        added.friendId[0] = key;
        std::char_traits<char16_t>::copy(added.characterName, name.c_str(), name.size());
        std::char_traits<char16_t>::copy(added.friendName, name.c_str(), name.size());
        FriendTestPost(GC_CODE_FRIEND, added);
        GcServerPairNotice pair{};
        pair.id[0] = key;
        std::char_traits<char16_t>::copy(pair.name1, name.c_str(), name.size());
        std::char_traits<char16_t>::copy(pair.name2, name.c_str(), name.size());
        pair.a = status;
        FriendTestPost(GC_CODE_SERVER_PAIR, pair);
        Literal(name.c_str());
    }
    bool Matches(const char* golden) {
        std::vector<uint32_t> pixels =
            Render(Make(FRAME_ID_ROOT, PROC_A, 999), kSocialCapture, kSocialClear, 10);
        return TestGoldenMatches(
            TestImageFromXrgb(pixels.data(), kSocialCapture.x, kSocialCapture.y),
            std::filesystem::path(GM_HUD_GOLDEN_DIR) / golden);
    }

    CGcFake m_gc;
    CMissionCliFake m_mission;
    CCharCliFake m_client;
    std::vector<FrameId> m_frames;
    Vector2 m_friendsSize = {0, 0};   // the game view's form gives the friends dialog
};

}   // namespace

TEST_F(GmSocialGoldenTest, FriendsListMatchesItsGoldenImage) {
    UseBuiltInFontAtCell();
    for (const auto& [id, shown] : std::initializer_list<std::pair<uint32_t, const char16_t*>>{
             {1343, u"Friends"},
             {486, u"Online"},
             {487, u"Offline"},
             {488, u"Ignored"},
             {59771, u"Recent Party Members"},
             {59772, u"Recent Trade Partners"},
             {490, u"My status:"},
             {491, u"Away"},
             {492, u"Busy"},
             {493, u"Offline"},
             {494, u"Online"},
             {495, u"Away"},
             {496, u"Busy"},
             {497, u"Add a friend"},
             {498, u"Ignore a player"}})
        Text(id, shown);
    CFrameFakeDecoder::Map(CodedPlayerName(), u"Aster Vale");
    FriendSetPlayerStatus(1);
    Friend(1, u"Cora Lind", 1, 1);
    Friend(2, u"Abel Frost", 1, 2);
    Friend(3, u"Bryn Hale", 1, 3);
    Friend(4, u"Dara Moss", 1, 0);
    Friend(5, u"Evan Rook", 1, 0);
    Friend(6, u"Grim Tallow", 2, 0);
    GmFriendAddRecent(3, u"Hana Reed");
    Literal(u"Hana Reed");
    // At the size the game view's form gives it: the header's status list fits in.
    ASSERT_GT(m_friendsSize.x, 0);
    Place(FriendsDlgProc, nullptr, 1343, 20, 20, m_friendsSize);
    EXPECT_TRUE(Matches("friends-dialog.png"));
}

TEST_F(GmSocialGoldenTest, VoteDialogMatchesItsGoldenImage) {
    UseBuiltInFontAtCell();
    const GmVoteCreate create = {0, u"Brindle Ash"};
    CFrameFakeDecoder::Map(TextEncodeParams(77607, TEXT_PARAM_STR_FIRST, create.name, 0),
                           u"Start a vote to remove Brindle Ash from the party? Choose the "
                           u"reason:");
    for (const auto& [id, shown] : std::initializer_list<std::pair<uint32_t, const char16_t*>>{
             {24, u"Cancel"},
             {77606, u"Vote"},
             {77608, u"Abusive language"},
             {77610, u"Not playing as a team"},
             {77613, u"Away from the game"},
             {77614, u"The player has not taken part for a long time."},
             {77615, u"Taking without giving"},
             {77617, u"Hindering the party"},
             {83740, u"Cheating"}})
        Text(id, shown);
    PrefSetValue(29, 3);   // leech, which this vote does not allow: reason 2 is ticked
    Place(VoteDlgProc, &create, 0, 10, 10, {0, 0});
    EXPECT_TRUE(Matches("vote-dialog.png"));
}
