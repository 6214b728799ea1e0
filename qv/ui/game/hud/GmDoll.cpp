// The character doll: one character model in 3D inside a frame, from a packed appearance (its own
// player composite) or from a composite it is handed, dressed with up to nine items, lit by two
// lights of its own and framed by a camera the player can turn and zoom.
//
// Modes, and the message that moves between them:
// 1. Empty: no composite.
// 2. Player mode (a player composite exists): the first of 71, 73, 79, 80, 83 builds it.
// 3. Handed mode (m_compositeBasic without m_compositePlayer): 74/75 with a composite; 71, 73,
//    79 and 80 then only store their values, and 83 is ignored. 74/75 with null leave it, and
//    rebuild the player composite when the doll was in player mode before.
// A framing asked for before the model is ready waits (pending) until the first draw at which it
// is ready and posed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "qv/const/CharData.h"
#include "qv/composite/Cps.h"
#include "qv/item/ItemCli.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCharModel.h"
#include "qv/ui/game/GmWnd.h"

namespace {

// Keeps one posed character model in step with messages and draws it with its own camera and
// lights. GmDollProc holds a CGmDoll from CREATE to DESTROY; OnMessage stores most values before
// touching a composite, so that BuildPlayer can apply them to one made later. m_compositeBasic is
// the handle both modes draw items on, and m_compositePlayer marks player mode. Framing code sets
// spring targets, and DollDraw steps the values towards them, applies a waiting framing, places
// eye and lights, updates the model and renders it. Where the view must not glide, value and
// target are written together.
constexpr uint32_t DOLL_SLOTS = 9;
// Both the number of rows in s_framings and the mark for no framing, so valid rows are 0 to 13.
constexpr uint32_t FRAMING_NONE = 14;
constexpr float DEFAULT_FOV = 0.9075712f;   // 52 degrees
constexpr float NARROW_FOV = 0.17453294f;   // 10 degrees
// From the focus to the eye, at rest and zoomed in alike; ComputeFraming also uses it to turn a
// size into an angle.
constexpr float EYE_DISTANCE = 110.0f;
constexpr uint32_t COMPOSITE_ID_LIMIT = 3803;
constexpr uint32_t ROTATE_CURSOR_FILE = 122693;

// One camera aim: a point on the model and how to look at it. Up is negative z here, so a positive
// height lifts the focus above the point, and a negative zOffset lifts the eye at full zoom. A
// nonzero facing turns the eye to the side given by the point's direction.
struct CFraming {
    uint32_t linkId;
    float height;
    float fov;   // infinity: computed from the model's size
    float zOffset;
    uint32_t facing;
};
// Stands in row 3 and is replaced in ComputeFraming before use.
constexpr float COMPUTED = __builtin_inff();
// Messages name a framing by its index here, and the code treats row 3 (followed in each draw) and
// row 6 (back to the rest view) specially, so rows cannot be moved freely.
const CFraming s_framings[FRAMING_NONE] = {
    {36543, 8.7f, 0.22f, 0, 0},
    {36543, -13.5f, 0.51f, 0, 1},
    {39456, -9.5f, 0.53f, 0, 0},
    {39456, 0.1f, COMPUTED, 0, 0},
    {39456, 0, 0.09f, 0, 0},
    {39456, 0.1f, 0.18f, -27.7f, 0},
    {2393036, 34.0f, DEFAULT_FOV, 0, 0},
    {1595533979, 3.7f, 0.42f, 0, 0},
    {154318968, 3.7f, 0.42f, 0, 0},
    {36543, 0, 0.33f, 0, 0},
    {36543, -20.0f, 0.5f, 0, 0},
    {39456, 0, 0.22f, 0, 0},
    {154313745, 12.0f, 0.4f, 0, 0},
    {154318968, 0, 0.25f, 0, 0},
};

// Angles are in radians and relative to the camera's view: angle1 turns about the vertical, angle2
// tilts. Each of the two colours has its own intensity.
struct CLight {
    uint32_t color, color2;
    float intensity, intensity2;
    float angle1, angle2;
};
const CLight s_lights[2] = {
    {0xFFD1A486, 0xFF626270, 0.347f, 1.0f, 0.253866f, 0.507732f},
    {0xFF7DCDFF, 0, 0.323232f, 0, 0, 0},
};

// yaw and nearestYaw form a pair: the present yaw brought within one turn, and the target closest
// to it. ApplyFraming uses them when facing is nonzero.
struct CFramingResult {
    Vector3 focus;
    float fov;
    uint32_t facing;
    float yaw;
    float nearestYaw;
};

// Each SpringState has a value, which is drawn, and a target it moves to. Setting the target alone
// glides, setting both jumps.
struct CGmDoll {
    FrameId m_frame = 0;
    uint32_t appearance = 0;
    SpringState3 focus = {0.25f, {0, 0, -34}, {0, 0, -34}, {}};
    // The handed composite, or a second handle to the player composite; either way the doll owns
    // this handle and releases it.
    HComposite m_compositeBasic = nullptr;
    // A set bit hides a part. All bits set keeps DollDraw from updating the model, so nothing is
    // rendered.
    uint32_t hiddenParts = 0;
    HCompositePlayer m_compositePlayer = nullptr;
    SpringState fov = {0.25f, DEFAULT_FOV, DEFAULT_FOV, 0};
    uint32_t items[DOLL_SLOTS] = {};
    uint32_t dyes[DOLL_SLOTS] = {};
    HGrLight lights[2] = {};
    HGrLightZone zone = nullptr;
    HModel m_model = nullptr;
    bool pendingApplied = false;
    bool rotation = true;
    // 0 is the rest view and 1 the full view of zoomFraming.
    SpringState zoom = {0.5f, 0, 0, 0};
    uint32_t zoomFraming = FRAMING_NONE;
    // Holds handles that ModelUpdate filled in; they have to go through ClearDrawList before the
    // next fill.
    TArray<HGrModel> drawList;
    SpringState yaw = {0.25f, std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 2, 0};
    // Seconds for which the model is still drawn but its animation stands.
    float animationHold = 0;
    bool hasEmblem = false;
    CpsTabard emblem = {};
    uint32_t teamColor = 0;
    // Bit 1 suppresses emblem and team colour; bits 2, 4 and 8 empty slots 4, 7 and 8.
    uint32_t flags = 0;
    // Written by ComputeFraming as a side effect and read by DollDraw for the zoomed eye.
    float framingZOffset = 0;
    uint32_t appliedFraming = FRAMING_NONE;
    uint32_t pendingFraming = FRAMING_NONE;
    uint32_t pendingSnap = 0;
    bool narrowView = false;
    uint32_t backgroundColor =
        0;   // the background's colour target (a background draws nothing yet)

