// The graphics page: display mode, size and rate, multisampling, interface size and an overall
// quality slider, over an embedded panel of the single detail settings. A full-screen change must
// be kept within 15 seconds or is undone; a mode the device refuses is undone at once.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlText.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrDevice.h"
#include "engine/map/Map.h"
#include "engine/map/MapFile.h"
#include "engine/services/PostProc.h"
#include "engine/text/Text.h"
#include "qv/agentview/Av.h"
#include "qv/alert/Alert.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/controls/DlgWait.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlLayout.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Every frame the page and panel create, apart from the dialogs, carries this style, so the styles
// passed to CreateText and the button styles are added to it.
constexpr uint32_t UI_OPT_GFX_STYLES = FRAME_STYLE_SIZE_LAYOUTS_PARENT;
// Display modes below this depth or below the minimum width and height are left out of the
// resolution list. The same two sizes decide in UpdateScale whether the interface size can be
// changed.
constexpr uint32_t UI_OPT_GFX_MIN_DEPTH = 24;
constexpr uint32_t UI_OPT_GFX_MIN_WIDTH = 800;
constexpr uint32_t UI_OPT_GFX_MIN_HEIGHT = 600;
// The first three entries of the resolution list are the window states. Apply takes their position
// as the state to set, so they have to stay in front of the full-screen sizes.
constexpr uint32_t UI_OPT_GFX_WINDOW_ITEMS = 3;
constexpr uint32_t UI_OPT_GFX_CONFIRM_SECONDS = 15;
constexpr uint32_t UI_OPT_GFX_REVERT_FAILED_TEXT = 60;
// This notification and the message below link the two frames. The panel sends the first after it
// has written its settings, so that the page reads the device again. The page sends the second
// after the quality slider has changed settings, so that the panel does the same.
constexpr uint32_t UI_OPT_GFX_NOTIFY_APPLIED = 6;   // the panel to the page
constexpr uint32_t UI_OPT_GFX_MSG_RELOAD = 70;      // the page to the panel
constexpr int32_t UI_OPT_GFX_NO_SELECTION = -1;

// Preferences.
enum : uint32_t {
    // The prefix tells which calls take the number: PrefSetEnumValue for ENUM, PrefSetValue for
    // VALUE and PrefSetFlag for FLAG.
    PREF_ENUM_MULTI_SAMPLE = 1,
    PREF_ENUM_REFLECTIONS = 2,
    PREF_ENUM_SHADER = 3,
    PREF_ENUM_SHADOWS = 4,
    PREF_ENUM_TERRAIN = 5,
    PREF_ENUM_UI_SCALE = 6,
    PREF_ENUM_FPS_LIMIT = 7,
    PREF_VALUE_GAMMA = 8,
    PREF_VALUE_REFRESH = 13,
    PREF_VALUE_TEXTURE = 22,
    PREF_VALUE_FILTERING = 23,
    PREF_VALUE_BORDERLESS = 38,
    PREF_FLAG_POST = 44,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_VSYNC = 65,
    PREF_FLAG_PLAYER_RES = 82,
    PREF_FLAG_LOD = 84,
};
// The shadow quality is held in two places under different numbers: this one for AvPrefGet and
// AvPrefSet, and PREF_ENUM_SHADOWS for the preferences. Both are written together, and the
// controls are loaded from the Av value.
constexpr uint32_t UI_OPT_GFX_SHADOW_PREF = 0;

// Children of the page.
enum : uint32_t {
    // Codes 1 to 7 are the page's labels and 10 is its header. They appear as plain numbers in
    // OnCreate and BuildLayout, so a new child must avoid them.
    CHILD_ADVANCED = 0,
    CHILD_RESOLUTION = 11,
    CHILD_REFRESH = 12,
    CHILD_MULTISAMPLE = 13,
    CHILD_QUALITY = 14,
    CHILD_SCALE = 15,
    CHILD_CONFIRM = 8,
    CHILD_FAILED = 9,
};

// Children of the panel.
enum : uint32_t {
    // OnChildNotify tests these codes as ranges: 15 to 20 are the drop lists and 8 to 12 the check
    // boxes. A new list or box must extend its range, and no other kind of control may be put
    // inside one. Codes 0 to 7 are the header and the labels.
    PANEL_TERRAIN = 15,
    PANEL_REFLECT = 16,
    PANEL_TEXTURE = 17,
    PANEL_SHADOW = 18,
    PANEL_SHADER = 19,
    PANEL_FPS = 20,
    PANEL_GAMMA = 21,
    PANEL_FILTERING = 8,
    PANEL_POST = 9,
    PANEL_VSYNC = 10,
    PANEL_PLAYER_RES = 11,
    PANEL_LOD = 12,
    PANEL_AUTO = 14,
};

// One entry of a drop list: the text code to show and the value kept as the item's data. Settings
// are read and written by that value, so the order of a table can change without changing what is
// stored.
struct UiOptItem {
    uint32_t text;
    uint32_t value;
};

