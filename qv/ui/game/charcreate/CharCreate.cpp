// The character creation frame: one set of page children per creation state, the way between the
// six states, the create request to the game server and, once the server made the character, the
// play request to the authentication server. A created-character reply whose summary does not fit
// the record is refused as a failed creation: the pages come back with every choice kept.
#include "qv/ui/game/charcreate/CharCreate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/composite/Cps.h"
#include "qv/const/CharData.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/net/cli/GcScreens.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/pref/Pref.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/controls/UiNameCreator.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/pregame/UiPregame.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Runs character creation as a message-driven frame whose choices live in a CrContext and whose
// pages are children picked by a table. Page and button notifications change the context's state,
// and the state message makes ShowPages rebuild the view. Create stores the name in the frame's
// record and sends it through Submit; the answer returns as a broadcast to Accept or Refused.
// Accept fills the rest of the record, asks to play and waits for an application event, which
// PlayReply turns into a notification or an error box. Pages stay disabled while a request runs.
constexpr uint32_t CHAR_CREATE_NAME_CHARS = 20;
// The largest summary Accept copies into the record: 64 bytes pass, 65 are refused.
constexpr uint32_t NET_CHARACTER_SUMMARY_MAX = 64;
constexpr uint32_t CHAR_CREATE_FLAG_CANCELLED = 1;
// Set by Accept when the play request is out and cleared by PlayReply. It filters late replies and
// answers the close query.
constexpr uint32_t CHAR_CREATE_FLAG_WAITING = 2;
// The character client's news of an agent's professions {agent, primary, secondary}.
constexpr uint32_t CHAR_CREATE_SLOT_ORDER_BYTES = 2 * (PREF_STRING_CHARS - 1);

// Texts.
enum : uint32_t {
    CHAR_CREATE_TEXT_NEXT = 28,
    CHAR_CREATE_TEXT_PREV = 27,
    CHAR_CREATE_TEXT_CANCEL = 27,
    CHAR_CREATE_TEXT_CREATE = 447,
    CHAR_CREATE_TEXT_TITLE = 348,
};

// One per frame, kept in the frame's parameter slot from create to destroy. The record's name is
// filled when Create is pressed and must survive a refusal, since a retry sends it again. The
// success notification carries the record's address, which is valid only while this object lives.
struct CharCreateFrame {
    CrContext* m_context = nullptr;
    FrameId frameId = 0;
    uint32_t flags = 0;
    UiCharCreated record = {};
};

// One child of the frame. A dialog page also gets the default dialog class and the keyboard focus
// whenever it is shown; a depth of 0 leaves the child's depth untouched.
struct CharCreatePage {
    const char16_t* name;
    FFrameProc proc;
    uint32_t states;   // bit s: shown in state s
    int32_t depth;
    bool dialog;
    uint32_t styles;
    uint32_t text;   // buttons and the title: their text
};

// With six states this is 0x3f. Masking out bit 5 for the Next button gives 0x1f, states 0 to 4;
// masking out bit 0 for Prev gives 0x3e, states 1 to 5.
constexpr uint32_t ALL_STATES = (1u << CREATE_STATES) - 1;

// The row number is also the child's code, so the order must match the CHAR_CREATE_CHILD
// constants: ShowPages creates by row, while other code looks children up by constant.
const CharCreatePage s_pages[CHAR_CREATE_PAGES] = {
    {u"Appearance", CrAppearanceProc, 1u << 3, 0, false, 0, 0},
    {u"BodyScale", CrBodyScaleProc, 1u << 4, 0, false, 0, 0},
    {u"CameraHelp", CrCameraHelpProc, 1u << 5, 0, false, 0, 0},
    {u"Chapter", CrChapterProc, 1u << 0, 0, false, 0, 0},
    {u"Doll", CrAppearanceDollProc, (1u << 3) | (1u << 4) | (1u << 5), 0, false, 0, 0},
    {u"ItemColor", CrItemColorProc, 1u << 4, 0, false, 0, 0},
    {u"Name", CrNameProc, 1u << 5, 0, true, 0, 0},
    {u"Profession", CrProfessionProc, 1u << 1, 0, false, 0, 0},
    {u"Sex", CrSexProc, 1u << 2, 0, true, 0, 0},
    {u"State", CrStateProc, ALL_STATES, 0, false, 0, 0},
    {u"StateCancel", UiCtlBtnProc, 1u << 0, 2, false, 0x2000 | 0x20000, CHAR_CREATE_TEXT_CANCEL},
    {u"StateCreate", UiCtlBtnProc, 1u << 5, 2, false, 0x4000 | 0x20000, CHAR_CREATE_TEXT_CREATE},
    {u"StateNext", UiCtlBtnProc, ALL_STATES & ~(1u << 5), 2, false, 0x4000 | 0x20000,
     CHAR_CREATE_TEXT_NEXT},
    {u"StatePrev", UiCtlBtnProc, ALL_STATES & ~1u, 2, false, 0x2000 | 0x20000,
     CHAR_CREATE_TEXT_PREV},
    {u"StateTitle", UiCtlTextProc, ALL_STATES, 1, false, 0x24000, CHAR_CREATE_TEXT_TITLE},
};

