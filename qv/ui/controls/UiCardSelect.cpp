// The card carousel. Cards sit on a Catmull-Rom arc in front of a fixed camera; a scroll spring
// slides them along it. Every tick places each visible card's models (picture, border, soft
// shadow, text) for the draw that follows, so picking, hover and drawing all use the placement of
// the last tick.
//
// Invariants:
// 1. m_fadeIn has one spring per card, in card order.
// 2. s_cardCount counts the live cards of every carousel; s_cardShadowModel exists exactly while
//    it is above 0.
// 3. The scroll value stays within +-M (0 when the cards fit) after every tick.
#include "qv/ui/controls/UiCardSelect.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/text/Text.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

constexpr float UI_CARDSELECT_PI = 3.14159265f;
// The drawn card covers 7/8 of its cell in each direction, so neighbouring cards keep a gap
// between them.
constexpr float UI_CARDSELECT_RECT_SCALE = 0.875f;
// At this distance a 75 degree horizontal view spans exactly x -1 to 1 at z 0, which is why Layout
// can treat 2 as the default visible width.
constexpr float UI_CARDSELECT_EYE_Z = -1.3032253f;   // 1 / tan(37.5 degrees)
constexpr float UI_CARDSELECT_FAR = 100.0f;
// Edge scrolling starts once the pointer's x passes this distance from the middle; Tick scales the
// remaining 0.25 up to 0..1.
constexpr float UI_CARDSELECT_EDGE = 0.75f;
constexpr float UI_CARDSELECT_PICK_SLOPE = 0.01f;
// The inset is smaller than the reach, so the shadow spills 0.3 - 0.18036 = 0.11964 units past
// each side of the card.
constexpr float UI_CARDSELECT_SHADOW_INSET = 0.18036f;
constexpr float UI_CARDSELECT_SHADOW_REACH = 0.3f;
constexpr float UI_CARDSELECT_BORDER_WIDTH = 0.0234375f;
// A fraction of the card's size measured from its centre. The edge is at 0.5, so text keeps a
// margin of 1/32 of the card.
constexpr float UI_CARDSELECT_TEXT_BASE = 0.46875f;
constexpr uint32_t UI_CARDSELECT_TEXT_FLAGS = 0x40;
constexpr uint32_t UI_CARDSELECT_TEXT_LANGUAGE_STACKED = 7;
constexpr uint32_t UI_CARDSELECT_KEY_PREV_FIRST = 28;   // 28, 29: previous; 30, 31: next
constexpr uint32_t UI_CARDSELECT_KEY_LAST = 31;
constexpr uint32_t UI_CARDSELECT_SHADOW_DIM = 32;
constexpr uint32_t UI_CARDSELECT_FVF_QUAD = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t UI_CARDSELECT_FVF_SHADOW = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORDS(1);

enum : uint32_t {
    CARD_FADE_SOUND_PLAYED = 0x1,
    CARD_ENABLED = 0x2,
    CARD_HIGHLIGHTED = 0x4,
    CARD_CHOSEN = 0x8,
    CARD_TEXT_VERTICAL = 0x10,
    CARD_DRAWN = 0x20,
};

// The member order is the vertex layout that UI_CARDSELECT_FVF_QUAD describes: position, then one
// texture coordinate pair. Change the two together.
struct CQuadVertex {
    float x, y, z, u, v;
};
// Matches UI_CARDSELECT_FVF_SHADOW, with the group index between position and texture coordinates.
// The group selects which of the model's four transforms moves the vertex.
struct CShadowVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};

// One card and the models it owns. There is no destructor that frees them: a card has to go
// through UiCardSelectCardRelease before it is dropped, or its handles leak and s_cardCount stays
// too high.
struct UiCardSelectCard {
    uint32_t flags = 0;
    HGrModel picture = nullptr;
    // Built for every card, but Draw adds it just for the selected one.
    HGrModel border = nullptr;
    HGrModel shadow = nullptr;
    RectF rect = {};
    // Smooth time 0.1, at rest at 1. Tick changes the target and PlaceCard applies the value, so
    // the scale is not part of world.
    SpringState scale = {0.1f, 1.0f, 1.0f, 0.0f};
    float borderOffset = 0.0f;
    std::u16string text;   // the coded text, then its decoded form
    // Index in text where the decoded form begins, or -1 while no decoded form is there.
    // LayoutText does nothing while it is negative.
    int32_t decodedStart = -1;
    TArray<HGrModel> textModels;
    // Offset in text units, applied by PlaceCard inside m_textScale, and inside the quarter turn
    // for a rotated vertical text.
    Vector3 textOrigin = {};
    // A vertical text stacked character by character: how far down each character model goes.
    std::vector<float> stackOffsets;
    // Path frame combined with the fade-in turn, written by Tick. It holds the last placement
    // while the card is off the path.
    GrMatrix world = {};
};

// The master that each card's shadow is cloned from. It is shared by all carousels, so its
// lifetime follows s_cardCount and not any single control.
HGrModel s_cardShadowModel;
int32_t s_cardCount;

void UiCardSelectSound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).path, nullptr);
}

// Builds a one-quad model. Vertices 0 and 1 form one side and 2 and 3 the other, with the
// triangles meeting along the diagonal 1-2. The geoset reference is dropped here, the material
// stays the caller's to release, and the returned model belongs to the caller.
HGrModel UiCardSelectQuadModel(const CQuadVertex (&vertices)[4], HGrMaterial material) {
    CQuadVertex copy[4];
    memcpy(copy, vertices, sizeof(copy));
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, UI_CARDSELECT_FVF_QUAD, copy, 6, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleRelease(geoset);
    ASSERT(model);
    return model;
}

// One ring of the border: five outer and five inner vertices running once around rect.
HGrGeoset UiCardSelectBuildBorder(const RectF& r, float z, float width, float vOuter,
                                  float vInner) {
    // The fifth vertex repeats the first corner so that u can run on to 1. With four shared
    // vertices the last side would run back from 0.75 to 0 instead of on to 1.
    const float ox[5] = {r.x0, r.x1, r.x1, r.x0, r.x0}, oy[5] = {r.y1, r.y1, r.y0, r.y0, r.y1};
    const float ix[5] = {r.x0 + width, r.x1 - width, r.x1 - width, r.x0 + width, r.x0 + width};
    const float iy[5] = {r.y1 - width, r.y1 - width, r.y0 + width, r.y0 + width, r.y1 - width};
    CQuadVertex vertices[10];
    for (uint32_t k = 0; k < 5; ++k) {
        const float u = 0.25f * float(k);
        vertices[k] = {ox[k], oy[k], z, u, vOuter};
        vertices[k + 5] = {ix[k], iy[k], z, u, vInner};
    }
    // Two triangles for each of the four sides. Outer vertex k pairs with inner vertex k + 5, so
    // the first side uses 0, 1, 6 and 0, 6, 5.
    uint16_t indices[24] = {0, 1, 6, 0, 6, 5, 6, 1, 2, 6, 2, 7, 8, 7, 2, 8, 2, 3, 4, 9, 8, 4, 8, 3};
    HGrGeoset geoset = GrGeosetCreate(10, UI_CARDSELECT_FVF_QUAD, vertices, 24, indices, 0);
    ASSERT(geoset);
    return geoset;
}

