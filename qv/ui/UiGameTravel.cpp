// The Game frame's targets and travel: where a travel request goes (a party command while a game
// connection is up, else a mission-client enter request behind a network wait), the road into
// the world (the loading screen, the map's warm-up, the game view) and out of it (the connect
// result, the end of a connection, the character summary the account's list shows).
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/Agent.h"
#include "engine/gr/GrFont.h"
#include "net/gamelib/GmLogin.h"
#include "net/services/Territory.h"
#include "qv/agentview/Av.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/party/cli/PartyCli.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/Map.h"
#include "engine/model/Model.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/composite/Cps.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/download/Download.h"
#include "qv/friend/Friend.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/param/Param.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGameInt.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/loading/Ld.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Carries a player from a chosen destination to a standing game view and back to the pregame.
// UiGameEnterWorld picks one target from several sources and hands it to UiGameTravel, which
// stores it in the frame and sends it. UiGameOnConnectResult then closes the wait that the request
// opened. UiGameWarmUpMap has to run before UiGameEnterGameView, which reads the connect flags it
// stores. On the way out, UiGameOnDisconnect removes the view and calls UiGameLeave, whose summary
// upload needs the controlled player and the map still in place. The summary decoded on entry
// stays in the frame as the base that later uploads are compared with.
void UiGameTargetNone(UiGameTarget* target) {
    *target = {{0, 0, 0, 0}, 0, -1, MISSIONS, UI_GAME_TERRITORY_KEEP, UI_GAME_TARGET_NONE};
}

// District 0, language -1 and the keep value mean that the caller states no wish beyond the map
// itself.
void UiGameTargetMap(UiGameTarget* target, uint32_t map) {
    *target = {{0, 0, 0, 0}, 0, -1, map, UI_GAME_TERRITORY_KEEP, UI_GAME_TARGET_MAP};
}

// Has the same kind as a plain map target, so UiGameTravel treats both alike and only the
// district, language and territory differ.
void UiGameTargetDistrict(UiGameTarget* target, uint32_t map, uint32_t district, int32_t language,
                          int32_t territory) {
    *target = {{0, 0, 0, 0}, district, language, map, territory, UI_GAME_TARGET_MAP};
}

// The map field holds MISSIONS, the "no map" value. UiGameEnterWorld checks maps only for targets
// of the map kind, so it does not replace this one with map 0.
void UiGameTargetLocation(UiGameTarget* target, const uint32_t location[4]) {
    *target = {{location[0], location[1], location[2], location[3]},
               0,
               -1,
               MISSIONS,
               UI_GAME_TERRITORY_KEEP,
               UI_GAME_TARGET_LOCATION};
}

// Replaces everything under the Game frame with the loading screen. While the entering flag is set
// it changes nothing: children, flags and download mode all stay.
void UiGameStartLoading(UiGameFrame& g, const MissionEnterBegin& begin) {
    const FrameId game = g.frame;
    if (g.flags & UI_GAME_FLAG_ENTERING)
        return;
    // Clears the whole word, so a pending logout-after flag is dropped here too.
    g.flags = 0;
    DnStatAllow(0);
    FrameDestroyChildren(game);
    LdParam param = {begin.mapId, begin.sameMap, begin.serverDriven};
    FrameId loading = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_LOADING, LdFrameProc,
                                  &param, nullptr);
    FrameSetDepth(loading, 0);
    UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_LOADING);
}

// Opens the map and runs one pass at time 0 while the loading screen is up. The tick message is
// unregistered first.
void UiGameWarmUpMap(UiGameFrame& g, const MissionMapLoad& load) {
    const FrameId game = g.frame;
    FrameMsgUnregister(game, FRAME_MSG_TICK);
    DownloadSetMode(UI_GAME_DOWNLOAD_MAP);
    SndStopAll(UI_GAME_SOUND_FADE_MS);

    // A map that does not load becomes the default map: the warm-up goes on either way.
    bool opened = MapOpen(load.path, 0, nullptr, 0);
    // Written before the early return, so a caller that passes a result pointer also gets 0 for a
    // failed open. The pointer may be null.
    if (load.result)
        *load.result = opened ? 1 : 0;
    if (!opened)
        return;

    // Kept for UiGameEnterGameView, which passes the flags to the game view and tests bit 0 to
    // decide about the loading screen.
    g.missionConnectFlags = load.connectFlags;
    MapSetId(load.mapId);
    SndSetMusicContext(int32_t(load.mapId));
    SndSetMusicVars(load.map == MISSION_MAP_OUTPOST ? 1 : 0, 0);
    AgentSetWorldDims(MapGetRect());
    AvResetViews();

    // One update, reflection and model pass for time 0 so that the first frame after the loading
    // screen finds every cache filled.
    const float ground[2] = {load.x, load.y};
    Vector3 eye, target;
    GmCameraGetOrbitPose(ground, load.facing, &eye, &target);
    const Vector3 up = {0.0f, 0.0f, -1.0f};
    Vector3 direction;
    MapUpdate(0.0f, eye, target, up, &direction);
    // Stays on for the reflection and model passes and is turned off again below. A return added
    // in between would leave it forced on.
    ModelForceBasicMaterials(1);
    MapRenderWaterReflection(0.0f, 0, nullptr);
    ModelViewSet(eye, {-direction.x, -direction.y, -direction.z});
    // The collected list is dropped at the end of the function; the call is made for what it loads
    // on the way.
    TArray<HHandle> models;
    MapCollectFrameModels(0.0f, &models, nullptr, nullptr, nullptr);
    ModelForceBasicMaterials(0);
    GrDeviceFlush(nullptr);
}

