// The chapter, profession and sex pages (cards of the card carousel), the name page and the camera
// help of the creation screen. A chosen card goes into the creation context; a double click also
// tells the creation frame to go on. The sex cards show each sex's character, live.
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/ui/Ui.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharPortrait.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCharModel.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiNameCreator.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/controls/UiCardSelect.h"

namespace {

// Turns card picks and the validity of a typed name into settings of the shared CrContext, and
// draws the camera help. On the three card pages a carousel notification reaches the page's
// Choose, which writes to the context; creation messages come in through CardPageProc to
// OnBroadcast, where the profession and sex pages refresh what they show. The context is borrowed:
// a page takes it at creation, before anything that reads it. Card order links carousel and page,
// so every card index must map back to a chapter, profession or sex.
constexpr uint32_t CR_CARDS = 0;
constexpr uint32_t CR_CARDS_STYLES = FRAME_STYLE_FILL_PARENT;
constexpr int32_t CR_CARDS_TEXT_STYLE = 9;

// Indexed by chapter - 1, so chapter 1 uses the first art.
constexpr uint32_t s_chapterArt[CR_CHAPTER_MAX] = {164429, 164431, 205456};

struct CrProfessionCard {
    uint32_t art;
    uint32_t description;
};
// Indexed by profession number. Entry 0 is a filler that is not read: BuildCards starts at 1 and
// UpdateText returns on 0.
constexpr CrProfessionCard s_professionCards[CHAR_PROFESSIONS] = {
    {0, 0},        {164455, 425}, {164451, 428}, {164447, 429},   {164449, 430},   {164445, 431},
    {164443, 432}, {164441, 426}, {164453, 427}, {205464, 31546}, {205462, 31547},
};
// Child codes on the profession page; they must differ from CR_CARDS, because every child is found
// again by its code.
constexpr uint32_t CR_PROFESSION_DESCRIPTION = 1;
constexpr uint32_t CR_PROFESSION_NAME = 2;

// Both tables are indexed by sex, which is also the index of that sex's card.
constexpr uint32_t s_sexText[2] = {421, 420};
constexpr uint32_t s_sexPortrait[2] = {164467, 164465};

// Texts of the name page and the camera help.
enum : uint32_t {
    CR_NAME_TEXT_LABEL = 359,
    CR_CAMERA_HELP_TEXT = 438,
};
constexpr uint32_t CR_LABEL_COLOR = 0xFFFFEAB8;

// Returns null when the texture cannot be created. Otherwise the caller owns one reference and has
// to release it.
HGrMaterial CardMaterial(uint32_t art, uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(art).path, textureFlags);
    if (!texture)
        return nullptr;
    // The material has a single layer, so the texture, the operation and the flags are each passed
    // by address as an array of one.
    const uint32_t op = GR_TEXOP_LOAD, layerFlags = 0x180;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x100, 0);
    HandleRelease(texture);   // the material holds its own reference
    return material;
}

// The carousel keeps its own reference to the material.
void AddCard(FrameId cards, HGrMaterial material, const float uv[4]) {
    UiCardSelectMsgAddCard card = {1, material, {uv[0], uv[1], uv[2], uv[3]}};
    FrameMsgSend(cards, UI_CARDSELECT_MSG_ADD_CARD, &card, nullptr);
}

// Gives up its own reference once the card is added. The add message goes out even when the art
// did not load, with a null material, because callers number cards by how many they have sent.
void AddCard(FrameId cards, uint32_t art, uint32_t textureFlags, const float uv[4]) {
    const HGrMaterial material = CardMaterial(art, textureFlags);
    AddCard(cards, material, uv);
    if (material)
        HandleRelease(material);
}

// The index is the card's place in the order of adding, so callers set the text right after adding
// that card.
void SetCardText(FrameId cards, uint32_t index, uint32_t flags, const char16_t* text) {
    UiCardSelectMsgSetText msg = {index, flags, cards, text};
    FrameMsgSend(cards, UI_CARDSELECT_MSG_SET_TEXT, &msg, nullptr);
}