// A multisample entry is offered when its capability bit is set in the device's capabilities. A
// capability of 0 means that no bit is needed, so the first entry is there on every device and the
// list is never empty.
struct UiOptMultisample {
    uint32_t value;
    uint32_t capability;
    uint32_t text;
};
const UiOptMultisample s_multisample[] = {
    {0, 0, 1360}, {1, 0x400, 1361}, {2, 0x800, 1362}, {3, 0x1000, 1363}, {4, 0x2000, 100268},
};
// The first value is -1 held in an unsigned field. It becomes -1 again when the page casts it to
// int32_t for FrameSetScale, and UpdateScale makes the opposite cast to find the item.
const UiOptItem s_scales[] = {{1397, uint32_t(-1)}, {1396, 0}, {1398, 1}, {1399, 2}};
const UiOptItem s_terrain[] = {{1389, 1}, {1390, 2}, {1391, 3}};
const UiOptItem s_reflect[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// The values run backwards here, so the list position is not the setting: the first item holds 2
// and the last holds 0. None of the quality levels uses 2; the lowest uses 1 and the others 0.
const UiOptItem s_texture[] = {{1407, 2}, {1408, 1}, {1409, 0}};
const UiOptItem s_shadow[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
const UiOptItem s_shader[] = {{44169, 1}, {44170, 2}, {44171, 3}};
const UiOptItem s_fps[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};

// The settings behind each quality level.
struct UiOptLevel {
    uint32_t terrain;   // also the shader quality
    uint32_t reflections;
    uint32_t shadows;
    uint32_t textureReduction;
    bool post;
    uint32_t filtering;   // also the player resolution
};
// One row for each slider position, 0 to 3. CurrentLevel works back from the settings to a row, so
// a change here has to be matched there: it looks at terrain, post-processing, reflections and
// shadows.
const UiOptLevel s_levels[] = {
    {1, 0, 1, 1, false, 0},
    {2, 1, 2, 0, false, 0},
    {3, 2, 3, 0, true, 0},
    {3, 3, 4, 0, true, 1},
};

HGrDevice Device() {
    return EventGrGetDevice();
}
// Writes a setting for windowed and full-screen mode alike, so that it still holds after the
// display mode is switched.
void SetBothModes(uint32_t metric, uint32_t value) {
    for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
        GrDeviceSetModeMetric(Device(), mode, metric, value);
}
// The effects need a device that can draw to render targets. Without that bit the panel disables
// its check box, shows it cleared and leaves the post-processing setting alone when it applies.
bool PostSupported() {
    return (GrDeviceGetMetric(Device(), GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS) != 0;
}
// Starts or stops the effects only when their state really changes, so a repeated call with the
// same value does not initialize or shut down twice. The preference is written either way.
void SetPost(bool on) {
    if (on && !PostProcGetSetting())
        PostProcInitialize();
    else if (!on && PostProcGetSetting())
        PostProcShutdown();
    PrefSetFlag(PREF_FLAG_POST, on ? 1 : 0);
}

// A colour of 0 means that no colour is sent and the control keeps its own.
FrameId CreateText(FrameId parent, uint32_t code, const char16_t* key, const char16_t* coded,
                   uint32_t color, uint32_t styles = 0) {
    const FrameId text =
        FrameCreate(parent, UI_OPT_GFX_STYLES | styles, code, UiCtlTextProc, nullptr, key);
    CtlTextSetCodedText(text, coded);
    if (color)
        FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    return text;
}
// With a count of 0 the items pointer is not read, so null is allowed. The page uses that for the
// lists it fills later from the device.
FrameId CreateList(FrameId parent, uint32_t code, const char16_t* key, const UiOptItem* items,
                   uint32_t count) {
    const FrameId list =
        FrameCreate(parent, UI_OPT_GFX_STYLES, code, UiCtlDropListProc, nullptr, key);
    for (uint32_t i = 0; i < count; ++i)
        CtlDropListAddItem(list, TextEncode(items[i].text), items[i].value);
    return list;
}
FrameId CreateCheck(FrameId parent, uint32_t code, const char16_t* key, uint32_t text) {
    return FrameCreate(parent, CTL_BTN_STYLE_TOGGLE | UI_OPT_GFX_STYLES, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncode(text)), key);
}
void SelectIndex(FrameId list, int32_t index) {
    FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(uint32_t(index)), nullptr);
}
// Selects the item holding value; false (the selection unchanged) when none does.
bool SelectValue(FrameId list, uint32_t value) {
    // Takes the first match. A caller that ignores the result leaves the list showing its earlier
    // selection when the value has no item, which is why the selection alone does not prove what
    // the device holds.
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        if (CtlDropListGetItemData(list, i) == value) {
            SelectIndex(list, int32_t(i));
            return true;
        }
    return false;
}
// No selection reads as 0, which cannot be told from an item whose value is 0. Code that must know
// the difference has to look at the selection index, as the page's Apply does.
uint32_t SelectedValue(FrameId list) {
    const int32_t index = CtlDropListGetSelection(list);
    return index < 0 ? 0 : CtlDropListGetItemData(list, uint32_t(index));
}
uint32_t Checked(FrameId box) {
    // Starts at 0, so the box counts as cleared if the message leaves the result unwritten.
    uint32_t checked = 0;
    FrameMsgSend(box, CTL_BTN_MSG_GET_CHECKED, nullptr, &checked);
    return checked;
}
void SetChecked(FrameId box, bool checked) {
    FrameMsgSend(box, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(checked ? 1 : 0), nullptr);
}

// ---- The Advanced panel ----

enum : uint32_t {
    // One bit for each setting that Apply writes only when it was touched. MARK_ALL is their sum,
    // 1 + 2 + 4 + 8 = 15, and must grow with a new bit.
    MARK_GAMMA = 1,
    MARK_SHADER = 2,
    MARK_TEXTURE = 4,
    MARK_VSYNC = 8,
    MARK_ALL = 15,
};

// The panel of single settings. A change in any control runs Apply, which writes the settings out
// and then notifies the page; Load goes the other way and fills the controls from what is in
// force. The marks collect which of the guarded settings the user has touched since the last
// Apply.
class CUiOptAdvanced : public UiCtlLayoutInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        const FrameId header = CreateText(self, 0, u"TxtHeader", TextEncode(1366), 0);
        FrameMsgSend(header, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
        struct Row {
            uint32_t labelCode;
            const char16_t* labelKey;
            uint32_t labelText;
            uint32_t code;
            const char16_t* key;
            const UiOptItem* items;
            uint32_t count;
        };
        // Each row gives a label, a list and its items. The count is written by hand and must
        // match the table, since CreateList would read past the end of a shorter one.
        const Row rows[] = {
            {1, u"TxtTerrainQlty", 1388, PANEL_TERRAIN, u"CboTerrainQlty", s_terrain, 3},
            {2, u"TxtReflectQlty", 1383, PANEL_REFLECT, u"CboReflectQlty", s_reflect, 4},
            {3, u"TxtTextureQlty", 1406, PANEL_TEXTURE, u"CboTextureQlty", s_texture, 3},
            {4, u"TxtShadowQlty", 1400, PANEL_SHADOW, u"CboShadowQlty", s_shadow, 5},
            {5, u"TxtShaderQlty", 44168, PANEL_SHADER, u"CboShaderQlty", s_shader, 3},
            {6, u"TxtFps", 78865, PANEL_FPS, u"CboFpsLimit", s_fps, 4},
        };
        for (const Row& row : rows) {
            CreateText(self, row.labelCode, row.labelKey, TextEncode(row.labelText),
                       UI_COLOR_TEXT_HIGHLIGHT);
            CreateList(self, row.code, row.key, row.items, row.count);
        }
        CreateText(self, 7, u"TxtGamma", TextEncode(1368), UI_COLOR_TEXT_HIGHLIGHT);
        // The slider works in 1001 whole steps. Load and Apply convert between a step and a gamma
        // from 0.5 to 3.5.
        const CtlSliderRange gamma = {0, 1000};
        FrameCreate(self, UI_OPT_GFX_STYLES, PANEL_GAMMA, UiCtlSliderProc,
                    const_cast<CtlSliderRange*>(&gamma), u"SliderGamma");
        CreateCheck(self, PANEL_FILTERING, u"ChkForceFiltering", 73189);
        CreateCheck(self, PANEL_POST, u"ChkPostProcess", 1365);
        CreateCheck(self, PANEL_VSYNC, u"ChkVsync", 1369);
        CreateCheck(self, PANEL_PLAYER_RES, u"ChkPlayerResolution", 94122);
        CreateCheck(self, PANEL_LOD, u"ChkNoLod", 78869);
        FrameCreate(self, UI_BTN_STYLE_ART | UI_OPT_GFX_STYLES, PANEL_AUTO, UiCtlBtnProc,
                    const_cast<char16_t*>(TextEncode(1367)), u"BtnAutoDetect");
        FrameEnable(Child(PANEL_POST), PostSupported());
        // Runs after all controls exist, because it looks each of them up by its child code.
        Load();
        BuildLayout();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t code = notify->childCode;
        // Auto-detect applies its own result, so it returns before the marks are looked at.
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && code == PANEL_AUTO) {
            AutoDetect();
            return;
        }
        // The notification has to fit the kind of control as well as its code. Other events are
        // dropped here, so that they do not write the settings again.
        const bool list = notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT && code >= PANEL_TERRAIN &&
                          code <= PANEL_FPS;
        const bool box = (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                          notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) &&
                         code >= PANEL_FILTERING && code <= PANEL_LOD;
        const bool slider = notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED && code == PANEL_GAMMA;
        if (!list && !box && !slider)
            return;
        // The other controls need no mark, because Apply writes them each time.
        if (code == PANEL_TEXTURE)
            m_marks |= MARK_TEXTURE;
        else if (code == PANEL_SHADER)
            m_marks |= MARK_SHADER;
        else if (code == PANEL_GAMMA)
            m_marks |= MARK_GAMMA;
        else if (code == PANEL_VSYNC)
            m_marks |= MARK_VSYNC;
        Apply();
    }

    // What the device, the map and the preferences hold now.
    void Load() {
        const HGrDevice device = Device();
        // A stored limit above 3 selects the last item, whose value is 3.
        SelectValue(Child(PANEL_FPS), std::min<uint32_t>(PrefGetEnumValue(PREF_ENUM_FPS_LIMIT), 3));
        SelectValue(Child(PANEL_SHADER), GrDeviceGetMetric(device, GR_METRIC_SHADER_QUALITY));
        SelectValue(Child(PANEL_SHADOW), AvPrefGet(UI_OPT_GFX_SHADOW_PREF));
        SelectValue(Child(PANEL_TERRAIN), MapGetPref(MAP_PREF_TEX_QUALITY));
        SelectValue(Child(PANEL_REFLECT), MapGetPref(MAP_PREF_REFLECTIONS));
        SelectValue(Child(PANEL_TEXTURE), GrDeviceGetMetric(device, GR_METRIC_TEXTURE_DETAIL));
        SetChecked(Child(PANEL_FILTERING), GrDeviceGetMetric(device, GR_METRIC_FILTERING) != 0);
        SetChecked(Child(PANEL_POST), PostSupported() && PostProcGetSetting());
        SetChecked(Child(PANEL_PLAYER_RES), PrefGetFlag(PREF_FLAG_PLAYER_RES) != 0);
        // Gamma is held in 16.16 fixed point, so 65536 is 1.0. A stored 0 is read as 1.0. Apply
        // writes the same value to both modes, so reading the full-screen one is enough.
        const uint32_t fixed = GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA);
        const double gamma = fixed ? double(fixed) / 65536.0 : 1.0;
        // Step 0 is a gamma of 0.5 and step 1000 is 3.5. For 1.0 this gives (1.0 - 0.5) / 3 * 1000
        // = 166.67, rounded down to 166. Values outside the range are clamped to the nearer end
        // when they are sent.
        const int32_t position = int32_t(std::floor((gamma - 0.5) / 3.0 * 1000.0));
        FrameMsgSend(Child(PANEL_GAMMA), CTL_SLIDER_MSG_SET_VALUE,
                     FrameMsgWord(uint32_t(std::clamp(position, 0, 1000))), nullptr);
        SetChecked(Child(PANEL_VSYNC), GrDeviceGetMetric(device, GR_METRIC_VSYNC) != 0);
        SetChecked(Child(PANEL_LOD), PrefGetFlag(PREF_FLAG_LOD) != 0);
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Writes every setting of the panel to the part of the program that uses it and to the
    // preferences. Shader, texture, vertical sync and gamma are written only when marked: their
    // controls may show something other than the device's value, and changing an unrelated control
    // must not push that to the device.
    void Apply() {
        const uint32_t fps = SelectedValue(Child(PANEL_FPS));
        PrefSetEnumValue(PREF_ENUM_FPS_LIMIT, fps);
        UiSetFrameRateLimit(0);
        if (m_marks & MARK_SHADER) {
            const uint32_t shader = SelectedValue(Child(PANEL_SHADER));
            SetBothModes(GR_METRIC_SHADER_QUALITY, shader);
            PrefSetEnumValue(PREF_ENUM_SHADER, shader);
        }
        const uint32_t shadows = SelectedValue(Child(PANEL_SHADOW));
        AvPrefSet(UI_OPT_GFX_SHADOW_PREF, shadows);
        PrefSetEnumValue(PREF_ENUM_SHADOWS, shadows);
        const uint32_t terrain = SelectedValue(Child(PANEL_TERRAIN));
        MapSetPref(MAP_PREF_TEX_QUALITY, terrain);
        PrefSetEnumValue(PREF_ENUM_TERRAIN, terrain);
        const uint32_t reflect = SelectedValue(Child(PANEL_REFLECT));
        MapSetPref(MAP_PREF_REFLECTIONS, reflect);
        PrefSetEnumValue(PREF_ENUM_REFLECTIONS, reflect);
        const uint32_t lod = Checked(Child(PANEL_LOD));
        MapSetPref(MAP_PREF_HIGH_DETAIL, lod);
        PrefSetFlag(PREF_FLAG_LOD, lod);
        if (m_marks & MARK_TEXTURE) {
            const uint32_t texture = SelectedValue(Child(PANEL_TEXTURE));
            SetBothModes(GR_METRIC_TEXTURE_DETAIL, texture);
            PrefSetValue(PREF_VALUE_TEXTURE, texture);
        }
        // The box gives 0 or 1, which serves both as the device metric and as the stored
        // preference.
        const uint32_t filtering = Checked(Child(PANEL_FILTERING));
        SetBothModes(GR_METRIC_FILTERING, filtering);
        PrefSetValue(PREF_VALUE_FILTERING, filtering);
        if (PostSupported())
            SetPost(Checked(Child(PANEL_POST)) != 0);
        // The call takes no arguments, so the terrain, reflection and detail preferences have to
        // be set before it.
        MapApplyTerrainPrefs();
        if (m_marks & MARK_VSYNC) {
            const uint32_t vsync = Checked(Child(PANEL_VSYNC));
            SetBothModes(GR_METRIC_VSYNC, vsync);
            PrefSetFlag(PREF_FLAG_VSYNC, vsync);
        }
        if (m_marks & MARK_GAMMA) {
            int32_t position = 0;
            FrameMsgSend(Child(PANEL_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &position);
            // The reverse of the sum in Load. Step 500 gives 0.5 * 3 + 0.5 = 2.0, stored as
            // 131072; step 1000 gives 3.5, stored as 229376.
            const uint32_t gamma =
                uint32_t(std::floor((double(position) / 1000.0 * 3.0 + 0.5) * 65536.0));
            SetBothModes(GR_METRIC_GAMMA, gamma);
            PrefSetValue(PREF_VALUE_GAMMA, gamma);
        }
        PrefSetFlag(PREF_FLAG_PLAYER_RES, Checked(Child(PANEL_PLAYER_RES)));
        // Cleared once the marked settings are written, so that the next change starts with none.
        m_marks = 0;
        // Comes last, because the page answers by reading the device, map and preferences again to
        // place its quality slider.
        FrameMsgNotify(ThisFrame(), UI_OPT_GFX_NOTIFY_APPLIED, 0, 0);
    }

    // Fills the controls from the recommended settings and then applies them as if the user had
    // chosen them. The array order is filtering, post-processing, reflections, shadows, terrain,
    // texture. The frame rate limit is not part of it and keeps its selection.
    void AutoDetect() {
        uint32_t recommended[6] = {};
        PrefGetRecommendedGraphics(1, recommended);
        SelectValue(Child(PANEL_SHADOW), recommended[3]);
        SelectValue(Child(PANEL_TERRAIN), recommended[4]);
        SelectValue(Child(PANEL_REFLECT), recommended[2]);
        SelectValue(Child(PANEL_TEXTURE), recommended[5]);
        SetChecked(Child(PANEL_FILTERING), recommended[0] != 0);
        SetChecked(Child(PANEL_POST), recommended[1] != 0);
        SetChecked(Child(PANEL_VSYNC), true);
        SetChecked(Child(PANEL_PLAYER_RES), false);
        SetChecked(Child(PANEL_LOD), false);
        // Step 166 is where Load puts a gamma of 1.0.
        FrameMsgSend(Child(PANEL_GAMMA), CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(166), nullptr);
        // The guarded settings are marked by hand, so that Apply does not skip them.
        m_marks = MARK_ALL;
        Apply();
    }

    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(0, 3, 0, 1);
        // Label code first, control code second; the labels are those given in OnCreate. Each pair
        // gets a row of its own, closed by End before the next one begins. The final End closes
        // the column.
        const uint32_t pairs[][2] = {{1, PANEL_TERRAIN}, {2, PANEL_REFLECT}, {3, PANEL_TEXTURE},
                                     {4, PANEL_SHADOW},  {5, PANEL_SHADER},  {6, PANEL_FPS},
                                     {7, PANEL_GAMMA}};
        for (const auto& pair : pairs) {
            m_layout.BeginRow(3, 0, 1);
            m_layout.AddFrame(pair[0], 0, 1, 1);
            m_layout.AddFrame(pair[1], 3, 1, 1);
            m_layout.End();
        }
        for (uint32_t code :
             {PANEL_FILTERING, PANEL_POST, PANEL_VSYNC, PANEL_PLAYER_RES, PANEL_LOD, PANEL_AUTO})
            m_layout.AddFrame(code, 0, 0, 1);
        m_layout.End();
    }

    uint32_t m_marks = 0;
};

