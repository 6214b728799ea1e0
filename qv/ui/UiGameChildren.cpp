// The Game frame's children and dialogs: the screen switches (pregame, account pages, character
// creation, the store), the network-wait and reconnect dialogs, the notice and question boxes,
// the download mode each screen hands the downloader, and what the children's notifications
// ask of the frame.
#include <cstring>
#include <iterator>

#include "base/os/win32/install/Install.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "qv/guild/cli/GuildCli.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/chat/Ct.h"
#include "qv/download/Download.h"
#include "qv/friend/Friend.h"
#include "qv/lang/LangApi.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGameInt.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/ui/pregame/UiReconnect.h"
#include "qv/ui/store/UiStore.h"

// Builds and tears down the children of one frame, whose state is kept in UiGameFrame, and turns
// their notifications into further calls. UiGameOnChild picks a branch by child code and hands
// pregame and character-creation events to their own handlers, which open screens, set the mission
// client's character or enter the world. Two pieces of state span calls: g.flags, whose entering
// and PvP bits link a creation request to UiGameOpenCharCreate, and the download mode, which
// UiGameOnTick hands over later. A switch to pregame clears the flags and destroys the children,
// so a dialog meant to survive it must be opened afterwards.
static void UiGameNarrow(const char16_t* text, char* out, uint32_t bytes) {
    uint32_t i = 0;
    // The bound i + 1 < bytes keeps one place for the terminator: with bytes at 4, "abcdef"
    // becomes "abc". A null text gives an empty string. The terminator is written unconditionally,
    // so bytes must be at least 1.
    for (; text && text[i] && i + 1 < bytes; ++i)
        out[i] = text[i] < 0x80 ? char(text[i]) : '?';
    out[i] = 0;
}

// The account name goes to the mission client and, narrowed, to the crash report.
void UiGameSetAccountName(const char16_t* name) {
    MissionCliSetPendingText(name);
    char narrow[UI_GAME_ACCOUNT_NAME_BYTES];
    UiGameNarrow(name, narrow, sizeof narrow);
    ErrReportSetAccountName(narrow);
}

// A code with no child is accepted, so the openers call this before FrameCreate to free a code
// without checking it first.
void UiGameDestroyChild(FrameId game, uint32_t code) {
    if (FrameId child = FrameGetChild(game, code))
        FrameDestroy(child);
}

void UiGameBroadcastChat(uint32_t a) {
    FrameBroadcastSend<UI_MSG_CHAT_START>({a, 0});
}

// A result of 0 is ambiguous: either there is no pregame frame or it answered 0. The callers here
// ignore the result.
uint32_t UiGameSendToPregame(FrameId game, uint32_t msg, void* payload) {
    if (FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        return FrameMsgSend(pregame, msg, payload, nullptr);
    return 0;
}

// The downloader gets the mode from the screen's second tick on, once the screen's first frame
// has been drawn.
void UiGameSetDownloadMode(UiGameFrame& g, uint32_t mode) {
    const FrameId game = g.frame;
    g.downloadMode = mode;
    // Restarting the count means a mode set while another still waits replaces it, and only the
    // later one reaches the downloader.
    g.downloadModeFrameCount = 0;
    FrameMsgRegister(game, FRAME_MSG_TICK);
}

void UiGameOnTick(UiGameFrame& g) {
    const FrameId game = g.frame;
    // The count is 0 or 1 on entry. After it reaches 2 the tick is unregistered, so a further tick
    // without a new UiGameSetDownloadMode trips this assert.
    ASSERT(g.downloadModeFrameCount < 2);
    // The first tick takes the count from 0 to 1 and returns; the second takes it to 2 and goes on
    // to set the mode.
    if (++g.downloadModeFrameCount < 2)
        return;
    DownloadSetMode(g.downloadMode);
    // Manifests are requested for the pregame mode only, and after the downloader has been given
    // that mode.
    if (g.downloadMode == UI_GAME_DOWNLOAD_PREGAME)
        DownloadRequestManifests();
    FrameMsgUnregister(game, FRAME_MSG_TICK);
}

// Covers only the three full screens and skips those that do not exist. Wait and error dialogs are
// not touched, so disabling the screens does not disable the dialog that covers them.
void UiGameEnableScreens(FrameId game, uint32_t enable) {
    for (uint32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, CONTROL_GAME_VIEW}) {
        if (FrameId child = FrameGetChild(game, code))
            FrameEnable(child, enable);
    }
}

