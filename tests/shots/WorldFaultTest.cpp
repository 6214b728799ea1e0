// The world's faults: the realm's servers killed while the player stands in its map. The client
// tells the player within a bounded time, logs in again once the realm is back, ends cleanly when
// asked, with the option changed just before kept, and leaves its data archive whole.
#include <map>

#include "base/rtl/File.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/Frame.h"
#include "net/msg/MsgConn.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcGame.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/pregame/UiReconnect.h"
#include "tests/shots/ShotClient.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccountBook.h"
#include "tools/realm/RealmEntry.h"

namespace {

// Real time the client may take to notice that the realm is gone.
constexpr auto FAULT_NOTICE_LIMIT = std::chrono::seconds(60);

// The Game frame's child of that code, 0 when it has none.
FrameId GameChild(uint32_t code) {
    const FrameId game = FrameGetChild(FrameGetChild(FRAME_ID_ROOT, 0), UI_ROOT_CHILD_GAME);
    return game ? FrameGetChild(game, code) : 0;
}

// Every file the realm's map needs, as the archive holds it: id to content.
using ArchiveFiles = std::map<uint32_t, std::vector<uint8_t>>;
ArchiveFiles ReadMapFiles(HArchive archive) {
    ArchiveFiles files;
    std::vector<uint32_t> ids = RealmMapManifestBaseIds();
    ids.push_back(MISSION_CACHE_FILE_ID);
    for (uint32_t id : ids) {
        HFile file = FileOpenIdEx(archive, id, 0, FILE_OPEN_READ, nullptr);
        if (!file)
            continue;
        uint32_t bytes = 0;
        const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
        files[id] = data ? std::vector<uint8_t>(data, data + bytes) : std::vector<uint8_t>();
        if (data)
            FileUnlock(file, data);
        HandleRelease(file);
    }
    return files;
}

// Whether the condition holds on the main context, asked at the end of the next frame.
bool InGame(CShotClient& client, const std::function<bool()>& condition) {
    bool holds = false;
    client.InContext([&] { holds = condition(); });
    return holds;
}

using WorldFaultTest = ShotTest;

// In the world the client's manifest cache learns the realm's map's version and tells the realm
// so; the realm refuses a manifest request for a map it does not have. Then the realm's servers
// die: the client shows the disconnection box or the reconnect dialog, and once the realm is back
// logging in reaches character select and the world again. Asked to end, it ends, the account's
// option ticked just before in the realm's keeping, and its archive reopens with the map's files
// and the cache as they were.
TEST_F(WorldFaultTest, RealmKilledInTheWorldIsShownAndSurvived) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto manifests = [this] { return Client().Accounts().Manifests(); };
    EXPECT_TRUE(Client().StepUntil([&] { return manifests().mapKnown; }))
        << manifests().masks << " masks, " << manifests().requests << " manifests asked for";
    // The realm's map is a game map: entering it stores its version, which the realm's versions
    // then match, so its manifest is not asked for again.
    EXPECT_EQ(manifests().requests, 0u);
    const uint32_t answered = Client().Accounts().Manifests().requests;
    Client().InContext([] {
        const uint32_t record[] = {MISSION_CMD_MANIFEST, 700};
        MsgConnSend(GcGameGetConnection(), sizeof record, record);
        MsgConnFlush(GcGameGetConnection());
    });
    for (uint32_t step = 0; step < 30; ++step)
        Client().Step();
    EXPECT_EQ(Client().Accounts().Manifests().requests, answered);

    ArchiveFiles before;
    Client().InContext([&before] { before = ReadMapFiles(nullptr); });
    ASSERT_TRUE(before.count(REALM_MAP_FILE_ID) && before.count(MISSION_CACHE_FILE_ID));

    Client().StopAccounts();
    EXPECT_TRUE(Client().StepUntil(
        [this] {
            return InGame(Client(), [] {
                return GameChild(UI_GAME_CHILD_CLOSED_BOX) || GameChild(UI_GAME_CHILD_RECONNECT);
            });
        },
        FAULT_NOTICE_LIMIT))
        << "no disconnection box; the UI shows state " << Client().State();
    EXPECT_NE(Client().State(), uint32_t(UI_STATE_GAME));

