// The Game frame's UI messages and procedure: the broadcasts it follows (the agents' report, the
// mission client's map, enter and connection news, travel requests, the UI state query), its
// creation and destruction, and its state, which lives in the instance slot of its class. One
// Game frame per run, on the main event context's thread.
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlInstance.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "engine/map/Map.h"
#include "platform/win32/Win32Window.h"
#include "qv/char/cli/CharCli.h"
#include "qv/friend/Friend.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGameInt.h"
#include "qv/ui/UiInt.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/loading/Ld.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/cinematic/CineCli.h"

// One Game frame per run.
static uint32_t s_instance;
// Without a display a run ends once the interface has drawn for a while; an in-process
// screenshot keeps it running. Set before the Game frame exists.
static bool s_headlessQuit = true;

// UiGameCreate registers each entry for the frame, and each has its case in UiGameOnUiMsg. A new
// message needs both: without the entry the frame does not ask for it, without the case it falls
// into the empty default. FRAME_MSG_RENDER_BEGIN is registered apart, because UiGameProc handles
// it itself.
static const uint32_t s_uiMsgs[] = {
    UI_MSG_AGENT_INIT_REPORTING,
    AV_MSG_FOCUS_MARKER,
    UI_MSG_CINE_BEGIN,
    UI_MSG_GAME_DISCONNECT,
    UI_MSG_MISSION_CREATION_READY,
    UI_MSG_MISSION_MAP_LOAD,
    UI_MSG_MISSION_SUMMARY_UPLOAD,
    UI_MSG_LEAVE_GAME,
    UI_MSG_MISSION_GAME_CLOSED,
    UI_MSG_MISSION_ENTER_RESULT,
    UI_MSG_MISSION_ENTER_BEGIN,
    UI_MSG_MISSION_SKILL_FILES,
    UI_MSG_GAME_QUESTION,
    UI_MSG_MISSION_NOTICE,
    UI_MSG_GET_STATE,
    UI_MSG_GAME_PLAY_DEFAULT,
    UI_MSG_TRAVEL_TUTORIAL,
    UI_MSG_TRAVEL_LOCATION,
    UI_MSG_TRAVEL_RETURN,
    UI_MSG_TRAVEL_DEFAULT,
    UI_MSG_TRAVEL_DISTRICT,
};

// The value is read only at the moment framesDrawn reaches UI_GAME_HEADLESS_FRAMES (30). Setting
// it back to true after that frame no longer ends the run.
void UiGameSetHeadlessQuit(bool quit) {
    s_headlessQuit = quit;
}

// Goes through UiGameFrameOf, so `game` must be a live Game frame; any other id ends in its
// ASSERT.
uint32_t UiGameGetFlags(FrameId game) {
    return UiGameFrameOf(game).flags;
}

// Sends class message 71, which UiGameProc answers with the address of the state in the instance
// slot. A frame that does not answer leaves the pointer null and trips the ASSERT. The reference
// is good only until the frame is destroyed, so callers must not keep it.
UiGameFrame& UiGameFrameOf(FrameId game) {
    UiGameFrame* g = nullptr;
    FrameMsgSend(game, UI_GAME_MSG_FRAME, nullptr, &g);
    ASSERT(g);
    return *g;
}