// Replaces an older wait under the same code. It does not disable the screens; a caller that wants
// that does it after this call.
void UiGameOpenWait(FrameId game, uint32_t code) {
    UiGameDestroyChild(game, code);
    FrameCreate(game, 0, code, DlgNetCancelProc, nullptr, nullptr);
}

void UiGameOpenReconnect(FrameId game, uint32_t code, uint32_t countdown, uint32_t stringId) {
    // The parameter block is a local, so UiReconnectProc can read it through this pointer only
    // while FrameCreate runs.
    UiReconnectParams param = {countdown, TextEncode(stringId)};
    UiGameDestroyChild(game, code);
    FrameCreate(game, UI_GAME_POPUP_STYLES, code, UiReconnectProc, &param, nullptr);
}

// The pregame frame's class: its own unless a class over the Game frame answers another.
static FFrameProc UiGamePregameProc(FrameId game) {
    // Preset before the query: if nobody answers, the out value keeps this default.
    FFrameProc proc = UiPregameProc;
    FrameMsgSend(game, UI_GAME_MSG_GET_PREGAME_PROC, nullptr, &proc);
    return proc;
}

// Rebuilds the frame with pregame as its sole child and may submit a login at once.
// UiGameBackToPregame also rebuilds it, but passes no account name and submits nothing.
void UiGameShowPregame(UiGameFrame& g) {
    const FrameId game = g.frame;
    // Dropping the entering bit makes a later UiGameOpenCharCreate for the abandoned request
    // return early.
    g.flags = 0;
    UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(game);
    const char16_t* pending = MissionCliGetPendingText();
    FrameId pregame = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_PREGAME,
                                  UiGamePregameProc(game), const_cast<char16_t*>(pending), nullptr);
    const UiStartupSettings* settings = UiGetStartupSettings();
    // The automatic login needs all three parts: account name, password and character. If one is
    // empty, the pregame frame is left as created.
    if (pending && pending[0] && settings->password[0] && settings->character[0]) {
        UiPregameMsgPassword login = {pending, settings->password, settings->character};
        FrameMsgSend(pregame, UI_PREGAME_MSG_SUBMIT_PASSWORD, &login, nullptr);
    }
    FrameBroadcastSend<UI_MSG_RATING_TIMER_OFF>();
}

// Returns to pregame without GcLogout and without resetting the chat log, unlike
// UiGameLogoutToPregame. The account box's "again" answer comes here, its "closed" answer goes
// there.
void UiGameBackToPregame(UiGameFrame& g) {
    const FrameId game = g.frame;
    FriendSetPlayerStatus(0);
    UiGameBroadcastChat(0);
    g.flags = 0;
    UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_PREGAME);
    FrameDestroyChildren(game);
    FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_PREGAME, UiGamePregameProc(game),
                nullptr, nullptr);
}

// Ends the session first and rebuilds the screens last. The children are gone when this returns,
// so a caller must not use a child id it held before.
void UiGameLogoutToPregame(UiGameFrame& g) {
    CtChatLogReset();
    FriendSetPlayerStatus(0);
    GcLogout();
    UiGameBroadcastChat(0);
    UiGameShowPregame(g);
}

