// The page mechanism shared by the account creation wizard and the account edit.
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/text/Text.h"
#include "qv/ui/account/ActPageInt.h"
#include "qv/ui/account/ActWizard.h"
#include "qv/ui/controls/UiArt.h"

namespace {

constexpr float ACT_PAGE_FADE_SECONDS = 0.25f;
constexpr uint32_t ACT_SMALL_TEXT_STYLE = 8;
constexpr uint32_t ACT_BANNER_TEX_OP = 7;
constexpr uint32_t ACT_BANNER_TEX_ARGS = 18;

// Border, banner, depth and small text are applied once, on creation; a child found again is
// merely shown, so whatever it holds is kept.
FrameId ActPageShowRow(FrameId frame, const ActPageRow& row) {
    FrameId child = FrameGetChild(frame, row.code);
    if (!child) {
        const char16_t* param = row.textId ? TextEncode(row.textId) : nullptr;
        child = FrameCreate(frame, row.styles, row.code, row.proc, const_cast<char16_t*>(param),
                            row.name);
        if (row.flags & ACT_ROW_BANNER)
            FramePushClass(child, ActBannerProc, row.bannerFlags);
        if (row.flags & ACT_ROW_BORDER)
            FramePushClass(child, UiArtBorderProc, 0);
        FrameSetDepth(child, row.depth);
        if (row.flags & ACT_ROW_SMALL_TEXT)
            CtlMsgSendValue(child, CTLTEXT_MSG_SET_FONT_FLAGS, ACT_SMALL_TEXT_STYLE);
    }
    FrameShow(child, 1);
    return child;
}

}   // namespace

void ActPageRefresh(FrameId frame, const UiInterfaceState& machine, const ActPageRow* rows,
                    uint32_t rowCount, const ActPageState* states, uint32_t titleCode) {
    const uint32_t state = machine.GetCurrent();
    ASSERT_TEXT(machine.ValidateState(state), "m_state.ValidateState(state)");
    ASSERT(states[state].form);   // a state the window's table has no page for
    const bool hasPrev = machine.GetPrev() != UiInterfaceState::NONE;
    const bool hasNext = machine.GetNext() != UiInterfaceState::NONE;
    for (uint32_t i = 0; i < rowCount; ++i) {
        const ActPageRow& row = rows[i];
        // A row with states 0x6 belongs to states 1 and 2; with ACT_ROW_NEEDS_PREV it is still
        // hidden in whichever of them has no previous state.
        const bool shown =
            (row.states & ActStateBit(state)) && (hasPrev || !(row.flags & ACT_ROW_NEEDS_PREV));
        if (!shown) {
            // A row that has not been made yet is left unmade: there is nothing to hide.
            if (const FrameId child = FrameGetChild(frame, row.code))
                FrameShow(child, 0);
            continue;
        }
        const FrameId child = ActPageShowRow(frame, row);
        // A focus already inside the row is left alone, so a repeated refresh does not pull it
        // from the control the player is in.
        if ((row.flags & ACT_ROW_FOCUS) && !FrameIsAncestor(child, FrameKeyGetFocus()))
            FrameKeySetFocus(child);
        // Set both ways on every refresh, which also overrides an earlier ActPageEnableRows for
        // this row; other rows keep the enabled state that call gave them.
        if (row.flags & ACT_ROW_NEEDS_NEXT)
            FrameEnable(child, hasNext ? 1 : 0);
    }
    if (const FrameId title = FrameGetChild(frame, titleCode))
        FrameMsgSend(title, CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(TextEncode(states[state].titleTextId)), nullptr);
    // Comes last, when every row shown in this state has been made.
    FrameApplyForm(frame, states[state].form);
}

void ActPageEnableRows(FrameId frame, const ActPageRow* rows, uint32_t rowCount, uint32_t enable) {
    for (uint32_t i = 0; i < rowCount; ++i)
        if (const FrameId child = FrameGetChild(frame, rows[i].code))
            FrameEnable(child, enable);
}

uint32_t ActPageResultError(const FrameMsgAppEvent* reply) {
    // Copied bytewise, so the record needs no alignment; without data the result is 0, the same as
    // for a record that starts with 0.
    uint32_t error = 0;
    if (reply->data && reply->bytes >= sizeof error)
        memcpy(&error, reply->data, sizeof error);
    return error;
}

void ActPageDestroyChild(FrameId parent, uint32_t code) {
    const FrameId child = FrameGetChild(parent, code);
    if (child && !FrameIsDestroying(child))
        FrameDestroy(child);
}

void ActPageClose(FrameId frame) {
    // The frame lives on until the fade has ended, so the notification below goes out at the start
    // of the fade and not after it.
    FrameFade(frame, 1, 0, ACT_PAGE_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
    FrameMsgNotify(frame, ACT_WIZARD_NOTIFY_CLOSED, 0, 0);
}

uint32_t ActBannerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    constexpr float BANNER_HEIGHT = 380, RIGHT_GAP = 8;
    constexpr uint32_t LAYER = 1;
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & (1u << LAYER)) {
            const float w = params->clientSize.x, h = params->clientSize.y;
            // y grows upwards, so this is the top 380 of the client area: 600 by 500 gives x 0 to
            // 592 and y 120 to 500.
            const RectF rect = {0, h - BANNER_HEIGHT, w - RIGHT_GAP, h};
            // classFlags are the ones this class was pushed with, for a page row its bannerFlags.
            const uint32_t art = (hdr->classFlags & ACT_BANNER_SECOND_ART) ? ACT_ART_BANNER_SECOND
                                                                           : ACT_ART_BANNER_FIRST;
            const uint32_t dims[2] = {256, 256}, pos[2] = {0, 0};
            FrameContentAddArt(hdr->frameId, &rect, UiArtPath(art).path, dims, pos, dims,
                               ACT_BANNER_TEX_OP, ACT_BANNER_TEX_ARGS, LAYER, nullptr);
        }
    }
    // Passed on in every case, so the class beneath still handles the message after the banner is
    // added.
    return FrameMsgCallBase(hdr, payload, out);
}