// Two rings with the same shape lie on top of each other, one using the v range 0.5 to 1 and the
// other 0 to 0.5, each with its own material. Their z of -0.015 puts them in front of the picture
// at -0.005, because a card's local -z side faces the eye.
HGrModel UiCardSelectBorderModel(const RectF& rect) {
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(UI_CARDSELECT_ART_BORDER).path, GR_TEXTURE_NO_MIP_LEVELS);
    HGrGeoset rings[2] = {
        UiCardSelectBuildBorder(rect, -0.015f, UI_CARDSELECT_BORDER_WIDTH, 0.5f, 1.0f),
        UiCardSelectBuildBorder(rect, -0.015f, UI_CARDSELECT_BORDER_WIDTH, 0.0f, 0.5f)};
    HGrMaterial materials[2] = {};
    const uint32_t op = 3;
    const uint32_t layerFlags[2] = {0x300, 0x300 | 0x800};
    for (uint32_t k = 0; k < 2; ++k) {
        materials[k] =
            GrMaterialCreate(1, &texture, &op, &layerFlags[k], nullptr, nullptr, 0x180, 0xF);
        ASSERT_TEXT(materials[k], "material");
    }
    HGrModel model = GrModelCreate(2, rings, materials, nullptr, nullptr);
    ASSERT(model);
    // The model has been built from these, so the local references go. The texture is checked for
    // null first because the file may fail to load.
    for (uint32_t k = 0; k < 2; ++k) {
        HandleRelease(rings[k]);
        HandleRelease(materials[k]);
    }
    if (texture)
        HandleRelease(texture);
    return model;
}

// A soft blob: grey floor(200 (1 - r)^2) falling off from the middle, opaque.
HGrTexture UiCardSelectShadowTexture() {
    const Coord2u dims = {UI_CARDSELECT_SHADOW_DIM, UI_CARDSELECT_SHADOW_DIM};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
    for (uint32_t j = 0; j < UI_CARDSELECT_SHADOW_DIM; ++j) {
        for (uint32_t i = 0; i < UI_CARDSELECT_SHADOW_DIM; ++i) {
            // Maps the texel to -1..1 around the middle. Texel (16, 16) gives distance 0 and grey
            // 200; (24, 16) gives x 0.5, fall 0.5 and grey 50. The outermost rows and columns all
            // come out as 0, so the blob has no visible rim.
            const float x = (float(i) / UI_CARDSELECT_SHADOW_DIM - 0.5f) * 2.0f;
            const float y = (float(j) / UI_CARDSELECT_SHADOW_DIM - 0.5f) * 2.0f;
            const float fall = std::max(0.0f, 1.0f - std::sqrt(x * x + y * y));
            const uint32_t grey = uint32_t(std::floor(200.0f * fall * fall));
            texels[j * UI_CARDSELECT_SHADOW_DIM + i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        }
    }
    GrTextureCreateParams params = {bits, GR_FORMAT_ARGB_8888, dims, 1, 0};
    HGrTexture texture = GrTextureCreate(params);
    GrImageFree(bits);   // the texture keeps its own copy
    ASSERT(texture);
    return texture;
}

// Four corner groups, each a 2 by 2 patch around its group's origin; the patches meet in the
// middle, where the texture coordinate is 0 (the darkest part of the blob).
HGrModel UiCardSelectShadowCreate() {
    // A 4 by 4 grid of vertices forms 9 quads, which is 9 * 6 = 54 indices.
    CShadowVertex vertices[16];
    uint16_t indices[54];
    // The two middle entries are both 0 in local space, but they belong to different groups. Once
    // PlaceCard moves the groups to the card's corners, the quads between them stretch to any card
    // size while the corner quads keep their shape.
    const float along[4] = {-UI_CARDSELECT_SHADOW_REACH, 0.0f, 0.0f, UI_CARDSELECT_SHADOW_REACH};
    const float tex[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
            // Bit 0 is the right-hand side and bit 1 the upper side. PlaceCard indexes its xs and
            // ys with the same bits, so both have to change together.
            const uint32_t group = (j >= 2 ? 2u : 0u) + (i >= 2 ? 1u : 0u);
            vertices[j * 4 + i] = {along[i], along[j], 0.0f, group, tex[i], tex[j]};
        }
    }
    uint32_t count = 0;
    for (uint16_t j = 0; j < 3; ++j) {
        for (uint16_t i = 0; i < 3; ++i) {
            const uint16_t a = uint16_t(j * 4 + i), b = uint16_t(a + 1), c = uint16_t(a + 4),
                           d = uint16_t(a + 5);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            for (uint16_t index : quad)
                indices[count++] = index;
        }
    }
    // Group k uses transform k, which lets PlaceCard address the transforms by group number.
    const uint32_t transforms[4] = {0, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreateGroups(16, UI_CARDSELECT_FVF_SHADOW, vertices, count, indices,
                                            4, nullptr, 4, transforms, 0);
    ASSERT(geoset);
    HGrTexture textures[2] = {UiCardSelectShadowTexture(),
                              GrTextureCreateFromFile(UiArtPath(UI_CARDSELECT_ART_SHADOW).path, 0)};
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 3};
    const uint32_t layerFlags[2] = {0x300, 0x300};
    // If the shadow art did not load, the material falls back to a single layer with the generated
    // blob.
    HGrMaterial material = GrMaterialCreate(textures[1] ? 2 : 1, textures, ops, layerFlags, nullptr,
                                            nullptr, 0x180, 0xE);
    ASSERT(material);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ASSERT(model);
    HandleRelease(geoset);
    HandleRelease(material);
    for (HGrTexture texture : textures)
        if (texture)
            HandleRelease(texture);
    return model;
}

// Frees a card's models and takes it out of the shared count; the last card of any carousel also
// frees the shared shadow. Call it once per card, just before dropping the card, since the
// picture, border and shadow handles are not cleared.
void UiCardSelectCardRelease(UiCardSelectCard* card) {
    for (HGrModel model : {card->picture, card->border, card->shadow})
        if (model)
            HandleRelease(model);
    for (HGrModel model : card->textModels)
        HandleRelease(model);
    card->textModels.SetCountLower(0);
    ASSERT_TEXT(s_cardCount > 0, "s_cardCount");
    if (--s_cardCount == 0) {
        HandleRelease(s_cardShadowModel);
        s_cardShadowModel = nullptr;
    }
}

