#include "qv/ui/char/CharSelector.h"

#include <cmath>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "qv/const/Const.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/pregame/UiCardSelect.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOffer.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

constexpr uint32_t CAROUSEL_CHILD = 0;
constexpr uint32_t CAROUSEL_STYLES = 0x80;
constexpr uint32_t REGION_UNKNOWN = 7;
constexpr uint32_t REGIONS = 27;
constexpr uint32_t BAND_ART = 200570;
constexpr uint32_t BAND_LAYER = 1;
constexpr float BAND_CAP = 502;
constexpr float BAND_EDGE_U = 0.98046875f;
constexpr float BAND_HEIGHT = 256;
constexpr uint32_t PORTRAIT_SIZE = 128;
// Where the camera aims: the model's head link point, or this point when the model has none.
constexpr uint32_t PORTRAIT_LINK_POINT = 39456;
constexpr Vector3 PORTRAIT_TARGET = {0, 0, -60};
// The camera sits in front of the target and a little below it (z grows downward).
constexpr Vector3 PORTRAIT_EYE_OFFSET = {0, 77.07708f, 27.727728f};
constexpr float PORTRAIT_FOV = 0.21055f;
constexpr float PORTRAIT_FAR = 1000;

// Card pictures by region.
constexpr uint32_t s_regionPicture[REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

// One layer over a texture with the card's texture settings.
HGrMaterial CardTextureMaterial(HGrTexture texture, uint32_t materialFlags, uint32_t sortOrder) {
    const uint32_t texOp = 0;
    const uint32_t layerFlags = 0x180;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, materialFlags,
                            sortOrder);
}

// The same over a picture file.
HGrMaterial CardMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags,
                         uint32_t sortOrder) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    const HGrMaterial material = CardTextureMaterial(texture, materialFlags, sortOrder);
    if (texture)
        HandleRelease(texture);
    return material;
}

void ReleaseModels(TArray<HGrModel>* models) {
    for (HGrModel model : *models)
        HandleRelease(model);
    models->SetCount(0);
}

class CharSelectCard {
public:
    CharSelectCard(const GcCharacterEntry& entry, CharSelectModel* model) : m_entry(entry) {
        m_model = model;
        if (m_model)
            m_model->AddRef();
        const HGrMaterial material = CardMaterial(CharSelectorRegionPicture(entry), 0, 0x1C0, 1);
        const RectF rect = {-1, -1, 1, 1};
        m_background = material ? GrModelCreateQuad(&rect, 0, GR_QUAD_UV_UNIT, material) : nullptr;
        if (material)
            HandleRelease(material);
        if (!m_background)
            return;
        // The picture fills the whole portrait whatever camera the character is seen through.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_background, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1}, 1);
        GrModelSetViewState(m_background);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    ~CharSelectCard() {
        ReleaseModels(&m_parts);
        if (m_model)
            m_model->Release();
        if (m_background)
            HandleRelease(m_background);
    }
    CharSelectCard(const CharSelectCard&) = delete;
    CharSelectCard& operator=(const CharSelectCard&) = delete;

    const char16_t* Name() const { return m_entry.name; }
    void Rename(const char16_t* name) { StrCopy(m_entry.name, name, GC_NAME_CHARS); }

    // Draws the character in front of its picture into a portrait texture. The device refuses
    // a switch to a texture inside a sub-frame, so what the frame queued so far is flushed first.
    void RenderPortrait(HGrTexture target) {
        m_linkPoints.SetCount(0);
        m_linkVectors.SetCount(0);
        if (m_model)
            m_model->GetLinkPointPositions(PORTRAIT_LINK_POINT, &m_linkPoints, &m_linkVectors);
        const Vector3 aim = m_linkPoints.Count() ? m_linkPoints[0] : PORTRAIT_TARGET;
        const Vector3 eye = {aim.x + PORTRAIT_EYE_OFFSET.x, aim.y + PORTRAIT_EYE_OFFSET.y,
                             aim.z + PORTRAIT_EYE_OFFSET.z};

        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, aim, {0, 0, -1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const float half = PORTRAIT_FAR * std::tan(PORTRAIT_FOV / 2);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-half, -half, half, half}, PORTRAIT_FAR);
        Vector3 centre;
        Vector3 direction;
        GrTransformUnprojectPoint(&centre, 0, 0, false);
        GrTransformUnprojectDir(&direction, 0, 0);
        // The models choose their detail for this camera, not for the scene behind the cards.
        ModelViewPush();
        ModelViewSet(centre, direction);
        GrTransformIdentity(GR_TRANSFORM_WORLD);

        ReleaseModels(&m_parts);
        if (m_model)
            m_model->GetModels(&m_parts);
        for (HGrModel part : m_parts)
            GrModelSetViewState(part);
        if (m_background)
            m_parts.Add(HandleDuplicate(m_background));

        (void)GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, target, 1);
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
        GrDeviceRenderModels(nullptr, m_parts.Count(), m_parts.begin(), 0);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        (void)GrDeviceFlush(nullptr);

