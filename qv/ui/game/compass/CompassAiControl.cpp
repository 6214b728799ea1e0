// The hero-flag ring along the compass's lower arc: buttons for the party flag and the flags of
// the first three heroes, and one that clears every flag. The ring works in the square of side a
// at the bottom of the compass frame; a button is found by the cosine of the point's angle on the
// band of the ring. Flags 4 to 7 have no button: only their keys arm them.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/party/cli/PartyCliScreens.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/compass/CompassInt.h"

// Hover state and drawing resources shared by the functions below. OnHover and OnLeave change the
// hover fields and invalidate the frame's content. AddContent then reads them to choose the images
// and the tip, so neither changes at the moment of the hover itself. At most one of hovered and
// clearHovered is set, because ButtonAt reports the clear button only together with NO_BUTTON.
struct CompassAiControl {
    uint32_t hovered;
    // The TIP_ value last handled by UpdateTip, kept so that an unchanged tip isn't encoded and
    // set again.
    uint32_t tipState;
    // The control's own duplicate of the caller's handle, released in Destroy; null means that no
    // button images are drawn.
    HFrameImageList images;
    uint32_t clearHovered;
    float width, height;
    // Null when the material or model couldn't be made; PlaceRing and AddContent then skip the
    // ring, while the buttons still work.
    HGrModel ring;
};