// Replaces any carousel the page already has, so a page can call this again to start over. The new
// one is empty and has a new frame id: cards, texts and selection must be sent again, and an id
// kept from before is dead.
FrameId MakeCarousel(FrameId page, const UiCardSelectParams& params) {
    if (const FrameId old = FrameGetChild(page, CR_CARDS))
        FrameDestroy(old);
    // The create parameter is passed as a non-const pointer, hence the local copy of the const
    // argument.
    UiCardSelectParams copy = params;
    const FrameId cards =
        FrameCreate(page, CR_CARDS_STYLES, CR_CARDS, UiCardSelectProc, &copy, nullptr);
    FrameSetDepth(cards, -1);
    FrameSetTextStyle(cards, CR_CARDS_TEXT_STYLE);
    return cards;
}

// The parts every card page shares: the context, the carousel's fade on show, and the double
// click that goes on.
class CCrCardPage : public UiCtlInstance {
public:
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameMsgSend(Cards(), UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }
    // For a selection p2 carries the card index, and a nonzero p1 marks the double click.
    // Notifications from other children, or of other kinds, are dropped.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != CR_CARDS || notify->notifyId != UI_CARDSELECT_NOTIFY_SELECT)
            return;
        // The choice has to be in the context before the creation frame hears that it may go on.
        Choose(uint32_t(notify->p2));
        if (notify->p1)
            FrameMsgNotify(ThisFrame(), CR_PAGE_NOTIFY_CHOSEN, 0, 0);
    }

protected:
    // Receives the zero-based card index; each page turns it into its own value and stores that in
    // the context.
    virtual void Choose(uint32_t index) = 0;
    // Looked up on each call instead of being stored, since MakeCarousel may have replaced the
    // frame.
    FrameId Cards() const { return FrameGetChild(ThisFrame(), CR_CARDS); }
    // Has to come first in a page's OnCreate, as the steps after it read or write through
    // m_context.
    void TakeContext(void* createParam) {
        ASSERT_TEXT(createParam, "msg.createParam");
        m_context = static_cast<CrContext*>(createParam);
    }
    // Borrowed from the creator of the page and not freed here; null until TakeContext has run.
    CrContext* m_context = nullptr;
};

// ---- Chapter ----
class CCrChapterPage : public CCrCardPage {
public:
    void OnCreate(void* createParam) override {
        TakeContext(createParam);
        const UiCardSelectParams params = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
        const FrameId cards = MakeCarousel(ThisFrame(), params);
        const float uv[4] = {0, 0, 1, 1};
        // Chapters count from 1 and cards from 0, so chapter 1 becomes card 0 with art entry 0.
        for (uint32_t chapter = 1; chapter <= CR_CHAPTER_MAX; ++chapter) {
            AddCard(cards, s_chapterArt[chapter - 1], GR_TEXTURE_ENABLE_MODIFICATION, uv);
            SetCardText(cards, chapter - 1, 0, TextEncode(ConstChapterGetTextId0(chapter)));
        }
        // The last chapter starts out selected: card CR_CHAPTER_MAX - 1 stands for chapter
        // CR_CHAPTER_MAX.
        FrameMsgSend(cards, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(CR_CHAPTER_MAX - 1), nullptr);
        // Written directly, so that the context agrees with the preselected card without waiting
        // for a notification.
        CrContextSetChapter(m_context, CR_CHAPTER_MAX);
    }

private:
    // The reverse of the numbering in OnCreate: card 0 gives chapter 1.
    void Choose(uint32_t index) override {
        ASSERT_TEXT(index < CR_CHAPTER_MAX, "chapter");
        CrContextSetChapter(m_context, int32_t(index) + 1);
    }
};