// Makes a card centred on its own origin. uv holds left, top, right, bottom: the vertices at y1,
// the upper edge, take uv[1] and those at y0 take uv[3]. The material is passed on and not
// released here.
std::unique_ptr<UiCardSelectCard> UiCardSelectCardCreate(const RectF& rect, HGrMaterial material,
                                                         const float uv[4]) {
    auto card = std::make_unique<UiCardSelectCard>();
    card->rect = rect;
    const float z = -0.005f;
    card->picture = UiCardSelectQuadModel({{rect.x0, rect.y0, z, uv[0], uv[3]},
                                           {rect.x0, rect.y1, z, uv[0], uv[1]},
                                           {rect.x1, rect.y0, z, uv[2], uv[3]},
                                           {rect.x1, rect.y1, z, uv[2], uv[1]}},
                                          material);
    card->border = UiCardSelectBorderModel(rect);
    if (s_cardCount++ == 0)
        s_cardShadowModel = UiCardSelectShadowCreate();
    // Each card needs its own copy because PlaceCard writes four group transforms into it. The
    // master has to exist first, hence the count test above.
    card->shadow = GrModelClone(s_cardShadowModel);
    GrMatrixIdentity(&card->world);
    return card;
}

// The carousel control. Tick does all the moving, placing and hover testing; Draw just collects
// and renders what Tick placed; OnClick tests against those same placements. Cards are addressed
// by index, in the order they were added, both in messages and in notifications.
class CUiCardSelect : public UiCtlInstance {
public:
    ~CUiCardSelect() override { RemoveAll(); }

    void OnCreate(void* createParam) override {
        ASSERT(createParam);
        m_params = *static_cast<const UiCardSelectParams*>(createParam);
        // Both the path parameter and the arc use visibleCards - 1, as a divisor and as the number
        // of points, so a value of 1 would divide by zero and leave an empty path.
        ASSERT(m_params.visibleCards >= 2);
        const float w = m_params.cardWidth, h = m_params.cardHeight;
        m_cardRect = {-w / 2 * UI_CARDSELECT_RECT_SCALE, -h / 2 * UI_CARDSELECT_RECT_SCALE,
                      w / 2 * UI_CARDSELECT_RECT_SCALE, h / 2 * UI_CARDSELECT_RECT_SCALE};
        m_fullRect = {-w / 2, -h / 2, w / 2, h / 2};
        // One point fewer than there are visible cards. Layout fills the vector but does not
        // resize it.
        m_points.resize(m_params.visibleCards - 1);
        // Gives the arc and the field of view usable values for an aspect of 1, so that a tick
        // before the first resize has a path to evaluate.
        Layout(1.0f, 1.0f);
        const FrameId frameId = ThisFrame();
        FrameMsgRegister(frameId, FRAME_MSG_FONT_SET);
        FrameMsgRegister(frameId, FRAME_MSG_RENDER_UPDATE);
        for (uint32_t key = UI_CARDSELECT_KEY_PREV_FIRST; key <= UI_CARDSELECT_KEY_LAST; ++key)
            FrameKeyRegister(frameId, key, FRAME_KEY_ANY_MODIFIERS);
    }

    // Frees the cards when the frame goes. The destructor calls RemoveAll again, which then finds
    // an empty list.
    void OnDestroy() override { RemoveAll(); }

    void OnPreDraw(const FrameMsgRenderUpdate* update) override { Tick(update->elapsed); }
    // Stores the position only. Hover and edge scrolling are worked out from it in the next Tick.
    void OnMouseDrag(const FrameMouseMsg* mouse) override { m_mouse = {mouse->x, mouse->y}; }
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        OnClick({mouse->x, mouse->y}, mouse->doubleClick);
    }
    void OnKeyDown(const FrameMsgKey* key) override { OnKey(key->token); }
    void OnCacheViewport(const FrameCacheDrawParams* params) override { Draw(); }
    void OnResize(FrameMsgLayout* layout) override { OnSize(layout->clientW, layout->clientH); }
    void OnDecodedText(const FrameMsgTextDecoded* decoded) override {
        if (decoded->param >= Count())
            return;   // a card removed since the request
        UiCardSelectCard& card = *m_cards[decoded->param];
        // Cuts the string back to its coded part first, so a second answer for the same card
        // replaces the earlier decoded text instead of following it. With 6 coded words and the
        // answer "Fire", decodedStart becomes 6 and the size ends at 11, terminator included.
        card.text.resize(TextCodedWords(card.text.c_str()));
        card.decodedStart = int32_t(card.text.size());
        card.text += decoded->text;
        card.text.push_back(u'\0');
        LayoutText(decoded->param);
    }
    // Asks for every text again from its coded form. The param i comes back in OnDecodedText as
    // the card index. Until then decodedStart is -1, and the models already laid out stay in
    // place.
    void OnLanguageChanged(const FrameMsgFontSet* fontSet) override {
        for (uint32_t i = 0; i < Count(); ++i) {
            UiCardSelectCard& card = *m_cards[i];
            if (card.text.empty())
                continue;
            card.text.resize(TextCodedWords(card.text.c_str()));
            card.decodedStart = -1;
            FrameDecodeText(ThisFrame(), card.text.c_str(), i);
        }
    }

    uint32_t OnClassMsg(uint32_t msgId, void* payload, void* out);

private:
    uint32_t Count() const { return uint32_t(m_cards.size()); }
    // Where a card sits on the path, 0 being the left end and 1 the right. Cards are 1 /
    // (visibleCards - 1) apart and the row is centred on 0.5: with 5 visible and 3 cards at scroll
    // 0 they sit at 0.25, 0.5 and 0.75. The formula is linear, so an index outside the list still
    // gives a meaningful position, which ScrollToSelection relies on.
    float CardParam(int64_t index) const {
        const float span = float(m_params.visibleCards - 1);
        return 0.5f - 0.5f * float(int64_t(Count()) - 1) / span + float(index) / span +
               m_scroll.value;
    }
    bool OnScreen(uint32_t index) const {
        const float t = CardParam(index);
        return t >= 0.0f && t <= 1.0f;
    }

    void Layout(float width, float height);
    void SetCamera() const;
    void Ray(Vector2 at, Vector3* origin, Vector3* direction) const;
    void Tick(float seconds);
    void PlaceCard(UiCardSelectCard* card) const;
    bool Hit(const UiCardSelectCard& card, const Vector3& origin, const Vector3& direction) const;
    void OnClick(Vector2 at, uint32_t doubleClick);
    void OnKey(uint32_t token);
    void Select(uint32_t index, uint32_t activated);
    void ScrollToSelection();
    void Draw();
    void OnSize(float width, float height);
    void LayoutText(uint32_t index);
    void LayoutStackedText(UiCardSelectCard* card, const char16_t* text, uint32_t color);
    void RemoveAll();

    UiCardSelectParams m_params = {};
    RectF m_cardRect = {};
    RectF m_fullRect = {};
    std::vector<std::unique_ptr<UiCardSelectCard>> m_cards;
    std::vector<SpringState> m_fadeIn;
    float m_width = 0.0f, m_height = 0.0f;
    float m_fov = 0.0f;
    float m_visibleWidth = 0.0f;
    Vector2 m_mouse = {};
    int32_t m_selected = -1;
    SpringState m_scroll = {0.5f, 0.0f, 0.0f, 0.0f};
    uint32_t m_fadePhase = 0;
    float m_fadeClock = 0.0f;
    // Control points of the arc from left to right, all with y 0.
    std::vector<Vector3> m_points;
    // Rebuilt by each Draw. The handles in it are borrowed from the cards.
    TArray<HGrModel> m_drawList{64};
    // The card's size in text units: its projected size in pixels divided by textScale. It is 0
    // until the first real resize, which keeps LayoutText from running.
    Vector2 m_pixelSize = {};
    // Brings text units back to card units. PlaceCard puts it under every text model.
    Vector3 m_textScale = {1.0f, 1.0f, 1.0f};
};