uint32_t UiOptAdvancedProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class query names the base procedure and then still goes on to the instance procedure,
    // as do messages not named here. Only the reload ends in this function.
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_OPT_GFX_MSG_RELOAD:
            // The instance is fetched only once param points to a nonzero value; until then there
            // are no controls to reload.
            if (hdr->param && *hdr->param)
                UiCtlInstanceGet<CUiOptAdvanced>(hdr)->Load();
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiOptAdvanced>(hdr, payload, out);
}

// ---- The page ----

struct UiOptResolution {
    uint32_t mode;
    uint32_t windowState;
    uint32_t width, height;
    uint32_t firstRefresh;
    uint32_t refreshCount;
};

// The page itself. A choice in the display lists goes through Apply, which changes the device and
// reports what changed, and then Confirm, which keeps the change, starts the countdown or goes
// back. The lists are refilled from the device by SelectCurrent, and the kept selections are what
// Revert returns to.
class CUiOptGraphics : public UiCtlLayoutInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        const FrameId header = CreateText(self, 10, u"TxtHeader", TextEncode(1349), 0);
        FrameMsgSend(header, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
        CreateText(self, 1, u"TxtResolution", TextEncode(1350), 0);
        CreateText(self, 2, u"TxtRefresh", TextEncode(1353), 0);
        CreateText(self, 3, u"TxtMultiSample", TextEncode(1364), 0);
        CreateText(self, 7, u"TxtScale", TextEncode(1395), 0);
        CreateList(self, CHILD_RESOLUTION, u"DropResolution", nullptr, 0);
        CreateList(self, CHILD_REFRESH, u"DropRefresh", nullptr, 0);
        CreateList(self, CHILD_MULTISAMPLE, u"DropMultiSample", nullptr, 0);
        CreateList(self, CHILD_SCALE, u"DropScale", s_scales, uint32_t(std::size(s_scales)));
        CreateText(self, 4, u"TxtQualityLabel", TextEncode(1357), 0, CTLTEXT_STYLE_RIGHT);
        CreateText(self, 5, u"TxtQualityLow", TextEncode(1358), 0, CTLTEXT_STYLE_RIGHT);
        CreateText(self, 6, u"TxtQualityHigh", TextEncode(1359), 0, CTLTEXT_STYLE_RIGHT);
        const CtlSliderRange quality = {0, 3};
        FrameCreate(self, UI_OPT_GFX_STYLES, CHILD_QUALITY, UiCtlSliderProc,
                    const_cast<CtlSliderRange*>(&quality), u"SliderQuality");
        FrameCreate(self, UI_OPT_GFX_STYLES, CHILD_ADVANCED, UiOptAdvancedProc, nullptr,
                    u"Advanced");
        // The order matters from here on. The lists must be filled before SelectCurrent can find
        // the device's values in them, and KeepSelections must come after it, so that the first
        // revert goes back to the mode the page opened with.
        FillResolutions();
        FillMultisample();
        UpdateScale();
        SelectCurrent();
        KeepSelections();
        // OnDestroy unregisters the same three messages, so the two lists must be kept alike.
        for (uint32_t msg : {FRAME_MSG_INPUT_MODE, FRAME_MSG_FONT_SET, FRAME_MSG_SCREEN_SIZE})
            FrameMsgRegister(self, msg);
        BuildLayout();
    }

    void OnDestroy() override {
        for (uint32_t msg : {FRAME_MSG_INPUT_MODE, FRAME_MSG_FONT_SET, FRAME_MSG_SCREEN_SIZE})
            FrameMsgUnregister(ThisFrame(), msg);
    }

    void OnScreenResized() { UpdateScale(); }
    // Reacts to the value 3 alone. It shows the multisampling now in force and decides again
    // whether the list can be used.
    void OnCapabilities(uint32_t value) {
        if (value != 3)
            return;
        SelectValue(Child(CHILD_MULTISAMPLE), GrDeviceGetMetric(Device(), GR_METRIC_ANTIALIAS));
        EnableMultisample();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t code = notify->childCode;
        // A setting in the panel may have moved the overall level, so the slider is placed again.
        // The kept selections stay as they are, so a countdown that is running can still be
        // undone.
        if (code == CHILD_ADVANCED && notify->notifyId == UI_OPT_GFX_NOTIFY_APPLIED) {
            SelectCurrent();
            return;
        }
        if (code == CHILD_CONFIRM) {
            if (notify->notifyId == DLG_MSG_NOTIFY_BTN_6) {
                FrameDestroy(notify->childId);
                // The new mode was accepted, so it becomes the one that a later revert goes back
                // to.
                KeepSelections();
            } else if (notify->notifyId == DLG_TIMEOUT_NOTIFY_EXPIRED) {
                // The dialog may already be gone when the expiry arrives, so it is tested before
                // being destroyed. The revert happens in both cases.
                if (FrameIsValid(notify->childId))
                    FrameDestroy(notify->childId);
                Revert();
            }
            return;
        }
        if (code == CHILD_QUALITY && notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED) {
            SetQuality(uint32_t(notify->p1));
            return;
        }
        if (notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
            return;
        switch (code) {
            case CHILD_RESOLUTION:
                // The refresh list must be rebuilt before Apply, which reads it by index. An index
                // left over from the old size could point into another size's rates. Choosing a
                // size thus also puts the rate back to the first item, 0.
                FillRefresh();
                Confirm(Apply());
                break;
            case CHILD_REFRESH:
            case CHILD_MULTISAMPLE:
                Confirm(Apply());
                break;
            case CHILD_SCALE: {
                // The interface size takes effect at once and does not go through Apply, so it
                // needs no countdown.
                const uint32_t value = SelectedValue(notify->childId);
                FrameSetScale(int32_t(value));
                PrefSetEnumValue(PREF_ENUM_UI_SCALE, value);
                break;
            }
            default:
                break;
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    // Gathers the display modes by size and builds m_items, m_refresh and the drop list together.
    // With 800 x 600 at 60 and 75 and 1024 x 768 at 60, m_refresh becomes 0, 0, 0, 0, 60, 75, 0,
    // 60. Entry 3 then starts at 3 with 3 rates, and entry 4 at 6 with 2. The drop list is not
    // emptied here, so this is meant to run once, on an empty list.
    void FillResolutions() {
        // The map drops repeated sizes and sorts them by width, then height. The set does the same
        // for the rates, as the device may report a size and rate once for each depth.
        std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> sizes;
        const uint32_t interfaceId = GrDeviceGetInterface(Device());
        uint32_t width, height, depth, refresh;
        for (uint32_t index = 0;
             GrDeviceGetDisplayMode(interfaceId, 0, index, &width, &height, &depth, &refresh);
             ++index) {
            if (depth >= UI_OPT_GFX_MIN_DEPTH && width >= UI_OPT_GFX_MIN_WIDTH &&
                height >= UI_OPT_GFX_MIN_HEIGHT)
                sizes[{width, height}].insert(refresh);
        }
        m_refresh.clear();
        m_items.clear();
        const FrameId list = Child(CHILD_RESOLUTION);
        const uint32_t windowTexts[UI_OPT_GFX_WINDOW_ITEMS] = {1351, 78864, 100267};
        for (uint32_t state = 0; state < UI_OPT_GFX_WINDOW_ITEMS; ++state) {
            // Window states have a single rate of 0, so the code that reads a refresh rate needs
            // no special case for them.
            m_items.push_back({GR_MODE_WINDOWED, state, 0, 0, uint32_t(m_refresh.size()), 1});
            m_refresh.push_back(0);
            CtlDropListAddItem(list, TextEncode(windowTexts[state]), uint32_t(m_items.size() - 1));
        }
        for (const auto& [size, rates] : sizes) {
            // The start of the slice is taken before anything is added to m_refresh. The count
            // begins at 1 for the rate 0 that leads every slice, and a 0 reported by the device is
            // skipped below so that it does not appear twice.
            UiOptResolution item = {GR_MODE_FULLSCREEN,         0, size.first, size.second,
                                    uint32_t(m_refresh.size()), 1};
            m_refresh.push_back(0);
            for (uint32_t rate : rates)
                if (rate) {
                    m_refresh.push_back(rate);
                    ++item.refreshCount;
                }
            m_items.push_back(item);
            // Two numbers of ten digits, the three characters between them and the end mark need
            // 24 characters, so any size fits.
            char16_t label[32];
            StrPrintf(label, std::size(label), u"%u x %u", size.first, size.second);
            CtlDropListAddItem(list, TextEncodeParams(1352, 7, label, 0),
                               uint32_t(m_items.size() - 1));
        }
    }

    // The list index is also the index into m_items, because both were filled in step. The list
    // must have a selection. The pointer refers to the vector's own storage and would dangle if
    // m_items were rebuilt.
    const UiOptResolution* SelectedResolution() const {
        const int32_t index = CtlDropListGetSelection(Child(CHILD_RESOLUTION));
        ASSERT_TEXT(index != UI_OPT_GFX_NO_SELECTION, "resIndex != CTL_DROPLIST_INDEX_NULL");
        return &m_items[uint32_t(index)];
    }

    // Needs the resolution to be selected first. Items are added in the order of the slice, so the
    // list index plus firstRefresh finds the rate in m_refresh; the rate is also the item's data,
    // so SelectCurrent can search for it.
    void FillRefresh() {
        const FrameId list = Child(CHILD_REFRESH);
        FrameMsgSend(list, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        const UiOptResolution* item = SelectedResolution();
        for (uint32_t i = 0; i < item->refreshCount; ++i) {
            const uint32_t rate = m_refresh[item->firstRefresh + i];
            // A rate of 0 is not shown as a number but has a text of its own.
            CtlDropListAddItem(list, rate ? TextEncodeParams(1354, 1, rate, 0) : TextEncode(1355),
                               rate);
        }
        SelectIndex(list, 0);
        // Windows have no rate to choose, so the list is locked for them, but it still holds one
        // selected item for Apply to read.
        FrameEnable(list, item->mode == GR_MODE_FULLSCREEN);
    }

    // Unsupported entries are left out, so an index is not a sample setting. With only 0x400 and
    // 0x1000 set, the items hold 0, 1 and 3, and the third item means 3. That is why Apply reads
    // the item's data.
    void FillMultisample() {
        const FrameId list = Child(CHILD_MULTISAMPLE);
        const uint32_t caps = GrDeviceGetMetric(Device(), GR_METRIC_CAPS);
        for (const UiOptMultisample& row : s_multisample)
            if (!row.capability || (caps & row.capability))
                CtlDropListAddItem(list, TextEncode(row.text), row.value);
    }
    void EnableMultisample() {
        const HGrDevice device = Device();
        // The list is locked only in full-screen mode with the dialog box metric set. Apply
        // follows the same rule and leaves the full-screen multisampling alone while that metric
        // is set.
        FrameEnable(Child(CHILD_MULTISAMPLE),
                    GrDeviceGetMode(device) != GR_MODE_FULLSCREEN ||
                        !GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_BOX));
    }

    void UpdateScale() {
        const HGrDevice device = Device();
        const FrameId list = Child(CHILD_SCALE);
        // Both sides must be larger than the minimum: 800 x 600 locks the list, and so does 1024 x
        // 600, because its height is not above 600. The list is also locked while the scale is
        // chosen automatically, and it then keeps its last selection.
        const bool usable = GrDeviceGetMetric(device, GR_METRIC_WIDTH) > UI_OPT_GFX_MIN_WIDTH &&
                            GrDeviceGetMetric(device, GR_METRIC_HEIGHT) > UI_OPT_GFX_MIN_HEIGHT &&
                            !FrameIsInterfaceScaleAuto();
        FrameEnable(list, usable);
        if (usable)
            SelectValue(list, uint32_t(FrameGetScale()));
    }

    // The lists show what the device holds now; the slider the level the settings make.
    void SelectCurrent() {
        const HGrDevice device = Device();
        const uint32_t mode = GrDeviceGetMode(device);
        const uint32_t state =
            GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE);
        const uint32_t width = GrDeviceGetMetric(device, GR_METRIC_WIDTH);
        const uint32_t height = GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
        // With no match, for example a full-screen size missing from the list, the first window
        // state is shown.
        int32_t found = 0;
        for (uint32_t i = 0; i < m_items.size(); ++i) {
            const UiOptResolution& item = m_items[i];
            if (item.mode != mode)
                continue;
            // Windows are matched by their state, because a window's size is not one of the listed
            // sizes. Full-screen entries are matched by width and height.
            if (item.mode == GR_MODE_WINDOWED ? item.windowState == state
                                              : item.width == width && item.height == height) {
                found = int32_t(i);
                break;
            }
        }
        SelectIndex(Child(CHILD_RESOLUTION), found);
        // The rates depend on the size just selected, so they are filled in before the current
        // rate is looked for. A rate that is not listed falls back to the first item.
        FillRefresh();
        if (!SelectValue(Child(CHILD_REFRESH), GrDeviceGetMetric(device, GR_METRIC_REFRESH_RATE)))
            SelectIndex(Child(CHILD_REFRESH), 0);
        SelectValue(Child(CHILD_MULTISAMPLE), GrDeviceGetMetric(device, GR_METRIC_ANTIALIAS));
        EnableMultisample();
        FrameMsgSend(Child(CHILD_QUALITY), CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(CurrentLevel()),
                     nullptr);
    }

    // A stored terrain level outside 1..3 (a damaged profile) counts as the nearest level.
    static uint32_t CurrentLevel() {
        const uint32_t terrain = std::clamp<uint32_t>(MapGetPref(MAP_PREF_TEX_QUALITY), 1, 3);
        uint32_t level = terrain - 1;
        // Effects that are on lift the level to at least 2, since the two lower levels turn them
        // off. Terrain 1 with effects on therefore shows as 2, not 0.
        if (PostProcGetSetting())
            level = std::max<uint32_t>(level, 2);
        // Only the highest level has reflections at 3 together with shadows at 4, so this pair
        // decides level 3 whatever the terrain is.
        if (MapGetPref(MAP_PREF_REFLECTIONS) == 3 && AvPrefGet(UI_OPT_GFX_SHADOW_PREF) == 4)
            level = 3;
        return level;
    }

    // Bits in the result of Apply; both can be set at once. INVALID means that the device did not
    // accept the settings, CONFIRM that a full-screen size, rate or switch has to be confirmed by
    // the user.
    enum : uint32_t {
        APPLY_INVALID = 1,
        APPLY_CONFIRM = 2,
    };

    // Brings the device in line with the display lists and returns what the caller must do about
    // it. Each setting is compared first and written only when it differs, so applying unchanged
    // lists gives 0 and starts no countdown. Both the resolution and the refresh list need a valid
    // selection, and the refresh list must belong to the selected size.
    uint32_t Apply() {
        const HGrDevice device = Device();
        const UiOptResolution* item = SelectedResolution();
        uint32_t result = 0;
        if (item->mode == GR_MODE_WINDOWED) {
            const uint32_t index = uint32_t(item - m_items.data());
            const uint32_t state = index < UI_OPT_GFX_WINDOW_ITEMS ? index : 0;
            if (state != GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE)) {
                GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE, state);
                PrefSetValue(PREF_VALUE_BORDERLESS, state);
            }
        } else {
            // Compared with the stored full-screen size, not with the current window, so this also
            // works while the page is still windowed.
            if (GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH) != item->width ||
                GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT) !=
                    item->height) {
                GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, item->width);
                GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, item->height);
                result |= APPLY_CONFIRM;
            }
            const int32_t refreshIndex = CtlDropListGetSelection(Child(CHILD_REFRESH));
            ASSERT_TEXT(refreshIndex != UI_OPT_GFX_NO_SELECTION,
                        "refreshIndex != CTL_DROPLIST_INDEX_NULL");
            // Index 0 is the rate 0 that leads the slice; higher indexes are the listed rates in
            // rising order.
            const uint32_t rate = m_refresh[item->firstRefresh + uint32_t(refreshIndex)];
            if (rate != GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE)) {
                GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
                PrefSetValue(PREF_VALUE_REFRESH, rate);
                result |= APPLY_CONFIRM;
            }
        }
        // The size and rate are set before the switch, so that full-screen mode is entered with
        // the chosen values. Going to a window asks for no confirmation.
        if (GrDeviceGetMode(device) != item->mode) {
            GrDeviceSetMode(device, item->mode);
            if (item->mode == GR_MODE_WINDOWED)
                PrefSetFlag(PREF_FLAG_WINDOWED, 1);
            else
                result |= APPLY_CONFIRM;
        }
        const int32_t multisampleIndex = CtlDropListGetSelection(Child(CHILD_MULTISAMPLE));
        ASSERT_TEXT(multisampleIndex != UI_OPT_GFX_NO_SELECTION,
                    "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
        const uint32_t samples =
            CtlDropListGetItemData(Child(CHILD_MULTISAMPLE), uint32_t(multisampleIndex));
        // Compared for the mode just chosen. The windowed value is always written with it, the
        // full-screen one only while the dialog box metric is clear.
        if (samples != GrDeviceGetModeMetric(device, item->mode, GR_METRIC_ANTIALIAS)) {
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, samples);
            if (!GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_BOX))
                GrDeviceSetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, samples);
            PrefSetEnumValue(PREF_ENUM_MULTI_SAMPLE, samples);
        }
        // Checked last, when all the settings are in place, so that one answer covers the whole
        // combination.
        if (!GrDeviceValidate(device))
            result |= APPLY_INVALID;
        return result;
    }

    void Confirm(uint32_t result) {
        // A refusal comes before the confirmation: a mode the device will not run is undone at
        // once and the user is told, with no countdown.
        if (result & APPLY_INVALID) {
            Revert();
            UiMsgBoxCreate(ThisFrame(), CHILD_FAILED, TextEncode(1356), 1, 1);
        } else if (result & APPLY_CONFIRM) {
            // One countdown at a time: a further change while one runs starts it again, and a
            // revert still goes back to the state before the first change.
            if (const FrameId running = Child(CHILD_CONFIRM))
                FrameDestroy(running);
            // The dialog is a child of the page under CHILD_CONFIRM, which is how OnChildNotify
            // recognizes its answer and how a running one is found above.
            const FrameId dialog = FrameCreate(ThisFrame(), 0, CHILD_CONFIRM, DlgTimeoutProc,
                                               const_cast<char16_t*>(TextEncode(1373)), nullptr);
            FrameMsgSend(dialog, DLG_MSG_MSG_SET_BTN_4, const_cast<char16_t*>(TextEncode(30)),
                         nullptr);
            FrameMsgSend(dialog, DLG_MSG_MSG_SET_BTN_6, const_cast<char16_t*>(TextEncode(1374)),
                         nullptr);
            DlgTimeoutStart(dialog, UI_OPT_GFX_CONFIRM_SECONDS);
        } else {
            KeepSelections();
        }
    }

    // The selections a revert goes back to.
    void KeepSelections() {
        m_keptResolution = CtlDropListGetSelection(Child(CHILD_RESOLUTION));
        m_keptRefresh = CtlDropListGetSelection(Child(CHILD_REFRESH));
    }

    // The resolution is selected first, because its rates must be in the list before the kept
    // index can be used. Apply is called directly and not through Confirm, so going back does not
    // start a second countdown or another revert.
    void Revert() {
        SelectIndex(Child(CHILD_RESOLUTION), m_keptResolution);
        FillRefresh();
        SelectIndex(Child(CHILD_REFRESH), m_keptRefresh);
        // If even the earlier mode is refused, there is nothing left to fall back on: the user
        // gets an alert and the program is asked to quit.
        if (!(Apply() & APPLY_INVALID))
            return;
        AlertShow(AlertGetText(UI_OPT_GFX_REVERT_FAILED_TEXT), 1);
        EventQuit();
    }

    void SetQuality(uint32_t level) {
        // Anything above 3 is taken as the highest level, so the table is not read past its end.
        const UiOptLevel& settings = s_levels[std::min<uint32_t>(level, 3)];
        MapSetPref(MAP_PREF_TEX_QUALITY, settings.terrain);
        PrefSetEnumValue(PREF_ENUM_TERRAIN, settings.terrain);
        MapSetPref(MAP_PREF_REFLECTIONS, settings.reflections);
        PrefSetEnumValue(PREF_ENUM_REFLECTIONS, settings.reflections);
        // The terrain value is used for the shader quality too; both settings run from 1 to 3.
        SetBothModes(GR_METRIC_SHADER_QUALITY, settings.terrain);
        PrefSetEnumValue(PREF_ENUM_SHADER, settings.terrain);
        SetBothModes(GR_METRIC_FILTERING, settings.filtering);
        PrefSetValue(PREF_VALUE_FILTERING, settings.filtering);
        AvPrefSet(UI_OPT_GFX_SHADOW_PREF, settings.shadows);
        PrefSetEnumValue(PREF_ENUM_SHADOWS, settings.shadows);
        SetBothModes(GR_METRIC_TEXTURE_DETAIL, settings.textureReduction);
        PrefSetValue(PREF_VALUE_TEXTURE, settings.textureReduction);
        SetPost(settings.post);
        // Takes the filtering column, so the flag is set at the highest level only.
        PrefSetFlag(PREF_FLAG_PLAYER_RES, settings.filtering);
        // As in the panel, this follows the map preferences it has to pick up.
        MapApplyTerrainPrefs();
        // Sent after all the settings are written, because the panel answers by reading them back
        // into its controls.
        FrameMsgSend(Child(CHILD_ADVANCED), UI_OPT_GFX_MSG_RELOAD, nullptr, nullptr);
    }

    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(10, 3, 0, 1);
        // Each label shares a row with its list. The label of the scale has code 7, because 4 to 6
        // belong to the quality slider placed below.
        const uint32_t pairs[][2] = {
            {1, CHILD_RESOLUTION}, {2, CHILD_REFRESH}, {3, CHILD_MULTISAMPLE}, {7, CHILD_SCALE}};
        for (const auto& pair : pairs) {
            m_layout.BeginRow(3, 0, 1);
            m_layout.AddFrame(pair[0], 0, 1, 1);
            m_layout.AddFrame(pair[1], 3, 1, 1);
            m_layout.End();
        }
        m_layout.AddFrame(4, 0, 0, 1);
        m_layout.BeginRow(3, 0, 1);
        // A row places its children in turn, so the slider that fills it comes last: "High" is
        // given its place at the right first.
        m_layout.AddFrame(5, 0, 1, 1);
        m_layout.AddFrame(6, 2, 1, 1);
        m_layout.AddFrame(CHILD_QUALITY, 3, 1, 1);
        m_layout.End();
        m_layout.AddFrame(CHILD_ADVANCED, 3, 0, 1);
        m_layout.End();
    }

    // The refresh rates of all entries, one slice after another. The slices are addressed through
    // firstRefresh, so entries may only be added at the end.
    std::vector<uint32_t> m_refresh;
    std::vector<UiOptResolution> m_items;
    // The selections last accepted. Both are set at the end of OnCreate, before the user can
    // change anything.
    int32_t m_keptResolution = 0;
    int32_t m_keptRefresh = 0;
};

}   // namespace

uint32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The two window messages handled here go on to the instance procedure afterwards. As in the
    // panel, they reach the page object only once param points to a nonzero value, so one that
    // arrives earlier does nothing here.
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_SCREEN_SIZE:
            if (hdr->param && *hdr->param)
                UiCtlInstanceGet<CUiOptGraphics>(hdr)->OnScreenResized();
            break;
        case FRAME_MSG_INPUT_MODE:
            if (hdr->param && *hdr->param)
                UiCtlInstanceGet<CUiOptGraphics>(hdr)->OnCapabilities(FrameMsgValue(payload));
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiOptGraphics>(hdr, payload, out);
}