void UiGameOpenAccountCreate(FrameId game, uint32_t styles, const void* param) {
    const int32_t territory = InstallGetTerritory();
    // Both parts must hold. Language 7 with territory 5 opens the web page and returns with
    // pregame untouched; language 7 with territory 4 goes on to the account page below.
    if (UiLanguageGetEffective(0) == 7 && (territory == 5 || territory == 6)) {
        UiOpenUrl(UI_GAME_URL_ACCOUNT_CREATE);
        return;
    }
    // Word 0 is paired with the word 1 that UiGameOnChild sends when the page reports that it
    // closed.
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    UiGameDestroyChild(game, UI_GAME_CHILD_ACCOUNT_CREATE);
    FrameCreate(game, styles, UI_GAME_CHILD_ACCOUNT_CREATE, UiAccountCreateProc,
                const_cast<void*>(param), nullptr);
}

// The styles select the variant: 0 for a plain edit, or the password-reset or account-fix style.
// The page gets no create parameter.
void UiGameOpenAccountEdit(FrameId game, uint32_t styles) {
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    UiGameDestroyChild(game, UI_GAME_CHILD_ACCOUNT_EDIT);
    FrameCreate(game, styles, UI_GAME_CHILD_ACCOUNT_EDIT, UiAccountEditProc, nullptr, nullptr);
}

void UiGameOpenCharCreate(UiGameFrame& g) {
    const FrameId game = g.frame;
    // Done before the flag check, so the wait goes away even when the request was abandoned.
    UiGameDestroyChild(game, UI_GAME_CHILD_ENTER_WAIT);
    if (!(g.flags & UI_GAME_FLAG_ENTERING))
        return;
    // The new mode reaches the downloader only on the second tick, so what is running is cancelled
    // now.
    DownloadCancelAll();
    UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_SUSPENDED);
    UiGameSendToPregame(game, UI_PREGAME_MSG_BEGIN_CREATION, nullptr);
    // Unlike the other openers, this one does not replace an existing frame: a second creation
    // screen is treated as a broken rule.
    ASSERT_TEXT(!FrameGetChild(game, UI_GAME_CHILD_CHAR_CREATE), "!createFrame");
    ASSERT(UiGetState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
    // Creation gets 1 for a PvP character or 0 otherwise, and the id of the pregame frame, which
    // is not destroyed here and stays beside it.
    UiCharCreateParam param = {(g.flags & UI_GAME_FLAG_PVP_CREATE) ? 1u : 0u,
                               FrameGetChild(game, UI_GAME_CHILD_PREGAME)};
    FrameId create = FrameCreate(game, UI_GAME_SCREEN_STYLES, UI_GAME_CHILD_CHAR_CREATE,
                                 UiCharCreateProc, &param, nullptr);
    FrameSetDepth(create, 1);
}

// The pregame's scene stops drawing while the store covers it and starts again when the store
// closes: a suspended frame gets no 3D draw message from the frame cache.
void UiGameSuspendPregame(FrameId game, uint32_t run) {
    // The value is passed straight on, so 0 stops the drawing and 1 resumes it, although the
    // function is named for stopping.
    if (FrameId pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME))
        FrameSetDrawNotify(pregame, run);
}

void UiGameOpenStore(UiGameFrame& g, const UiStoreParam* param) {
    const FrameId game = g.frame;
    DownloadCancelAll();
    UiGameSetDownloadMode(g, UI_GAME_DOWNLOAD_SUSPENDED);
    UiGameSuspendPregame(game, 0);
    UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(0));
    // A null parameter becomes a value-initialised one, so UiStoreProc always gets a valid
    // pointer. The copy is a local and ends with this call.
    UiStoreParam copy = param ? *param : UiStoreParam{};
    UiGameDestroyChild(game, UI_GAME_CHILD_STORE);
    FrameCreate(game, UI_GAME_STORE_STYLES, UI_GAME_CHILD_STORE, UiStoreProc, &copy, nullptr);
}