    bool HandedMode() const { return m_compositeBasic && !m_compositePlayer; }
};

uint32_t DefaultAppearance() {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
}

// Leaves the doll empty. BuildPlayer asserts that all three handles are null, so a rebuild comes
// after this.
void ReleaseComposites(CGmDoll& doll) {
    HandleReleaseAndClear(&doll.m_compositeBasic);
    HandleReleaseAndClear(&doll.m_compositePlayer);
    HandleReleaseAndClear(&doll.m_model);
}

void ClearDrawList(CGmDoll& doll) {
    for (HGrModel model : doll.drawList)
        HandleRelease(model);
    doll.drawList.SetCountLower(0);
}

void SetPartMasks(CGmDoll& doll) {
    CpsSetVisibility(doll.m_compositePlayer, ~doll.hiddenParts, 0xFFFFFFFF, ~doll.hiddenParts,
                     0xFFFFFFFF);
}

// The first case that holds wins: suppression by flag bit 1, then the emblem together with the
// team colour, then the team colour alone. It needs a player composite, so callers make one or
// check for it.
void ApplyEmblem(CGmDoll& doll) {
    ASSERT_TEXT(doll.m_compositePlayer, "m_compositePlayer");
    if (doll.flags & 1)
        CpsInvalidate(doll.m_compositePlayer);
    else if (doll.hasEmblem)
        CpsSetEmblem(doll.m_compositePlayer, &doll.emblem, doll.teamColor);
    else if (doll.teamColor)
        CpsSetTeamColor(doll.m_compositePlayer, doll.teamColor);
    else
        CpsInvalidate(doll.m_compositePlayer);
}

void SetSlot(CGmDoll& doll, uint32_t slot, uint32_t item, uint32_t dye, bool final) {
    if (FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_NO_ITEMS))
        return;
    // Stored even when no composite exists yet; ApplyAllItems hands the slots over once one does.
    doll.items[slot] = item;
    doll.dyes[slot] = dye;
    if (!doll.m_compositeBasic)
        return;
    ASSERT_TEXT(doll.m_model, "m_model");
    const uint32_t flags = (final ? uint32_t(UI_CHAR_MODEL_STANCE_FLAG) : 0u) |
                           (doll.flags & 2 ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_4) : 0u) |
                           (doll.flags & 4 ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_7) : 0u) |
                           (doll.flags & 8 ? uint32_t(UI_CHAR_MODEL_EMPTY_SLOT_8) : 0u);
    uint32_t items[DOLL_SLOTS];
    // Works on a copy, so that zeroing slots 2 to 8 for a handed composite leaves doll.items whole
    // for a return to player mode.
    memcpy(items, doll.items, sizeof(items));
    // A handed composite keeps its own armour; only the weapons go over it.
    if (doll.HandedMode()) {
        for (uint32_t i = 2; i < DOLL_SLOTS; ++i)
            items[i] = 0;
    }
    UiCharModelSetItem(doll.m_compositeBasic, doll.m_model, items, doll.dyes, slot, flags);
}