// Fits the camera and the arc to the aspect. The view is 2 wide at z 0, and so 2 / aspect high, as
// long as that exceeds 1.2 card heights; otherwise it widens until the height is exactly that. For
// a card height of 1, aspect 1.6 gives a height of 1.25 and keeps width 2, while aspect 2 would
// give 1.0, so the width becomes 2.4 and the field of view about 85 degrees.
void CUiCardSelect::Layout(float width, float height) {
    const float a = width / height;
    const float b = 1.2f * m_params.cardHeight;
    if (2.0f / a > b) {
        m_visibleWidth = 2.0f;
        m_fov = 1.308997f;
    } else {
        m_visibleWidth = a * b;
        // 0.3836635 is half of tan(37.5 degrees), so this is twice the angle whose tangent is half
        // the visible width over the eye distance.
        m_fov = 2.0f * std::atan(a * b * 0.3836635f);
    }
    // Half a view plus half a card: measured at z 0, a card centred on either end of the arc lies
    // just outside the view.
    const float e = 0.5f * m_params.cardWidth + 0.5f * m_visibleWidth;
    const float f = e * (m_params.cardPlaneZ - m_params.pathEndZ);
    const uint32_t m = uint32_t(m_points.size());
    // A two-position arc has a single point: it sits at the arc's left end.
    const float step = m > 1 ? UI_CARDSELECT_PI / float(m - 1) : 0.0f;
    // Half an ellipse from left to right. With 5 visible cards there are 4 points at 0, 60, 120
    // and 180 degrees, so x is -e, -e/2, e/2, e and the depth offset is 0, 0.866f, 0.866f, 0.
    for (uint32_t k = 0; k < m; ++k) {
        const float angle = step * float(k);
        m_points[k] = {-e * std::cos(angle), 0.0f, f * std::sin(angle) + m_params.pathEndZ};
    }
}

// Loads the view and projection transforms, which are shared device state. Ray, the projection in
// OnSize and the render call all read them, so call this first in each of those paths. The field
// of view is horizontal; the height follows from the aspect, taken as 1 while the frame has no
// size.
void CUiCardSelect::SetCamera() const {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, UI_CARDSELECT_EYE_Z}, {0, 0, 0}, {0, 1, 0});
    const float aspect = m_width > 0.0f && m_height > 0.0f ? m_width / m_height : 1.0f;
    // Half the view's width at the far distance, since the frustum rectangle is measured there.
    const float q = UI_CARDSELECT_FAR * std::tan(m_fov / 2.0f);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-q, -q / aspect, q, q / aspect},
                       UI_CARDSELECT_FAR);
}

// Turns a pointer position into a world ray using the transforms that are current, so SetCamera
// has to come before it.
void CUiCardSelect::Ray(Vector2 at, Vector3* origin, Vector3* direction) const {
    GrTransformUnprojectPoint(origin, at.x, at.y, false);
    GrTransformUnprojectDir(direction, at.x, at.y);
}

// Tests the ray against the picture model with the transform PlaceCard last gave it. The distance
// found is not passed on, so callers can't tell which of two overlapping cards is nearer.
bool CUiCardSelect::Hit(const UiCardSelectCard& card, const Vector3& origin,
                        const Vector3& direction) const {
    float distance = FLT_MAX;
    return GrModelIntersectRay(card.picture, &origin, &direction, UI_CARDSELECT_PICK_SLOPE,
                               &distance, 0) != 0;
}