static void UiGameOnLogin(UiGameFrame& g, const GcLoginResult* login) {
    const FrameId game = g.frame;
    if (!login)
        return;
    uint32_t key[4];
    memcpy(key, login->accountId, sizeof key);
    UiContextSetAccount(key);
    // The reset must come before PrefSetAccountData below; the other way round it would discard
    // the data just loaded for this account.
    PrefResetAccountAndCharacter();
    GuildCliReset();
    char16_t name[GC_EMAIL_CHARS];
    StrCopy(name, login->accountName, GC_EMAIL_CHARS);
    UiGameSetAccountName(name);

    uint32_t bytes = 0;
    const void* data = GcGetAccountData(&bytes);
    PrefSetAccountData(bytes, data);
    // Sent once the account's preferences are in place, so the pregame frame can read them while
    // handling this message.
    UiGameSendToPregame(game, UI_PREGAME_MSG_LOGGED_IN, const_cast<GcLoginResult*>(login));

    const int32_t territory = int32_t(GcGetAccountTerritory());
    // All three conditions are needed: with territory -1 but either access mask non-zero, the page
    // does not open. Opening it does not end the login; the steps below still run.
    if (territory == -1 && !login->accessMaskA && !login->accessMaskB)
        UiGameOpenAccountEdit(game, UI_GAME_STYLE_ACCOUNT_FIX);
    InstallSetTerritory(uint32_t(territory));
    PrefSetValue(PREF_VALUE_TERRITORY, uint32_t(territory));

    const int32_t chosen = UiLanguageGetChosen(0);
    uint32_t reason = 0;
    // A negative choice means there is nothing to validate. A refused language falls back to the
    // default whatever the reason, but only the account refusal shows a box; other reasons reset
    // silently.
    if (chosen >= 0 && !UiLanguageValidate(uint32_t(chosen), 0, &reason)) {
        UiLanguageResetDefault();
        if (reason == UI_LANGUAGE_REFUSED_ACCOUNT)
            UiMsgBoxCreate(0, 0,
                           TextEncodeParams(UI_GAME_STRING_LANGUAGE_REFUSED, TEXT_PARAM_CODED_FIRST,
                                            TextEncode(LangGetNameTextId(uint32_t(chosen))), 0),
                           1, 0);
    }

    uint8_t guid[MISSION_GUID_BYTES];
    memcpy(guid, login->characterId, sizeof guid);
    // The record is looked up by the id of the character in the login record. The dialog has its
    // own child code, so its answers are handled apart from those of UI_GAME_CHILD_RECONNECT, and
    // its countdown is 0.
    if (MissionCliHasResumeRecord(guid))
        UiGameOpenReconnect(game, UI_GAME_CHILD_RECONNECT_LOGIN, 0, UI_GAME_STRING_RECONNECT_LOGIN);
    if (PrefGetFlag(UI_GAME_PREF_FLAG_CONCISE_OFFER)) {
        UiGameDestroyChild(game, UI_GAME_CHILD_CONCISE_OFFER);
        FrameCreate(game, 0, UI_GAME_CHILD_CONCISE_OFFER, UiConciseTextOfferProc, nullptr, nullptr);
    }
}

static void UiGameResumeAfterReconnect(UiGameFrame& g) {
    const FrameId game = g.frame;
    if (MissionCliResume())
        return;
    UiGameLogoutToPregame(g);
    // Opened after the logout, because the switch to pregame destroys the frame's children and
    // would take the box with it.
    UiMsgBoxCreate(game, UI_GAME_CHILD_CLOSED_BOX, TextEncode(UI_GAME_STRING_RESUME_FAILED), 1, 0);
}