// ---- Profession ----
class CCrProfessionPage : public CCrCardPage {
public:
    // The text children are made before UpdateText, which finds them by child code and sends them
    // their texts. The form is applied when all three children exist, and the name's visibility is
    // settled after that.
    void OnCreate(void* createParam) override {
        TakeContext(createParam);
        const FrameId frame = ThisFrame();
        const FrameId description =
            FrameCreate(frame, 0x24100, CR_PROFESSION_DESCRIPTION, CtlTextProc, nullptr, nullptr);
        FramePushClass(description, UiCtlTipProc, 0);
        const FrameId name =
            FrameCreate(frame, 0x24000, CR_PROFESSION_NAME, CtlTextProc, nullptr, u"Name");
        FramePushClass(name, UiCtlTipProc, 0);
        FrameSetTextStyle(name, 8);
        BuildCards();
        UpdateText();
        FrameApplyForm(frame, u"CharCreate-Profession");
        ShowName(TextGetLanguage());
        // The three creation messages end up in OnBroadcast; the font message leads to
        // OnLanguageChanged, which decides again whether the name is shown.
        for (uint32_t msgId : {uint32_t(CR_MSG_SEX), uint32_t(CR_MSG_CHAPTER),
                               uint32_t(CR_MSG_PROFESSION), uint32_t(FRAME_MSG_FONT_SET)})
            FrameMsgRegister(frame, msgId);
    }
    void OnLanguageChanged(const FrameMsgFontSet*) override { ShowName(TextGetLanguage()); }
    // The description may take at most half the client width and is centred across the page. With
    // a client width of 1000 the limit is 500; an ideal width of 400 then puts it at x = 300.
    void OnResize(FrameMsgLayout* layout) override {
        const FrameId description = FrameGetChild(ThisFrame(), CR_PROFESSION_DESCRIPTION);
        if (!description)
            return;
        const Vector2 max = {layout->clientW / 2, layout->clientH};
        const Vector2 size = FrameGetIdealSize(description, &max);
        const Vector2 pos = {(layout->clientW - size.x) / 2, 68};
        FrameSetRect(description, &pos, &size);
    }
    // Rebuilds no more than the message calls for. A new chapter changes the cards but not the
    // text, a new profession changes the text but not the cards, and a new sex refreshes both.
    void OnBroadcast(uint32_t msgId) {
        if (msgId == CR_MSG_SEX) {
            BuildCards();
            UpdateText();
        } else if (msgId == CR_MSG_CHAPTER) {
            BuildCards();
        } else if (msgId == CR_MSG_PROFESSION) {
            UpdateText();
        }
    }
    const std::vector<uint32_t>& Shown() const { return m_shown; }

private:
    // A card index is not a profession number, because professions that are not allowed get no
    // card. If just 1 and 3 are allowed, card 1 means profession 3, and m_shown[1] says so.
    void Choose(uint32_t index) override {
        ASSERT_TEXT(index < m_shown.size(), "index < m_count");
        CrContextRequestProfession(m_context, m_shown[index]);
    }
    void ShowName(uint32_t language) {
        const bool shown = language == 1 || language == 6 || language == 7 || language == 8;
        if (const FrameId name = FrameGetChild(ThisFrame(), CR_PROFESSION_NAME))
            FrameShow(name, shown ? 1 : 0);
    }
    // Starts from an empty carousel each time, since the set of allowed professions depends on the
    // context and cards are only ever added here, not removed one by one.
    void BuildCards() {
        const int32_t chapter = CrContextGetChapter(m_context);
        const UiCardSelectParams params = {0.33296f,  1.3f, 0.0f,
                                           0.988989f, 1.0f, chapter == 1 ? 8u : 10u};
        const FrameId cards = MakeCarousel(ThisFrame(), params);
        // Cleared together with the old carousel; otherwise entry i would no longer name the
        // profession on card i.
        m_shown.clear();
        // Shows the part of the texture from its origin to 230/256 of the width and 449/512 of the
        // height, which is 230 by 449 texels on a 256 by 512 texture.
        const float uv[4] = {0, 0, 0.8984375f, 0.876953125f};
        for (uint32_t p = 1; p < CHAR_PROFESSIONS; ++p) {
            if (!CrContextIsProfessionAllowed(m_context, p))
                continue;
            // Taken before the push, so it equals the position of the card about to be added: 0
            // for the first allowed profession.
            const auto index = uint32_t(m_shown.size());
            m_shown.push_back(p);
            AddCard(cards, s_professionCards[p].art, GR_TEXTURE_NO_MIP_LEVELS, uv);
            SetCardText(cards, index, UI_CARDSELECT_TEXT_VERTICAL,
                        TextEncode(ConstCharGetProfessionCaptionTextId(p)));
            if (p == 1)
                FrameMsgSend(cards, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(index), nullptr);
        }
    }
    // Fills name and description from the context's profession. When none is chosen, or the number
    // is out of range, the old texts stay.
    void UpdateText() {
        const uint32_t p = CrContextGetProfession(m_context);
        // Also keeps the lookup in s_professionCards within its bounds.
        if (p == 0 || p >= CHAR_PROFESSIONS)
            return;
        const FrameId frame = ThisFrame();
        const uint32_t nameId = ConstCharGetProfessionNameTextId(p);
        FrameMsgSend(FrameGetChild(frame, CR_PROFESSION_NAME), CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(TextEncode(nameId)), nullptr);
        // The description text takes the encoded profession name as a parameter, so the name is
        // put into it wherever the text asks for it.
        const char16_t* text = TextEncodeParams(s_professionCards[p].description,
                                                TEXT_PARAM_CODED_FIRST, TextEncode(nameId), 0);
        FrameMsgSend(FrameGetChild(frame, CR_PROFESSION_DESCRIPTION), CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(text), nullptr);
    }
    // Entry i is the profession on card i, in rising order and without repeats.
    std::vector<uint32_t> m_shown;
};

