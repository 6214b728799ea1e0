// The creation state bar: one button per creation state, the current one wide with its name on a
// highlight, those before it marked done; a click jumps to its state. It also tells the pregame
// scene which camera suits the state.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/pregame/UiPregame.h"

namespace {

// Shows the creation steps as a row of buttons and keeps them, and the pregame camera, in step
// with the context. A click writes the new state to the context; Update then reads it back and
// sends the number to every button, which compares it with its own state to choose its look and
// width. Creation messages about state or profession lead to the same Update. The bar and each
// button own a small heap record, made on create and deleted on destroy, so every handler has to
// allow for its absence.
constexpr uint32_t LAYOUT_TYPES = 3;
constexpr float CR_STATE_DISC = 32.0f;
constexpr float CR_STATE_BAR_HEIGHT = 64.0f;
constexpr uint32_t CR_STATE_ART_DISCS = 144533;   // 2 x 2 images of 32 x 32
constexpr uint32_t CR_STATE_ART_HIGHLIGHT = 164424;
constexpr uint32_t CR_STATE_IMAGE_DONE = 1;
constexpr uint32_t CR_STATE_IMAGE_DISC = 2;
constexpr uint32_t CR_STATE_TEX_OP = 7, CR_STATE_TEX_ARGS = 18;
constexpr uint32_t CR_STATE_LABEL = 1;

// The pregame scene's camera modes.
enum : uint32_t {
    PREGAME_MODE_LOGIN = 0,
    PREGAME_MODE_CREATE_OVERVIEW = 1,
    PREGAME_MODE_CREATE_CLOSEUP = 2,
    PREGAME_MODE_CHAR_SELECT = 3,
};

// Label text ids indexed by state; they are not in numeric order, so they have to move along with
// the states.
constexpr uint32_t s_labels[CREATE_STATES] = {348, 349, 351, 346, 347, 350};

// Read by CrStateFrameProc while the button is being created and not kept, so the bar can pass a
// local.
struct CrStateButtonParam {
    uint32_t state;
    uint32_t layoutType;
};

struct CrStateBar {
    CrContext* context = nullptr;
    // Once set it stays set for the life of the bar, even when the player goes back to an earlier
    // state.
    bool customised = false;   // states 3 to 5 were shown
};

struct CrStateButton {
    // The starting value equals no button's state, so no button counts as current until the bar
    // has sent CR_STATE_MSG_CURRENT.
    uint32_t current = CREATE_STATES;
    uint32_t layoutType = 0;
    uint32_t state = 0;
};

FrameId Label(FrameId button) {
    return FrameGetChild(button, CR_STATE_LABEL);
}

// Pushes the context's state to the buttons and the pregame scene. A state out of range changes
// nothing. All the buttons must exist already, so the bar calls this after creating them.
void Update(FrameId bar, CrStateBar& self) {
    const uint32_t state = CrContextGetState(self.context);
    if (state >= CREATE_STATES)
        return;
    for (uint32_t i = 0; i < CREATE_STATES; ++i) {
        const FrameId button = FrameGetChild(bar, i);
        ASSERT_TEXT(button, "stateFrame");
        FrameMsgSend(button, CR_STATE_MSG_CURRENT, FrameMsgWord(state), nullptr);
    }
    // The current button is wider than the others, so a change of state moves its neighbours as
    // well.
    FrameInvalidateLayout(bar);
    uint32_t mode;
    switch (state) {
        case 3:
            mode = PREGAME_MODE_CREATE_CLOSEUP;
            break;
        case 4:
            mode = PREGAME_MODE_CREATE_OVERVIEW;
            break;
        case 5:
            mode = PREGAME_MODE_CHAR_SELECT;
            break;
        default:
            // The states before 3 depend on history: state 0 at first gives the login camera, but
            // after a visit to state 3 going back to 0 gives the character select camera.
            mode = self.customised ? PREGAME_MODE_CHAR_SELECT : PREGAME_MODE_LOGIN;
            break;
    }
    if (state >= 3)
        self.customised = true;
    // The scene is optional; without it the buttons are still up to date.
    if (const FrameId pregame = CrContextGetPregameFrame(self.context))
        FrameMsgSend(pregame, UI_PREGAME_MSG_SET_MODE, FrameMsgWord(mode), nullptr);
}

// Images are numbered row by row in a 64 by 64 art with two columns: image 1 starts at (32, 0) and
// image 2 at (0, 32).
void DrawImage(FrameId frame, const RectF& rect, uint32_t image, uint32_t layer) {
    const uint32_t art[2] = {64, 64};
    const uint32_t pos[2] = {(image % 2) * 32, (image / 2) * 32};
    const uint32_t dims[2] = {32, 32};
    FrameContentAddArt(frame, &rect, UiArtPath(CR_STATE_ART_DISCS).path, art, pos, dims,
                       CR_STATE_TEX_OP, CR_STATE_TEX_ARGS, layer, nullptr);
}

// The current state's highlight: a 16-unit left cap, a middle as wide as the label plus 16 and a
// right cap to the button's right edge.
void DrawCurrent(FrameId frame, const FrameContentLayersParams& params) {
    const RectF& client = params.clientRect;
    const FrameId label = Label(frame);
    // Without a label the width counts as 0, which leaves a middle part of 16.
    const float labelWidth = label ? FrameGetFrameRect(label).x1 - FrameGetFrameRect(label).x0 : 0;
    const uint32_t art[2] = {256, 64};
    // With a client from 0 to 150 and a label of 100, the left cap is 0 to 16, the middle 16 to
    // 132 and the right cap 132 to 150. The minimum keeps the middle from running past a narrower
    // button.
    const float x1 = client.x0 + 16.0f, x2 = std::min(client.x1, x1 + labelWidth + 16.0f);
    const RectF parts[3] = {{client.x0, client.y0, x1, client.y1},
                            {x1, client.y0, x2, client.y1},
                            {x2, client.y0, client.x1, client.y1}};
    // The three slices meet in the art: 4 to 127, 127 to 129 and 129 to 252. The middle is 2
    // texels wide and is stretched to the length of the label.
    const uint32_t positions[3][2] = {{4, 1}, {127, 1}, {129, 1}};
    const uint32_t sizes[3][2] = {{123, 62}, {2, 62}, {123, 62}};
    for (uint32_t i = 0; i < 3; ++i) {
        // A part squeezed to no width, such as the right cap of a button that just fits its label,
        // is left out.
        if (parts[i].x1 <= parts[i].x0)
            continue;
        FrameContentAddArt(frame, &parts[i], UiArtPath(CR_STATE_ART_HIGHLIGHT).path, art,
                           positions[i], sizes[i], CR_STATE_TEX_OP, CR_STATE_TEX_ARGS, 0, nullptr);
    }
}

}   // namespace