// The meaning of p1 depends on the notification: a pointer to a record, a pointer to a pointer, a
// string, or for creation a value tested for non-zero.
static void UiGameOnPregameNotify(UiGameFrame& g, const FrameNotify& notify) {
    const FrameId game = g.frame;
    switch (notify.notifyId) {
        case UI_PREGAME_NOTIFY_NEW_ACCOUNT:
            UiGameOpenAccountCreate(game, 0, reinterpret_cast<const void*>(notify.p1));
            break;
        case UI_PREGAME_NOTIFY_EDIT_ACCOUNT:
            UiGameOpenAccountEdit(game, 0);
            break;
        case UI_PREGAME_NOTIFY_SECOND_ACCOUNT:
            // Shares the child code of the ordinary account page, so the two replace each other;
            // only the style tells them apart.
            UiGameOpenAccountCreate(game, UI_GAME_STYLE_ACCOUNT_SECOND, nullptr);
            break;
        case UI_PREGAME_NOTIFY_RESET_PASSWORD:
            UiGameOpenAccountEdit(game, UI_GAME_STYLE_PASSWORD_RESET);
            break;
        case UI_PREGAME_NOTIFY_OPEN_STORE:
            UiGameOpenStore(g, reinterpret_cast<const UiStoreParam*>(notify.p1));
            break;
        case UI_PREGAME_NOTIFY_LOGGED_IN: {
            // The login screen hands over a pointer to its pointer to the login record.
            const auto* record = reinterpret_cast<const GcLoginResult* const*>(notify.p1);
            UiGameOnLogin(g, record ? *record : nullptr);
            break;
        }
        case UI_PREGAME_NOTIFY_PLAY: {
            // The play record: {character id, name, summary bytes, summary, status}.
            const auto* play = reinterpret_cast<const CharSelectPlayRecord*>(notify.p1);
            if (!play)
                break;
            // The character's id and name are set before UiGameEnterWorld, so the mission client
            // knows who enters when the request starts.
            MissionCliSetCharacterGuid(play->characterId);
            char16_t name[GC_NAME_CHARS];
            StrCopy(name, play->name, GC_NAME_CHARS);
            MissionCliSetCharacterName(name);
            // The length is capped at GC_SUMMARY_MAX, so a larger count in the record is cut
            // rather than passed on.
            const uint32_t bytes =
                play->summaryBytes < GC_SUMMARY_MAX ? play->summaryBytes : GC_SUMMARY_MAX;
            // MISSIONS stands for no map and the location is null, so this call names no
            // destination.
            UiGameEnterWorld(g, MISSIONS, nullptr, play->statusOverride, bytes, play->summary);
            break;
        }
        case UI_PREGAME_NOTIFY_ACCOUNT_NAME:
            UiGameSetAccountName(reinterpret_cast<const char16_t*>(notify.p1));
            break;
        case UI_PREGAME_NOTIFY_CREATE: {
            UiGameOpenWait(game, UI_GAME_CHILD_ENTER_WAIT);
            // Set before the request below goes out, since UiGameOpenCharCreate does nothing
            // without this bit.
            g.flags |= UI_GAME_FLAG_ENTERING;
            // The bit is cleared as well as set; otherwise a PvP choice from an earlier attempt
            // would carry over to a normal creation.
            if (notify.p1)
                g.flags |= UI_GAME_FLAG_PVP_CREATE;
            else
                g.flags &= ~UI_GAME_FLAG_PVP_CREATE;
            MissionCliEnterDefault(reinterpret_cast<const void*>(notify.p1));
            break;
        }
        default:
            break;
    }
}

static void UiGameOnCharCreateNotify(UiGameFrame& g, const FrameNotify& notify) {
    switch (notify.notifyId) {
        case CHAR_CREATE_NOTIFY_PLAY_FAILED:
            UiGameLogoutToPregame(g);
            break;
        case CHAR_CREATE_NOTIFY_CANCELLED: {
            g.flags &= ~UI_GAME_FLAG_ENTERING;
            FrameBroadcastSend<UI_MSG_LEAVE_GAME>({0, 0});
            break;
        }
        case CHAR_CREATE_NOTIFY_CREATED: {
            // Cleared before the null check, so the creation request counts as finished even when
            // no record came with the notification.
            g.flags &= ~UI_GAME_FLAG_ENTERING;
            const auto* created = reinterpret_cast<const UiCharCreated*>(notify.p1);
            if (!created)
                break;
            uint8_t guid[MISSION_GUID_BYTES];
            // The character id is the leading MISSION_GUID_BYTES of the summary words.
            memcpy(guid, created->summaryWords, sizeof guid);
            MissionCliSetCharacterGuid(guid);
            char16_t name[GC_NAME_CHARS];
            StrCopy(name, created->name, GC_NAME_CHARS);
            MissionCliSetCharacterName(name);
            // Capped at the size of the record's own summary array, so the read cannot run past
            // it.
            const uint32_t bytes = created->summaryBytes < sizeof created->summary
                                       ? created->summaryBytes
                                       : uint32_t(sizeof created->summary);
            // Here the map comes from the creation record and the status is a fixed 4, while the
            // play path sends no map and the record's own status.
            UiGameEnterWorld(g, created->mapWord, nullptr, 4, bytes, created->summary);
            break;
        }
        default:
            break;
    }
}