// Stores the district of an outpost as a preference. Other maps, guild halls and
// international-only maps leave the stored values alone.
static void UiGameRememberDistrict() {
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (type == UI_GAME_MAP_TYPE_GUILD_HALL || type == UI_MAP_KIND_INTERNATIONAL_ONLY)
        return;
    // Held unsigned, so a language of -1 becomes 4294967295 and fails the upper bound below
    // without a test of its own.
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = GcGetTerritory();
    // Both come from the game server: a value out of range is not stored.
    if (language >= UI_GAME_LANGUAGES ||
        (territory >= UI_GAME_TERRITORIES || territory < UI_GAME_TERRITORY_INTERNATIONAL ||
         territory == -1)) {
        LogMsg(2, "UiGameEnterGameView: district language %u or territory %d out of range",
               language, territory);
        return;
    }
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_LANGUAGE, language);
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LAST_TERRITORY, uint32_t(territory));
    // The "last" pair follows every accepted visit, but this pair skips international districts,
    // so visiting one does not overwrite the regular choice. Territories are stored as unsigned
    // bits: -2 would be kept as 4294967294.
    if (territory != UI_GAME_TERRITORY_INTERNATIONAL) {
        PrefSetValue(UI_PREF_VALUE_DISTRICT_LANGUAGE, language);
        PrefSetValue(UI_PREF_VALUE_DISTRICT_TERRITORY, uint32_t(territory));
    }
}

void UiGameEnterGameView(UiGameFrame& g) {
    const FrameId game = g.frame;
    // Only one game view may stand at a time. UiGameOnDisconnect and UiGameStartLoading remove the
    // old one.
    ASSERT_TEXT(!FrameGetChild(game, CONTROL_GAME_VIEW),
                "!FrameGetChild(frame, CONTROL_GAME_VIEW)");
    // Destroys the children with codes from account creation up to the last one. A child that must
    // outlive the entry, as the loading screen looked up below does, needs a code outside this
    // range.
    for (uint32_t code = UI_GAME_CHILD_ACCOUNT_CREATE; code < UI_GAME_CHILDREN; ++code)
        UiGameDestroyChild(game, code);
    FrameId view = FrameCreate(game, UI_GAME_SCREEN_STYLES, CONTROL_GAME_VIEW, GmView,
                               FrameMsgWord(g.missionConnectFlags), nullptr);
    FrameSetDepth(view, -1);

    // With bit 0 set, the loading screen is not told that loading is done.
    if (!(g.missionConnectFlags & 1)) {
        // A report without a loading screen (a second report, or one after the screen went)
        // leaves nothing to tell; the game view stands either way.
        if (FrameId loading = FrameGetChild(game, UI_GAME_CHILD_LOADING))
            FrameMsgSend(loading, LD_MSG_DONE, nullptr, nullptr);
        else
            LogMsg(2,
                   "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
                   "(g.flags = %u) (g.missionConnectFlags = %u)",
                   g.flags, g.missionConnectFlags);
    }
    // Undoes the DnStatAllow(0) of UiGameStartLoading.
    DnStatAllow(1);
    UiGameRememberDistrict();
}