// Writes the card's world matrix and scale into its models. The models take whatever is on top of
// the transform stack, so the order of the pushes matters, and both ways out have to pop the first
// push.
void CUiCardSelect::PlaceCard(UiCardSelectCard* card) const {
    const float scale = card->scale.value;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSet(GR_TRANSFORM_WORLD, &card->world);
    // Applied inside the world matrix, so the card grows about its own centre. The shadow's corner
    // offsets and the text below inherit it.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(card->picture, 0);
    GrModelSetTransform(card->border, 0);
    // Each corner group of the shadow sits a little inside its corner of the card.
    const float xs[2] = {card->rect.x0 + UI_CARDSELECT_SHADOW_INSET,
                         card->rect.x1 - UI_CARDSELECT_SHADOW_INSET};
    const float ys[2] = {card->rect.y0 + UI_CARDSELECT_SHADOW_INSET,
                         card->rect.y1 - UI_CARDSELECT_SHADOW_INSET};
    for (uint32_t group = 0; group < 4; ++group) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, {xs[group & 1], ys[group >> 1], 0.0f});
        GrModelSetTransform(card->shadow, group);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    // Maps the shadow's coordinates from -1..1 to 0..1 and flips v: (-1, 1) becomes (0, 0) and (0,
    // 0) becomes the middle of the blob.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {0.5f, 0.5f, 0.0f});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {0.5f, -0.5f, 1.0f});
    GrModelSetTextureTransform(card->shadow, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);

    GrTransformScale(GR_TRANSFORM_WORLD, m_textScale);
    // Non-empty offsets mark a text laid out by LayoutStackedText, which adds one offset per text
    // model. That text stays upright, so it has to skip the quarter turn below.
    if (!card->stackOffsets.empty()) {
        for (uint32_t k = 0; k < card->textModels.Count(); ++k) {
            const Vector3& origin = card->textOrigin;
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD,
                                 {origin.x, origin.y - card->stackOffsets[k], origin.z});
            GrModelSetTransform(card->textModels[k], 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return;
    }
    if (card->flags & CARD_TEXT_VERTICAL)
        GrTransformRotate(GR_TRANSFORM_WORLD, -UI_CARDSELECT_PI / 2, {0, 0, 1});
    GrTransformTranslate(GR_TRANSFORM_WORLD, card->textOrigin);
    for (HGrModel model : card->textModels)
        GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Advances everything by one frame, in an order that matters: the fades, then the camera and
// pointer ray, then the scroll, and last the cards, which need all of these. Each card is placed
// before it is hit tested, so hover matches what will be drawn.
void CUiCardSelect::Tick(float seconds) {
    const uint32_t n = Count();
    // The first two ticks after creation or a fade restart add no time to the clock, so a long
    // first frame can't skip part of the fade.
    if (m_fadePhase < 2)
        ++m_fadePhase;
    else
        m_fadeClock += seconds;
    for (uint32_t i = 0; i < n; ++i) {
        // Spreads the starts over half a second: five cards begin at 0, 0.125, 0.25, 0.375 and
        // 0.5. The test below is strict, so even the first card waits until the clock has moved.
        const float start = n > 1 ? 0.5f * float(i) / float(n - 1) : 0.0f;
        if (m_fadeClock <= start)
            continue;
        UiCardSelectCard& card = *m_cards[i];
        if (!(card.flags & CARD_FADE_SOUND_PLAYED)) {
            card.flags |= CARD_FADE_SOUND_PLAYED;
            UiCardSelectSound(UI_CARDSELECT_SOUND_FADE_IN);
        }
        MathCriticalDampStep(&m_fadeIn[i], seconds);
    }

    SetCamera();
    Vector3 origin, direction;
    Ray(m_mouse, &origin, &direction);
    MathCriticalDampStep(&m_scroll, seconds);

    const FrameId frameId = ThisFrame();
    const bool mouseOver = FrameIsMouseOver(frameId);
    const float visible = float(m_params.visibleCards);
    // Edge scrolling waits until the spring has practically settled; otherwise it would cut short
    // a scroll to the selection.
    if (mouseOver && std::fabs(m_scroll.value - m_scroll.target) < 0.001f) {
        float scroll = m_scroll.value;
        if (m_mouse.x < -UI_CARDSELECT_EDGE) {
            // Speed grows with the square of the depth into the edge zone. At x -0.875, g is 0.5,
            // and with 5 visible cards the scroll grows by 0.25 * 8 / 5 = 0.4 per second, or 1.6
            // cards, moving the row to the right.
            const float g = (-UI_CARDSELECT_EDGE - m_mouse.x) * 4.0f;
            scroll += g * g * 8.0f / visible * seconds;
        } else if (m_mouse.x > UI_CARDSELECT_EDGE) {
            const float g = (m_mouse.x - UI_CARDSELECT_EDGE) * 4.0f;
            scroll -= g * g * 8.0f / visible * seconds;
        }
        // Value and target move together, so the spring has nothing to pull back towards.
        m_scroll.value = m_scroll.target = scroll;
    }

    // The M of the third invariant. With 7 cards and 5 visible it is (3 - 0.5) / 4 = 0.625. The
    // signed count keeps an empty carousel from wrapping around.
    const float limit = (0.5f * float(int64_t(n) - 1) - (0.5f * visible - 2.0f)) / (visible - 1.0f);
    if (limit < 0.0f || int64_t(n) <= int64_t(m_params.visibleCards) - 2) {
        m_scroll.value = m_scroll.target = 0.0f;
    } else if (m_scroll.value > limit) {
        m_scroll.value = m_scroll.target = limit;
    } else if (m_scroll.value < -limit) {
        m_scroll.value = m_scroll.target = -limit;
    }

    // The owner may close the carousel in answer to a highlight notification.
    for (uint32_t i = 0; i < n && FrameIsValid(frameId) && !FrameIsDestroying(frameId); ++i) {
        UiCardSelectCard& card = *m_cards[i];
        const float t = CardParam(i);
        // UiCardSelectEvalPath asserts that t is in 0..1, so a card off the path is skipped. It
        // keeps its old placement and highlight; with CARD_DRAWN cleared, Draw leaves it out.
        if (t < 0.0f || t > 1.0f) {
            card.flags &= ~CARD_DRAWN;
            continue;
        }
        const float fade = m_fadeIn[i].value;
        card.flags = fade > 0.0f ? card.flags | CARD_DRAWN : card.flags & ~CARD_DRAWN;
        // A chosen card outranks a highlighted one, so hovering it changes nothing in its size.
        card.scale.target = card.flags & CARD_CHOSEN        ? 1.2f
                            : card.flags & CARD_HIGHLIGHTED ? 1.1f
                                                            : 1.0f;
        MathCriticalDampStep(&card.scale, seconds);

        // The border art travels at half a texture width per second, one full turn in two seconds.
        // The wrap keeps the offset below 1.
        card.borderOffset = std::fmod(card.borderOffset + 0.5f * seconds, 1.0f);
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {-card.borderOffset, 0.0f, 0.0f});
        GrModelSetTextureTransform(card.border, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);

        Vector3 p, tangent;
        UiCardSelectEvalPath(uint32_t(m_points.size()), m_points.data(), t, &p, &tangent);
        float lengthSq = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
        // The tangent has no length when the path is a single point, and also at exactly t 0,
        // where three of the four spline points coincide. The card then faces straight ahead.
        if (lengthSq < 1e-8f) {
            tangent = {1.0f, 0.0f, 0.0f};
        } else {
            // Replaces lengthSq with one over its square root, which the next line uses as the
            // factor.
            MathFastRecipSqrt(&lengthSq);
            tangent = {tangent.x * lengthSq, tangent.y * lengthSq, tangent.z * lengthSq};
        }
        Vector3 normal, up;
        // The arc lies in the plane y 0, so the unit tangent is at right angles to this axis and
        // the product already has a length of about 1. That is what lets the unchecked normalise
        // follow. A tangent of +x gives normal +z and up +y.
        MathCrossProduct(&normal, tangent, {0.0f, 1.0f, 0.0f});
        MathNormalizeCopyUnchecked3d(&normal, normal);
        MathCrossProduct(&up, normal, tangent);
        // The columns of these rows are the card's own x, y and z axes followed by its position.
        const float row0[4] = {tangent.x, up.x, normal.x, p.x};
        const float row1[4] = {tangent.y, up.y, normal.y, p.y};
        const float row2[4] = {tangent.z, up.z, normal.z, p.z};
        GrMatrix frame;
        GrMatrixFromRows(&frame, row0, row1, row2);
        // The card stands up about its own x axis as it fades in.
        const float angle = fade * UI_CARDSELECT_PI / 2 - UI_CARDSELECT_PI / 2;
        // Fade 0 gives -90 degrees, with the card lying flat and its top edge towards the eye; 0.5
        // gives -45 degrees, and 1 leaves it upright.
        const float c = std::cos(angle), s = std::sin(angle);
        const float r0[4] = {1, 0, 0, 0}, r1[4] = {0, c, -s, 0}, r2[4] = {0, s, c, 0};
        GrMatrixPostMultiplyRows(&card.world, frame, r0, r1, r2, GR_MATRIX_ROTATION);
        PlaceCard(&card);

        // The pointer position outlives the pointer's visit, so without the mouseOver test a card
        // could stay highlighted after the pointer has left the frame.
        const bool hovered = mouseOver && Hit(card, origin, direction);
        const bool highlighted = hovered || int32_t(i) == m_selected;
        // Notify on changes only, not on every tick.
        if (highlighted == ((card.flags & CARD_HIGHLIGHTED) != 0))
            continue;
        card.flags ^= CARD_HIGHLIGHTED;
        // Phase 1 is the first tick after creation or a fade restart, so a card that is
        // highlighted from the start makes no sound.
        const bool sound = m_fadePhase != 1;   // read first: the answer may free this control
        // The first value tells whether the pointer is on the card, not whether it is highlighted:
        // a card lit just because it is selected reports 0.
        FrameMsgNotify(frameId, UI_CARDSELECT_NOTIFY_HIGHLIGHT, hovered ? 1 : 0, i);
        if (sound)
            UiCardSelectSound(UI_CARDSELECT_SOUND_HOVER);
    }
}