// Puts the nine stored slots on a fresh composite. An item that no longer validates becomes 0, and
// SetSlot writes that 0 back into the stored slot.
void ApplyAllItems(CGmDoll& doll) {
    for (uint32_t slot = 0; slot < DOLL_SLOTS; ++slot) {
        const uint32_t item = ItemCliValidate(doll.items[slot]) ? doll.items[slot] : 0;
        SetSlot(doll, slot, item, doll.dyes[slot], false);
    }
    if (FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_NORMALISE) && doll.m_model) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetBounds(doll.m_model, doll.narrowView ? 1 : 0, &radius, &top, &bottom);
        // Scales the dressed model to a height of 72: one 60 high gets 72 / 60 = 1.2. The test
        // above avoids a division by zero.
        if (top - bottom != 0)
            ModelSetScale(doll.m_model, 72 / (top - bottom));
    }
    // Slot 0 is set a second time with the stance flag, which the calls in the loop leave out, so
    // the stance comes once after the slots are filled.
    SetSlot(doll, 0, doll.items[0], doll.dyes[0], true);
}

void BuildPlayer(CGmDoll& doll) {
    ASSERT_TEXT(!doll.m_compositeBasic, "!m_compositeBasic");
    ASSERT_TEXT(!doll.m_compositePlayer, "!m_compositePlayer");
    ASSERT_TEXT(!doll.m_model, "!m_model");
    // Kinds 6 and 7 are the creation flags: a full character whose items wait for their links.
    const uint32_t kind = FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_KIND_7) ? 7 : 6;
    const uint32_t resolution = FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_HALF) ? 1 : 0;
    doll.m_compositePlayer =
        CpsPlayerCreate(kind, resolution, doll.appearance ? doll.appearance : DefaultAppearance(),
                        0, &doll.m_model, nullptr);
    ApplyEmblem(doll);
    if (doll.hiddenParts)
        SetPartMasks(doll);
    // This comes before ApplyAllItems, because SetSlot just stores its values while
    // m_compositeBasic is null.
    doll.m_compositeBasic = HandleDuplicate(doll.m_compositePlayer);
    ApplyAllItems(doll);
}

// Callers rule out handed mode first; with a handed composite in place BuildPlayer would assert.
void EnsurePlayer(CGmDoll& doll) {
    if (!doll.m_compositePlayer)
        BuildPlayer(doll);
}

// Positions of a link point, with the defaults of a model that lacks it.
void LinkPoint(HModel model, uint32_t linkId, Vector3* position, Vector3* direction) {
    TArray<Vector3> positions, directions;
    ModelGetLinkPointPositions(model, linkId, &positions, &directions);
    *position = positions.Count() ? positions[0] : Vector3{0, 0, 0};
    *direction = directions.Count() ? directions[0] : Vector3{0, 1, 0};
}