// Sends the target by one of two routes. A target of kind none matches no case, so no request goes
// out for it.
void UiGameTravel(UiGameFrame& g, const UiGameTarget& target, uint32_t flag) {
    const FrameId game = g.frame;
    if (FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        FrameMouseDragCancel();
    // Stored before the routes part, so UiGameGetTarget returns the latest request whichever way
    // it went.
    g.target = target;

    // Observers and PvP mode take the second route even while connected.
    if (MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliIsPvpMode()) {
        switch (target.kind) {
            case UI_GAME_TARGET_MAP:
                PartyCliTravelToMap(target.map, target.territory, target.district, target.language,
                                    flag);
                break;
            case UI_GAME_TARGET_LOCATION:
                PartyCliTravelToLocation(target.location, flag);
                break;
            case UI_GAME_TARGET_DEFAULT:
                PartyCliTravelKind2(flag);
                break;
            default:
                break;
        }
        return;
    }

    // UiGameOnConnectResult closes this wait for every result, success included.
    UiGameOpenWait(game, UI_GAME_CHILD_TRAVEL_WAIT);
    UiGameEnableScreens(game, 0);
    switch (target.kind) {
        case UI_GAME_TARGET_MAP: {
            const ConstMissionClientData* data = ConstMissionGetClientData(target.map);
            // A map without client data counts as kind 0 and so as not PvP. For example, type 14
            // gives pvp 1, while type 3 gives 0.
            const uint32_t kind = data ? data->type : 0;
            const uint32_t pvp = kind == 2 || kind == 14 || kind == 18 ? 1 : 0;
            MissionCliRedirect(MissionCliGetGameType(target.map, pvp), target.map, target.territory,
                               target.district, uint32_t(target.language));
            break;
        }
        case UI_GAME_TARGET_LOCATION:
            MissionCliEnterGame(2, target.location);
            break;
        case UI_GAME_TARGET_DEFAULT:
            MissionCliRedirect(1, 0, UI_GAME_TERRITORY_KEEP, 0, uint32_t(-1));
            break;
        default:
            break;
    }
}

// A null pointer counts as no location, so callers need no check of their own. One nonzero word is
// enough to make a location.
static bool UiGameLocationIsZero(const uint32_t location[4]) {
    return !location || (!location[0] && !location[1] && !location[2] && !location[3]);
}

// Tries the sources in a fixed order: the map argument, the location argument, the reset flag, the
// map parameter, the decoded summary, and at last map 0. The first one that applies wins.
void UiGameEnterWorld(UiGameFrame& g, uint32_t map, const uint32_t location[4], uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary) {
    UiGameBroadcastChat(1);
    // Status 4 is set as 1; other values pass unchanged.
    FriendSetPlayerStatus(status == 4 ? 1 : status);
    // Reset before decoding, so nothing of the previous character remains when the new one brings
    // no summary. UiGameUploadSummary later reads level and second profession from here.
    g.summary.Init();
    const bool valid = summary && g.summary.Decode(summaryBytes, summary);

    UiGameTarget target;
    const uint32_t paramMap = ParamGetValue(UI_GAME_PARAM_VALUE_MAP);
    if (map != MISSIONS) {
        UiGameTargetMap(&target, map);
    } else if (!UiGameLocationIsZero(location)) {
        UiGameTargetLocation(&target, location);
    } else if (ParamGetFlag(PARAM_FLAG_RESETMAP)) {
        // The map parameter counts as unset when it is 0 or MISSIONS, so it cannot ask for map 0;
        // the reset flag does that.
        UiGameTargetMap(&target, 0);
    } else if (paramMap && paramMap != MISSIONS) {
        UiGameTargetMap(&target, paramMap);
    } else if (valid) {
        if (!UiGameLocationIsZero(g.summary.location)) {
            UiGameTargetLocation(&target, g.summary.location);
        } else {
            // These defaults state no wish. They stay when the summary's map is out of range,
            // because the preferred district is then not looked up.
            int32_t territory = UI_GAME_TERRITORY_KEEP;
            int32_t language = -1;
            if (g.summary.mapId < MISSIONS)
                UiGetPreferredDistrict(g.summary.mapId, &territory, &language);
            // The preferred district is used only if the account may join its territory. Otherwise
            // the character goes to the same map with no district wish.
            if (g.summary.mapId < MISSIONS &&
                TerritoryCanJoin(int32_t(GcGetAccountTerritory()), territory))
                UiGameTargetDistrict(&target, g.summary.mapId, 0, language, territory);
            else
                UiGameTargetMap(&target, g.summary.mapId);
        }
    } else {
        UiGameTargetMap(&target, 0);
    }

    // Catches unusable maps from every source at once. A summary holding MISSIONS, for example,
    // gets no client data here and becomes map 0.
    if (target.kind == UI_GAME_TARGET_MAP) {
        const ConstMissionClientData* data =
            target.map < MISSIONS ? ConstMissionGetClientData(target.map) : nullptr;
        if (!data || data->type == UI_GAME_MAP_KIND_REPLACED)
            UiGameTargetMap(&target, 0);
    }
    UiGameTravel(g, target, 0);
}

// Result 0 is success: the travel wait closes and the enter wait stays. Other results close both
// before the reason is handled.
void UiGameOnConnectResult(UiGameFrame& g, const MissionEnterResult& result) {
    const FrameId game = g.frame;
    UiGameDestroyChild(game, UI_GAME_CHILD_TRAVEL_WAIT);
    if (!result.result)
        return;
    UiGameDestroyChild(game, UI_GAME_CHILD_ENTER_WAIT);
    // Must come before the resume record is deleted below, since the reconnect offered here
    // depends on that record.
    if ((result.result == 5 || result.result == 187) &&
        MissionCliHasResumeRecord(MissionCliGetCharacterGuid())) {
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT, 1, UI_GAME_STRING_RECONNECT_ENTER);
        return;
    }
    MissionCliDeleteResumeRecord();
    if (result.result == UI_GAME_RESULT_LOGOUT) {
        // While the entering flag is set, the logout is left to UiGameOnDisconnect, which tests
        // the same flag.
        if (!(g.flags & UI_GAME_FLAG_ENTERING))
            UiGameLogoutToPregame(g);
    } else if (result.result == 106 || result.result == 116) {
        UiGameOpenAccountEdit(game, UI_GAME_STYLE_ACCOUNT_FIX);
        UiMsgBoxCreate(game, UI_GAME_CHILD_MSGBOX, TextEncode(UI_GAME_STRING_ACCOUNT_NOTICE), 1, 0);
    } else {
        // Zeroed first, so the error box sees 0 in the fields that this result does not carry.
        GcMapServerResult record = {};
        record.error = result.result;
        record.c = result.extra;
        record.gameAddress = result.target;
        UiErrorBoxCreateForResult(game, UI_GAME_CHILD_ENTER_ERROR, UI_GAME_ERROR_KIND_ENTER,
                                  &record);
    }
}