// Handles a click with the first card in index order that the ray hits. The camera is set again
// because a click arrives outside Tick, when other drawing may have changed the transforms.
void CUiCardSelect::OnClick(Vector2 at, uint32_t doubleClick) {
    SetCamera();
    Vector3 origin, direction;
    Ray(at, &origin, &direction);
    for (uint32_t i = 0; i < Count(); ++i) {
        if (!OnScreen(i) || !Hit(*m_cards[i], origin, direction))
            continue;
        // A disabled card is reported but not selected. Note that this notification carries the
        // index in the first value, while the select and highlight ones carry it in the second.
        if (m_cards[i]->flags & CARD_ENABLED)
            Select(i, doubleClick ? 1 : 0);
        else
            FrameMsgNotify(ThisFrame(), UI_CARDSELECT_NOTIFY_DISABLED, i, 0);
        return;
    }
}

void CUiCardSelect::OnKey(uint32_t token) {
    const uint32_t n = Count();
    if (!n || token < UI_CARDSELECT_KEY_PREV_FIRST || token > UI_CARDSELECT_KEY_LAST)
        return;
    const bool forward = token >= UI_CARDSELECT_KEY_PREV_FIRST + 2;
    int64_t index = m_selected;
    // With nothing selected the search starts just outside the list, so the first step lands on
    // card 0 going forward and on the last card going back.
    if (m_selected < 0)
        index = forward ? -1 : int64_t(n);
    // At most one full round, skipping disabled cards. If the current card is the only enabled one
    // it is selected again; if none is enabled nothing happens.
    for (uint32_t tried = 0; tried < n; ++tried) {
        index = forward ? (index + 1) % n : (index + n - 1) % n;
        if (m_cards[uint32_t(index)]->flags & CARD_ENABLED) {
            Select(uint32_t(index), 0);
            return;
        }
    }
}

// Selection by the user, or by moving off a card that was disabled. m_selected is set before the
// notification, so an owner that asks for the selection while answering gets the new card. An
// activated one, from a double click, stops after the notification without changing the chosen
// card or the scroll.
void CUiCardSelect::Select(uint32_t index, uint32_t activated) {
    UiCardSelectSound(UI_CARDSELECT_SOUND_SELECT);
    m_selected = int32_t(index);
    const FrameId frameId = ThisFrame();
    FrameMsgNotify(frameId, UI_CARDSELECT_NOTIFY_SELECT, activated, index);
    // The owner may have closed the page in answer.
    if (activated || !FrameIsValid(frameId) || FrameIsDestroying(frameId) || index >= Count())
        return;
    // Clearing all the flags first keeps at most one card chosen.
    for (auto& card : m_cards)
        card->flags &= ~CARD_CHOSEN;
    m_cards[index]->flags |= CARD_CHOSEN;
    ScrollToSelection();
}

// Scrolls when the selected card is close to an end of the path, and leaves the row alone between
// 0.1 and 0.9. It sets only the spring's target; Tick moves the cards and applies the limits.
void CUiCardSelect::ScrollToSelection() {
    if (m_selected < 0 || uint32_t(m_selected) >= Count())
        return;
    int64_t first = -1;
    for (uint32_t i = 0; i < Count() && first < 0; ++i)
        if (OnScreen(i))
            first = i;
    const float selected = CardParam(m_selected);
    int64_t k;
    if (selected > 0.9f)
        k = first + int64_t(m_params.visibleCards) - 3;
    else if (selected < 0.1f)
        k = first + 1;
    else
        return;
    // Moves the selected card to where card k is now. With 9 cards, 5 visible and scroll 0, card 2
    // is the first on screen at 0; selecting card 6 at 1.0 gives k = 2 + 5 - 3 = 4 at 0.5, so the
    // target is -0.5 and card 6 ends in the middle.
    m_scroll.target = m_scroll.value - (selected - CardParam(k));
}

// Renders the placements of the last Tick without moving anything. Within a card the order is
// picture, text, border, shadow.
void CUiCardSelect::Draw() {
    m_drawList.SetCountLower(0);
    for (uint32_t i = 0; i < Count(); ++i) {
        const UiCardSelectCard& card = *m_cards[i];
        if (!(card.flags & CARD_DRAWN))
            continue;
        m_drawList.Add(card.picture);
        m_drawList.Append(card.textModels.Ptr(), card.textModels.Count());
        if (int32_t(i) == m_selected)
            m_drawList.Add(card.border);
        m_drawList.Add(card.shadow);
    }
    SetCamera();
    GrModelArraySetViewState(m_drawList.Count(), m_drawList.Ptr());
    // Depth left by earlier drawing would otherwise hide parts of the cards.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    GrDeviceRenderModels(nullptr, m_drawList.Count(), m_drawList.Ptr(), 0);
}