// Reports the first live child in table order, then asks the pregame frame, and falls back to
// UI_STATE_NONE. The caller gets a value on each path, and the return is 0 throughout.
static uint32_t UiGameGetStateOf(UiGameFrame& g, uint32_t* state) {
    const FrameId game = g.frame;
    // The order is the precedence when several children exist at once: with the store open over
    // the game view, the answer is UI_STATE_STORE, because its entry comes first.
    static const struct {
        uint32_t code;
        uint32_t state;
    } s_states[] = {
        {UI_GAME_CHILD_CHAR_CREATE, UI_STATE_CHAR_CREATE},
        {UI_GAME_CHILD_STORE, UI_STATE_STORE},
        {CONTROL_GAME_VIEW, UI_STATE_GAME},
        {UI_GAME_CHILD_LOADING, UI_STATE_LOADING},
        {UI_GAME_CHILD_ACCOUNT_EDIT, UI_STATE_ACCOUNT_EDIT},
    };

    ASSERT(state);
    for (const auto& entry : s_states) {
        FrameId child = FrameGetChild(game, entry.code);
        // A child that is being destroyed still has its id, so it is passed over; otherwise a
        // closing screen would hide the one that replaces it.
        if (!child || FrameIsDestroying(child))
            continue;
        *state = entry.state;
        // A pending leave shows only while the game view is the child that was found; a loading
        // screen or the store keeps its plain state.
        if (entry.state == UI_STATE_GAME && (g.flags & UI_GAME_FLAG_LEAVING))
            *state = UI_STATE_GAME_FLAGGED;
        return 0;
    }
    // The pregame frame has several states of its own, so it gets the caller's pointer and writes
    // the answer itself.
    FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    if (pregame && !FrameIsDestroying(pregame)) {
        FrameMsgSend(pregame, UI_PREGAME_MSG_GET_STATE, nullptr, state);
        return 0;
    }
    *state = UI_STATE_NONE;
    return 0;
}

// Brings up the friend, mission and district services and the message registrations before the
// first screen, so that news arriving once the pregame frame shows already has a listener. What is
// started here is undone in UiGameDestroy.
static void UiGameCreate(UiGameFrame& g) {
    const FrameId game = g.frame;
    FriendStart();
    MissionCliRegisterEvents();
    // The district counts answer over the same connection's life as the mission client's.
    DistrictCountsCreate();
    // A map is created only for a world being entered, so none may be left over when the frame
    // starts.
    ASSERT(!MapIsCreated());
    for (uint32_t msg : s_uiMsgs)
        FrameMsgRegister(game, msg);
    FrameMsgRegister(game, FRAME_MSG_RENDER_BEGIN);
    UiGameSetAccountName(UiGetStartupSettings()->email);
    // Holds the skill icon cache for the frame's lifetime; the matching release is the last step
    // of UiGameDestroy.
    GmSkillIconCacheAcquire();
    g.framesDrawn = 0;
    g.missionConnectFlags = 0;
    UiGameTargetNone(&g.target);
    g.summary.Init();
    // Comes last because it gets the state, whose target, summary and connect flags must be set by
    // then.
    UiGameShowPregame(g);
}

// UiGameLeave goes first, while the mission events, district counts and friend service are still
// up for it to use. Only then are they taken down.
static void UiGameDestroy(UiGameFrame& g) {
    UiGameLeave(g);
    MissionCliUnregisterEvents();
    DistrictCountsDestroy();
    FriendStop();
    GmSkillIconCacheRelease();
}

// Without a display nobody could close the window: a headless run ends once the interface has
// been drawn for a while.
static void UiGameOnRender(UiGameFrame& g) {
    // The increment stands first in the condition, so frames count with a display too. The
    // equality makes the test succeed at most once, on the 30th frame, instead of asking to quit
    // again on each later one.
    if (++g.framesDrawn == UI_GAME_HEADLESS_FRAMES && s_headlessQuit && Win32WindowIsHeadless()) {
        LogMsg(1, "The interface is up; a headless run ends here");
        EventQuit();
    }
}