struct CharCreateState {
    uint32_t title;
    const char16_t* form;
};
// Indexed by state, so the order must agree with the bits in s_pages. The title is a text id; the
// form names the layout applied for that state.
const CharCreateState s_states[CREATE_STATES] = {
    {362, u"CharCreate-StateChapterSelection"},
    {364, u"CharCreate-StateProfession"},
    {366, u"CharCreate-StateSex"},
    {360, u"CharCreate-StateAppearance"},
    {361, u"CharCreate-StateBody"},
    {365, u"CharCreate-StateName"},
};

// The messages the frame hears while it lives.
constexpr uint32_t s_registered[] = {
    FRAME_MSG_RENDER_BEGIN, UI_MSG_MISSION_CHAR_CREATED, UI_MSG_MISSION_CHAR_REFUSED,
    UI_MSG_PROFESSIONS,     ITEM_UI_MSG_ITEM_NEW,        ITEM_UI_MSG_ITEM_GONE,
    ITEM_UI_MSG_PAIR,       ITEM_UI_MSG_ITEM_SAME,       CR_MSG_STATE,
    CR_MSG_READY,           UI_MSG_GAME_LEAVE_QUERY,     UI_MSG_GAME_CLOSE_QUERY,
};

void PlayStep() {
    UiPlaySound(UiArtPath(CHAR_CREATE_SOUND_STEP).path, nullptr);
}