// ---- Sex ----
// Each sex's card shows its character, drawn every frame in front of the sex's portrait into a
// texture of its own; a device that cannot draw into textures shows the still portraits.
constexpr Coord2u CR_SEX_PORTRAIT_SIZE = {256, 512};
// The half width that an angle of 0.1563035 radians spans at distance 1000, about 157.6. The
// camera below doubles it to about 315.2 for the half height, the same 1 to 2 shape as the 256 by
// 512 targets, so the figure is not stretched.
const float s_sexFrustumHalfWidth = 1000 * std::tan(0.1563035f);
// The camera looks at the head from in front, a little above it; without the head's link point
// the character is not drawn.
const CharPortraitCamera s_sexCamera = {
    .linkPoint = 36543,
    .fallback = {0, 0, 0},
    .needPoint = true,
    .eyeOffset = {0, 67.06707f, 1.401402f},
    .targetOffset = {0, 0, 0.700701f},
    .half = {s_sexFrustumHalfWidth, s_sexFrustumHalfWidth * 512 / 256},
    .zFar = 1000,
};

// Portraits, models, targets and cards are all indexed by sex, 0 or 1. OnCreate acquires
// everything and OnDestroy gives it back; in between, OnPreDraw draws and OnBroadcast dresses the
// models anew.
class CCrSexPage : public CCrCardPage {
public:
    // The order matters: CardLook needs the targets and portraits, so they come before the cards,
    // and CrSexUpdateModels needs both the models and the carousel, so it comes after them.
    void OnCreate(void* createParam) override {
        TakeContext(createParam);
        UiCharModelAcquireLights();
        // Remembers that the lights were acquired, so OnDestroy releases them once and not without
        // an acquire.
        m_lit = true;
        // The device test comes first, so the capabilities are not asked for when there is no
        // device.
        m_useTargets = GrDeviceIsCreated() &&
                       (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS);
        if (m_useTargets)
            m_targets.Create();
        for (uint32_t sex = 0; sex < 2; ++sex) {
            m_portraits[sex] = std::make_unique<CharPortrait>(s_sexPortrait[sex]);
            m_models[sex] = new CharSelectModel;
            // The page holds one counted reference to each model; the matching Release is in
            // OnDestroy.
            m_models[sex]->AddRef();
        }
        const UiCardSelectParams params = {0.4f, 0.8f, -0.2f, 0.0f, 1.0f, 4};
        const FrameId cards = MakeCarousel(ThisFrame(), params);
        const float uv[4] = {0, 0, 1, 1};
        for (uint32_t sex = 0; sex < 2; ++sex) {
            // CardLook lends a material that belongs to the targets or the portrait, so this uses
            // the AddCard that releases nothing.
            AddCard(cards, CardLook(sex), uv);
            SetCardText(cards, sex, 0, TextEncode(s_sexText[sex]));
        }
        // The sex doubles as the card index, so the context's value can be sent as it is.
        FrameMsgSend(cards, UI_CARDSELECT_MSG_SELECT, FrameMsgWord(CrContextGetSex(m_context)),
                     nullptr);
        CrSexUpdateModels();
        for (uint32_t msgId : {uint32_t(FRAME_MSG_RENDER_UPDATE), uint32_t(CR_MSG_SEX),
                               uint32_t(CR_MSG_CHAPTER), uint32_t(CR_MSG_PROFESSION)})
            FrameMsgRegister(ThisFrame(), msgId);
    }
    // Copes with a page whose creation did not get far: null models are skipped, and the lights
    // are released only if m_lit says they were taken.
    void OnDestroy() override {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            m_portraits[sex].reset();
            if (m_models[sex])
                m_models[sex]->Release();
            m_models[sex] = nullptr;
        }
        m_targets.Release();
        if (m_lit)
            UiCharModelReleaseLights();
        m_lit = false;
    }
    // Nothing is drawn while the page is hidden, and the time that passes then is not handed to
    // the portraits later.
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        if (m_useTargets && FrameIsVisible(ThisFrame()))
            CrSexRenderPortraits(update->elapsed);
    }
    // Both portraits follow the sex as well as the profession: each shows its own sex's look.
    void OnBroadcast(uint32_t msgId) {
        if (msgId == CR_MSG_SEX || msgId == CR_MSG_PROFESSION)
            CrSexUpdateModels();
    }