// Handles one broadcast. The payload is read through FrameBroadcastRead with the message's own id,
// which ties its type to the case; UI_MSG_GET_STATE is the one case that writes to `out`.
static void UiGameOnUiMsg(UiGameFrame& g, uint32_t msgId, void* payload, void* out) {
    const FrameId game = g.frame;
    switch (msgId) {
        case UI_MSG_AGENT_INIT_REPORTING:
            // The report comes from the game server: a second one finds the view up already.
            if (FrameGetChild(game, CONTROL_GAME_VIEW))
                LogMsg(2, "UiGameProc: agent report while the game view is up");
            else
                UiGameEnterGameView(g);
            break;
        case AV_MSG_FOCUS_MARKER:
            // The focus marker and the agents' report can each open the game view, and whichever
            // comes first does. A marker that finds the view up is ordinary and is not logged.
            if (!FrameGetChild(game, CONTROL_GAME_VIEW))
                UiGameEnterGameView(g);
            break;
        case UI_MSG_CINE_BEGIN:
            // With bit 0 set the loading screen is not waiting for the agents' report, so the
            // start of a cinematic is what tells it to finish. With bit 0 clear it is left
            // waiting.
            if (g.missionConnectFlags & 1) {
                if (FrameId loading = FrameGetChild(game, UI_GAME_CHILD_LOADING))
                    FrameMsgSend(loading, LD_MSG_DONE, nullptr, nullptr);
            }
            break;
        case UI_MSG_GAME_DISCONNECT:
            // Only asks the mission client to disconnect. The screens change when
            // UI_MSG_MISSION_GAME_CLOSED arrives and goes to UiGameOnDisconnect.
            MissionCliDisconnect();
            break;
        case UI_MSG_MISSION_CREATION_READY:
            UiGameOpenCharCreate(g);
            break;
        case UI_MSG_MISSION_MAP_LOAD:
            UiGameWarmUpMap(g, *FrameBroadcastRead<UI_MSG_MISSION_MAP_LOAD>(payload));
            break;
        case UI_MSG_MISSION_SUMMARY_UPLOAD: {
            const MissionMsgSummaryUpload* upload =
                FrameBroadcastRead<UI_MSG_MISSION_SUMMARY_UPLOAD>(payload);
            UiGameUploadSummary(g, upload->map, upload->value);
            break;
        }
        case UI_MSG_LEAVE_GAME: {
            // The request only sets flags here. A message with `leave` zero is ignored and does
            // not take back an earlier request.
            const UiMsgLeaveGame* leave = FrameBroadcastRead<UI_MSG_LEAVE_GAME>(payload);
            if (!leave->leave)
                break;
            // The later request wins on the login: keepLogin clears a logout asked for before, and
            // its absence sets it again. UI_GAME_FLAG_LEAVING is set either way.
            if (leave->keepLogin)
                g.flags = (g.flags & ~UI_GAME_FLAG_LOGOUT_AFTER) | UI_GAME_FLAG_LEAVING;
            else
                g.flags |= UI_GAME_FLAG_LOGOUT_AFTER | UI_GAME_FLAG_LEAVING;
            break;
        }
        case UI_MSG_MISSION_NOTICE: {
            const char16_t* text = FrameBroadcastRead<UI_MSG_MISSION_NOTICE>(payload)->text;
            if (text) {
                // The old notice goes first, since the new one takes the same child code. A null
                // text does not get this far and leaves a notice that is up alone.
                UiGameDestroyChild(game, UI_GAME_CHILD_NOTICE);
                FrameCreate(game, 0, UI_GAME_CHILD_NOTICE, UiGameNoticeProc,
                            const_cast<char16_t*>(text), nullptr);
            }
            break;
        }
        case UI_MSG_MISSION_GAME_CLOSED:
            UiGameOnDisconnect(g, FrameBroadcastRead<UI_MSG_MISSION_GAME_CLOSED>(payload)->value);
            break;
        case UI_MSG_MISSION_ENTER_BEGIN:
            UiGameStartLoading(g, *FrameBroadcastRead<UI_MSG_MISSION_ENTER_BEGIN>(payload));
            break;
        case UI_MSG_MISSION_ENTER_RESULT:
            UiGameOnConnectResult(g, *FrameBroadcastRead<UI_MSG_MISSION_ENTER_RESULT>(payload));
            break;
        case UI_MSG_MISSION_SKILL_FILES: {
            const MissionSkillFiles* files =
                FrameBroadcastRead<UI_MSG_MISSION_SKILL_FILES>(payload);
            GmSkillIconCachePreload(files->count, files->fileIds);
            break;
        }
        case UI_MSG_GAME_QUESTION: {
            const UiMsgGameQuestion* question = FrameBroadcastRead<UI_MSG_GAME_QUESTION>(payload);
            if (question->text) {
                // Replaced like the notice, but under its own child code, so a question and a
                // notice can be up together.
                UiGameDestroyChild(game, UI_GAME_CHILD_QUESTION);
                FrameCreate(game, 0, UI_GAME_CHILD_QUESTION, UiGameQuestionProc,
                            const_cast<char16_t*>(question->text), nullptr);
            }
            break;
        }
        case UI_MSG_GET_STATE:
            UiGameGetStateOf(g, FrameBroadcastReadOut<UI_MSG_GET_STATE>(out));
            break;
        case UI_MSG_GAME_PLAY_DEFAULT: {
            // Both names are set before UiGameEnterWorld, which starts the entry with them in
            // place. MISSIONS stands for no particular map, and the null location and zero summary
            // bytes leave those out.
            const UiStartupSettings* settings = UiGetStartupSettings();
            UiGameSetAccountName(settings->email);
            MissionCliSetCharacterName(settings->character);
            UiGameEnterWorld(g, MISSIONS, nullptr, 4, 0, nullptr);
            break;
        }
        case UI_MSG_TRAVEL_TUTORIAL: {
            UiGameTarget target;
            UiGameTargetMap(&target, UI_GAME_TUTORIAL_MAP);
            UiGameTravel(g, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_LOCATION: {
            UiGameTarget target;
            UiGameTargetLocation(&target,
                                 FrameBroadcastRead<UI_MSG_TRAVEL_LOCATION>(payload)->location);
            UiGameTravel(g, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_RETURN: {
            const uint32_t map = MissionCliGetPlayerMapId();
            // MISSIONS from the mission client means there is no map to return to, so the request
            // is dropped. This is also the one travel case that passes 0 as the flag; the others
            // pass 1.
            if (map == MISSIONS)
                break;
            UiGameTarget target;
            UiGameTargetMap(&target, map);
            UiGameTravel(g, target, 0);
            break;
        }
        case UI_MSG_TRAVEL_DEFAULT: {
            UiGameTarget target;
            // UiGameTargetNone fills the whole struct first, so that the fields besides the kind
            // hold their empty values.
            UiGameTargetNone(&target);
            target.kind = UI_GAME_TARGET_DEFAULT;
            UiGameTravel(g, target, 1);
            break;
        }
        case UI_MSG_TRAVEL_DISTRICT: {
            const UiMsgTravelDistrict* district =
                FrameBroadcastRead<UI_MSG_TRAVEL_DISTRICT>(payload);
            UiGameTarget target;
            UiGameTargetDistrict(&target, district->map, district->district, district->language,
                                 district->territory);
            UiGameTravel(g, target, 1);
            break;
        }
        default:
            break;
    }
}

// The frame id must be stored before UiGameCreate runs, because that reads it from the state to
// register messages on it.
void UiGameFrame::Create(const FrameMsgHdr* hdr) {
    ASSERT(!s_instance++);
    frame = hdr->frameId;
    UiGameCreate(*this);
}

void UiGameFrame::Destroy() {
    UiGameDestroy(*this);
    ASSERT(!--s_instance);
}

// CtlClassProc goes first: it makes and destroys the state that the cases below fetch, and a
// message it answers ends there. The rest go to their handler by id.
uint32_t UiGameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<UiGameFrame>(hdr, payload, out))
        return *answer;
    switch (hdr->msgId) {
        case UI_GAME_MSG_FRAME:
            *static_cast<UiGameFrame**>(out) = CtlInstanceState<UiGameFrame>(hdr);
            return 0;
        case FRAME_MSG_CHILD_NOTIFY:
            UiGameOnChild(*CtlInstanceState<UiGameFrame>(hdr),
                          *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_TICK:
            UiGameOnTick(*CtlInstanceState<UiGameFrame>(hdr));
            return 0;
        case FRAME_MSG_RENDER_BEGIN:
            UiGameOnRender(*CtlInstanceState<UiGameFrame>(hdr));
            return 0;
        default:
            // Tested after the named cases. A broadcast ends here even when UiGameOnUiMsg has no
            // case for it, so FrameDefProc sees only the other ids.
            if (hdr->msgId >= FRAME_MSG_BROADCAST_FIRST) {
                UiGameOnUiMsg(*CtlInstanceState<UiGameFrame>(hdr), hdr->msgId, payload, out);
                return 0;
            }
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