// Brings the children in line with the current state. A page is created the first time its state
// is reached and afterwards only hidden and shown, so it stays alive when the player steps back
// and forth.
void ShowPages(CharCreateFrame& cc) {
    const uint32_t state = CrContextGetState(cc.m_context);
    // Guards both the shift by state below and the index into s_states.
    ASSERT(state < CREATE_STATES);
    for (uint32_t row = 0; row < CHAR_CREATE_PAGES; ++row) {
        const CharCreatePage& page = s_pages[row];
        FrameId child = FrameGetChild(cc.frameId, row);
        if (!(page.states & (1u << state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            uint32_t styles = page.styles;
            // Pages receive the shared context; a row with a text id receives its encoded text in
            // place of it.
            void* param = cc.m_context;
            if (page.text)
                param = const_cast<char16_t*>(TextEncode(page.text));
            // Applies at creation only. Later the ready message and EnablePages keep the button in
            // step with the context.
            if (row == CHAR_CREATE_CHILD_CREATE && !CrContextIsReady(cc.m_context))
                styles |= FRAME_STYLE_DISABLED;
            child = FrameCreate(cc.frameId, styles, row, page.proc, param, page.name);
            if (page.dialog)
                FramePushClass(child, CtlDefDlgProc, 0);
            if (page.depth)
                FrameSetDepth(child, page.depth);
        }
        // Sex is shown in state 2 and Name in state 5, so two dialogs never compete for the focus
        // in one pass.
        if (page.dialog)
            FrameKeySetFocus(child);
        // One title child serves all the states, so its text is replaced on each pass, including
        // the pass that created it.
        if (row == CHAR_CREATE_CHILD_TITLE)
            FrameMsgSend(child, CTLTEXT_MSG_SET_CODED_TEXT,
                         const_cast<char16_t*>(TextEncode(s_states[state].title)), nullptr);
    }
    // Applied after the loop, when the children this state needs exist.
    FrameApplyForm(cc.frameId, s_states[state].form);
}

// Switches the existing children together, hidden ones included. Turning them on does not override
// readiness: with on true and the context not ready, Create alone stays disabled.
void EnablePages(CharCreateFrame& cc, bool on) {
    for (uint32_t row = 0; row < CHAR_CREATE_PAGES; ++row) {
        const FrameId child = FrameGetChild(cc.frameId, row);
        if (!child)
            continue;
        const bool enable =
            row == CHAR_CREATE_CHILD_CREATE ? on && CrContextIsReady(cc.m_context) : on;
        FrameEnable(child, enable ? 1 : 0);
    }
}

// The buffer must hold CHAR_CREATE_NAME_CHARS units. It ends up empty if the name page was never
// created, and the last unit is forced to zero, so at most 19 characters remain.
void ReadName(CharCreateFrame& cc, char16_t* name) {
    name[0] = 0;
    if (const FrameId page = FrameGetChild(cc.frameId, CHAR_CREATE_CHILD_NAME)) {
        UiNameCreatorGetText text = {CHAR_CREATE_NAME_CHARS, name};
        FrameMsgSend(page, CR_NAME_MSG_GET_TEXT, &text, nullptr);
    }
    name[CHAR_CREATE_NAME_CHARS - 1] = 0;
}

// Expects cc.record.name to be filled already, because the retry path calls it without reading the
// page again. Pages are disabled before the request goes out, which blocks a second press until an
// answer enables them.
void Submit(CharCreateFrame& cc) {
    PlayStep();
    const uint32_t appearance = CrContextGetAppearance(cc.m_context);
    EnablePages(cc, false);
    // Stays 0 if the pregame frame gives no answer.
    uint32_t creationSlot = 0;
    FrameMsgSend(CrContextGetPregameFrame(cc.m_context), UI_PREGAME_MSG_GET_CREATION_SLOT, nullptr,
                 &creationSlot);
    CharCreateInsertSlotOrder(cc.record.name, creationSlot);
    // The appearance word fills the first four bytes and the other four stay zero.
    uint8_t data[8] = {};
    memcpy(data, &appearance, sizeof appearance);
    MissionCliGetScreens().MissionCliSelectCharacter(cc.record.name, data);
}

// Turns the server's new character into the record and starts the play request. Validation comes
// before any change to the record or the saved name, so a refused message leaves both as they
// were.
void Accept(CharCreateFrame& cc, const MissionServerRecord& msg) {
    const FrameId frame = cc.frameId;
    // A size with no data is refused as well, since the copy below would read from null. Zero
    // bytes are accepted and give an empty summary.
    if (msg.bytes > NET_CHARACTER_SUMMARY_MAX || (msg.bytes && !msg.data)) {
        // No record can hold it: the creation failed, and the player may try again.
        LogMsg(2, "CharCreate: a created character with %u summary bytes refused", msg.bytes);
        EnablePages(cc, true);
        UiErrorBoxCreateForCode(frame, CHAR_CREATE_CHILD_REFUSED, 0);
        return;
    }
    char16_t name[CHAR_CREATE_NAME_CHARS] = {};
    if (msg.name)
        StrCopy(name, msg.name, CHAR_CREATE_NAME_CHARS);
    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
    EnablePages(cc, false);
    CrContextSetSubmitted(cc.m_context);
    FrameCreate(frame, 0, CHAR_CREATE_CHILD_PLAY_WAIT, DlgNetCancelProc, nullptr, nullptr);
    FrameBroadcastSend<UI_MSG_CHAT_START>({0, 0});
    UiCharCreated& record = cc.record;
    memcpy(record.summaryWords, msg.id, sizeof record.summaryWords);
    StrCopy(record.name, name, CHAR_CREATE_NAME_CHARS);
    record.mapWord = msg.value;
    record.summaryBytes = msg.bytes;
    // Clears the whole buffer first, so a shorter summary leaves no bytes of an earlier one
    // behind.
    memset(record.summary, 0, sizeof record.summary);
    if (msg.bytes)
        memcpy(record.summary, msg.data, msg.bytes);
    // Application events are heard only while a play reply is awaited, which is why this message
    // is not in s_registered. Registering before the request means the frame is listening when the
    // reply comes.
    FrameMsgRegister(frame, FRAME_MSG_APP_EVENT);
    GcGetScreens().GcCreateCharacter(record.name);
    cc.flags |= CHAR_CREATE_FLAG_WAITING;
}

// Ends the wait: it clears the flag, stops listening and removes the wait dialog before looking at
// the result, so the outcome does not matter to the cleanup.
void PlayReply(CharCreateFrame& cc, const FrameMsgAppEvent& reply) {
    // Application events with another code, or arriving when nothing is awaited, are ignored.
    if (reply.code != GC_CODE_CREATE_CHARACTER || !(cc.flags & CHAR_CREATE_FLAG_WAITING))
        return;
    const FrameId frame = cc.frameId;
    cc.flags &= ~CHAR_CREATE_FLAG_WAITING;
    FrameMsgUnregister(frame, FRAME_MSG_APP_EVENT);
    if (const FrameId wait = FrameGetChild(frame, CHAR_CREATE_CHILD_PLAY_WAIT))
        FrameDestroy(wait);
    // Zeroed and then filled with as many bytes as both sides have, so fields beyond a short reply
    // read as zero.
    GcCreateCharacterResult result = {};
    if (reply.data)
        memcpy(&result, reply.data, std::min<size_t>(reply.bytes, sizeof result));
    // Without this a missing or two-byte reply could leave error at 0 and pass for success.
    if (!reply.data || reply.bytes < sizeof(uint32_t))
        result.error = 1;   // no result word: as good as cancelled
    // Error 0 hands over the record and 1 reports failure at once. Other values show an error box
    // first; closing it reaches OnChildNotify, which then reports the same failure.
    if (result.error == 0)
        FrameMsgNotify(frame, CHAR_CREATE_NOTIFY_CREATED, reinterpret_cast<uintptr_t>(&cc.record),
                       0);
    else if (result.error == 1)
        FrameMsgNotify(frame, CHAR_CREATE_NOTIFY_PLAY_FAILED, 0, 0);
    else
        UiErrorBoxCreateForResult(frame, CHAR_CREATE_CHILD_PLAY_ERROR, GC_CODE_CREATE_CHARACTER,
                                  &result);
}

// Enables the pages before the box opens. The name shown comes from the name page, whereas a retry
// from the box sends the one in the record.
void Refused(CharCreateFrame& cc, uint32_t code) {
    EnablePages(cc, true);
    char16_t name[CHAR_CREATE_NAME_CHARS];
    ReadName(cc, name);
    UiErrorBoxCreateWithText(cc.frameId, CHAR_CREATE_CHILD_REFUSED, code, name);
}

// Steps change only the context's state; the pages follow when CR_MSG_STATE arrives. The chapter,
// profession and sex pages advance exactly as the Next button does.
void OnChildNotify(CharCreateFrame& cc, const FrameNotify& notify) {
    const uint32_t state = CrContextGetState(cc.m_context);
    switch (notify.childCode) {
        case CHAR_CREATE_CHILD_CHAPTER:
        case CHAR_CREATE_CHILD_PROFESSION:
        case CHAR_CREATE_CHILD_SEX:
        case CHAR_CREATE_CHILD_NEXT:
            // In state 5 the sum is 6, so the last state cannot be passed.
            if (notify.notifyId != FRAME_NOTIFY_EX || state + 1 >= CREATE_STATES)
                return;
            PlayStep();
            CrContextSetState(cc.m_context, state + 1);
            return;
        case CHAR_CREATE_CHILD_PREV:
            // The state is unsigned, so going back from 0 would wrap to a huge value.
            if (notify.notifyId != FRAME_NOTIFY_EX || state == 0)
                return;
            PlayStep();
            CrContextSetState(cc.m_context, state - 1);
            return;
        case CHAR_CREATE_CHILD_CANCEL:
            if (notify.notifyId != FRAME_NOTIFY_EX)
                return;
            PlayStep();
            // Set before the parent is told, so a leave query raised by that notification already
            // gets 1.
            cc.flags |= CHAR_CREATE_FLAG_CANCELLED;
            FrameMsgNotify(cc.frameId, CHAR_CREATE_NOTIFY_CANCELLED, 0, 0);
            return;
        case CHAR_CREATE_CHILD_CREATE: {
            const FrameId button = FrameGetChild(cc.frameId, CHAR_CREATE_CHILD_CREATE);
            // A press that arrives after Submit has disabled the button must not send a second
            // request, so the button's state is checked as well as the context.
            if (notify.notifyId != FRAME_NOTIFY_EX || !button || !FrameIsEnabled(button) ||
                !CrContextIsReady(cc.m_context))
                return;
            // Must come before Submit, which reads the name from the record.
            ReadName(cc, cc.record.name);
            Submit(cc);
            return;
        }
        case CHAR_CREATE_CHILD_REFUSED:
            if (notify.notifyId == UI_ERRORBOX_NOTIFY_AGAIN)
                Submit(cc);   // the refused name, as it was sent
            else if (notify.notifyId == UI_ERRORBOX_NOTIFY_CLOSED)
                EnablePages(cc, true);
            return;
        // Both answers end in failure: the character already exists at this point, so trying again
        // must not send another create request.
        case CHAR_CREATE_CHILD_PLAY_ERROR:
            if (notify.notifyId == UI_ERRORBOX_NOTIFY_CLOSED ||
                notify.notifyId == UI_ERRORBOX_NOTIFY_AGAIN)
                FrameMsgNotify(cc.frameId, CHAR_CREATE_NOTIFY_PLAY_FAILED, 0, 0);
            return;
        default:
            return;
    }
}

}   // namespace

// Saves the slot order with the new character inserted at its place by name. Slots are stored as
// slot + 1, two to a UTF-16 unit, low byte first, so a zero can mark the end. Slots 0 and 2 with
// new slot 1 between them give bytes 1, 2, 3, padded to 4 and stored as 0x0201, 0x0003, 0.
void CharCreateInsertSlotOrder(const char16_t* name, uint32_t creationSlot) {
    ASSERT(name);
    // The account's characters in name order, each with its saved slot; characters the saved
    // order does not reach take the free slots, so the order is complete before it grows.
    TArray<CharSelectSlot> list;
    uint32_t count = 0;
    CharSelectBuildList(&list, &count, nullptr);
    (void)CharSelectApplySavedOrder(&list);
    uint32_t position = 0;
    // Counts the names that sort before or equal to the new one, so the new entry goes after an
    // equal name.
    while (position < count && StrCmp(list[position].characterInfo.name, name, GC_NAME_CHARS) <= 0)
        ++position;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i)
        bytes.push_back(uint8_t(list[i].index + 1));
    // The clamp keeps the byte from wrapping to 0, the end mark: slot 300 is stored as 255.
    bytes.insert(bytes.begin() + position, uint8_t(std::min<uint32_t>(creationSlot, 0xfe) + 1));
    // The limit leaves one unit of PREF_STRING_CHARS for the terminator; entries past it, the last
    // by name, are dropped.
    bytes.resize(std::min<size_t>(bytes.size(), CHAR_CREATE_SLOT_ORDER_BYTES));
    // Rounds to an even size with at least one zero byte: 3 bytes become 4, and 4 become 6.
    bytes.resize((bytes.size() + 2) & ~size_t(1), 0);   // room for the zero end
    std::vector<char16_t> text(bytes.size() / 2 + 1, 0);
    for (size_t i = 0; i < bytes.size() / 2; ++i)
        text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    PrefSetString(PREF_STRING_SLOT_ORDER, text.data());
}

