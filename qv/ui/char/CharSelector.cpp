/*
 * Keeps one entry per character slot, index for index with the cards of a carousel child; a null
 * entry is an empty slot. The parent's messages add, remove, rename and select cards, and the
 * index is the only link between the two lists, so changes must keep them in step. On each render
 * update the visible character cards are drawn into a ring of shared textures, whose materials
 * then go to the carousel. A choice travels the other way: the carousel reports an index, and the
 * parent gets the name, the index and whether the card was activated.
 */
#include "qv/ui/char/CharSelector.h"

#include <cmath>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "qv/const/Const.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharPortrait.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

constexpr uint32_t CAROUSEL_CHILD = 0;
constexpr uint32_t CAROUSEL_STYLES = 0x80;
// An index into s_regionPicture, giving picture 164404; it must stay below REGIONS.
constexpr uint32_t REGION_UNKNOWN = 7;
constexpr uint32_t REGIONS = 27;
constexpr uint32_t BAND_ART = 200570;
constexpr uint32_t BAND_LAYER = 1;
constexpr float BAND_CAP = 502;
// Equals 502 / 512: BAND_CAP units of a picture 512 wide, so the caps are drawn unscaled when the
// band is wide enough.
constexpr float BAND_EDGE_U = 0.98046875f;
constexpr float BAND_HEIGHT = 256;
constexpr uint32_t PORTRAIT_SIZE = 128;
// The camera aims at the model's head link point, or a point at head height when it has none; it
// sits in front of the target and a little below it (z grows downward).
const float s_portraitFrustumHalf = 1000 * std::tan(0.21055f / 2);
// The half size is 1000 * tan(0.21055 / 2), about 105.7, where the 1000 is the zFar below; change
// the two together.
const CharPortraitCamera s_portraitCamera = {
    .linkPoint = 39456,
    .fallback = {0, 0, -60},
    .needPoint = false,
    .eyeOffset = {0, 77.07708f, 27.727728f},
    .targetOffset = {0, 0, 0},
    .half = {s_portraitFrustumHalf, s_portraitFrustumHalf},
    .zFar = 1000,
};