namespace {

constexpr uint32_t RING_BUTTONS = 4;
constexpr uint32_t NO_BUTTON = COMPASS_NO_FLAG;
// The band's radii squared, as fractions of the side: 92/256 = 0.359375 and 124/256 = 0.484375.
// Comparing squares spares points off the band a square root.
constexpr float BAND_INNER_SQUARED = 0.129150390625f;
constexpr float BAND_OUTER_SQUARED = 0.234619140625f;
// The buttons' and then the clear button's ranges of the cosine, open at both ends.
constexpr float s_cosRanges[RING_BUTTONS + 2] = {-0.520667f, -0.251113f, 0.052823f,
                                                 0.337979f,  0.619561f,  0.887481f};
// Image rectangles in 1/256 of the side: x0, y0, x1, y1.
constexpr float s_buttonRects[RING_BUTTONS][4] = {
    {53, -1, 117, 63}, {85, -1, 149, 63}, {117, -1, 181, 63}, {149, -1, 213, 63}};
// The centre (197, 46) gives nx = 0.270, ny = -0.320 and a cosine of about 0.644, inside the last
// range of s_cosRanges. Rectangles and ranges have to be changed together, since drawing uses the
// one and hit testing the other.
constexpr float s_clearRect[4] = {165, 14, 229, 78};

constexpr uint32_t RING_LAYER = 4;
constexpr uint32_t BUTTON_LAYER = 5;
constexpr uint32_t CLEAR_LAYER = 2;
constexpr uint32_t RING_TEXTURE_FLAGS = GR_TEXTURE_KEEP_TOP_LEVELS;
constexpr uint32_t RING_TEX_OP = 7;
constexpr uint32_t RING_LAYER_FLAGS = 2432;
constexpr uint32_t RING_MATERIAL_FLAGS = 992;
constexpr uint32_t RING_SORT = 15;
constexpr uint32_t RING_RENDER_GROUP = 6;

enum : uint32_t {
    TIP_CLEAR = 0,
    TIP_PLACED = 1,
    TIP_PARTY = 2,
    TIP_PARTY_LEADER = 3,
    TIP_HERO_FIRST = 4,
    // Also the length of s_tipTexts, so it must stay one past the last tip that has a text.
    TIP_NONE = 7,
};
// The three heroes share a text but have separate tip values, so moving from one hero's button to
// another's still counts as a change of tip.
constexpr uint32_t s_tipTexts[TIP_NONE] = {24, 51741, 50495, 51766, 50496, 50496, 50496};

uint32_t AskCompass(FrameId frame, uint32_t msg, uint32_t word) {
    // A message that leaves the answer unwritten reads as 0, which FlagPlaced takes as not placed.
    uint32_t answer = 0;
    FrameMsgSend(frame, msg, FrameMsgWord(word), &answer);
    return answer;
}

bool FlagPlaced(FrameId frame, uint32_t flag) {
    return AskCompass(frame, COMPASS_MSG_IS_PLACED, flag) != 0;
}

bool AnyPlaced(FrameId frame, uint32_t flags) {
    for (uint32_t flag = 0; flag < flags; ++flag) {
        if (FlagPlaced(frame, flag))
            return true;
    }
    return false;
}

uint32_t HeroCount() {
    uint32_t cursor = 0, count = 0;
    while (CharCliGetScreens().CharCliHeroEnum(&cursor))
        ++count;
    return count;
}

// With a side of 128 the factor is 0.5, so x0 = 53 becomes 26.5 and y0 = -1 becomes -0.5, just
// outside the square.
RectF Scaled(const float rect[4], float side) {
    const float g = side / 256;
    return {rect[0] * g, rect[1] * g, rect[2] * g, rect[3] * g};
}

// The button under a frame point, or NO_BUTTON; `clear` tells the clear button with a flag to
// clear.
uint32_t ButtonAt(const CompassAiControl& control, FrameId frame, const Vector2& point,
                  uint32_t* clear) {
    *clear = 0;
    const float side = control.width;
    // Keeps the division below from a zero side, which the control has until its first SetSize;
    // written this way, it turns away NaN too.
    if (!(side > 0))
        return NO_BUTTON;
    const float nx = point.x / side - 0.5f, ny = point.y / side - 0.5f;
    const float squared = nx * nx + ny * ny;
    if (!(squared > BAND_INNER_SQUARED && squared < BAND_OUTER_SQUARED && ny < 0))
        return NO_BUTTON;
    // The band test has already ruled out a zero radius. The centre of button 0's image, (85, 31),
    // gives nx = -0.168, ny = -0.379 and a cosine of about -0.405, between the first two bounds. A
    // cosine exactly on a bound belongs to no button.
    const float cosine = nx / std::sqrt(squared);
    for (uint32_t button = 0; button < RING_BUTTONS; ++button) {
        if (cosine > s_cosRanges[button] && cosine < s_cosRanges[button + 1])
            return button;
    }
    if (cosine > s_cosRanges[RING_BUTTONS] && cosine < s_cosRanges[RING_BUTTONS + 1])
        *clear = AnyPlaced(frame, AI_COMMAND_FLAGS);
    return NO_BUTTON;
}

void UpdateTip(CompassAiControl* control, FrameId frame) {
    const float side = control->width;
    const Vector2 origin = {0, 0};
    const Vector2 screen = FrameConvertPoint(frame, &origin, FRAME_ID_ROOT);
    Vector2 rootPos, rootSize;
    FrameGetPosSize(FRAME_ID_ROOT, &rootPos, &rootSize, nullptr, nullptr);
    // The tip's side depends on where the frame's origin falls on the screen: past a quarter of
    // the root's width it takes the positive x offset, otherwise the negative one. For a side of
    // 200 the offset is (50, 20) or (-50, 20).
    const bool right = screen.x > rootSize.x / 4;
    const Vector2 offset = {right ? side / 4 : -side / 4, 0.1f * side};
    FrameSetTipPlacement(frame, right ? 3 : 5, right ? 12 : 10, &offset);

    uint32_t tip = TIP_NONE;
    uint32_t hero = 0;
    if (control->clearHovered) {
        tip = TIP_CLEAR;
    } else if (control->hovered < RING_BUTTONS) {
        const uint32_t button = control->hovered;
        // A placed flag takes precedence over the party and hero tips, so its tip carries no hero
        // name.
        if (FlagPlaced(frame, button)) {
            tip = TIP_PLACED;
        } else if (button == 0) {
            tip = PartyCliGetScreens().PartyCliIsLeader() ? TIP_PARTY_LEADER : TIP_PARTY;
        } else {
            // Buttons 1 to 3 become tips 4 to 6; hero stays 0 for the other tips, which selects
            // the plain text below.
            tip = TIP_HERO_FIRST + button - 1;
            hero = button;
        }
    }
    if (tip == TIP_NONE) {
        control->tipState = TIP_NONE;
        FrameClearTip(frame);
        return;
    }
    // Both tests are needed: the tip may be the same as before and yet no longer be on the frame.
    if (tip == control->tipState && FrameHasTip(frame))
        return;
    control->tipState = tip;
    const char16_t* text = nullptr;
    if (hero) {
        const char16_t* name = CharCliGetScreens().CharCliAgentGetName(CompassFlagHeroAgent(hero));
        text = TextEncodeParams(s_tipTexts[tip], TEXT_PARAM_CODED_FIRST, name ? name : u"", 0);
    } else {
        text = TextEncode(s_tipTexts[tip]);
    }
    FrameSetTip(frame, 0, UiTipTextProc, const_cast<char16_t*>(text), 0);
}

void PlaceRing(CompassAiControl* control) {
    if (!control->ring)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The ring is a unit quad, so the scale is its size in the frame. The floor of 0.001 keeps the
    // transform from collapsing at zero size. Buttons and hit tests scale by width alone, so they
    // match the ring only while width doesn't exceed height.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                            std::max(std::min(control->width, control->height), 0.001f));
    GrModelSetTransform(control->ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}   // namespace

// The states are tested in order of precedence: unavailable, hovered, armed, placed. Each state
// has four consecutive images, one per button. Button 2 gives 14 when hovered and armed, 18 when
// only armed, 10 when only placed and 22 when unavailable, whatever else holds.
uint32_t CompassAiControlButtonImage(uint32_t button, bool hovered, bool armed, bool placed,
                                     bool available) {
    if (!available)
        return 20 + button;
    if (hovered)
        return (placed || armed ? 12 : 4) + button;
    if (armed)
        return 16 + button;
    return (placed ? 8 : 0) + button;
}

uint32_t CompassAiControlClearImage(bool anyPlaced, bool hovered) {
    if (!anyPlaced)
        return 26;
    return hovered ? 25 : 24;
}

void CompassAiControlImages(CompassAiControl* control, FrameId frame,
                            uint32_t images[COMPASS_RING_IMAGES]) {
    // A flag armed by key that has no button matches none of the four, so no button is drawn as
    // armed.
    const uint32_t armed = AskCompass(frame, COMPASS_MSG_GET_ARMED, 0);
    bool anyPlaced = false;
    for (uint32_t button = 0; button < RING_BUTTONS; ++button) {
        const bool placed = FlagPlaced(frame, button);
        anyPlaced = anyPlaced || placed;
        images[button] =
            CompassAiControlButtonImage(button, control->hovered == button, armed == button, placed,
                                        CompassAiControlIsAvailable(control, button));
    }
    images[RING_BUTTONS] = CompassAiControlClearImage(anyPlaced, control->clearHovered != 0);
}

CompassAiControl* CompassAiControlCreate(const Vector2& size, HFrameImageList images) {
    // The values follow the order of the struct's fields, so moving a field means changing this
    // list.
    auto* control = new CompassAiControl{NO_BUTTON, TIP_NONE, nullptr, 0, 0, 0, nullptr};
    control->images = images ? HandleDuplicate(images) : nullptr;
    char16_t path[3];
    BuildArchiveFilePath(COMPASS_ART_RING, path);
    const HGrTexture texture = GrTextureCreateFromFile(path, RING_TEXTURE_FLAGS);
    const uint32_t op = RING_TEX_OP, layerFlags = RING_LAYER_FLAGS;
    const int32_t slot = 0;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, &slot,
                                                  RING_MATERIAL_FLAGS, RING_SORT);
    HandleReleaseSafe(texture);
    const RectF unit = {0, 0, 1, 1};
    control->ring = material ? GrModelCreateQuad(&unit, 0, 0, material) : nullptr;
    HandleReleaseSafe(material);
    if (control->ring) {
        GrModelSetRenderGroup(control->ring, RING_RENDER_GROUP);
        const float row0[4] = {1, 0, 0, 0.5f}, row1[4] = {0, -1, 0, 0.5f}, row2[4] = {0, 0, 1, 0};
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // The second row negates y, turning the texture over vertically, and the scale of 0.5
        // halves the span it covers in each direction. Each call works on the current transform,
        // so their order matters.
        GrTransformMultiplyRows(GR_TRANSFORM_TEXTURE0, row0, row1, row2);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, 0.5f);
        GrModelSetTextureTransform(control->ring, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    // Comes after the ring is made, because PlaceRing does nothing without a model and the ring
    // would keep no scale.
    CompassAiControlSetSize(control, size);
    return control;
}

void CompassAiControlSetSize(CompassAiControl* control, const Vector2& size) {
    control->width = size.x;
    control->height = size.y;
    PlaceRing(control);
}

void CompassAiControlAddContent(CompassAiControl* control, FrameId frame) {
    if (control->ring)
        FrameContentAddModels(frame, 1, &control->ring, RING_LAYER);
    uint32_t images[COMPASS_RING_IMAGES];
    CompassAiControlImages(control, frame, images);
    if (control->images) {
        for (uint32_t button = 0; button < RING_BUTTONS; ++button) {
            const RectF rect = Scaled(s_buttonRects[button], control->width);
            FrameContentAddImage(frame, &rect, control->images, images[button], BUTTON_LAYER,
                                 nullptr);
        }
        const RectF clear = Scaled(s_clearRect, control->width);
        FrameContentAddImage(frame, &clear, control->images, images[RING_BUTTONS], CLEAR_LAYER,
                             nullptr);
    }
    UpdateTip(control, frame);
}

bool CompassAiControlHitTest(CompassAiControl* control, const Vector2& point) {
    // While something is hovered every point counts as a hit; the band decides only when nothing
    // is. The band test below must stay the same as the one in ButtonAt.
    if (control->hovered != NO_BUTTON || control->clearHovered)
        return true;
    const float side = control->width;
    if (!(side > 0))
        return false;
    const float nx = point.x / side - 0.5f, ny = point.y / side - 0.5f;
    const float squared = nx * nx + ny * ny;
    return squared > BAND_INNER_SQUARED && squared < BAND_OUTER_SQUARED && ny < 0;
}

void CompassAiControlOnHover(CompassAiControl* control, FrameId frame, const Vector2& point) {
    uint32_t clear = 0;
    const uint32_t button = ButtonAt(*control, frame, point, &clear);
    // An unavailable button returns before either field changes, so the previous hover state
    // stays.
    if (button != NO_BUTTON && !CompassAiControlIsAvailable(control, button))
        return;
    if (button == control->hovered && clear == control->clearHovered)
        return;
    control->hovered = button;
    control->clearHovered = clear;
    FrameContentInvalidate(frame);
}

void CompassAiControlOnLeave(CompassAiControl* control, FrameId frame, uint32_t entering) {
    // Only a zero value ends the hover; with any other the state is left to OnHover.
    if (entering)
        return;
    control->hovered = NO_BUTTON;
    control->clearHovered = 0;
    FrameContentInvalidate(frame);
}

// Returns the button even when it is refused, so the caller has to look at refused before acting.
// Both out parameters are written on every path and must not be null.
uint32_t CompassAiControlPick(CompassAiControl* control, FrameId frame, const Vector2& point,
                              uint32_t* clear, uint32_t* refused) {
    const uint32_t button = ButtonAt(*control, frame, point, clear);
    if (button != NO_BUTTON)
        *refused = !CompassAiControlIsAvailable(control, button);
    else
        *refused = *clear && !AnyPlaced(frame, AI_COMMAND_FLAGS);
    return button;
}

// Without a map nothing is available. A hero flag needs at least that many heroes: with two, flags
// 1 and 2 are available and 3 is not. The party flag needs one hero from the enumeration or,
// failing that, a party leader whose party has henchmen or heroes. The control itself isn't used.
bool CompassAiControlIsAvailable(CompassAiControl*, uint32_t flag) {
    if (!MissionCliGetScreens().MissionCliGetMap())
        return false;
    const uint32_t heroes = HeroCount();
    if (flag >= 1 && flag < AI_COMMAND_FLAGS)
        return heroes >= flag;
    if (flag != 0)
        return false;
    if (heroes)
        return true;
    PartyCliScreens& party = PartyCliGetScreens();
    if (!party.PartyCliIsLeader())
        return false;
    const uint32_t partyId = party.PartyCliGetPartyId();
    return party.PartyCliGetHenchmanCount(partyId) != 0 || party.PartyCliGetHeroCount(partyId) != 0;
}

void CompassAiControlDestroy(CompassAiControl* control) {
    HandleReleaseSafe(control->ring);
    HandleReleaseSafe(control->images);
    delete control;
}

// The heroes come and go with the server's messages: a flag armed for a hero who has left since
// has no agent (0), and its command is dropped.
uint32_t CompassFlagHeroAgent(uint32_t flag) {
    ASSERT_TEXT(flag < AI_COMMAND_FLAGS, "commandFlag < AI_COMMAND_FLAGS");
    uint32_t cursor = 0, index = 0;
    while (const CharCliHeroActive* hero = CharCliGetScreens().CharCliHeroEnum(&cursor)) {
        // Counting starts at 1, so flag 1 is the first hero enumerated, and flag 0, the party's,
        // matches nobody and returns 0.
        if (++index == flag)
            return hero->agent;
    }
    return 0;
}
