// The vote dialog, in which the player starts a vote against a party member for one of six
// reasons, and the announcement dialog, which shows a server's text in a scrolling view.
//
// The reason the dialog ticks is the one it sends: a stored reason the dialog cannot offer (out
// of range, or the leech reason while leech is not allowed) is shown and sent as reason 2,
// while the preference keeps what the player chose last.
#include <algorithm>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/social/GmSocial.h"

namespace {

// Builds two dialogs from child frames. In the vote dialog a reason button's child code is its
// index in s_reasons; a click stores that entry's reason as the preference, and ShowChosenReason
// then reads the preference back and settles which button is ticked, which description is shown
// and which reason m_tickedReason holds for sending. The vote button sends that reason with the
// copied name and closes the dialog. Its picture comes from a shared image list, made and released
// by messages to the frame proc. The announcement has no instance class: its proc just creates a
// text view.
constexpr uint32_t CHAR_VOTES = 6;
constexpr uint32_t CHAR_VOTE_LEECH = 3;
// Must be a reason whose button stays enabled; OnCreate disables just the leech button, so 2
// qualifies.
constexpr uint32_t VOTE_REASON_FALLBACK = 2;
constexpr uint32_t PREF_VALUE_VOTE_REASON = 29;

enum : uint32_t {
    // The six reason buttons must hold codes 0 to 5, because the code indexes s_reasons and
    // ButtonOfReason's result is used as a child code.
    VOTE_CHILD_REASON_FIRST = 0,
    VOTE_CHILD_CANCEL = 6,
    VOTE_CHILD_VOTE = 7,
    VOTE_CHILD_PICTURE = 8,
    VOTE_CHILD_DESCRIPTION = 9,
    VOTE_CHILD_QUESTION = 10,

    VOTE_REASON_STYLES = 0x40300,
    VOTE_CANCEL_STYLES = 0x22300,
    VOTE_BUTTON_STYLES = 0x20300,
    VOTE_TEXT_STYLES = 0x300,

    VOTE_ART_IMAGES = 144535,   // 256 by 64: four 64 by 64 images
    VOTE_PICTURE_IMAGE = 1,

    VOTE_TEXT_CANCEL = 24,
    TEXT_VOTE = 77606,
    TEXT_QUESTION = 77607,
    TEXT_LEECH_NOT_ALLOWED = 77612,