// Fails while the model is missing or not ready; callers then wait or keep the present view. The
// row indexes the table unchecked, so it must be below FRAMING_NONE.
bool ComputeFraming(CGmDoll& doll, uint32_t row, CFramingResult* out) {
    if (!doll.m_model || !ModelIsReady(doll.m_model))
        return false;
    if (!ModelIsAnimated(doll.m_model)) {
        // A model not yet animated has no pose to take link points from, so an update of no time
        // gives it one. The draw list it fills is not wanted here.
        ModelUpdate(doll.m_model, 0, &doll.drawList, 0);
        ClearDrawList(doll);
    }
    const CFraming& framing = s_framings[row];
    out->fov = framing.fov;
    out->facing = framing.facing;
    out->yaw = doll.yaw.value;
    out->nearestYaw = doll.yaw.target;
    // The model files carry no framing point: the row's link point frames the model.
    Vector3 point, direction;
    LinkPoint(doll.m_model, framing.linkId, &point, &direction);
    // Subtracting raises the focus: a point at z = -50 with a height of 8.7 gives -58.7.
    out->focus = {point.x, point.y, point.z - framing.height};
    if (framing.facing) {
        const float twoPi = 2 * std::numbers::pi_v<float>;
        // Dragging can add up many turns; the remainder lies within one turn of 0, so trying a and
        // its neighbours a turn away is enough.
        const float yaw = std::fmod(doll.yaw.value, twoPi);
        const float a = std::atan2(-direction.y, -direction.x);
        float nearest = a;
        // Keeps the camera from turning the long way round. With yaw = 6.0 and a = 0.5 the gap is
        // 5.5, more than pi; a + 2 pi = 6.78 is only 0.78 away and is chosen over a - 2 pi =
        // -5.78.
        if (!(std::fabs(yaw - a) < std::numbers::pi_v<float>)) {
            nearest =
                std::fabs(yaw - (a - twoPi)) < std::fabs(yaw - (a + twoPi)) ? a - twoPi : a + twoPi;
        }
        out->yaw = yaw;
        out->nearestYaw = nearest;
    }
    if (std::isinf(out->fov)) {
        float radius = 0, top = 0, bottom = 0;
        ModelGetBounds(doll.m_model, 1, &radius, &top, &bottom);
        // With scale 1, top 72 and a point at z = -30, s is 0.7 * 42 = 29.4 and the angle 2 *
        // atan(29.4 / 110) = 0.52, about 30 degrees. An s of 5 would give 0.09 and is raised to 10
        // degrees.
        const float s = 0.7f * std::fabs(-(ModelGetScale(doll.m_model) * top) - point.z);
        out->fov = std::max(2 * std::atan2(s, EYE_DISTANCE), NARROW_FOV);
    }
    doll.framingZOffset = framing.zOffset;
    return true;
}

void SetFocusTarget(CGmDoll& doll, const Vector3& focus) {
    doll.focus.target[0] = focus.x;
    doll.focus.target[1] = focus.y;
    doll.focus.target[2] = focus.z;
}

void Snap(CGmDoll& doll) {
    doll.fov.value = doll.fov.target;
    doll.yaw.value = doll.yaw.target;
    doll.zoom.value = doll.zoom.target;
    for (uint32_t i = 0; i < 3; ++i)
        doll.focus.value[i] = doll.focus.target[i];
}

void ApplyFraming(CGmDoll& doll, uint32_t row, uint32_t snap) {
    CFramingResult result;
    // A framing that cannot be computed yet is kept for DollDraw. Row 14 also lands here and so
    // cancels one that waits.
    if (row >= FRAMING_NONE || !ComputeFraming(doll, row, &result)) {
        doll.pendingFraming = row;
        doll.pendingSnap = snap;
        return;
    }
    if (doll.narrowView)
        result.fov = NARROW_FOV;
    doll.appliedFraming = row;
    const bool zoomRow = row == doll.zoomFraming;
    // Asking for the zoom framing itself zooms in, another row zooms out. Row 6 is the exception
    // while a zoom framing is set: it leaves the targets alone and, if the zoom target is above
    // 0.9, sends it to 0, so the camera travels back through ZoomCamera.
    if (zoomRow || row != 6 || doll.zoomFraming == FRAMING_NONE) {
        SetFocusTarget(doll, result.focus);
        doll.fov.target = result.fov;
        doll.zoom.target = zoomRow ? 1.0f : 0.0f;
        if (result.facing) {
            // The value is set along with the target because both must lie in the same turn; the
            // old value could be several turns away.
            doll.yaw.value = result.yaw;
            doll.yaw.target = result.nearestYaw;
        }
    } else if (doll.zoom.target > 0.9f) {
        doll.zoom.target = 0;
    }
    if (snap)
        Snap(doll);
}

// Blends the rest view with the zoom framing by zoom.value. Halfway to a framing of 0.22 the angle
// is 0.9076 - 0.6876 / 2 = 0.564. Value and target are both written, so the zoom spring alone
// smooths the motion. Callers make sure that a zoom framing is set.
void ZoomCamera(CGmDoll& doll) {
    CFramingResult result;
    if (!ComputeFraming(doll, doll.zoomFraming, &result)) {
        // Without a usable model the present view takes the place of the framing.
        result.focus = {doll.focus.value[0], doll.focus.value[1], doll.focus.value[2]};
        result.fov = doll.fov.value;
    }
    const float c = FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_NORMALISE) ? 34.0f : 40.12f;
    const float t = doll.zoom.value;
    doll.fov.value = doll.fov.target = DEFAULT_FOV + (result.fov - DEFAULT_FOV) * t;
    const Vector3 rest = {0, 0, -c};
    const Vector3 focus = {rest.x + (result.focus.x - rest.x) * t,
                           rest.y + (result.focus.y - rest.y) * t,
                           rest.z + (result.focus.z - rest.z) * t};
    SetFocusTarget(doll, focus);
    doll.focus.value[0] = focus.x;
    doll.focus.value[1] = focus.y;
    doll.focus.value[2] = focus.z;
}