// The first switch handles messages that can arrive without frame data; the second runs only when
// the data exists. Messages that break out of the second still reach the default procedure, while
// those returning 0 stop here.
uint32_t CharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* cc = hdr->param ? static_cast<CharCreateFrame*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            // The frame covers the whole screen over the pregame's scene, in which the character
            // stands: the default build's grey would lie over all of it and dim it.
            return 0;
        case FRAME_MSG_CREATE: {
            const auto* param = *static_cast<const UiCharCreateParam* const*>(payload);
            ASSERT_TEXT(param, "createParam");
            cc = new CharCreateFrame;
            *hdr->param = cc;
            cc->frameId = hdr->frameId;
            cc->m_context = CrContextCreate();
            // CharCreateGetContext reads the context back from here, so the user data must stay
            // this pointer.
            FrameSetUserData(cc->frameId, reinterpret_cast<uintptr_t>(cc->m_context));
            CrContextInit(cc->m_context, param->pregame);
            if (param->pvp)
                CrContextBeginPvp(cc->m_context);
            else
                CrContextBeginNormal(cc->m_context);
            UiIconInitOverlays();
            // The doll is created whatever the starting state. ShowPages then finds it and hides
            // it unless the state is 3, 4 or 5.
            FrameCreate(cc->frameId, 0, CHAR_CREATE_CHILD_DOLL, CrAppearanceDollProc, cc->m_context,
                        s_pages[CHAR_CREATE_CHILD_DOLL].name);
            ShowPages(*cc);
            // Registered after the first ShowPages, which is therefore called directly and does
            // not wait for a state message.
            for (uint32_t msgId : s_registered)
                FrameMsgRegister(cc->frameId, msgId);
            return FrameDefProc(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY:
            if (cc) {
                CpsReleaseAll();
                UiIconShutdown();
                ASSERT_TEXT(cc->m_context, "m_context");
                CrContextDestroy(cc->m_context);
                // The slot is cleared after the delete, so a later message finds no data and goes
                // to the default procedure.
                delete cc;
                *hdr->param = nullptr;
            }
            return FrameDefProc(hdr, payload, out);
        default:
            break;
    }
    if (!cc)
        return FrameDefProc(hdr, payload, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChildNotify(*cc, *static_cast<const FrameNotify*>(payload));
            return 0;
        // Advances the context at the start of a render, then lets the default procedure have the
        // message too.
        case FRAME_MSG_RENDER_BEGIN:
            CrContextTick(cc->m_context);
            break;
        case FRAME_MSG_APP_EVENT:
            PlayReply(*cc, *static_cast<const FrameMsgAppEvent*>(payload));
            return 0;
        case UI_MSG_MISSION_CHAR_CREATED:
            Accept(*cc, *FrameBroadcastRead<UI_MSG_MISSION_CHAR_CREATED>(payload));
            return 0;
        case UI_MSG_MISSION_CHAR_REFUSED:
            Refused(*cc, FrameBroadcastRead<UI_MSG_MISSION_CHAR_REFUSED>(payload)->value);
            return 0;
        case UI_MSG_PROFESSIONS: {
            const CharCliMsgProfessions* prof = FrameBroadcastRead<UI_MSG_PROFESSIONS>(payload);
            // Other agents' profession changes are broadcast as well and must not alter the
            // character being made.
            if (prof->agent == CharCliAgentGetControlled())
                CrContextSetProfession(cc->m_context, prof->primary);
            return 0;
        }
        case ITEM_UI_MSG_ITEM_NEW:
        case ITEM_UI_MSG_ITEM_GONE:
        case ITEM_UI_MSG_PAIR:
        case ITEM_UI_MSG_ITEM_SAME:
            CrContextOnItemMessage(cc->m_context, hdr->msgId, payload);
            return 0;
        case CR_MSG_STATE:
            ShowPages(*cc);
            return 0;
        case CR_MSG_READY:
            // The State page is shown in every state, so its enabled flag tells whether the pages
            // are locked by a request. While they are, the button is left alone, and EnablePages
            // checks readiness again when it unlocks them.
            if (const FrameId create = FrameGetChild(cc->frameId, CHAR_CREATE_CHILD_CREATE))
                if (FrameIsEnabled(FrameGetChild(cc->frameId, CHAR_CREATE_CHILD_STATE)))
                    FrameEnable(create, CrContextIsReady(cc->m_context) ? 1 : 0);
            return 0;
        // Answers 1 once Cancel has been pressed and 0 before; a null out gets no answer.
        case UI_MSG_GAME_LEAVE_QUERY:
            if (out)
                *FrameBroadcastReadOut<UI_MSG_GAME_LEAVE_QUERY>(out) =
                    (cc->flags & CHAR_CREATE_FLAG_CANCELLED) ? 1 : 0;
            return 0;
        // Answers 1 while the play reply is awaited, otherwise 0.
        case UI_MSG_GAME_CLOSE_QUERY:
            if (out)
                *FrameBroadcastReadOut<UI_MSG_GAME_CLOSE_QUERY>(out) =
                    (cc->flags & CHAR_CREATE_FLAG_WAITING) ? 1 : 0;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// The class test comes first because another class's user data would be misread as a context. Both
// procedures count, since a frame may be created with either.
CrContext* CharCreateGetContext(FrameId frame) {
    if (!FrameHasClass(frame, CharCreateProc) && !FrameHasClass(frame, UiCharCreateProc))
        return nullptr;
    return reinterpret_cast<CrContext*>(FrameGetUserData(frame));
}

uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CharCreateProc(hdr, payload, out);
}