uint32_t CrStateFrameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* self = hdr->param ? static_cast<CrStateButton*>(*hdr->param) : nullptr;
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            // The payload holds a pointer to the parameter, hence the double indirection.
            const auto* param = *static_cast<const CrStateButtonParam* const*>(payload);
            ASSERT_TEXT(param && param->state < CREATE_STATES, "createParam.state < CREATE_STATES");
            ASSERT_TEXT(param->layoutType < LAYOUT_TYPES, "createParam.layoutType < LAYOUT_TYPES");
            self = new CrStateButton;
            self->state = param->state;
            self->layoutType = param->layoutType;
            *hdr->param = self;
            const FrameId label =
                FrameCreate(frame, 0x20300, CR_STATE_LABEL, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(s_labels[param->state])), nullptr);
            FrameSetTextStyle(label, 7);
            // Hidden until the bar names this button's state as the current one.
            FrameShow(label, 0);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete self;
            // Cleared so that a later message finds no record instead of a deleted one.
            if (hdr->param)
                *hdr->param = nullptr;
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            if (!self)
                break;
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The current button shows the highlight in place of the disc, and has no done mark.
            if (self->current == self->state) {
                if (params->layers & 1)
                    DrawCurrent(frame, *params);
                break;
            }
            // Centres the disc in the client area: in a button 64 wide it runs from 16 to 48.
            const RectF& c = params->clientRect;
            const float x = (c.x0 + c.x1 - CR_STATE_DISC) / 2,
                        y = (c.y0 + c.y1 - CR_STATE_DISC) / 2;
            const RectF disc = {x, y, x + CR_STATE_DISC, y + CR_STATE_DISC};
            if (params->layers & 1)
                DrawImage(frame, disc, CR_STATE_IMAGE_DISC, 0);
            // The done mark goes on the second layer, over the disc. With state 3 current, buttons
            // 0, 1 and 2 get it.
            if ((params->layers & 2) && self->state < self->current)
                DrawImage(frame, disc, CR_STATE_IMAGE_DONE, 1);
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            if (const FrameId label = Label(frame)) {
                const Vector2 size = FrameGetIdealSizeUnbounded(label);
                const Vector2 pos = {(layout->clientW - size.x) / 2,
                                     (layout->clientH - CR_STATE_DISC) / 2 + 9};
                FrameSetRect(label, &pos, &size);
            }
            // The highlight is measured from the label's rectangle, so it has to be drawn again
            // once the label has been placed.
            FrameContentInvalidate(frame);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            // A disc of 32, and for the current button the label's width on top: a label of 70
            // makes it 102 wide.
            Vector2 size = {CR_STATE_DISC, CR_STATE_DISC};
            if (self && self->current == self->state)
                if (const FrameId label = Label(frame))
                    size.x += FrameGetIdealSizeUnbounded(label).x;
            if (query->size)
                *query->size = size;
            return 0;
        }
        case CR_STATE_MSG_CURRENT:
            if (!self)
                break;
            self->current = FrameMsgValue(payload);
            if (const FrameId label = Label(frame))
                FrameShow(label, self->current == self->state ? 1 : 0);
            FrameContentInvalidate(frame);
            // Becoming current, or ceasing to be, changes the ideal width reported above, so the
            // size must be asked for again.
            FrameInvalidateSize(frame);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t CrStateProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* self = hdr->param ? static_cast<CrStateBar*>(*hdr->param) : nullptr;
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            self = new CrStateBar;
            self->context = *static_cast<CrContext* const*>(payload);
            ASSERT_TEXT(self->context, "msg.createParam");
            *hdr->param = self;
            for (uint32_t i = 0; i < CREATE_STATES; ++i) {
                // The button's child code is its state number; clicks and Update both rely on
                // that.
                CrStateButtonParam param = {i, 1};
                const FrameId button = FrameCreate(frame, FRAME_STYLE_SIZE_LAYOUTS_PARENT, i,
                                                   CrStateFrameProc, &param, nullptr);
                FrameSetTextStyle(button, 8);
            }
            // Gives the new buttons their first state, as they do not read the context themselves.
            Update(frame, *self);
            FrameMsgRegister(frame, CR_MSG_PROFESSION);
            FrameMsgRegister(frame, CR_MSG_STATE);
            FrameSetDepth(frame, 1);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete self;
            if (hdr->param)
                *hdr->param = nullptr;
            break;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            if (params->layers & 1) {
                const RectF& c = params->clientRect;
                // The strip of 64 at the y1 edge, the same one the layout places the buttons in.
                const RectF bar = {c.x0, c.y1 - CR_STATE_BAR_HEIGHT, c.x1, c.y1};
                UiArtDrawLogo(frame, &bar, 0);
            }
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // The range check matters because the child code is used directly as the new state.
            if (!self || notify->notifyId != FRAME_NOTIFY_CLICKED ||
                notify->childCode >= CREATE_STATES)
                break;
            // A null pointer counts as a plain click; a value other than 0 behind it makes the bar
            // ignore the notification.
            const auto* click = reinterpret_cast<const uint32_t*>(notify->p1);
            if (click && *click != 0)
                break;
            CrContextSetState(self->context, notify->childCode);
            // Reads the state back from the context, so the buttons show what it holds and not
            // merely what was clicked.
            Update(frame, *self);
            UiPlaySound(UiArtPath(CHAR_CREATE_SOUND_STEP).path, nullptr);
            return 0;
        }
        // Works in two passes, because the starting x depends on the total width. Five discs of 32
        // and a current button of 102 make 262, so in a client 800 wide the row starts at 269.
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            Vector2 sizes[CREATE_STATES];
            float sum = 0;
            for (uint32_t i = 0; i < CREATE_STATES; ++i) {
                const FrameId button = FrameGetChild(frame, i);
                ASSERT_TEXT(button, "stateFrames[state]");
                const Vector2 max = {layout->clientW, layout->clientH};
                sizes[i] = FrameGetIdealSize(button, &max);
                sum += sizes[i].x;
            }
            // Turns negative when the row is wider than the client, which then overhangs equally
            // at both ends.
            float x = (layout->clientW - sum) / 2;
            for (uint32_t i = 0; i < CREATE_STATES; ++i) {
                // Centres each button in the 64-high strip: one of height 32 lies 16 inside it, at
                // clientH - 48.
                const Vector2 pos = {x, layout->clientH - CR_STATE_BAR_HEIGHT +
                                            (CR_STATE_BAR_HEIGHT - sizes[i].y) / 2};
                FrameSetRect(FrameGetChild(frame, i), &pos, &sizes[i]);
                x += sizes[i].x;
            }
            return 0;
        }
        case CR_MSG_PROFESSION:
        case CR_MSG_STATE:
            if (self)
                Update(frame, *self);
            // Handled here in full and not passed on to the default procedure.
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