// Counts from the value, not the target, so input stops a zoom under way. A step of 0.1 moves the
// zoom by 0.2, held within 0 and 1.
void ZoomStep(CGmDoll& doll, float step) {
    doll.zoom.value = doll.zoom.target = std::clamp(doll.zoom.value + 2 * step, 0.0f, 1.0f);
    ZoomCamera(doll);
}

void SetMouseFlags(const CGmDoll& doll) {
    const bool zoom = doll.zoomFraming != FRAMING_NONE;
    // Rotation adds bit 4 and zoom adds 0x22 to the base 0x11. The complement is passed as the
    // second mask, so that flags from an earlier setting do not linger.
    const uint32_t flags = doll.rotation ? (zoom ? 0x37 : 0x15) : (zoom ? 0x33 : 0x11);
    FrameMouseSetFlags(doll.m_frame, flags, ~flags);
}

void SetAppearance(CGmDoll& doll, uint32_t appearance) {
    const uint32_t old = doll.appearance;
    doll.appearance = appearance;
    if (doll.HandedMode())
        return;
    EnsurePlayer(doll);
    // If the composite cannot take the new appearance in place, it is released and built again
    // from the stored values.
    if (!CpsUpdateAppearance(doll.m_compositePlayer, appearance, nullptr)) {
        ReleaseComposites(doll);
        BuildPlayer(doll);
    }
    // Packing all ones into a field gives that field's mask, here used to compare single fields of
    // the old and new appearance.
    const uint32_t profession = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, ~0u);
    const uint32_t height = CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, ~0u);
    // A new height alone changes the model's size: frame it again at once.
    if ((old & profession) == (appearance & profession) &&
        (old & height) != (appearance & height) && doll.m_model && ModelIsReady(doll.m_model)) {
        // Poses the model afresh without advancing time, so that ZoomCamera reads link points of
        // the new height.
        ModelUpdate(doll.m_model, 0, &doll.drawList, 4);
        ClearDrawList(doll);
        if (doll.zoomFraming != FRAMING_NONE)
            ZoomCamera(doll);
        Snap(doll);
    }
}

void ShowHanded(CGmDoll& doll, const HComposite* handed) {
    // Must be read before the release clears the handle it tests.
    const bool wasPlayer = doll.m_compositePlayer != nullptr;
    ReleaseComposites(doll);
    if (handed && *handed) {
        // Takes a handle of its own, so the sender keeps and releases the one it passed.
        doll.m_compositeBasic = HandleDuplicate(*handed);
        doll.m_model = CpsGetModel(doll.m_compositeBasic);
        ApplyAllItems(doll);
    } else if (wasPlayer) {
        BuildPlayer(doll);
    }
}

// Lowest byte first, with the alpha dropped: 0xFFD1A486 gives 0x86, 0xA4, 0xD1.
void ColorBytes(uint32_t argb, uint8_t out[3]) {
    out[0] = uint8_t(argb);
    out[1] = uint8_t(argb >> 8);
    out[2] = uint8_t(argb >> 16);
}

// v rotated about the unit axis k by angle.
Vector3 RotateAxis(const Vector3& v, const Vector3& k, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // This is v cross k, so a positive angle about the up axis {0, 0, -1} turns x towards y, the
    // way the doll's yaw grows: {1, 0, 0} turned by 90 degrees becomes {0, 1, 0}.
    const Vector3 cross = {v.y * k.z - v.z * k.y, v.z * k.x - v.x * k.z, v.x * k.y - v.y * k.x};
    const float dot = k.x * v.x + k.y * v.y + k.z * v.z;
    return {v.x * c + cross.x * s + k.x * dot * (1 - c),
            v.y * c + cross.y * s + k.y * dot * (1 - c),
            v.z * c + cross.z * s + k.z * dot * (1 - c)};
}

// Ties the lights to the camera, so the lit side stays towards the viewer as the doll turns. The
// first light is swung about 14.5 degrees to the side and tilted about 29 degrees towards positive
// z, which is down; the second has both angles 0 and follows the view.
void SetLights(CGmDoll& doll, float theta) {
    const float k = ModelGetMaterialMode() ? 0.5f : 1.0f;
    const Vector3 up = {0, 0, -1};
    for (uint32_t i = 0; i < 2; ++i) {
        const CLight& def = s_lights[i];
        uint8_t rgb[3];
        ColorBytes(def.color, rgb);
        GrLightSetColor(doll.lights[i], rgb, def.intensity * 1.5f * k);
        ColorBytes(def.color2, rgb);
        GrLightSetColor2(doll.lights[i], rgb, def.intensity2 * k);
        const Vector3 view = {-std::cos(theta), -std::sin(theta), 0};
        const Vector3 b = RotateAxis(view, up, def.angle1);
        Vector3 a = {b.y * up.z - b.z * up.y, b.z * up.x - b.x * up.z, b.x * up.y - b.y * up.x};
        const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // Guards the division; a vertical b would give a zero axis.
        if (length > 0)
            a = {a.x / length, a.y / length, a.z / length};
        const Vector3 d = RotateAxis(b, a, def.angle2);
        const float dir[3] = {d.x, d.y, d.z};
        GrLightSetDirection(doll.lights[i], dir, 0);
    }
}