// The order matters: the upload reads the controlled player's look and agent, so it must run
// before the player is cleared and the map closed.
void UiGameLeave(UiGameFrame& g) {
    if (!(g.flags & UI_GAME_FLAG_ENTERING) && !UiGameQuery<UI_MSG_GAME_LEAVE_QUERY>())
        UiGameUploadSummary(g, MISSIONS, 0);
    CpsSetControlledPlayer(nullptr);
    // The agent views are reset while the map is still open.
    if (MapIsCreated()) {
        AvResetViews();
        MapClose();
    }
    GrFontFlushCaches();
}

// Tears down the world first, then chooses the screen to show. Later branches apply only when the
// earlier ones do not.
void UiGameOnDisconnect(UiGameFrame& g, uint32_t reason) {
    const FrameId game = g.frame;
    UiGameDestroyChild(game, CONTROL_GAME_VIEW);
    GmSkillIconCacheTrim();
    DistrictCountsExpire();
    UiGameLeave(g);

    // Asked after the teardown: the world is gone in either case, but no screen change and no
    // error box follow.
    if (UiGameQuery<UI_MSG_GAME_CLOSE_QUERY>() || MissionCliIsEnterPending())
        return;
    if (UiGameQuery<UI_MSG_GAME_LEAVE_QUERY>()) {
        // Character creation was cancelled while its request ran: back to the pregame's list.
        FrameId create = FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE);
        ASSERT_TEXT(create, "createFrame");
        FrameDestroy(create);
        FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
        ASSERT_TEXT(pregame, "pregameFrame");
        FrameMsgSend(pregame, UI_PREGAME_MSG_CREATION_ENDED, nullptr, nullptr);
        UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_PREGAME);
    } else if (reason == UI_GAME_DISCONNECT_DROPPED &&
               MissionCliHasResumeRecord(MissionCliGetCharacterGuid())) {
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT, 0, UI_GAME_STRING_RECONNECT_AFTER_DROP);
        // Skips the closed box below and leaves the entering and logout-after flags as they are.
        return;
    } else if (g.flags & (UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_LOGOUT_AFTER)) {
        // Both flags are used up here, so they cannot cause a second logout at a later disconnect.
        g.flags &= ~(UI_GAME_FLAG_ENTERING | UI_GAME_FLAG_LOGOUT_AFTER);
        UiGameLogoutToPregame(g);
    } else {
        UiGameBackToPregame(g);
    }
    // Reasons 0 and 1 return to the pregame without a message.
    if (reason != 0 && reason != 1) {
        uint32_t record[128] = {reason};   // zero past the code, as long as any result record
        UiErrorBoxCreateForResult(game, UI_GAME_CHILD_CLOSED_BOX, UI_GAME_ERROR_KIND_CLOSED,
                                  record);
    }
}