private:
    // Card index and sex are the same number; an index of 2 or more is ignored.
    void Choose(uint32_t index) override {
        if (index < 2)
            CrContextSetSex(m_context, index);
    }
    // Asks whether the targets are on at this moment, not whether the device could have them, so
    // the still picture takes over when they are missing.
    HGrMaterial CardLook(uint32_t sex) const {
        return m_targets.On() ? m_targets.Material(sex) : m_portraits[sex]->Picture();
    }
    // A device reset makes the targets again, or leaves the still portraits on the cards.
    void CrSexRenderPortraits(float elapsed) {
        // Must come before the test of On(): a renewal can leave the targets off, and the cards
        // still need a material then.
        if (m_targets.RenewAfterReset()) {
            for (uint32_t sex = 0; sex < 2; ++sex) {
                UiCardSelectMsgSetMaterial look = {sex, CardLook(sex)};
                FrameMsgSend(Cards(), UI_CARDSELECT_MSG_SET_MATERIAL, &look, nullptr);
            }
        }
        // Without targets there is nothing to draw into, and the cards keep the still portraits.
        if (!m_targets.On())
            return;
        for (uint32_t sex = 0; sex < 2; ++sex)
            m_portraits[sex]->Render(m_targets.Texture(sex), s_sexCamera, m_models[sex], elapsed,
                                     true);
    }
    // Both sexes are open to every account.
    void CrSexUpdateModels() {
        // A PvP character has no chapter: its row stands for it.
        int32_t chapter = CrContextIsPvp(m_context) ? int32_t(CrContextGetChapterRow(m_context)) + 1
                                                    : CrContextGetChapter(m_context);
        // For PvP the row counts from 0, so row 0 has become chapter 1. The floor of 1 matters
        // because the value is cast to unsigned below, where -1 would turn into 4294967295.
        if (chapter <= 0)
            chapter = 1;
        // Both figures wear the colour of slot 0, whichever sex is chosen.
        const uint32_t colour = CrContextGetSlotColor(m_context, 0);
        for (uint32_t sex = 0; sex < 2; ++sex) {
            m_models[sex]->SetAppearance(CrContextGetAppearanceForSex(m_context, sex));
            m_models[sex]->DressStarter(uint32_t(chapter), colour);
            FrameMsgSend(Cards(), UI_CARDSELECT_MSG_ENABLE, FrameMsgWord(sex), nullptr);
        }
    }

    bool m_lit = false;
    // What the device could do when the page was made; whether targets exist right now is for
    // m_targets.On() to say.
    bool m_useTargets = false;
    CharPortraitTargets m_targets{2, CR_SEX_PORTRAIT_SIZE};
    std::unique_ptr<CharPortrait> m_portraits[2];
    // One counted reference each, null before OnCreate and after OnDestroy.
    CharSelectModel* m_models[2] = {};
};