    // A drop in a game map keeps no resume record: the disconnection box shows, and its button
    // is pressed (were the map an outpost, the reconnect dialog would be answered "No"): back to
    // the login, as a player who logs in again would.
    ASSERT_EQ(Client().StartAccounts(), "");
    RectF answer = {};
    Client().InContext([&answer] {
        FrameId button = 0;
        if (FrameId dialog = GameChild(UI_GAME_CHILD_RECONNECT))
            button = FrameGetChild(dialog, UI_RECONNECT_CHILD_NO);
        else if (FrameId box = GameChild(UI_GAME_CHILD_CLOSED_BOX))
            button = FrameGetChild(FrameGetChild(box, 0), DLG_MSG_CHILD_BTN_5);
        if (button)
            answer = FrameGetFrameRect(button);
    });
    if (answer.x1 > answer.x0) {
        Client().Click((answer.x0 + answer.x1) / 2, SHOT_HEIGHT - (answer.y0 + answer.y1) / 2);
        EXPECT_TRUE(Client().StepUntil(
            [this] {
                return InGame(Client(), [] {
                    return !GameChild(UI_GAME_CHILD_RECONNECT) &&
                           !GameChild(UI_GAME_CHILD_CLOSED_BOX);
                });
            },
            FAULT_NOTICE_LIMIT));
    }
    // Back in the pregame: the login form remembers the account's name and waits in its
    // password; were the account still logged in, character select shows.
    ASSERT_TRUE(Client().StepUntil(
        [this] {
            return Client().State() == UI_STATE_PREGAME_LOGIN ||
                   Client().State() == UI_STATE_PREGAME_CHAR_SELECT;
        },
        FAULT_NOTICE_LIMIT))
        << "the UI shows state " << Client().State();
    if (Client().State() == UI_STATE_PREGAME_LOGIN) {
        Client().Type(REALM_ACCOUNT_PASSWORD);
        Client().Press(KEY_ENTER);
    }
    const EWait wait = Client().WaitForState(UI_STATE_PREGAME_CHAR_SELECT);
    ASSERT_EQ(wait, EWait::REACHED) << StateText(wait, UI_STATE_PREGAME_CHAR_SELECT);
    Client().Settle();
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    EXPECT_EQ(Client().Accounts().Entered(), 1u);

    // The player ticks "Lock the compass" and closes the window at once, before the account's
    // record was due to be written: the realm has it all the same.
    constexpr uint32_t COMPASS_LOCK = 92;
    Client().InContext([] { PrefSetFlag(COMPASS_LOCK, 1); });

    ASSERT_TRUE(Client().Quit()) << "the client did not end when asked";
    // The realm takes the record on a thread of its own: read as the next login would.
    std::vector<uint8_t> stored;
    const auto storedLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint32_t locked = 0;
    while (!locked && std::chrono::steady_clock::now() < storedLimit) {
        stored = Client().Accounts().Book().DataOf(REALM_ACCOUNT_NAME);
        PrefResetAccountAndCharacter();
        PrefSetAccountData(uint32_t(stored.size()), stored.data());
        locked = PrefGetFlag(COMPASS_LOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(locked, 1u) << "the realm keeps " << stored.size() << " bytes";
    HArchive archive = FileOpenArchive(TestWinPath(Client().Folder() / "Qv.dat").c_str(),
                                       FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_NE(archive, nullptr) << "the archive does not reopen";
    const ArchiveFiles after = ReadMapFiles(archive);
    HandleRelease(archive);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [id, content] : before)
        EXPECT_TRUE(after.count(id) && after.at(id) == content) << "archive file " << id;
    MissionCache cache{};
    ASSERT_TRUE(after.count(MISSION_CACHE_FILE_ID));
    const std::vector<uint8_t>& image = after.at(MISSION_CACHE_FILE_ID);
    ASSERT_TRUE(MissionCacheDecode(image.data(), uint32_t(image.size()), &cache));
    EXPECT_EQ(cache.values[REALM_ENTRY_MAP], REALM_ENTRY_MANIFEST_VALUE);
}

}   // namespace