void CUiCardSelect::OnSize(float width, float height) {
    m_width = width;
    m_height = height;
    if (width <= 0.0f || height <= 0.0f)
        return;   // nothing to measure until the frame has a size
    // Layout has to come before SetCamera, which reads the new field of view, and both before the
    // projection below.
    Layout(width, height);
    SetCamera();
    const RectF& r = m_cardRect;
    // Bottom left, bottom right and top left of a card at the front plane: enough to measure its
    // width and height.
    Vector3 corners[3] = {{r.x0, r.y0, m_params.cardPlaneZ},
                          {r.x1, r.y0, m_params.cardPlaneZ},
                          {r.x0, r.y1, m_params.cardPlaneZ}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 3, corners);
    float projected[3][4];
    for (uint32_t k = 0; k < 3; ++k) {
        projected[k][0] = corners[k].x;
        projected[k][1] = corners[k].y;
        projected[k][2] = corners[k].z;
        projected[k][3] = 1.0f;
    }
    GrTransformProjectVectors(3, projected);
    auto ndc = [&](uint32_t k, uint32_t axis) { return projected[k][axis] / projected[k][3]; };
    // The span in device coordinates is 2 for the whole frame, hence the 0.5. A card spanning 0.5
    // of an 800 wide frame is 200 pixels; with a textScale of 2 it counts as 100 units, and
    // m_textScale stretches those over the same card, doubling the text.
    m_pixelSize.x = (ndc(1, 0) - ndc(0, 0)) * 0.5f * width / m_params.textScale;
    m_pixelSize.y = (ndc(2, 1) - ndc(0, 1)) * 0.5f * height / m_params.textScale;
    m_textScale = {(r.x1 - r.x0) / m_pixelSize.x, (r.y1 - r.y0) / m_pixelSize.y, 1.0f};
    for (uint32_t i = 0; i < Count(); ++i)
        if (m_cards[i]->decodedStart >= 0)
            LayoutText(i);
}

// Rebuilds a card's text models from its decoded text. It runs after a decode, a resize and a
// change of the enabled flag, since size and colour are both fixed in the models. When it returns
// early, the existing models are kept.
void CUiCardSelect::LayoutText(uint32_t index) {
    ASSERT_TEXT(index < Count(), "cardIndex < m_cards.Count()");
    UiCardSelectCard& card = *m_cards[index];
    if (m_width <= 0.0f || m_height <= 0.0f || card.decodedStart < 0 || m_pixelSize.x <= 0.0f ||
        m_pixelSize.y <= 0.0f)
        return;
    for (HGrModel model : card.textModels)
        HandleRelease(model);
    card.textModels.SetCountLower(0);
    card.stackOffsets.clear();
    const uint32_t color = card.flags & CARD_ENABLED ? 0xFFFFFFFFu : 0xFFA0A0A0u;
    const bool vertical = (card.flags & CARD_TEXT_VERTICAL) != 0;
    // A vertical text is laid out as a horizontal line as long as the card is high, and turned by
    // PlaceCard.
    const RectF rect = vertical ? RectF{0, 0, m_pixelSize.y, m_pixelSize.x}
                                : RectF{0, 0, m_pixelSize.x, m_pixelSize.y};
    const char16_t* text = card.text.c_str() + card.decodedStart;
    if (vertical && UiLanguageGetEffective(UI_LANGUAGE_USE_TEXT) ==
                        int32_t(UI_CARDSELECT_TEXT_LANGUAGE_STACKED)) {
        LayoutStackedText(&card, text, color);
        return;
    }
    RectF bounds = {};
    FrameTextParams params = {FrameTextParams::FLAG_BOUNDS, &bounds, nullptr, nullptr, nullptr};
    FrameTextDraw(ThisFrame(), text, uint32_t(card.text.size()) - uint32_t(card.decodedStart), rect,
                  UI_CARDSELECT_TEXT_FLAGS, FRAME_TEXT_STYLE_DEFAULT, 0, color, &params,
                  &card.textModels);
    // After the quarter turn, text x points down the card and text y points right. The line
    // therefore starts 1/32 of the height below the top edge and runs down along the left side.
    // The horizontal case centres the line and puts its lower bound 1/32 above the bottom edge.
    if (vertical)
        card.textOrigin = {-bounds.x0 - UI_CARDSELECT_TEXT_BASE * m_pixelSize.y,
                           -bounds.y0 - UI_CARDSELECT_TEXT_BASE * m_pixelSize.x, 0.0f};
    else
        card.textOrigin = {-(bounds.x0 + bounds.x1) / 2,
                           -bounds.y0 - UI_CARDSELECT_TEXT_BASE * m_pixelSize.y, 0.0f};
}

// Upright characters one under another, each its own text model; the last one sits where a
// horizontal text's line would.
void CUiCardSelect::LayoutStackedText(UiCardSelectCard* card, const char16_t* text,
                                      uint32_t color) {
    const RectF rect = {0, 0, m_pixelSize.x, m_pixelSize.y};
    float total = 0.0f;
    RectF bounds = {};
    for (const char16_t* ch = text; *ch; ++ch) {
        const uint32_t before = card->textModels.Count();
        bounds = {};
        FrameTextParams params = {FrameTextParams::FLAG_BOUNDS, &bounds, nullptr, nullptr, nullptr};
        FrameTextDraw(ThisFrame(), ch, 1, rect, UI_CARDSELECT_TEXT_FLAGS, FRAME_TEXT_STYLE_DEFAULT,
                      0, color, &params, &card->textModels);
        const float height = bounds.y1 - bounds.y0;
        total += height;
        // One character can add several models, and each needs an entry because PlaceCard indexes
        // the offsets by model. The sum already includes this character: heights 10, 10, 10 give
        // 10, 20, 30.
        for (uint32_t k = before; k < card->textModels.Count(); ++k)
            card->stackOffsets.push_back(total);
    }
    // Adding the total cancels the last character's offset. For three heights of 10 the characters
    // are raised by 20, 10 and 0. The bounds are those of the last character, which also sets the
    // horizontal centring.
    card->textOrigin = {-(bounds.x0 + bounds.x1) / 2,
                        total - bounds.y0 - UI_CARDSELECT_TEXT_BASE * m_pixelSize.y, 0.0f};
}

// Releases the models before the cards themselves go. The scroll and the fade clock are left
// alone, so cards added later start fading with the clock as it stands unless a fade restart is
// sent.
void CUiCardSelect::RemoveAll() {
    for (auto& card : m_cards)
        UiCardSelectCardRelease(card.get());
    m_cards.clear();
    m_fadeIn.clear();
    m_selected = -1;
}