void DollDraw(CGmDoll& doll, float dt) {
    // A model whose file could not be read stands as a placeholder that is never ready: the doll
    // shows nothing rather than its shape filling the view.
    if (!doll.m_model || !ModelIsReady(doll.m_model))
        return;
    // The springs move before a framing is applied, so one that snaps is seen exactly in this
    // draw.
    MathCriticalDampStep(&doll.fov, dt);
    MathCriticalDampStep(&doll.yaw, dt);
    MathCriticalDampStep(&doll.zoom, dt);
    MathCriticalDampStep3(&doll.focus, dt);
    if (!doll.pendingApplied) {
        doll.pendingApplied = true;
        if (doll.pendingFraming != FRAMING_NONE) {
            const uint32_t row = doll.pendingFraming;
            // Cleared before the call, since ApplyFraming writes it again when the framing still
            // cannot be computed.
            doll.pendingFraming = FRAMING_NONE;
            ApplyFraming(doll, row, doll.pendingSnap);
        }
    }
    CFramingResult result;
    if (doll.zoomFraming != FRAMING_NONE) {
        // Recomputed in each draw, because the animation moves the link point; row 3 below follows
        // its point in the same way, focus only.
        ZoomCamera(doll);
    } else if (doll.appliedFraming == 3 && ComputeFraming(doll, 3, &result)) {
        SetFocusTarget(doll, result.focus);
        for (uint32_t i = 0; i < 3; ++i)
            doll.focus.value[i] = doll.focus.target[i];
    }
    const float theta = doll.yaw.value;
    const Vector3 focus = {doll.focus.value[0], doll.focus.value[1], doll.focus.value[2]};
    // The rest eye stands 109.18 out and 13.41 up, which is again 110 from the focus, looking down
    // by 7 degrees. The zoomed eye is level with the focus apart from framingZOffset, and the zoom
    // value blends the two.
    const float low = EYE_DISTANCE * 0.99254614f;
    const Vector3 e0 = {focus.x + low * std::cos(theta), focus.y + low * std::sin(theta),
                        focus.z - 13.405627f};
    const Vector3 e1 = {focus.x + EYE_DISTANCE * std::cos(theta),
                        focus.y + EYE_DISTANCE * std::sin(theta), focus.z + doll.framingZOffset};
    const float t = doll.zoom.value;
    const Vector3 eye = {e0.x + (e1.x - e0.x) * t, e0.y + (e1.y - e0.y) * t,
                         e0.z + (e1.z - e0.z) * t};
    SetLights(doll, theta);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, focus, {0, 0, -1});
    FrameSetView3d(doll.m_frame, doll.fov.value, 250, 0);

    ClearDrawList(doll);
    ModelViewPush();
    Vector3 centre, ray;
    // Reads the camera back from the transforms set above, so it has to follow them.
    GrTransformUnprojectPoint(&centre, 0, 0, false);
    GrTransformUnprojectDir(&ray, 0, 0);
    ModelViewSet(centre, ray);
    float elapsed = dt;
    // A hold of 0.05 with draws 0.03 apart stops two draws (0.02, then -0.01 left); the third
    // advances again.
    if (doll.animationHold > 0) {
        elapsed = 0;
        doll.animationHold -= dt;
    }
    if (doll.hiddenParts != 0xFFFFFFFF)
        ModelUpdate(doll.m_model, elapsed, &doll.drawList, 0);
    ModelViewPop();
    if (doll.drawList.Count()) {
        GrModelArraySetViewState(doll.drawList.Count(), doll.drawList.Ptr());
        // Puts the models under the doll's own zone, which is what makes its two lights fall on
        // them.
        GrModelArraySetLightZone(doll.drawList.Count(), doll.drawList.Ptr(), doll.zone);
    }
    GrDevicePushFogState(nullptr);
    GrDeviceSetFog(nullptr, 0, 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    // Depth left by earlier drawing would otherwise hide parts of the model.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, 0);
    if (doll.drawList.Count())
        GrDeviceRenderModels(nullptr, doll.drawList.Count(), doll.drawList.Ptr(), 0);
    GrDevicePopFogState(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

void DollCreate(FrameId frame, CGmDoll& doll) {
    doll.m_frame = frame;
    doll.zone = GrLightZoneCreate(GR_LIGHT_ZONE_NO_DEFAULT);
    ASSERT(doll.zone);
    const uint8_t black[3] = {};
    for (HGrLight& light : doll.lights) {
        // Black for now; SetLights gives colours and directions in each draw that has a ready
        // model.
        light = GrLightCreateInZone(doll.zone, GR_LIGHT_DIRECTIONAL, black, 0);
        ASSERT(light);
        GrLightEnable(light);
    }
    SetMouseFlags(doll);
}

void DollDestroy(CGmDoll& doll) {
    for (HGrLight light : doll.lights)
        HandleRelease(light);
    HandleRelease(doll.zone);
    ReleaseComposites(doll);
    ClearDrawList(doll);
}

void OnMouseDown(CGmDoll& doll, const FrameMouseMsg* mouse) {
    // A locked cursor is what sends the drag to OnDrag, so with rotation off dragging neither
    // turns nor zooms. The notification goes out either way.
    if (mouse->button <= 2 && doll.rotation)
        FrameMouseLockCursor(mouse->button);
    FrameMsgNotify(doll.m_frame, GM_DOLL_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(mouse), 0);
}

void OnDrag(CGmDoll& doll, const FrameMouseMsg* mouse) {
    // The second button zooms without turning.
    if (!(mouse->buttonState & 2)) {
        // A movement of 100 turns the doll by 0.2 radians, about 11 degrees. The target follows,
        // so the spring does not pull it back.
        doll.yaw.value -= mouse->x * 0.002f;
        doll.yaw.target = doll.yaw.value;
    }
    if (doll.zoomFraming != FRAMING_NONE)
        ZoomStep(doll, mouse->y * 0.001f);
}

void OnSetFlags(CGmDoll& doll, const uint32_t* masks) {
    const uint32_t old = doll.flags;
    // Clears masks[0] first and then sets masks[1], so a bit in both ends up set. Flags 6 with
    // masks 2 and 8 become 12; bits 2 and 8 changed, and slots 4 and 8 are applied again.
    doll.flags = (doll.flags & ~masks[0]) | masks[1];
    const uint32_t changed = old ^ doll.flags;
    if (!changed)
        return;
    if ((changed & 1) && doll.m_compositePlayer)
        ApplyEmblem(doll);
    if (!doll.m_compositeBasic)
        return;
    // Pairs of flag bit and slot, matching the empty-slot flags in SetSlot. The stored item is
    // sent unchanged, so it shows again when its bit is cleared.
    static const uint32_t SLOTS[3][2] = {{2, 4}, {4, 7}, {8, 8}};
    for (const auto& [bit, slot] : SLOTS) {
        if (changed & bit)
            SetSlot(doll, slot, doll.items[slot], doll.dyes[slot], false);
    }
}

void OnMessage(CGmDoll& doll, uint32_t msgId, void* payload) {
    switch (msgId) {
        case GM_DOLL_MSG_HOLD_ANIMATION:
            doll.animationHold = *static_cast<const float*>(payload);
            break;
        case GM_DOLL_MSG_SET_APPEARANCE:
            SetAppearance(doll, FrameMsgValue(payload));
            break;
        case GM_DOLL_MSG_BACKGROUND_COLOR: {
            ASSERT_TEXT(FrameTestStyles(doll.m_frame, GM_DOLL_STYLE_BACKGROUND),
                        "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
            doll.backgroundColor = static_cast<const uint32_t*>(payload)[0];
            break;
        }
        case GM_DOLL_MSG_HIDE_PARTS: {
            const uint32_t mask = FrameMsgValue(payload);
            if (mask == doll.hiddenParts)
                break;
            doll.hiddenParts = mask;
            if (doll.HandedMode())
                break;
            EnsurePlayer(doll);
            // Needed even after a fresh build, since BuildPlayer leaves the masks alone when no
            // part is hidden.
            SetPartMasks(doll);
            break;
        }
        case GM_DOLL_MSG_SHOW_COMPOSITE:
            ShowHanded(doll, static_cast<const HComposite*>(payload));
            break;
        case GM_DOLL_MSG_SHOW_COMPOSITE_NARROW:
            // Set before ShowHanded, because ApplyAllItems picks the model's bounds by it. No
            // other message clears it, so later framings keep the 10-degree view.
            doll.narrowView = true;
            ShowHanded(doll, static_cast<const HComposite*>(payload));
            break;
        case GM_DOLL_MSG_SET_ITEM: {
            const auto* item = static_cast<const GmDollItem*>(payload);
            if (item->slot < DOLL_SLOTS)
                SetSlot(doll, item->slot, item->item, item->dye, false);
            break;
        }
        case GM_DOLL_MSG_SET_CONTROL: {
            const auto* control = static_cast<const GmDollControl*>(payload);
            doll.rotation = control->rotation != 0;
            doll.zoomFraming =
                control->zoomFraming < FRAMING_NONE ? control->zoomFraming : FRAMING_NONE;
            SetMouseFlags(doll);
            if (control->rotateCursor) {
                const UiArtPath cursor(ROTATE_CURSOR_FILE);
                FrameSetCursor(doll.m_frame, cursor.path, 16, 16);
            } else {
                FrameSetSysCursor(doll.m_frame, 0);
            }
            break;
        }
        case GM_DOLL_MSG_SET_OPACITY: {
            const float opacity = std::clamp(*static_cast<const float*>(payload), 0.0f, 1.0f);
            if (doll.m_model)
                ModelSetOpacity(doll.m_model, uint32_t(std::floor(opacity * 255)));
            break;
        }
        case GM_DOLL_MSG_SET_EMBLEM: {
            // Null takes the emblem away; the old bytes remain but are ignored while hasEmblem is
            // false.
            doll.hasEmblem = payload != nullptr;
            if (payload)
                memcpy(&doll.emblem, payload, sizeof(doll.emblem));
            if (doll.HandedMode())
                break;
            EnsurePlayer(doll);
            ApplyEmblem(doll);
            break;
        }
        case GM_DOLL_MSG_SET_TEAM_COLOR: {
            const uint32_t color = FrameMsgValue(payload);
            if (color == doll.teamColor)
                break;
            doll.teamColor = color;
            if (doll.HandedMode())
                break;
            EnsurePlayer(doll);
            ApplyEmblem(doll);
            break;
        }
        case GM_DOLL_MSG_SET_FLAGS:
            OnSetFlags(doll, static_cast<const uint32_t*>(payload));
            break;
        case GM_DOLL_MSG_SET_FRAMING: {
            const auto* framing = static_cast<const uint32_t*>(payload);
            ApplyFraming(doll, framing[0], framing[1]);
            break;
        }
        case GM_DOLL_MSG_SET_COMPOSITE_ITEM: {
            const auto* item = static_cast<const uint32_t*>(payload);
            if (doll.HandedMode() || item[0] >= COMPOSITE_ID_LIMIT)
                break;
            EnsurePlayer(doll);
            CpsSetItem(doll.m_compositePlayer, item[0], item[2], item[1]);
            break;
        }
        default:
            break;
    }
}

}   // namespace

uint32_t GmDollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* doll = static_cast<CGmDoll*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // the scene alone
        case FRAME_MSG_CLASS_QUERY:
            *static_cast<FrameMsgClassQuery*>(payload)->styles |= 0x40;
            break;
        case FRAME_MSG_CREATE:
            ASSERT_TEXT(!doll, "!obj");
            doll = new CGmDoll;
            *hdr->param = doll;
            DollCreate(hdr->frameId, *doll);
            break;
        case FRAME_MSG_DESTROY:
            if (doll) {
                DollDestroy(*doll);
                delete doll;
                *hdr->param = nullptr;
            }
            break;
        case FRAME_MSG_MOUSE_DOWN:
            OnMouseDown(*doll, static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_MOUSE_OVER:
            FrameMsgNotify(hdr->frameId, GM_DOLL_NOTIFY_HOVER, reinterpret_cast<uintptr_t>(payload),
                           0);
            break;
        case FRAME_MSG_MOUSE_MOVE_LOCKED:
            OnDrag(*doll, static_cast<const FrameMouseMsg*>(payload));
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            if (doll->zoomFraming != FRAMING_NONE) {
                const auto* wheel = static_cast<const FrameMouseMsg*>(payload);
                // For the wheel the button field carries a signed amount, hence the cast: -120
                // gives a step of -0.12 and lowers the zoom by 0.24.
                ZoomStep(*doll, float(int32_t(wheel->button)) * 0.001f);
            }
            break;
        case FRAME_MSG_CACHE_VIEWPORT:
            DollDraw(*doll, static_cast<const FrameCacheDrawParams*>(payload)->elapsed);
            break;
        default:
            // Doll messages are recognised by this range, so a new one has to lie between these
            // two ids to reach OnMessage.
            if (doll && hdr->msgId >= GM_DOLL_MSG_HOLD_ANIMATION &&
                hdr->msgId <= GM_DOLL_MSG_SET_COMPOSITE_ITEM)
                OnMessage(*doll, hdr->msgId, payload);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