// Card pictures by region.
constexpr uint32_t s_regionPicture[REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

// Holds its own copy of the list entry, so the sender's may go away after the add, and one
// reference on the model, which may be null. The portrait's region picture is chosen once, on
// construction.
class CharSelectCard {
public:
    CharSelectCard(const GcCharacterEntry& entry, CharSelectModel* model)
        : m_entry(entry), m_portrait(CharSelectorRegionPicture(entry)) {
        m_model = model;
        if (m_model)
            m_model->AddRef();
    }
    ~CharSelectCard() {
        if (m_model)
            m_model->Release();
    }
    // A copy would share the single model reference and release it a second time.
    CharSelectCard(const CharSelectCard&) = delete;
    CharSelectCard& operator=(const CharSelectCard&) = delete;

    // Points into the card's own entry, so it is valid only while the card lives and changes with
    // Rename.
    const char16_t* Name() const { return m_entry.name; }
    void Rename(const char16_t* name) { StrCopy(m_entry.name, name, GC_NAME_CHARS); }

    // Draws the character in front of its picture into a portrait texture; the pregame scene
    // steps the model.
    void RenderPortrait(HGrTexture target) {
        m_portrait.Render(target, s_portraitCamera, m_model, -1, false);
    }

private:
    GcCharacterEntry m_entry;
    CharSelectModel* m_model = nullptr;
    CharPortrait m_portrait;
};

class CharSelector : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        (void)createParam;
        m_targets.Create();
        // Made before any card can be added, since each new card starts with it and a removed one
        // goes back to it.
        m_emptyMaterial = CharPortraitFileMaterial(CHAR_SELECTOR_EMPTY_PICTURE, 0x20, 0x180, 0);
        UiCardSelectParams params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, CHAR_SELECTOR_PORTRAITS};
        FrameCreate(ThisFrame(), CAROUSEL_STYLES, CAROUSEL_CHILD, UiCardSelectProc, &params,
                    nullptr);
        // Asks for the render updates that drive OnPreDraw; without them the cards would keep the
        // empty picture.
        FrameMsgRegister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
    }

    void OnDestroy() override {
        DestroyCards();
        if (m_emptyMaterial)
            HandleRelease(m_emptyMaterial);
        m_emptyMaterial = nullptr;
        m_targets.Release();
    }

    // Every visible character card gets a fresh portrait each frame. The textures go round, so
    // with more visible cards than textures only the last ones drawn keep distinct pictures.
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        (void)update;
        if (!GrDeviceIsCreated())
            return;
        // Stands before the visibility test so that a hidden selector also drops portraits lost in
        // a device reset.
        if (m_targets.RenewAfterReset() && !m_targets.On())
            ShowEmptyPictures();
        if (!m_targets.On() || !FrameIsVisible(ThisFrame()))
            return;
        const FrameId carousel = Carousel();
        for (uint32_t index = 0; index < m_cards.Count(); ++index) {
            // Empty slots keep the empty picture and use up no texture.
            if (!m_cards[index])
                continue;
            uint32_t visible = 0;
            FrameMsgSend(carousel, UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(index), &visible);
            if (!visible)
                continue;
            // Advances before use and carries on from frame to frame: three visible cards take
            // textures 1, 2, 3, then 4, 5, 6, then 7, 0, 1. With ten visible cards the ninth and
            // tenth draw over the textures of the first two.
            m_nextTarget = (m_nextTarget + 1) % CHAR_SELECTOR_PORTRAITS;
            m_cards[index]->RenderPortrait(m_targets.Texture(m_nextTarget));
            // Must be sent on each draw, because a card's texture usually differs from the one it
            // had before.
            UiCardSelectMsgSetMaterial material = {index, m_targets.Material(m_nextTarget)};
            FrameMsgSend(carousel, UI_CARDSELECT_MSG_SET_MATERIAL, &material, nullptr);
        }
    }

    // The band under the cards: the picture's left part, its last column stretched across the
    // middle, and the left part mirrored at the right.
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & (1u << BAND_LAYER)))
            return;
        const float w = params->clientSize.x;
        float cap = BAND_CAP;
        float cut = BAND_EDGE_U;
        // Below a width of 1004 two full caps would overlap. At 800 each cap becomes 400 wide, cut
        // is 400 / 502, about 0.797, and the middle quad shrinks to no width.
        if (w - BAND_CAP < BAND_CAP) {
            cap = w / 2;
            cut = cap / BAND_CAP;
        }
        char16_t art[3];
        BuildArchiveFilePath(BAND_ART, art);
        const HGrMaterial material = FrameArtMaterial(art, 7, 0x192);
        if (!material)
            return;
        // Half a texel in from the edge for a picture 256 high, as 1/1024 below is for one 512
        // wide, so filtering does not reach past the border.
        const float v0 = 1.0f / 512;
        const float v1 = 511.0f / 512;
        struct Quad {
            RectF rect;
            float u0, u1;
        };
        // At a width of 1200 the quads span 0 to 502, 502 to 698 and 698 to 1200. The middle one
        // has the same u on both sides, which stretches a single column.
        const Quad quads[3] = {
            {{0, 0, cap, BAND_HEIGHT}, 1.0f / 1024, cut},
            {{cap, 0, w - cap, BAND_HEIGHT}, cut, cut},
            {{w - cap, 0, w, BAND_HEIGHT}, cut, 0},
        };
        HGrModel models[3] = {};
        uint32_t count = 0;
        for (const Quad& quad : quads) {
            const Vector2 texA = {quad.u0, v0};
            const Vector2 texB = {quad.u1, v1};
            // A quad that can't be made is left out and the others close up, so count covers only
            // valid handles.
            if (HGrModel model = FrameModelQuad(&quad.rect, &texA, &texB, material))
                models[count++] = model;
        }
        FrameContentAddModels(ThisFrame(), count, models, BAND_LAYER);
        // Drops the references made here, after the frame content has been given the models.
        for (uint32_t i = 0; i < count; ++i)
            HandleRelease(models[i]);
        HandleRelease(material);
    }

    void OnShow(uint32_t shown) override {
        if (shown)
            FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    }

    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode != CAROUSEL_CHILD || notify->notifyId != UI_CARDSELECT_NOTIFY_SELECT)
            return;
        const uint32_t index = uint32_t(notify->p2);
        // Holds as long as both lists have the same length; an index of -1 would arrive as
        // 0xFFFFFFFF and fail here.
        ASSERT(index < m_cards.Count());
        const CharSelectCard* card = m_cards[index];
        // Lives on the stack and borrows the card's name, so the parent must copy what it wants to
        // keep. For an empty slot the name is null, but the index still tells which slot was
        // chosen.
        CharSelectorChoice choice = {card ? card->Name() : nullptr, uint32_t(notify->p1),
                                     int32_t(index)};
        FrameMsgNotify(ThisFrame(), CHAR_SELECTOR_NOTIFY_CHOICE,
                       reinterpret_cast<uintptr_t>(&choice), 0);
    }

    uint32_t OnMessage(uint32_t msgId, void* payload, void* out) {
        switch (msgId) {
            case CHAR_SELECTOR_MSG_ADD_CARD: {
                const auto* add = static_cast<const CharSelectorCard*>(payload);
                ASSERT(add);
                // Adds a null for an empty slot too, so later indices match the carousel's. The
                // entry goes in before the carousel learns of the card, so it never holds an index
                // that m_cards lacks.
                m_cards.Add(add->entry ? new CharSelectCard(*add->entry, add->model) : nullptr);
                UiCardSelectMsgAddCard card = {1, m_emptyMaterial, {0, 0, 1, 1}};
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_ADD_CARD, &card, nullptr);
                return 0;
            }
            case CHAR_SELECTOR_MSG_CLEAR:
                // Empties the carousel first, for the same reason in reverse: its indices go
                // before the cards they refer to.
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
                DestroyCards();
                return 0;
            case CHAR_SELECTOR_MSG_SELECT: {
                const auto* name = static_cast<const char16_t*>(payload);
                // Null clears the selection by sending index -1, while a name that no card has
                // leaves the selection as it is.
                if (!name) {
                    FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_SELECT, FrameMsgWord(uint32_t(-1)),
                                 nullptr);
                    return 0;
                }
                const int32_t index = Find(name);
                if (index >= 0)
                    FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_SELECT,
                                 FrameMsgWord(uint32_t(index)), nullptr);
                return 0;
            }
            case CHAR_SELECTOR_MSG_GET_SELECTED: {
                ASSERT(out);
                // Stays -1, meaning none, if the carousel writes no answer.
                int32_t selected = -1;
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
                *static_cast<int32_t*>(out) = selected;
                return 0;
            }
            case CHAR_SELECTOR_MSG_REMOVE: {
                const int32_t index = Find(static_cast<const char16_t*>(payload));
                if (index < 0)
                    return 0;
                delete m_cards[uint32_t(index)];
                // Turns the card into an empty slot and keeps its place: removing card 1 of four
                // leaves cards 2 and 3 at their indices.
                m_cards[uint32_t(index)] = nullptr;
                // The carousel would otherwise go on showing the deleted character's last
                // portrait.
                UiCardSelectMsgSetMaterial material = {uint32_t(index), m_emptyMaterial};
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_SET_MATERIAL, &material, nullptr);
                return 0;
            }
            // Changes only the stored name. Index, portrait and model stay, so the carousel need
            // not be told; an unknown old name does nothing.
            case CHAR_SELECTOR_MSG_RENAME: {
                const auto* rename = static_cast<const CharSelectorRename*>(payload);
                ASSERT(rename);
                char16_t oldName[GC_NAME_CHARS];
                StrCopy(oldName, rename->oldName, GC_NAME_CHARS);
                const int32_t index = Find(oldName);
                if (index >= 0)
                    m_cards[uint32_t(index)]->Rename(rename->newName);
                return 0;
            }
            default:
                return 0;
        }
    }