// The summary the account's character list shows: the controlled player's look and where the
// character stands. Sent only when it changed.
void UiGameUploadSummary(UiGameFrame& g, uint32_t map, uint32_t value) {
    // With a real map the caller's map and value are used as given; MISSIONS asks for the current
    // map instead. Each failed check returns before the stored summary is touched.
    CpsSummary look;
    if (!CpsGetSummary(nullptr, &look))
        return;
    // The look comes from the game server's data: a summary the list could not show is not sent.
    if (look.count > CPS_SUMMARY_COMPONENTS) {
        LogMsg(2, "UiGameUploadSummary: %u components", look.count);
        return;
    }
    // The comparison lets a profession equal to UI_GAME_PROFESSIONS pass; only larger ones are
    // refused.
    if (CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, look.appearance) > UI_GAME_PROFESSIONS) {
        LogMsg(2, "Character summary profession invalid");
        return;
    }
    // Relies on the count check above, which keeps i inside the five-entry arrays. One bad item
    // refuses the whole summary.
    for (uint32_t i = 0; i < look.count; ++i) {
        if (!CpsIdIsItem(look.compositeIds[i])) {
            LogMsg(2, "Character summary item invalid");
            return;
        }
    }

    uint32_t location[4] = {};
    uint32_t shown = 1;
    if (map == MISSIONS) {
        map = MissionCliGetMapId();
        // Still MISSIONS means there is no current map to report.
        if (map == MISSIONS)
            return;
        value = MissionCliGetItemFileValue();
        const uint32_t type = MissionCliGetMapType();
        // The conditional covers the whole && expression: shown is 1 only when the map is not of
        // the game kind and its type is nonzero.
        shown = MissionCliGetMap() != MISSION_MAP_GAME && type ? 1 : 0;
        if (type == UI_GAME_MAP_TYPE_GUILD_HALL &&
            GuildCliGetGuildLevel() >= UI_GAME_HALL_GUILD_LEVEL) {
            // The location stays all zero without a hall guild or when that guild has the no-hall
            // flag. UiGameEnterWorld reads a zero location as none and falls back to the map id.
            const uint32_t hallGuild = GuildCliGetHallGuildId();
            if (hallGuild && !GuildCliGuildHasFlag(hallGuild, UI_GAME_GUILD_FLAG_NO_HALL))
                GuildCliGetHallLocation(location);
        }
    }

    // Without the character's agent view (the map already going, or its agent not yet come) its
    // level and second profession are unknown here, not 0: the summary keeps what it holds, so
    // that an upload at such a moment does not wipe them from character select.
    uint32_t secondary = g.summary.secondary;
    uint32_t level = g.summary.level;
    const uint32_t agent = CharCliAgentGetControlled();
    if (AvValidate(agent)) {
        uint32_t primary;
        AvCharGetProfessions(agent, &primary, &secondary);
        level = CharCliAgentGetLevel(agent);
    }

    // Update both stores the new values and reports whether to go on; a false result ends the call
    // with nothing sent.
    if (!g.summary.Update(CharCliPlayerTestFlagBit11(), shown, map, value, location,
                          look.appearance, CharCliGetValue123(), look.count, look.compositeIds,
                          look.dyes, look.materials, secondary, level, CharCliTestVisibility(3)))
        return;
    TArray<uint8_t> bytes;
    g.summary.Encode(&bytes);
    // A summary over the size limit is dropped whole rather than cut short.
    if (bytes.Count() > CHAR_SUMMARY_MAX_BYTES)
        return;
    GcSetCharacterSummary(MissionCliGetCharacterName(), MissionCliGetCharacterGuid(), bytes.Count(),
                          bytes.Ptr());
}

// ---- The Game frame's calls by frame ----

const UiGameTarget& UiGameGetTarget(FrameId game) {
    // This and the overloads below let callers that hold only a frame id reach the same state
    // through UiGameFrameOf.
    return UiGameFrameOf(game).target;
}

void UiGameEnterWorld(FrameId game, uint32_t map, const uint32_t location[4], uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary) {
    UiGameEnterWorld(UiGameFrameOf(game), map, location, status, summaryBytes, summary);
}

void UiGameLeave(FrameId game) {
    UiGameLeave(UiGameFrameOf(game));
}

void UiGameUploadSummary(FrameId game, uint32_t map, uint32_t value) {
    UiGameUploadSummary(UiGameFrameOf(game), map, value);
}