// Sends creation messages to the page's OnBroadcast and leaves the rest to the control class. A
// template is used because OnBroadcast is not virtual: T has to supply it. Before the instance
// exists, creation messages too go to the class procedure.
template <typename T>
uint32_t CardPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The test relies on the creation messages having consecutive ids from CR_MSG_APPEARANCE to
    // CR_MSG_STATE; one added outside that range would not reach the pages.
    if (hdr->msgId >= CR_MSG_APPEARANCE && hdr->msgId <= CR_MSG_STATE && hdr->param &&
        *hdr->param) {
        static_cast<T*>(*hdr->param)->OnBroadcast(hdr->msgId);
        return 0;
    }
    return UiCtlInstanceClassProc<T>(hdr, payload, out);
}

// Chapter pages hear no broadcast.
struct CCrChapterPageHost : CCrChapterPage {
    // CardPageProc calls this on its T, so the function has to exist even though the chapter page
    // registers for no message.
    void OnBroadcast(uint32_t) {}
};

}   // namespace

uint32_t CrChapterProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CardPageProc<CCrChapterPageHost>(hdr, payload, out);
}

uint32_t CrProfessionProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CardPageProc<CCrProfessionPage>(hdr, payload, out);
}

uint32_t CrSexProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return CardPageProc<CCrSexPage>(hdr, payload, out);
}

