// The pregame frame: the scene behind the screens before the game, with the login screen,
// character select or the PvP/PvM page over it. One at a time, on the main event context thread.
// Transitions:
//  - creation -> login (a create parameter) or character select (none): PregameSceneCreate
//  - login -> character select: UI_PREGAME_MSG_LOGGED_IN, PregameEnterCharSelect
//  - character select -> PvP/PvM page: CHAR_SELECT_NOTIFY_CREATE, PregameBeginCharCreate
//  - PvP/PvM page -> character select: PVP_PVM_NOTIFY_BACK or creation ended,
//  PregameBackToCharSelect
//  - any -> login: CHAR_SELECT_NOTIFY_LOGOUT or a leave-game broadcast, PregameLogout
#include "qv/ui/pregame/UiPregame.h"

#include "base/rtl/Assert.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameForm.h"
#include "qv/chat/Ct.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/Ui.h"
#include "qv/ui/pregame/UiPvpPvm.h"
#include "qv/ui/controls/DnStat.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/pregame/UiPregameScene.h"
#include "qv/ui/account/Act.h"
#include "qv/ui/char/CharSelect.h"

namespace {

// Hands out the three real screen procedures and keeps no state, so the one static instance below
// can serve for the whole run.
class CUiPregameProgram final : public UiPregameScreens {
public:
    FFrameProc LoginProc() override { return ActFrLoginProc; }
    FFrameProc SelectProc() override { return UiCharSelectProc; }
    FFrameProc PvpProc() override { return UiPvpPvmPageProc; }
};

CUiPregameProgram s_pregameProgram;
// Starts out pointing at the program's own screens. The slot is read through Get() at each
// FrameCreate of a sub-screen, never cached.
TInterfaceSlot<UiPregameScreens> s_pregameScreens{
    s_pregameProgram};   // main event context thread only

}   // namespace

// Because the slot is read when a sub-screen is created, a new interface affects only screens
// created afterwards; one that already lives keeps its procedure. The caller keeps ownership, so
// the object has to outlive its time in the slot.
void UiPregameSetScreens(UiPregameScreens* screens) {
    s_pregameScreens.Set(screens);
}