// Dispatches on the child code first, then on the notification id, whose meaning depends on the
// child. Several branches destroy the sender, so notify.childId must not be used after them.
// Unknown codes and ids are ignored.
void UiGameOnChild(UiGameFrame& g, const FrameNotify& notify) {
    const FrameId game = g.frame;
    const uint32_t id = notify.notifyId;
    switch (notify.childCode) {
        case UI_GAME_CHILD_ACCOUNT_CREATE:
            if (id == ACT_WIZARD_NOTIFY_CLOSED)
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
            break;
        case UI_GAME_CHILD_ACCOUNT_EDIT:
            if (id == ACT_WIZARD_NOTIFY_CLOSED)
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
            break;
        case UI_GAME_CHILD_CHAR_CREATE:
            UiGameOnCharCreateNotify(g, notify);
            break;
        case UI_GAME_CHILD_STORE:
            if (id == UI_STORE_NOTIFY_CLOSED) {
                // Undoes UiGameOpenStore: drawing resumes before the screen is shown again, and
                // the store's closing is reported last.
                UiGameSuspendPregame(game, 1);
                UiGameSendToPregame(game, UI_PREGAME_MSG_SHOW_SCREEN, FrameMsgWord(1));
                UiGameSendToPregame(game, UI_PREGAME_MSG_STORE_CLOSED, nullptr);
            }
            break;
        case UI_GAME_CHILD_PREGAME:
            UiGameOnPregameNotify(g, notify);
            break;
        case UI_GAME_CHILD_ENTER_WAIT:
        case UI_GAME_CHILD_TRAVEL_WAIT:
            if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                MissionCliCancelEnter();
                UiGameEnableScreens(game, 1);
                FrameDestroy(notify.childId);
                // A cancelled travel tells the screens that the entry failed.
                if (notify.childCode == UI_GAME_CHILD_TRAVEL_WAIT)
                    FrameBroadcastSend<UI_MSG_GAME_ENTER_FAILED>();
            } else if (id == FRAME_NOTIFY_DESTROYING) {
                // Covers a wait that goes away without a cancel, as when UiGameOpenCharCreate
                // destroys it; the screens would otherwise stay disabled.
                UiGameEnableScreens(game, 1);
            }
            break;
        case UI_GAME_CHILD_RECONNECT:
            if (id == UI_RECONNECT_NOTIFY_NO) {
                // No separate destroy is needed for this dialog: the logout rebuilds the frame's
                // children and removes it too.
                MissionCliDeleteResumeRecord();
                UiGameLogoutToPregame(g);
            } else if (id == UI_RECONNECT_NOTIFY_YES) {
                FrameDestroy(notify.childId);
                UiGameResumeAfterReconnect(g);
            }
            break;
        case UI_GAME_CHILD_RECONNECT_LOGIN:
            // Declining here only closes the dialog and drops the record; the player stays logged
            // in, unlike in the branch above.
            if (id == UI_RECONNECT_NOTIFY_NO) {
                FrameDestroy(notify.childId);
                MissionCliDeleteResumeRecord();
            } else if (id == UI_RECONNECT_NOTIFY_YES) {
                FrameDestroy(notify.childId);
                GcCharacterEntry current;
                GcFindCharacter(nullptr, &current);
                // Resuming from the login dialog skips the play notification, so the character's
                // id and name are set here before MissionCliResume.
                MissionCliSetCharacterGuid(current.characterId);
                MissionCliSetCharacterName(current.name);
                UiGameBroadcastChat(1);
                FriendSetPlayerStatus(1);
                // A failure only shows the box and leaves the session and pregame as they are,
                // whereas UiGameResumeAfterReconnect logs out.
                if (!MissionCliResume())
                    UiMsgBoxCreate(game, UI_GAME_CHILD_CLOSED_BOX,
                                   TextEncode(UI_GAME_STRING_RESUME_FAILED), 1, 0);
            }
            break;
        case UI_GAME_CHILD_QUESTION:
            // Button 6 is Yes and button 4 is No, as set in s_questionButtons. Yes repeats the
            // travel to the target stored in g.
            if (id == DLG_MSG_NOTIFY_BTN_6)
                UiGameTravel(g, g.target, 0);
            else if (id == DLG_MSG_NOTIFY_BTN_4)
                FrameBroadcastSend<UI_MSG_GAME_ENTER_FAILED>();
            break;
        case UI_GAME_CHILD_ACCOUNT_WAIT:
            if (id == UI_ERRORBOX_NOTIFY_CLOSED)
                UiGameLogoutToPregame(g);
            else if (id == UI_ERRORBOX_NOTIFY_AGAIN)
                UiGameBackToPregame(g);
            break;
        case UI_GAME_CHILD_ENTER_ERROR:
            if (id == UI_ERRORBOX_NOTIFY_CLOSED) {
                UiGameLogoutToPregame(g);
                // Sent after the rebuild, so it reaches the new pregame frame and not the screens
                // just destroyed.
                FrameBroadcastSend<UI_MSG_GAME_ENTER_FAILED>();
            } else if (id == UI_ERRORBOX_NOTIFY_AGAIN) {
                UiGameOpenWait(game, UI_GAME_CHILD_TRAVEL_WAIT);
                // Must follow UiGameOpenWait: replacing an older wait raises its destroying
                // notification, which enables the screens again.
                UiGameEnableScreens(game, 0);
                MissionCliRetryEnter();
            }
            break;
        default:
            break;
    }
}