// ---- Name ----
uint32_t CrNameProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = UiArtBorderProc;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            // The payload of a create message begins with the create parameter, so it is read as a
            // pointer to the context pointer.
            auto* context = *static_cast<CrContext* const*>(payload);
            ASSERT_TEXT(context, "msg.createParam");
            *hdr->param = context;
            FramePushClass(frame, CtlDefProc, 0);
            const FrameId label =
                FrameCreate(frame, 768, 0, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(CR_NAME_TEXT_LABEL)), nullptr);
            FrameSetTextStyle(label, 7);
            const uint32_t colour = CR_LABEL_COLOR;
            FrameMsgSend(label, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&colour), nullptr);
            // Child 1; the label is child 0. The cases below find both by these codes.
            const FrameId creator = FrameCreate(frame, 768, 1, UiNameCreatorProc,
                                                FrameMsgWord(UI_NAME_CREATOR_CHARACTER), nullptr);
            // Lets the player type at once, without clicking the field.
            FrameKeySetFocus(creator);
            break;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->childCode != 1 || notify->notifyId != UI_NAMECREATOR_NOTIFY_CHANGED)
                break;
            UiPlaySound(UiArtPath(CHAR_CREATE_SOUND_NAME).path, nullptr);
            // Starts at 0, so a creator that gives no answer counts as an invalid name.
            uint32_t valid = 0;
            FrameMsgSend(notify->childId, UI_NAMECREATOR_MSG_IS_VALID, nullptr, &valid);
            if (hdr->param && *hdr->param)
                CrContextSetNameValid(static_cast<CrContext*>(*hdr->param), valid != 0);
            return 0;
        }
        // Hands payload and out on to the name creator, so the sender need not know about the
        // child. Without a creator, out is left untouched.
        case CR_NAME_MSG_GET_TEXT:
            if (const FrameId creator = FrameGetChild(frame, 1))
                return FrameMsgSend(creator, UI_NAMECREATOR_MSG_GET_TEXT, payload, out);
            return 0;
        // The label is placed first and the creator after it, both against the same margins, with
        // a gap of 4 between; the order of the calls therefore decides the arrangement.
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            RectF margins = {0, 0, layout->clientW, layout->clientH};
            FrameMarginsParams params = {};
            if (const FrameId label = FrameGetChild(frame, 0))
                FrameMarginsPlace(label, 0x114, &margins, &params);
            FrameMarginsShrink(4, FRAME_MARGINS_BOTTOM, &margins);
            if (const FrameId creator = FrameGetChild(frame, 1))
                FrameMarginsPlace(creator, 0x130, &margins, &params);
            return 0;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 max = {query->availW, query->availH};
            const FrameId label = FrameGetChild(frame, 0), creator = FrameGetChild(frame, 1);
            const Vector2 a = label ? FrameGetIdealSize(label, &max) : Vector2{0, 0};
            const Vector2 b = creator ? FrameGetIdealSize(creator, &max) : Vector2{0, 0};
            // The wider child sets the width, and the heights add up with the gap of 4 used in
            // layout. A label of 200 by 20 over a creator of 160 by 30 gives 200 by 54.
            if (query->size)
                *query->size = {a.x > b.x ? a.x : b.x, a.y + 4 + b.y};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

// ---- Camera help ----
uint32_t CrCameraHelpProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            const FrameId text =
                FrameCreate(frame, 0, 0, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(CR_CAMERA_HELP_TEXT)), u"TxtHelp");
            const uint32_t white = 0xFFFFFFFF;
            FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&white), nullptr);
            FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(16), nullptr);
            // An empty frame that draws nothing of the picture itself: the form positions it, and
            // the content rebuild below reads its place.
            FrameCreate(frame, 0, 1, FrameDefProc, nullptr, u"ImgHelp");
            FramePushClass(frame, UiArtBorderProc, 0);
            FrameApplyForm(frame, u"CharCreate-CameraHelp");
            break;
        }
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            const FrameId image = FrameGetChild(frame, 1);
            if (!(params->layers & 1) || !image)
                break;
            // Moves the image's position into this frame's client coordinates. An image at x = 300
            // in a client area starting at 280 is drawn from 20 to 84; the size is fixed at 64 by
            // 128 whatever the size of the image frame.
            const RectF at = FrameGetFrameRect(image), self = FrameGetClientRect(frame);
            const RectF rect = {at.x0 - self.x0, at.y0 - self.y0, at.x0 - self.x0 + 64,
                                at.y0 - self.y0 + 128};
            // A tall art: drawn through its material (the art quads take wide ones only).
            HGrMaterial material =
                FrameArtMaterial(UiArtPath(CHAR_CREATE_ART_CAMERA_HELP).path, 7, 18);
            if (!material)
                break;
            // Texture coordinates from 0 to 1, that is, the whole picture.
            const Vector2 pos = {0, 0}, dims = {1, 1};
            FrameContentAddMaterial(frame, &rect, material, &dims, &pos, 0, nullptr);
            HandleRelease(material);   // the model holds its own reference
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