private:
    // Cards keep the portrait they were given last; without targets that picture is stale.
    void ShowEmptyPictures() {
        for (uint32_t index = 0; index < m_cards.Count(); ++index) {
            UiCardSelectMsgSetMaterial material = {index, m_emptyMaterial};
            FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_SET_MATERIAL, &material, nullptr);
        }
    }

    FrameId Carousel() const { return FrameGetChild(ThisFrame(), CAROUSEL_CHILD); }

    // The first card of that name; names come from records of GC_NAME_CHARS characters, which
    // need not hold a terminator.
    int32_t Find(const char16_t* name) const {
        if (!name)
            return -1;
        for (uint32_t i = 0; i < m_cards.Count(); ++i) {
            // Skips empty slots, so an index of 0 or more refers to a non-null card, which the
            // remove and rename messages rely on.
            if (m_cards[i] && !StrCmp(m_cards[i]->Name(), name, GC_NAME_CHARS))
                return int32_t(i);
        }
        return -1;
    }

    // Deleting a null entry does nothing, so empty slots need no test. The carousel is not told; a
    // caller that goes on living must clear it as well.
    void DestroyCards() {
        for (CharSelectCard* card : m_cards)
            delete card;
        m_cards.SetCount(0);
    }

    // Owns the cards.
    TArray<CharSelectCard*> m_cards;
    HGrMaterial m_emptyMaterial = nullptr;
    uint32_t m_nextTarget = 0;   // the portrait texture used last
    CharPortraitTargets m_targets{CHAR_SELECTOR_PORTRAITS, {PORTRAIT_SIZE, PORTRAIT_SIZE}};
};

}   // namespace

// Decodes the summary, takes its map's region and looks up the picture: region 12 gives 256676.
// Each test guards the next step, the size before the decoding and the map id before the table
// lookup, and any failure leaves the unknown region.
uint32_t CharSelectorRegionPicture(const GcCharacterEntry& entry) {
    CharSummary summary;
    uint32_t region = REGION_UNKNOWN;
    // The byte count comes from the server: one beyond the record's buffer is unreadable.
    if (entry.summaryBytes <= GC_SUMMARY_MAX && summary.Decode(entry.summaryBytes, entry.summary) &&
        summary.mapId < MISSIONS) {
        const ConstMissionClientData* row = ConstMissionGetClientData(summary.mapId);
        if (row && row->loadingPicture < REGIONS)
            region = row->loadingPicture;
    }
    return s_regionPicture[region];
}

uint32_t CharSelectorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Relies on the message ids running without gaps from add to rename; a new message outside
    // that range would not reach OnMessage. The instance must already exist when one of these
    // arrives.
    if (hdr->msgId >= CHAR_SELECTOR_MSG_ADD_CARD && hdr->msgId <= CHAR_SELECTOR_MSG_RENAME)
        return UiCtlInstanceGet<CharSelector>(hdr)->OnMessage(hdr->msgId, payload, out);
    return UiCtlInstanceClassProc<CharSelector>(hdr, payload, out);
}