        ModelViewPop();
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

private:
    GcCharacterEntry m_entry;
    CharSelectModel* m_model = nullptr;
    HGrModel m_background = nullptr;
    TArray<Vector3> m_linkPoints;
    TArray<Vector3> m_linkVectors;
    TArray<HGrModel> m_parts;   // what the last portrait drew, each a handle of our own
};

class CharSelector : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        (void)createParam;
        CreatePortraits();
        m_emptyMaterial = CardMaterial(CHAR_SELECTOR_EMPTY_PICTURE, 0x20, 0x180, 0);
        UiCardSelectParams params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, CHAR_SELECTOR_PORTRAITS};
        FrameCreate(ThisFrame(), CAROUSEL_STYLES, CAROUSEL_CHILD, UiCardSelectProc, &params,
                    nullptr);
        FrameMsgRegister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
    }

    void OnDestroy() override {
        DestroyCards();
        if (m_emptyMaterial)
            HandleRelease(m_emptyMaterial);
        m_emptyMaterial = nullptr;
        ReleasePortraits();
    }

    // Every visible character card gets a fresh portrait each frame. The textures go round, so
    // with more visible cards than textures only the last ones drawn keep distinct pictures.
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        (void)update;
        if (!GrDeviceIsCreated())
            return;
        // A reset loses what the render targets held and may have lost the targets themselves.
        if (GrDeviceGetResetCount(nullptr) != m_resetCount) {
            ReleasePortraits();
            CreatePortraits();
            if (!m_portraitsOn)
                ShowEmptyPictures();
        }
        if (!m_portraitsOn || !FrameIsVisible(ThisFrame()))
            return;
        const FrameId carousel = Carousel();
        for (uint32_t index = 0; index < m_cards.Count(); ++index) {
            if (!m_cards[index])
                continue;
            uint32_t visible = 0;
            FrameMsgSend(carousel, UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(index), &visible);
            if (!visible)
                continue;
            m_nextTarget = (m_nextTarget + 1) % CHAR_SELECTOR_PORTRAITS;
            m_cards[index]->RenderPortrait(m_portraitTextures[m_nextTarget]);
            UiCardSelectMsgSetMaterial material = {index, m_portraitMaterials[m_nextTarget]};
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
        if (w - BAND_CAP < BAND_CAP) {
            cap = w / 2;
            cut = cap / BAND_CAP;
        }
        char16_t art[3];
        BuildArchiveFilePath(BAND_ART, art);
        const HGrMaterial material = FrameArtMaterial(art, 7, 0x192);
        if (!material)
            return;
        const float v0 = 1.0f / 512;
        const float v1 = 511.0f / 512;
        struct Quad {
            RectF rect;
            float u0, u1;
        };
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
            if (HGrModel model = FrameModelQuad(&quad.rect, &texA, &texB, material))
                models[count++] = model;
        }
        FrameContentAddModels(ThisFrame(), count, models, BAND_LAYER);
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
        ASSERT(index < m_cards.Count());
        const CharSelectCard* card = m_cards[index];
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
                m_cards.Add(add->entry ? new CharSelectCard(*add->entry, add->model) : nullptr);
                UiCardSelectMsgAddCard card = {1, m_emptyMaterial, {0, 0, 1, 1}};
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_ADD_CARD, &card, nullptr);
                return 0;
            }
            case CHAR_SELECTOR_MSG_CLEAR:
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
                DestroyCards();
                return 0;
            case CHAR_SELECTOR_MSG_SELECT: {
                const auto* name = static_cast<const char16_t*>(payload);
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
                m_cards[uint32_t(index)] = nullptr;
                UiCardSelectMsgSetMaterial material = {uint32_t(index), m_emptyMaterial};
                FrameMsgSend(Carousel(), UI_CARDSELECT_MSG_SET_MATERIAL, &material, nullptr);
                return 0;
            }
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
    // The render targets of the portraits. Portraits stay off unless every target was made and
    // the device took them all: a card must never be drawn into a missing texture, which would
    // mean drawing it over the screen.
    void CreatePortraits() {
        m_portraitsOn = 0;
        if (!GrDeviceIsCreated())
            return;
        m_resetCount = GrDeviceGetResetCount(nullptr);
        if (!(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS))
            return;
        uint32_t made = 0;
        for (; made < CHAR_SELECTOR_PORTRAITS; ++made) {
            const HGrTexture texture =
                GrTextureCreateRenderTarget({PORTRAIT_SIZE, PORTRAIT_SIZE}, false);
            if (!texture)
                break;
            m_portraitTextures[made] = texture;
            GrDeviceSetRenderTarget(nullptr, texture, 1);
            if (!GrDeviceFlush(nullptr))
                break;
            m_portraitMaterials[made] = CardTextureMaterial(texture, 0x180, 0);
            if (!m_portraitMaterials[made])
                break;
        }
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        const uint32_t flushed = GrDeviceFlush(nullptr);
        if (!flushed || made < CHAR_SELECTOR_PORTRAITS) {
            ReleasePortraits();
            return;
        }
        m_portraitsOn = 1;
    }

    void ReleasePortraits() {
        for (uint32_t i = 0; i < CHAR_SELECTOR_PORTRAITS; ++i) {
            if (m_portraitMaterials[i])
                HandleRelease(m_portraitMaterials[i]);
            if (m_portraitTextures[i])
                HandleRelease(m_portraitTextures[i]);
            m_portraitMaterials[i] = nullptr;
            m_portraitTextures[i] = nullptr;
        }
        m_portraitsOn = 0;
    }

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
            if (m_cards[i] && !StrCmp(m_cards[i]->Name(), name, GC_NAME_CHARS))
                return int32_t(i);
        }
        return -1;
    }

    void DestroyCards() {
        for (CharSelectCard* card : m_cards)
            delete card;
        m_cards.SetCount(0);
    }

    TArray<CharSelectCard*> m_cards;
    HGrMaterial m_emptyMaterial = nullptr;
    uint32_t m_nextTarget = 0;   // the portrait texture used last
    HGrMaterial m_portraitMaterials[CHAR_SELECTOR_PORTRAITS] = {};
    HGrTexture m_portraitTextures[CHAR_SELECTOR_PORTRAITS] = {};
    uint32_t m_portraitsOn = 0;
    uint32_t m_resetCount = 0;   // the device's resets when the targets were made
};

}   // namespace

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
    if (hdr->msgId >= CHAR_SELECTOR_MSG_ADD_CARD && hdr->msgId <= CHAR_SELECTOR_MSG_RENAME)
        return UiCtlInstanceGet<CharSelector>(hdr)->OnMessage(hdr->msgId, payload, out);
    return UiCtlInstanceClassProc<CharSelector>(hdr, payload, out);
}