// A message box class: its styles, its buttons {message, text id} and the create parameter's
// coded text; the dialog skin goes on top.
template <uint32_t STYLES, const UiCtlDlgMsgButton* BUTTONS, size_t COUNT>
static uint32_t UiGameBoxProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            // After adding its styles the query still goes to the base class at the end, whereas
            // the create message is finished here and returns 0.
            UiCtlDlgMsgClassQuery(static_cast<FrameMsgClassQuery*>(payload), STYLES);
            break;
        case FRAME_MSG_CREATE:
            // The create payload points to the text pointer, not to the text itself, hence the
            // extra dereference.
            UiCtlDlgMsgCreate(hdr->frameId, BUTTONS, COUNT,
                              *static_cast<const char16_t* const*>(payload));
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

static constexpr UiCtlDlgMsgButton s_noticeButtons[] = {{DLG_MSG_MSG_SET_BTN_5, UI_GAME_STRING_OK}};
// The array's address is a template argument of UiGameBoxProc, so it must keep static storage. A
// change of button numbers must be matched in UiGameOnChild's question branch.
static constexpr UiCtlDlgMsgButton s_questionButtons[] = {
    {DLG_MSG_MSG_SET_BTN_4, UI_GAME_STRING_NO}, {DLG_MSG_MSG_SET_BTN_6, UI_GAME_STRING_YES}};

uint32_t UiGameNoticeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiGameBoxProc<UI_GAME_NOTICE_STYLES, s_noticeButtons, std::size(s_noticeButtons)>(
        hdr, payload, out);
}

uint32_t UiGameQuestionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiGameBoxProc<UI_GAME_QUESTION_STYLES, s_questionButtons, std::size(s_questionButtons)>(
        hdr, payload, out);
}

// ---- The Game frame's calls by frame ----

void UiGameShowPregame(FrameId game) {
    // The public overload takes only the frame id; it looks up the state and calls the overload
    // that does the work.
    UiGameShowPregame(UiGameFrameOf(game));
}
