// The PvP/PvM choice page. It only asks: the pregame frame passes the chosen card on to the Game
// frame, which starts a normal creation for card 0 and a PvP creation for any other card.
#include "qv/ui/pregame/UiPvpPvm.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/text/Text.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Builds the page once and afterwards only translates what its children report into notifications
// for the parent frame. Create makes the title, the two buttons and the carousel, fills the
// carousel from s_cards and selects a first card. Input arrives in OnChildNotify: a card selection
// and the Next button both lead to Choose, while Back sends its own notification. The page stores
// no choice; Choose asks the carousel for the selected index each time. Row order in s_cards
// therefore fixes the index that the parent receives.
constexpr uint32_t PVP_PVM_STYLE_TITLE = 0x24000;
constexpr uint32_t PVP_PVM_STYLE_BACK = 0x22000;
constexpr uint32_t PVP_PVM_STYLE_NEXT = 0x24000;
constexpr int32_t PVP_PVM_CARDS_TEXT_STYLE = 9;
constexpr float PVP_PVM_BAR_HEIGHT = 64.0f;

struct CPvpPvmCard {
    uint32_t art;
    uint32_t text;
};
// A row's position is its card index, both when Create sets the text and when Choose reports the
// selection, so the rows must follow the order of the PVP_PVM_CARD_ values.
constexpr CPvpPvmCard s_cards[] = {
    {PVP_PVM_ART_PVM, PVP_PVM_TEXT_PVM},
    {PVP_PVM_ART_PVP, PVP_PVM_TEXT_PVP},
};
// Checks the count alone, 1 + 1 = 2 rows; two swapped rows would still compile.
static_assert(std::size(s_cards) == PVP_PVM_CARD_PVP + 1, "one row per card");

// The caller receives a reference of its own and has to release it, as Create does once the
// carousel has taken the card.
HGrMaterial UiPvpPvmMakeCardMaterial(uint32_t art) {
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(art).path, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(texture);
    const uint32_t op = GR_TEXOP_LOAD, layerFlags = 0x180;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x100, 0);
    HandleRelease(texture);   // the material holds its own reference
    ASSERT(material);
    return material;
}

class CUiPvpPvmPage : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override { Create(); }

    // The bar art across the top of the page.
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // Other layer passes leave here, so the bar is drawn only in a pass that has bit 0 set.
        if (!(params->layers & 1))
            return;
        const RectF& client = params->clientRect;
        // The top edge is y1, the larger value: with y0 = 0 and y1 = 600 the bar covers 536 to
        // 600.
        const RectF bar = {client.x0, client.y1 - PVP_PVM_BAR_HEIGHT, client.x1, client.y1};
        UiArtDrawLogo(ThisFrame(), &bar, 0);
    }

    // Hiding sends nothing; the fade starts over whenever the page is shown.
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameMsgSend(Cards(), UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }

    void OnChildNotify(const FrameNotify* notify) override;

private:
    // Looked up by child code on each use, so it has a carousel to find only after Create has made
    // it.
    FrameId Cards() const { return FrameGetChild(ThisFrame(), PVP_PVM_CHILD_CARDS); }
    void Create();
    void Choose();
};

void CUiPvpPvmPage::Create() {
    const FrameId frameId = ThisFrame();
    FrameCreate(frameId, PVP_PVM_STYLE_BACK, PVP_PVM_CHILD_BACK, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(PVP_PVM_TEXT_BACK)), u"Back");
    FrameCreate(frameId, PVP_PVM_STYLE_NEXT, PVP_PVM_CHILD_NEXT, UiCtlBtnProc,
                const_cast<char16_t*>(TextEncode(PVP_PVM_TEXT_NEXT)), u"Next");
    const FrameId title =
        FrameCreate(frameId, PVP_PVM_STYLE_TITLE, PVP_PVM_CHILD_TITLE, UiCtlTextProc,
                    const_cast<char16_t*>(TextEncode(PVP_PVM_TEXT_TITLE)), u"Title");
    FrameSetDepth(title, 1);

    UiCardSelectParams params = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};
    const FrameId cards = FrameCreate(frameId, FRAME_STYLE_FILL_PARENT, PVP_PVM_CHILD_CARDS,
                                      UiCardSelectProc, &params, nullptr);
    // The carousel fills the whole page and so overlaps the title and the buttons; its depth is
    // set apart from the title's 1 for that reason.
    FrameSetDepth(cards, -1);
    FrameSetTextStyle(cards, PVP_PVM_CARDS_TEXT_STYLE);

    for (uint32_t index = 0; index < std::size(s_cards); ++index) {
        UiCardSelectMsgAddCard card = {
            1, UiPvpPvmMakeCardMaterial(s_cards[index].art), {0.0f, 0.0f, 1.0f, 1.0f}};
        FrameMsgSend(cards, UI_CARDSELECT_MSG_ADD_CARD, &card, nullptr);
        HandleRelease(card.material);   // the carousel keeps its own
        // The text is addressed by index, so its card has to be added first. Index and position
        // agree because the loop fills a new carousel in row order.
        UiCardSelectMsgSetText text = {index, 0, cards, TextEncode(s_cards[index].text)};
        FrameMsgSend(cards, UI_CARDSELECT_MSG_SET_TEXT, &text, nullptr);
    }
    // Selects a card up front, so Next pressed straight away reports card 0.
    FrameMsgSend(cards, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(PVP_PVM_CARD_PVM), nullptr);
    FrameApplyForm(frameId, u"CharCreate-PvpPvm");
}

void CUiPvpPvmPage::Choose() {
    // Gives index a defined value in case the carousel writes no answer; whatever it holds is
    // passed on as it is.
    uint32_t index = UI_CARDSELECT_NONE;
    FrameMsgSend(Cards(), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &index);
    FrameMsgNotify(ThisFrame(), PVP_PVM_NOTIFY_CHOSEN, index, 0);
}

void CUiPvpPvmPage::OnChildNotify(const FrameNotify* notify) {
    const FrameId frameId = ThisFrame();
    switch (notify->childCode) {
        case PVP_PVM_CHILD_CARDS:
            // Selection notifications with p1 zero are ignored; the others count as a final
            // choice, just like Next.
            if (notify->notifyId == UI_CARDSELECT_NOTIFY_SELECT && notify->p1)
                Choose();
            break;
        case PVP_PVM_CHILD_BACK:
            // Disabled at once: the pregame frame destroys the page only later in this frame.
            if (notify->notifyId != FRAME_NOTIFY_EX || !FrameIsEnabled(frameId))
                break;
            FrameEnable(frameId, 0);
            FrameMsgNotify(frameId, PVP_PVM_NOTIFY_BACK, 0, 0);
            UiPlaySound(UiArtPath(PVP_PVM_SOUND_BUTTON).path, nullptr);
            break;
        case PVP_PVM_CHILD_NEXT:
            // Back disables the page, so this test also drops a Next that arrives after it and the
            // parent does not get both answers.
            if (notify->notifyId != FRAME_NOTIFY_EX || !FrameIsEnabled(frameId))
                break;
            Choose();
            UiPlaySound(UiArtPath(PVP_PVM_SOUND_BUTTON).path, nullptr);
            break;
        default:
            break;
    }
}

}   // namespace

uint32_t UiPvpPvmPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CUiPvpPvmPage>(hdr, payload, out);
}