namespace {

// Child codes under the pregame frame. More than one can live at once: the login screen while it
// fades out over character select, and character select hidden under the PvP/PvM page.
// PregameGetState therefore depends on the order of its checks.
enum : uint32_t {
    PREGAME_CHILD_LOGIN = 0,
    PREGAME_CHILD_SELECT = 1,
    PREGAME_CHILD_PVP = 2,
    PREGAME_CHILD_DNSTAT = 3,
};

// Frame styles. The 3D style is added to the frame's own class in FRAME_MSG_CLASS_QUERY; the other
// two go to the sub-screens, where 0x81 is the sub-screen style 0x80 with bit 0 added.
enum : uint32_t {
    PREGAME_STYLE_3D = 0x40,
    PREGAME_STYLE_SUBSCREEN = 0x80,
    PREGAME_STYLE_LOGIN_HIDDEN = 0x81,
};

constexpr float PREGAME_FOV_WIDE = 1.308997f;
constexpr float PREGAME_LOGIN_FADE_SECONDS = 0.25f;
constexpr int32_t PREGAME_WHEEL_NOTCH = 120;
// Zoom change for one full wheel notch, see FRAME_MSG_MOUSE_WHEEL.
constexpr float PREGAME_WHEEL_STEP = 13.75f;
const uint32_t s_selectKeys[] = {28, 29, 30, 31};

// Set in FRAME_MSG_CREATE and cleared in FRAME_MSG_DESTROY; null means that there is no pregame
// frame.
UiPregameScene* s_scene;   // the one pregame frame's instance

// A child that exists and is not being destroyed, or 0.
FrameId LiveChild(const UiPregameScene* scene, uint32_t code) {
    FrameId child = FrameGetChild(scene->frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void DestroyChild(const UiPregameScene* scene, uint32_t code) {
    if (FrameId child = FrameGetChild(scene->frameId, code))
        FrameDestroy(child);
}

// Sends the notification in the pregame frame's own name, so its parent deals with
// UI_PREGAME_NOTIFY_ ids and not with those of the sub-screens. p1 is passed on as it came,
// without a look at what it points to.
void Forward(const UiPregameScene* scene, uint32_t notifyId, uintptr_t p1) {
    FrameMsgNotify(scene->frameId, notifyId, p1, 0);
}

void RegisterSelectKeys(const UiPregameScene* scene) {
    for (uint32_t key : s_selectKeys)
        FrameKeyRegister(scene->frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

// Also used for the PvP/PvM page, which shares the login view. As this leaves the mode at
// PREGAME_MODE_LOGIN, the mouse wheel does not zoom while that page is up.
void CameraToLogin(UiPregameScene* scene) {
    scene->pitch.target = 0;
    scene->distance.target = 100;
    scene->fov.target = PREGAME_FOV_WIDE;
    scene->mode = PREGAME_MODE_LOGIN;
    PregameSceneFrameCamera(scene, 1);
}

// Shared by a fresh login and a return from the game. The rating timer switched on here is
// switched off again by PregameLogout.
void PregameEnterCharSelect(UiPregameScene* scene) {
    FrameBroadcastSend<UI_MSG_RATING_TIMER_ON>();
    RegisterSelectKeys(scene);
    FrameCreate(scene->frameId, PREGAME_STYLE_SUBSCREEN, PREGAME_CHILD_SELECT,
                s_pregameScreens.Get().SelectProc(), nullptr, u"UiCharSelect");
    PregameSceneSetMode(scene, PREGAME_MODE_CHAR_SELECT);
}

// Removes the page and brings back the character select that PregameBeginCharCreate had only
// hidden. The slot to show is asked from that screen, since shownSlot was cleared when the page
// opened.
void PregameBackToCharSelect(UiPregameScene* scene) {
    DestroyChild(scene, PREGAME_CHILD_PVP);
    RegisterSelectKeys(scene);
    FrameId select = LiveChild(scene, PREGAME_CHILD_SELECT);
    // PregameOnLeaveGame relies on this exit: it destroys character select first, so that only the
    // page is removed here.
    if (!select)
        return;
    // Preset, so that a screen which leaves the out value alone counts as having no selection.
    // With 4 slots, an answer of 4 or more also ends up as PREGAME_NO_SLOT below.
    uint32_t selected = PREGAME_NO_SLOT;
    FrameMsgSend(select, CHAR_SELECT_MSG_GET_SLOT, nullptr, &selected);
    // Character select's answer is only trusted as far as the slots go.
    if (selected >= scene->m_charSlots.Count())
        selected = PREGAME_NO_SLOT;
    scene->shownSlot = selected;
    // A slot may stand without a model, so both the index and the pointer are checked.
    if (selected != PREGAME_NO_SLOT && scene->m_charSlots[selected].model)
        scene->m_charSlots[selected].model->MakeActive();
    FrameShow(select, 1);
    FrameEnable(select, 1);
    // Asking to create a character cleared character select's selection while its card stayed
    // chosen; the character on that card is the selection again, so Play and Delete act on it.
    if (selected != PREGAME_NO_SLOT && scene->m_charSlots[selected].name[0])
        FrameMsgSend(select, CHAR_SELECT_MSG_SELECT, scene->m_charSlots[selected].name, nullptr);
    PregameSceneSetMode(scene, PREGAME_MODE_CHAR_SELECT);
}

// Opens the PvP/PvM page over character select. That screen is disabled and hidden but kept alive,
// because PregameBackToCharSelect needs it to tell which slot was selected.
void PregameBeginCharCreate(UiPregameScene* scene, uint32_t slot) {
    FrameId select = FrameGetChild(scene->frameId, PREGAME_CHILD_SELECT);
    if (select)
        FrameEnable(select, 0);
    // The index comes straight from the notification's p1, so it is checked before it is stored.
    ASSERT_TEXT(slot < scene->m_charSlots.Count(), "slot < m_charSlots.Count()");
    scene->m_createSlot = slot;
    if (select)
        FrameShow(select, 0);
    FrameCreate(scene->frameId, PREGAME_STYLE_SUBSCREEN, PREGAME_CHILD_PVP,
                s_pregameScreens.Get().PvpProc(), nullptr, u"CharCreate-PvpPvm");
    CameraToLogin(scene);
    scene->shownSlot = PREGAME_NO_SLOT;
}

// Takes the scene back to the login screen from character select. It does not remove the PvP/PvM
// page; a caller that may have one open must do so first, as PregameOnLeaveGame does.
void PregameLogout(UiPregameScene* scene, uint32_t flag) {
    // The timer is stopped before the deferred entries are freed, so that it cannot fire for work
    // that has just been dropped.
    FrameKillTimer(scene->frameId, PREGAME_TIMER_DEFERRED);
    PregameSceneFreeDeferred(scene);
    FrameKeyUnregisterAll(scene->frameId);
    DestroyChild(scene, PREGAME_CHILD_SELECT);
    if (scene->shownSlot != PREGAME_NO_SLOT) {
        scene->shownSlot = PREGAME_NO_SLOT;
        PregameSceneFrameCamera(scene, 0);
    }
    // Must not keep an index past the emptying of m_charSlots below, because CreationModel indexes
    // the array with it.
    scene->m_charCreation = PREGAME_NO_SLOT;
    // The slots are gone: an index chosen for creation no longer names one.
    scene->m_createSlot = PREGAME_NO_SLOT;
    // Each slot holds a reference to its model, given back here before the count drops to 0. The
    // pointer is cleared so that no slot still names a released model.
    for (UiPregameSlot& slot : scene->m_charSlots) {
        if (slot.model)
            slot.model->Release();
        slot.model = nullptr;
    }
    scene->m_charSlots.SetCountLower(0);
    CtChatLogReset();
    GcLogout();
    // A login screen still fading out would otherwise share the child code with the new one.
    DestroyChild(scene, PREGAME_CHILD_LOGIN);
    FrameCreate(scene->frameId, flag ? PREGAME_STYLE_LOGIN_HIDDEN : PREGAME_STYLE_SUBSCREEN,
                PREGAME_CHILD_LOGIN, s_pregameScreens.Get().LoginProc(), nullptr, u"ActFrLogin");
    CameraToLogin(scene);
    FrameBroadcastSend<UI_MSG_RATING_TIMER_OFF>();
}

void PregameClearSlots(UiPregameScene* scene) {
    for (uint32_t index = 0; index < scene->m_charSlots.Count(); ++index)
        PregameSceneClearSlot(scene, index);
    scene->m_charSlots.SetCapacity(0, 0);
}

// names holds two strings in one buffer: the old name at the start and the new one
// PREGAME_NAME_CHARS characters further on. The slot is looked up by the old name; a null buffer
// or a name that no slot has changes nothing.
void PregameRename(UiPregameScene* scene, const char16_t* names) {
    if (!names)
        return;
    uint32_t index = PregameSceneFindSlot(scene, names);
    if (index != PREGAME_NO_SLOT)
        StrCopy(scene->m_charSlots[index].name, names + PREGAME_NAME_CHARS, PREGAME_NAME_CHARS);
}

// What p1 means depends on the id: a card pointer, a slot index, a name, a name pair or a record
// that is passed on unread. Each case has to cast it to match what character select sends.
void PregameOnSelectNotify(UiPregameScene* scene, const FrameNotify& notify) {
    switch (notify.notifyId) {
        case CHAR_SELECT_NOTIFY_EDIT_ACCOUNT:
            Forward(scene, UI_PREGAME_NOTIFY_EDIT_ACCOUNT, 0);
            break;
        case CHAR_SELECT_NOTIFY_CARD_ADDED: {
            const auto* add = reinterpret_cast<const UiPregameSlotAdd*>(notify.p1);
            // A null card still adds a slot, one without entry and model, so the scene's slots
            // stay in step with the cards.
            PregameSceneAddSlot(scene, add ? add->entry : nullptr, add ? add->model : nullptr);
            break;
        }
        case CHAR_SELECT_NOTIFY_CREATE:
            PregameBeginCharCreate(scene, uint32_t(notify.p1));
            break;
        case CHAR_SELECT_NOTIFY_REBUILD:
            PregameClearSlots(scene);
            break;
        case CHAR_SELECT_NOTIFY_DELETED: {
            uint32_t index =
                PregameSceneFindSlot(scene, reinterpret_cast<const char16_t*>(notify.p1));
            if (index == PREGAME_NO_SLOT)
                break;
            PregameSceneClearSlot(scene, index);
            // The deleted character may be the one on show; shownSlot must then let go of the
            // emptied slot.
            if (index == scene->shownSlot)
                scene->shownSlot = PREGAME_NO_SLOT;
            break;
        }
        case CHAR_SELECT_NOTIFY_LOGOUT:
            PregameLogout(scene, 0);
            break;
        case CHAR_SELECT_NOTIFY_RENAMED:
            PregameRename(scene, reinterpret_cast<const char16_t*>(notify.p1));
            break;
        case CHAR_SELECT_NOTIFY_PLAY:
            Forward(scene, UI_PREGAME_NOTIFY_PLAY, notify.p1);
            break;
        case CHAR_SELECT_NOTIFY_SELECTION:
            // A name without a slot gives PREGAME_NO_SLOT, which is passed on as the slot to show.
            PregameSceneShowSlot(
                scene, PregameSceneFindSlot(scene, reinterpret_cast<const char16_t*>(notify.p1)),
                0);
            break;
        default:
            break;
    }
}

// Sorted by child first, since the ids belong to the screen that sent them. A finished login or a
// chosen PvP/PvM card changes nothing here; it is only passed up, and the scene moves on when a
// class message such as UI_PREGAME_MSG_LOGGED_IN comes back.
void PregameOnNotify(UiPregameScene* scene, const FrameNotify& notify) {
    switch (notify.childCode) {
        case PREGAME_CHILD_LOGIN:
            if (notify.notifyId == ACT_FR_LOGIN_NOTIFY_DONE)
                Forward(scene, UI_PREGAME_NOTIFY_LOGGED_IN, notify.p1);
            else if (notify.notifyId == ACT_FR_LOGIN_NOTIFY_CREATE)
                Forward(scene, UI_PREGAME_NOTIFY_NEW_ACCOUNT, notify.p1);
            else if (notify.notifyId == ACT_FR_LOGIN_NOTIFY_PASS_ON)
                Forward(scene, UI_PREGAME_NOTIFY_RESET_PASSWORD, 0);
            break;
        case PREGAME_CHILD_SELECT:
            PregameOnSelectNotify(scene, notify);
            break;
        case PREGAME_CHILD_PVP:
            if (notify.notifyId == PVP_PVM_NOTIFY_BACK)
                PregameBackToCharSelect(scene);
            else if (notify.notifyId == PVP_PVM_NOTIFY_CHOSEN)
                Forward(scene, UI_PREGAME_NOTIFY_CREATE, notify.p1);
            break;
        default:
            break;
    }
}

// Requires a creation in progress: m_charCreation must name a slot that has a model. Callers that
// can run without one, such as PregameCreationHeight, test for PREGAME_NO_SLOT first.
CharSelectModel* CreationModel(const UiPregameScene* scene) {
    ASSERT_TEXT(scene->m_charCreation < scene->m_charSlots.Count(),
                "m_charCreation < m_charSlots.Count()");
    CharSelectModel* model = scene->m_charSlots[scene->m_charCreation].model;
    ASSERT_TEXT(model, "m_charSlots[m_charCreation].model");
    return model;
}

// Two ways out. If the PvP/PvM page still lives, the player returns to it and the model made for
// the creation is dropped; if the page is gone, character select comes back.
void PregameOnCreationEnded(UiPregameScene* scene) {
    if (FrameId page = LiveChild(scene, PREGAME_CHILD_PVP)) {
        FrameShow(page, 1);
        FrameEnable(page, 1);
        if (scene->m_charCreation != PREGAME_NO_SLOT) {
            // Called for its two checks alone; the result is not needed.
            CreationModel(scene);
            // Deferred work for this slot is taken out before the model is released, so that none
            // of it is left to act on the slot afterwards.
            PregameSceneRemoveDeferred(scene, scene->m_charCreation);
            UiPregameSlot& slot = scene->m_charSlots[scene->m_charCreation];
            slot.model->Release();
            slot.model = nullptr;
            scene->m_charCreation = PREGAME_NO_SLOT;
        }
    } else {
        PregameBackToCharSelect(scene);
    }
    scene->shownSlot = PREGAME_NO_SLOT;
}

// Gives 0 when nothing is being created and also when both extremes are 0, whatever the current
// height says. Extremes of 0 and 0 with a current height of 1.5 give 0; extremes of 0 and 2 give
// 1.5.
float PregameCreationHeight(const UiPregameScene* scene) {
    if (scene->m_charCreation == PREGAME_NO_SLOT)
        return 0;
    float extremes[2] = {0, 0};
    float current = 0;
    CreationModel(scene)->MeasureHeights(extremes, &current);
    return extremes[0] == 0 && extremes[1] == 0 ? 0 : current;
}

void PregameSetAppearance(UiPregameScene* scene, uint32_t appearance) {
    CharSelectModel* model = CreationModel(scene);
    model->SetAppearance(appearance);
    CpsProcessPending();
    // Update puts model handles into listA that this function has to release. The list is then
    // emptied, so the next use does not release them a second time.
    model->Update(0, &scene->listA);
    for (HGrModel part : scene->listA)
        HandleRelease(part);
    scene->listA.SetCountLower(0);
    // The two creation views keep their framing when the appearance changes; in other modes the
    // camera is framed anew around the changed model.
    if (scene->mode != PREGAME_MODE_CREATE_OVERVIEW && scene->mode != PREGAME_MODE_CREATE_CLOSEUP)
        PregameSceneFrameCamera(scene, 0);
    // A new appearance can change the model's scale, and the pedestal has to follow it.
    ModelSetScale(scene->models[PREGAME_MODEL_PEDESTAL], model->GetScale());
}

// Shows or hides whichever sub-screen PregameGetState reports as current. For character select the
// character on show goes with it: hiding with shownSlot 2 saves 2 and sets PREGAME_NO_SLOT, and
// showing puts 2 back. Hide and show must alternate, as a second hide would save PREGAME_NO_SLOT
// over the 2.
void PregameShowScreen(UiPregameScene* scene, uint32_t show) {
    uint32_t code;
    switch (PregameGetState()) {
        case UI_STATE_PREGAME_LOGIN:
            code = PREGAME_CHILD_LOGIN;
            break;
        case UI_STATE_PREGAME_CHAR_SELECT:
            code = PREGAME_CHILD_SELECT;
            if (show) {
                scene->shownSlot = scene->savedShownSlot;
            } else {
                scene->savedShownSlot = scene->shownSlot;
                scene->shownSlot = PREGAME_NO_SLOT;
            }
            break;
        case UI_STATE_PREGAME_CHAR_CREATE_PREPARE:
            code = PREGAME_CHILD_PVP;
            break;
        default:
            return;
    }
    // The state was derived from LiveChild, so the child of the chosen code exists at this point.
    FrameShow(LiveChild(scene, code), show);
}

// The login screen is disabled at once and destroyed only when its fade ends, while character
// select is already created beneath it. For that quarter of a second both children live.
void PregameOnLoggedIn(UiPregameScene* scene) {
    DestroyChild(scene, PREGAME_CHILD_SELECT);
    if (FrameId login = LiveChild(scene, PREGAME_CHILD_LOGIN)) {
        FrameEnable(login, 0);
        FrameFade(login, 1, 0, PREGAME_LOGIN_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
    }
    PregameEnterCharSelect(scene);
}

void PregameOnLeaveGame(UiPregameScene* scene, const UiMsgLeaveGame* msg) {
    if (!msg || !msg->leave)
        return;
    if (PregameGetState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        // Destroyed before the call below, which then finds no live character select, removes the
        // page and returns early. The keys it registers on the way are unregistered again by
        // PregameLogout.
        DestroyChild(scene, PREGAME_CHILD_SELECT);
        PregameBackToCharSelect(scene);
    }
    PregameLogout(scene, 0);
}

// Returns 1 for a message it handled and 0 for an unknown one. Answers go through out, which must
// point to the type that the message names: a float, two floats or a uint32_t.
uint32_t PregameOnClassMessage(UiPregameScene* scene, uint32_t msgId, void* payload, void* out) {
    switch (msgId) {
        case UI_PREGAME_MSG_CREATION_ENDED:
            PregameOnCreationEnded(scene);
            return 1;
        case UI_PREGAME_MSG_BEGIN_CREATION:
            PregameSceneBeginCreation(scene);
            return 1;
        case UI_PREGAME_MSG_GET_HEIGHT:
            *static_cast<float*>(out) = PregameCreationHeight(scene);
            return 1;
        case UI_PREGAME_MSG_GET_CREATION_EXTENT:
            PregameSceneGetCreationExtent(scene, static_cast<float*>(out));
            return 1;
        case UI_PREGAME_MSG_SET_APPEARANCE:
            // Like UI_PREGAME_MSG_SET_ITEM_SLOT, valid only while a creation is in progress,
            // because CreationModel asserts it.
            PregameSetAppearance(scene, FrameMsgValue(payload));
            return 1;
        case UI_PREGAME_MSG_SET_ITEM_SLOT: {
            const auto* msg = static_cast<const UiPregameMsgItemSlot*>(payload);
            CreationModel(scene)->SetItemSlot(msg->item, msg->slot);
            return 1;
        }
        case UI_PREGAME_MSG_SHOW_CREATION:
            // With no creation in progress m_charCreation is itself PREGAME_NO_SLOT, so asking to
            // show it then shows nothing.
            scene->shownSlot = FrameMsgValue(payload) ? scene->m_charCreation : PREGAME_NO_SLOT;
            return 1;
        case UI_PREGAME_MSG_GET_CREATION_SLOT:
            *static_cast<uint32_t*>(out) = scene->m_charCreation;
            return 1;
        case UI_PREGAME_MSG_GET_STATE:
            *static_cast<uint32_t*>(out) = PregameGetState();
            return 1;
        case UI_PREGAME_MSG_SUBMIT_PASSWORD: {
            // A password can only be submitted while character select is not up. If the login
            // screen is missing too, the message still counts as handled.
            ASSERT_TEXT(!LiveChild(scene, PREGAME_CHILD_SELECT), "IsStateLogin()");
            const auto* msg = static_cast<const UiPregameMsgPassword*>(payload);
            if (FrameId login = LiveChild(scene, PREGAME_CHILD_LOGIN))
                ActFrLoginSubmitPassword(login, msg->password);
            return 1;
        }
        case UI_PREGAME_MSG_LOGGED_IN:
            PregameOnLoggedIn(scene);
            return 1;
        case UI_PREGAME_MSG_SET_MODE:
            PregameSceneSetMode(scene, FrameMsgValue(payload));
            return 1;
        case UI_PREGAME_MSG_SHOW_SCREEN:
            PregameShowScreen(scene, FrameMsgValue(payload));
            return 1;
        default:
            return 0;
    }
}

// Reaches the direct children only, hidden ones included.
void PregameEnableChildren(const UiPregameScene* scene, uint32_t enable) {
    for (FrameId child = FrameGetRelative(scene->frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(scene->frameId, FRAME_REL_CHILD_NEXT, child))
        FrameEnable(child, enable);
}

}   // namespace

UiPregameScene* PregameSceneGet() {
    return s_scene;
}

// The order of the checks decides. The PvP/PvM page comes first because character select lives on,
// hidden, beneath it; character select comes before login because a login screen may still be
// fading out. A child being destroyed no longer counts.
uint32_t PregameGetState() {
    if (!s_scene)
        return UI_STATE_PREGAME;
    if (LiveChild(s_scene, PREGAME_CHILD_PVP))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (LiveChild(s_scene, PREGAME_CHILD_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (LiveChild(s_scene, PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

// A non-null parameter starts at the login screen and is handed on to it. The status child, the
// form and the two broadcast registrations follow in either case.
void PregameCreateChildren(UiPregameScene* scene, void* createParam) {
    if (createParam)
        FrameCreate(scene->frameId, PREGAME_STYLE_SUBSCREEN, PREGAME_CHILD_LOGIN,
                    s_pregameScreens.Get().LoginProc(), createParam, u"ActFrLogin");
    else
        PregameEnterCharSelect(scene);   // still logged in: back from the game
    FrameId status =
        FrameCreate(scene->frameId, 0, PREGAME_CHILD_DNSTAT, DnStatProc, nullptr, u"DnStat");
    FrameSetDepth(status, 1);
    FrameApplyForm(scene->frameId, u"UiPregame");
    // UiPregameProc has a case for each of these two broadcasts.
    FrameMsgRegister(scene->frameId, UI_MSG_GAME_ENTER_FAILED);
    FrameMsgRegister(scene->frameId, UI_MSG_LEAVE_GAME);
}

// Class query and creation are handled first because no scene exists yet at that time. The
// remaining messages need the live scene.
uint32_t UiPregameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= PREGAME_STYLE_3D;
            return 0;
        case FRAME_MSG_CREATE: {
            ASSERT(!s_scene);
            s_scene = new UiPregameScene;
            *hdr->param = s_scene;
            PregameSceneCreate(s_scene, hdr->frameId, *static_cast<void**>(payload));
            return 0;
        }
        default:
            break;
    }
    UiPregameScene* scene = s_scene;
    // Drops messages that arrive without a scene, or for a frame other than the one the scene
    // belongs to.
    if (!scene || scene->frameId != hdr->frameId)
        return 0;
    switch (hdr->msgId) {
        case FRAME_MSG_DESTROY:
            // The scene is torn down while s_scene still names it; the pointer is cleared only
            // after the delete, and PregameGetState then reports plain UI_STATE_PREGAME.
            PregameSceneDestroy(scene);
            delete scene;
            s_scene = nullptr;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_ENABLE:
            PregameEnableChildren(scene, FrameMsgValue(payload));
            return 0;
        case FRAME_MSG_MOUSE_DOWN: {
            if (UiGetState() == UI_STATE_STORE)
                return 0;
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // Mouse look while a button is held; a second button does not lock again.
            if ((mouse->button == 1 && !(mouse->buttonState & FRAME_MOUSE_RIGHT)) ||
                (mouse->button == 2 && !(mouse->buttonState & FRAME_MOUSE_MIDDLE)))
                FrameMouseLockCursor(mouse->button);
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE_LOCKED: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            PregameSceneOnMouseMove(scene, mouse->x, mouse->y, mouse->buttonState);
            return 0;
        }
        case FRAME_MSG_MOUSE_WHEEL: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(payload);
            // In a wheel message the button field carries the signed wheel delta.
            int32_t delta = int32_t(mouse->button);
            if (UiGetState() == UI_STATE_STORE || !delta || scene->mode == PREGAME_MODE_LOGIN)
                return 0;
            // The sign is turned round: a delta of 120 gives -120 / 120 * 13.75 = -13.75, and -240
            // gives 27.5. The division is in float, so parts of a notch zoom by a fraction of the
            // step.
            PregameSceneZoom(scene, float(-delta) / PREGAME_WHEEL_NOTCH * PREGAME_WHEEL_STEP);
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            PregameOnNotify(scene, *static_cast<const FrameNotify*>(payload));
            return 0;
        case FRAME_MSG_CACHE_VIEWPORT:
            PregameSceneOnDraw(scene, static_cast<const FrameCacheDrawParams*>(payload)->elapsed);
            return 0;
        case FRAME_MSG_LAYOUT:
            // A new layout can change the frame's size, so the camera is framed again.
            PregameSceneFrameCamera(scene, 0);
            return 0;
        case FRAME_MSG_TIMER:
            PregameSceneOnTimer(scene, static_cast<const FrameMsgTimer*>(payload)->code);
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            PregameSceneTick(scene, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        case UI_MSG_LEAVE_GAME:
            PregameOnLeaveGame(scene, FrameBroadcastRead<UI_MSG_LEAVE_GAME>(payload));
            return 0;
        case UI_MSG_GAME_ENTER_FAILED: {
            // The leave flag is 0 in this broadcast, so PregameOnLeaveGame returns at once and the
            // pregame frame stays on its present screen.
            FrameBroadcastSend<UI_MSG_LEAVE_GAME>({0, 0});
            return 0;
        }
        default:
            return PregameOnClassMessage(scene, hdr->msgId, payload, out);
    }
}