    TIP_PLACEMENT = 10,
    TIP_ALIGNMENT = 5,
};

struct VoteReason {
    uint32_t reason;
    uint32_t title;
    uint32_t description;
};
// In screen order: button n stands for s_reasons[n].reason.
constexpr VoteReason s_reasons[CHAR_VOTES] = {
    {2, 77613, 77614}, {1, 77610, 77611}, {4, 77617, 77618},
    {0, 77608, 77609}, {5, 83740, 83741}, {3, 77615, 77616},
};

// Screen order differs from reason order, so reason 3 gives button 5 and reason 4 gives button 2.
// The table holds 0 to 5 once each; a larger reason returns CHAR_VOTES, which is also the cancel
// button's code, so callers must check the range first.
uint32_t ButtonOfReason(uint32_t reason) {
    for (uint32_t button = 0; button < CHAR_VOTES; ++button)
        if (s_reasons[button].reason == reason)
            return button;
    return CHAR_VOTES;
}

HFrameImageList s_voteImages;

class CVoteDlg : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* create = static_cast<const GmVoteCreate*>(createParam);
        ASSERT_TEXT(create && create->name, "create.name");
        m_name = create->name;
        const FrameId self = ThisFrame();
        const CtlImageListImage picture = {s_voteImages, VOTE_PICTURE_IMAGE};
        FrameCreate(self, VOTE_TEXT_STYLES, VOTE_CHILD_PICTURE, CtlImageListProc,
                    s_voteImages ? const_cast<CtlImageListImage*>(&picture) : nullptr, nullptr);
        FrameCreate(self, VOTE_TEXT_STYLES, VOTE_CHILD_QUESTION, CtlTextMlProc,
                    const_cast<char16_t*>(
                        TextEncodeParams(TEXT_QUESTION, TEXT_PARAM_STR_FIRST, m_name.c_str(), 0)),
                    nullptr);
        for (uint32_t button = 0; button < CHAR_VOTES; ++button)
            FrameCreate(self, VOTE_REASON_STYLES, VOTE_CHILD_REASON_FIRST + button, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(s_reasons[button].title)), nullptr);
        if (!create->leechAllowed) {
            const FrameId leech = FrameGetChild(self, ButtonOfReason(CHAR_VOTE_LEECH));
            FrameEnable(leech, 0);
            const char16_t* tip = TextEncode(TEXT_LEECH_NOT_ALLOWED);
            // The size is in bytes: a coded string of 5 words gives 5 * 2 = 10.
            FrameSetTip(leech, 0, UiTipTextProc, const_cast<char16_t*>(tip),
                        TextCodedWords(tip) * sizeof(char16_t));
            const Vector2 noOffset = {0, 0};
            FrameSetTipPlacement(leech, TIP_PLACEMENT, TIP_ALIGNMENT, &noOffset);
        }
        FrameCreate(self, VOTE_TEXT_STYLES, VOTE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr,
                    nullptr);
        // Needs the reason buttons and the description to exist, and the leech button to have its
        // final state.
        ShowChosenReason();
        FrameCreate(self, VOTE_CANCEL_STYLES, VOTE_CHILD_CANCEL, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(VOTE_TEXT_CANCEL)), nullptr);
        FrameCreate(self, VOTE_BUTTON_STYLES, VOTE_CHILD_VOTE, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(TEXT_VOTE)), nullptr);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify->childCode < CHAR_VOTES) {
            // Stores the reason and not the button's index: button 0 stores 2. The tick follows
            // from reading it back, so opening and clicking share one path.
            PrefSetValue(PREF_VALUE_VOTE_REASON, s_reasons[notify->childCode].reason);
            ShowChosenReason();
        } else if (notify->childCode == VOTE_CHILD_CANCEL) {
            FrameClose(ThisFrame());
        } else if (notify->childCode == VOTE_CHILD_VOTE) {
            CharCliGetScreens().CharCliVote(m_name.c_str(), m_tickedReason);
            FrameClose(ThisFrame());
        }
    }

    // Settles the width first, because the heights of wrapped texts depend on it. With a font
    // height of 14, h is 7; if no child needs more than 450, the result is 450 + 7 + 56 = 513
    // wide.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const float h = HalfFont();
        float w = 450;
        for (uint32_t button = 0; button < CHAR_VOTES; ++button)
            w = std::max(w, Ideal(VOTE_CHILD_REASON_FIRST + button, 0).x + 4 * h);
        w = std::max(w, Ideal(VOTE_CHILD_CANCEL, 0).x + Ideal(VOTE_CHILD_VOTE, 0).x + h);
        float height = Ideal(VOTE_CHILD_QUESTION, w + h).y;
        for (uint32_t button = 0; button < CHAR_VOTES; ++button)
            height += Ideal(VOTE_CHILD_REASON_FIRST + button, w + h).y;
        height += std::max(80.0f, Ideal(VOTE_CHILD_DESCRIPTION, w).y);
        height += Ideal(VOTE_CHILD_VOTE, 0).y + 3 * h;
        *query->size = {w + h + 56, height};
    }

    // Cuts one rectangle from the top down, so the calls must stay in screen order. With h taken
    // once after the question and again before each button, the first button gets a gap of 2 * h
    // and the others h.
    void OnResize(FrameMsgLayout* layout) override {
        const float h = HalfFont();
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        Place(VOTE_CHILD_PICTURE, 0x86, &margins);
        FrameMarginsShrink(2 * h, FRAME_MARGINS_LEFT, &margins);
        Place(VOTE_CHILD_QUESTION, 0x130, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        for (uint32_t button = 0; button < CHAR_VOTES; ++button) {
            FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
            Place(VOTE_CHILD_REASON_FIRST + button, 0x130, &margins);
        }
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        Place(VOTE_CHILD_DESCRIPTION, 0x130, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
        Place(VOTE_CHILD_CANCEL, 0x89, &margins);
        FrameMarginsShrink(h, FRAME_MARGINS_RIGHT, &margins);
        Place(VOTE_CHILD_VOTE, 0x89, &margins);
    }

private:
    // Ticks the stored reason's button and shows its description; a reason the dialog does not
    // offer ticks reason 2 in its place.
    void ShowChosenReason() {
        const FrameId self = ThisFrame();
        uint32_t reason = PrefGetValue(PREF_VALUE_VOTE_REASON);
        if (reason >= CHAR_VOTES) {
            LogMsg(2, "Vote: stored reason %u is none, reason %u shown", reason,
                   VOTE_REASON_FALLBACK);
            reason = VOTE_REASON_FALLBACK;
        }
        uint32_t button = ButtonOfReason(reason);
        // The button's enabled state is the dialog's one record that leech is not allowed. With 3
        // stored and leech disabled, button 5 is found disabled, and reason 2 on button 0 takes
        // its place.
        if (!FrameIsEnabled(FrameGetChild(self, button))) {
            ASSERT_TEXT(reason == CHAR_VOTE_LEECH, "reason == CHAR_VOTE_LEECH");
            reason = VOTE_REASON_FALLBACK;
            button = ButtonOfReason(reason);
        }
        m_tickedReason = reason;
        // Sets all six, so the previous tick goes and exactly one remains.
        for (uint32_t other = 0; other < CHAR_VOTES; ++other)
            CtlMsgSet71(FrameGetChild(self, other), other == button ? 1u : 0u);
        CtlTextMlSetCodedText(FrameGetChild(self, VOTE_CHILD_DESCRIPTION),
                              TextEncode(s_reasons[button].description));
    }

    float HalfFont() const { return FrameGetFontHeight(ThisFrame()) / 2; }

    // The child's ideal size in the given width (0: as wide as it likes).
    Vector2 Ideal(uint32_t code, float width) const {
        const FrameId child = FrameGetChild(ThisFrame(), code);
        if (!child)
            return {0, 0};
        if (width <= 0)
            return FrameGetIdealSizeUnbounded(child);
        // The height limit is large enough to leave the height free in practice, so it follows
        // from the width.
        const Vector2 max = {width, 1e6f};
        return FrameGetIdealSize(child, &max);
    }

    void Place(uint32_t code, uint32_t flags, RectF* margins) const {
        if (const FrameId child = FrameGetChild(ThisFrame(), code))
            FrameMarginsPlace(child, flags, margins, nullptr);
    }

    // Copied, because the vote is sent long after the opening call, with which the create
    // parameter's lifetime ends.
    std::u16string m_name;
    uint32_t m_tickedReason = VOTE_REASON_FALLBACK;
};

}   // namespace

uint32_t VoteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE: {
            // The list is made once for the class and shared by its dialogs; a second creation
            // without a release between would lose the first handle.
            ASSERT_TEXT(!s_voteImages, "!s_imageList");
            const uint32_t imgDims[2] = {64, 64}, artDims[2] = {256, 64};
            s_voteImages =
                FrameImgListCreate(17, 7, 18, imgDims, artDims, UiArtPath(VOTE_ART_IMAGES).path, 4);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            // The handle may be null if no list was made; clearing it afterwards lets the next
            // first use pass its assert.
            if (s_voteImages)
                HandleRelease(s_voteImages);
            s_voteImages = nullptr;
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CVoteDlg>(hdr, payload, out);
}

uint32_t AnnouncementDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_CREATE: {
            // The message's payload points at the create parameter, so it takes two steps to reach
            // the text.
            const auto* text = static_cast<const char16_t*>(*static_cast<void**>(payload));
            ASSERT_TEXT(text, "msg.createParam");
            CtlViewChildDesc page = {0, CtlTextMlProc, const_cast<char16_t*>(text)};
            // The view is created before the base proc sees the create message.
            FrameCreate(hdr->frameId, 0x20080, 0, UiCtlViewProc, &page, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