// Handles the control's own messages, returning 1 for a known one and 0 otherwise. The index read
// here has a meaning only for messages whose payload is a plain value; the others carry it in
// their struct.
uint32_t CUiCardSelect::OnClassMsg(uint32_t msgId, void* payload, void* out) {
    const uint32_t index = FrameMsgValue(payload);
    switch (msgId) {
        case UI_CARDSELECT_MSG_ADD_CARD: {
            const auto* msg = static_cast<const UiCardSelectMsgAddCard*>(payload);
            auto card = UiCardSelectCardCreate(m_cardRect, msg->material, msg->uv);
            card->flags = msg->enabled ? uint32_t(CARD_ENABLED) : 0u;
            m_cards.push_back(std::move(card));
            // Pushed together with the card to keep the first invariant. The fade starts at 0, so
            // the card is not drawn until its turn comes.
            m_fadeIn.push_back({0.2f, 0.0f, 1.0f, 0.0f});
            ASSERT_TEXT(m_fadeIn.size() == m_cards.size(), "m_fadeIn.Count() == m_cards.Count()");
            return 1;
        }
        case UI_CARDSELECT_MSG_CLEAR:
            RemoveAll();
            return 1;
        case UI_CARDSELECT_MSG_DISABLE: {
            ASSERT_TEXT(index < Count(), "index < m_cards.Count()");
            m_cards[index]->flags &= ~CARD_ENABLED;
            // The text colour depends on the enabled flag, so the text has to be laid out again.
            LayoutText(index);
            if (m_selected != int32_t(index))
                return 1;
            // Hands the selection to the next enabled card, wrapping past the end. If there is
            // none, the disabled card stays selected.
            for (uint32_t tried = 1; tried < Count(); ++tried) {
                const uint32_t next = (index + tried) % Count();
                if (m_cards[next]->flags & CARD_ENABLED) {
                    Select(next, 0);
                    break;
                }
            }
            return 1;
        }
        case UI_CARDSELECT_MSG_ENABLE:
            ASSERT_TEXT(index < Count(), "index < m_cards.Count()");
            m_cards[index]->flags |= CARD_ENABLED;
            LayoutText(index);
            return 1;
        // No selection goes out as 0xFFFFFFFF, the unsigned form of -1.
        case UI_CARDSELECT_MSG_GET_SELECTED:
            *static_cast<uint32_t*>(out) = uint32_t(m_selected);
            return 1;
        case UI_CARDSELECT_MSG_IS_VISIBLE:
            *static_cast<uint32_t*>(out) = index < Count() && OnScreen(index) ? 1 : 0;
            return 1;
        case UI_CARDSELECT_MSG_RESTART_FADE:
            m_fadePhase = 0;
            m_fadeClock = 0.0f;
            // Each spring keeps its smooth time and starts over from 0, so the next tick hides the
            // cards again.
            for (SpringState& fade : m_fadeIn)
                fade = {fade.smoothTime, 0.0f, 1.0f, 0.0f};
            for (auto& card : m_cards)
                card->flags &= ~CARD_FADE_SOUND_PLAYED;
            return 1;
        // Unlike Select, this plays no sound, notifies no one and leaves the chosen flags alone.
        // An index past the end clears the selection.
        case UI_CARDSELECT_MSG_SELECT:
            m_selected = index < Count() ? int32_t(index) : -1;
            ScrollToSelection();
            return 1;
        case UI_CARDSELECT_MSG_SET_MATERIAL: {
            const auto* msg = static_cast<const UiCardSelectMsgSetMaterial*>(payload);
            ASSERT_TEXT(msg->index < Count(), "msg.index < m_cards.Count()");
            GrModelSetMaterial(m_cards[msg->index]->picture, 0, msg->material);
            return 1;
        }
        case UI_CARDSELECT_MSG_SET_TEXT: {
            const auto* msg = static_cast<const UiCardSelectMsgSetText*>(payload);
            ASSERT_TEXT(msg->index < Count(), "msg.index < m_cards.Count()");
            UiCardSelectCard& card = *m_cards[msg->index];
            // Copies the coded words only, dropping any earlier decoded text. The old text models
            // stay until OnDecodedText lays out the new ones.
            card.text.assign(msg->text, TextCodedWords(msg->text));
            card.decodedStart = -1;
            // Set before the request, because LayoutText reads the flag when the answer comes.
            card.flags = msg->flags & UI_CARDSELECT_TEXT_VERTICAL
                             ? card.flags | CARD_TEXT_VERTICAL
                             : card.flags & ~CARD_TEXT_VERTICAL;
            FrameDecodeText(ThisFrame(), card.text.c_str(), msg->index);
            return 1;
        }
        default:
            return 0;
    }
}

}   // namespace

// The same formula as CUiCardSelect::CardParam, with the state passed in; keep the two in step.
// visibleCards has to be at least 2.
float UiCardSelectCardParam(uint32_t index, uint32_t count, uint32_t visibleCards, float scroll) {
    const float span = float(visibleCards - 1);
    return 0.5f - 0.5f * (float(count) - 1.0f) / span + float(index) / span + scroll;
}

// Evaluates a Catmull-Rom spline through the points. For 4 points and t 0.5, b is 1.5, so the
// segment runs from point 1 to point 2 with u 0.5. On the arc's depth offsets 0, 0.866f, 0.866f, 0
// that gives about 0.974f. The tangent is the derivative by u and is not normalised.
void UiCardSelectEvalPath(uint32_t count, const Vector3* points, float t, Vector3* position,
                          Vector3* tangent) {
    ASSERT(t >= 0.0f && t <= 1.0f);
    const float b = t * float(count - 1);
    const uint32_t i0 = uint32_t(std::floor(b)), i1 = uint32_t(std::ceil(b));
    ASSERT(i0 < count);
    ASSERT(i1 < count);
    // At the ends the missing neighbour is replaced by the end point itself, so the curve starts
    // and stops on the outer points.
    const Vector3& p0 = points[i0 > 0 ? i0 - 1 : 0];
    const Vector3& p1 = points[i0];
    const Vector3& p2 = points[i1];
    const Vector3& p3 = points[i1 + 1 < count ? i1 + 1 : i1];
    const float u = b - float(i0);
    auto axis = [&](float Vector3::*c, float* pos, float* tan) {
        const float c3 = 0.5f * (-(p0.*c) + 3 * (p1.*c) - 3 * (p2.*c) + (p3.*c));
        const float c2 = 0.5f * (2 * (p0.*c) - 5 * (p1.*c) + 4 * (p2.*c) - (p3.*c));
        const float c1 = 0.5f * ((p2.*c) - (p0.*c));
        const float c0 = p1.*c;
        *pos = ((c3 * u + c2) * u + c1) * u + c0;
        *tan = (3 * c3 * u + 2 * c2) * u + c1;
    };
    axis(&Vector3::x, &position->x, &tangent->x);
    axis(&Vector3::y, &position->y, &tangent->y);
    axis(&Vector3::z, &position->z, &tangent->z);
}

uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        *static_cast<FrameMsgClassQuery*>(payload)->styles |= FRAME_STYLE_CLIP;
    // Messages in the control's own range go straight to the instance, provided there is one.
    // Without it they fall through to the general class procedure.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param)
        return UiCtlInstanceGet<CUiCardSelect>(hdr)->OnClassMsg(hdr->msgId, payload, out);
    return UiCtlInstanceClassProc<CUiCardSelect>(hdr, payload, out);
}
