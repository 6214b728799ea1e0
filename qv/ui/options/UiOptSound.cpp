// The sound page: the master and five type volumes, the quality preset and the device's four
// switches. Each change goes to the sound system and its preference at once; the defaults button
// lets the sound system restore its own and stores them.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlText.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlLayout.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Shows the sound settings as sliders and check boxes and passes each change on. Control
// notifications go through OnChildNotify to OnSlider or OnCheck, which set the sound system and
// then the preference. Refresh runs the other way, filling the controls after creation and after
// RestoreDefaults. The page keeps no copy of the settings: it reads them from the sound system,
// except for the master volume, which it reads from its preference. The volume table drives
// creation, layout, refresh and change handling alike, so a row added there reaches all of them.
constexpr uint32_t UI_OPT_SOUND_STYLES =
    FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
constexpr uint32_t UI_OPT_SOUND_HEADER_FONT_FLAGS = 8;
// In percent, the unit of the volume preferences. RestoreDefaults stores it directly, as the
// master row has no sound type whose volume could be read back.
constexpr uint32_t UI_OPT_SOUND_MASTER_DEFAULT = 100;
constexpr int32_t UI_OPT_SOUND_QUALITY_MAX = 4;

// A volume row: label, slider 0..100, the sound type (master: none) and its preference.
constexpr uint32_t UI_OPT_SOUND_MASTER = 0xffffffff;
// The slider's child code is not stored: it is labelCode + 1, so label 7 has slider 8. A new row
// therefore needs two free codes in succession.
struct UiOptSoundVolume {
    uint32_t labelCode;
    uint32_t labelText;
    // Handed to SndGetVolume and SndSetVolume as it stands, except for the master marker, which
    // has to be tested for first.
    uint32_t type;
    uint32_t pref;
};
// Listed in screen order, which is not the order of the types. The rows take up child codes 1 to
// 12.
const UiOptSoundVolume s_volumes[] = {
    {1, 78870, UI_OPT_SOUND_MASTER, PREF_VALUE_VOL_MASTER},
    {3, 1413, 3, PREF_VALUE_VOL_MUSIC},
    {5, 1411, 0, PREF_VALUE_VOL_BACKGROUND},
    {7, 1412, 1, PREF_VALUE_VOL_EFFECT},
    {9, 38705, 4, PREF_VALUE_VOL_DIALOG},
    {11, 38706, 2, PREF_VALUE_VOL_UI},
};

// Device names by the sound system's device kind 1..4; others show the first.
const uint32_t s_deviceNames[] = {83471, 83472, 83473, 83474, 83475};
constexpr uint32_t UI_OPT_SOUND_STRING_DEVICE = 83470;   // 10: the device name

// Pairs a check box's child code with its string; what the box does is decided by code in OnCheck
// and Refresh.
struct UiOptSoundCheck {
    uint32_t code;
    uint32_t text;
};
const UiOptSoundCheck s_soundChecks[] = {
    {UI_OPT_SOUND_CHECK_BACKGROUND_OFF, 50543},
    {UI_OPT_SOUND_CHECK_HARDWARE_3D, 38707},
    {UI_OPT_SOUND_CHECK_ROOM_EFFECTS, 38708},
    {UI_OPT_SOUND_CHECK_STEREO, 83476},
};

// Rounds to the nearest percent, so 0.746 gives 75 where plain truncation would give 74, and a
// slider value n divided by 100 comes back as n. The volume must not be negative, as the result is
// unsigned.
uint32_t UiOptSoundPercent(float volume) {
    return uint32_t(std::lround(volume * 100.0f));
}

// Adds no data members; BuildLayout fills the inherited m_layout, and the page has no resize
// handler of its own.
class CUiOptSound : public UiCtlLayoutInstance {
public:
    // Creates the children first, then lays them out, and calls Refresh last because it addresses
    // the sliders and boxes by child code.
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        Text(UI_OPT_SOUND_HEADER, TextEncode(1410));
        FrameMsgSend(FrameGetChild(self, UI_OPT_SOUND_HEADER), CTLTEXT_MSG_SET_FONT_FLAGS,
                     FrameMsgWord(UI_OPT_SOUND_HEADER_FONT_FLAGS), nullptr);
        const CtlSliderRange volumeRange = {0, 100};
        // Label and slider are made together, which keeps the labelCode + 1 rule in step with the
        // table.
        for (const UiOptSoundVolume& volume : s_volumes) {
            Text(volume.labelCode, TextEncode(volume.labelText));
            Slider(volume.labelCode + 1, volumeRange);
        }
        Text(14, TextEncode(1414));
        Text(15, TextEncode(50541));
        Text(16, TextEncode(50542));
        const CtlSliderRange qualityRange = {0, UI_OPT_SOUND_QUALITY_MAX};
        Slider(UI_OPT_SOUND_SLIDER_QUALITY, qualityRange);
        // The toggle style makes these buttons hold a checked state, which they report as checked
        // or unchecked rather than as a plain click.
        for (const UiOptSoundCheck& check : s_soundChecks)
            FrameCreate(self, CTL_BTN_STYLE_TOGGLE | UI_OPT_SOUND_STYLES, check.code, UiCtlBtnProc,
                        const_cast<char16_t*>(TextEncode(check.text)), nullptr);
        const uint32_t kind = SndGetDevicePreference();
        // The bound is checked before the table is read: kind 3 shows 83474, while kind 5 or above
        // falls back to entry 0.
        const uint32_t name = s_deviceNames[kind < std::size(s_deviceNames) ? kind : 0];
        Text(UI_OPT_SOUND_DEVICE,
             TextEncodeParams(UI_OPT_SOUND_STRING_DEVICE, 10, TextEncode(name), 0));
        FrameCreate(self, UI_BTN_STYLE_ART | UI_OPT_SOUND_STYLES, UI_OPT_SOUND_BTN_DEFAULTS,
                    UiCtlBtnProc, const_cast<char16_t*>(TextEncode(22)), nullptr);
        // The adaptive-music library's state travels in the status frame's user data.
        const FrameId status = FrameCreate(self, UI_OPT_SOUND_STYLES, UI_OPT_SOUND_MUSIC_STATUS,
                                           FrameDefProc, nullptr, u"MirthwaveStatus");
        // Going through uint32_t keeps a negative state from being sign-extended where uintptr_t
        // has 64 bits: -1 is stored as 0xffffffff.
        FrameSetUserData(status, uintptr_t(uint32_t(SndGetMusicLibraryState())));
        // Has to follow the creation of the children, whose codes it adds to the layout.
        BuildLayout();
        Refresh();
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t code = notify->childCode;
        // The child code is tested as well as the notification id; anything that is not one of the
        // page's sliders goes on to the button tests below.
        if (notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED && IsSlider(code)) {
            OnSlider(code, uint32_t(notify->p1));
            return;
        }
        // The two notifications differ only in the new state, so they are folded into one flag for
        // OnCheck.
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
            notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            OnCheck(code, notify->notifyId == CTL_BTN_NOTIFY_CHECKED);
            return;
        }
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED && code == UI_OPT_SOUND_BTN_DEFAULTS)
            RestoreDefaults();
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void Text(uint32_t code, const char16_t* coded) {
        const FrameId text =
            FrameCreate(ThisFrame(), UI_OPT_SOUND_STYLES, code, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(text, coded);
    }
    void Slider(uint32_t code, const CtlSliderRange& range) {
        FrameCreate(ThisFrame(), UI_OPT_SOUND_STYLES, code, UiCtlSliderProc,
                    const_cast<CtlSliderRange*>(&range), nullptr);
    }
    // Takes the slider's own units: percent for a volume, 0 to 4 for the quality.
    void SetSlider(uint32_t code, uint32_t value) {
        FrameMsgSend(Child(code), CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(value), nullptr);
    }
    void SetCheck(uint32_t code, bool checked) {
        FrameMsgSend(Child(code), CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(checked ? 1 : 0), nullptr);
    }
    // Matches sliders and not their labels: 8 is accepted as 7 + 1, while 7 itself is refused.
    static bool IsSlider(uint32_t code) {
        if (code == UI_OPT_SOUND_SLIDER_QUALITY)
            return true;
        for (const UiOptSoundVolume& volume : s_volumes)
            if (code == volume.labelCode + 1)
                return true;
        return false;
    }

    // Adds each label directly before its slider, in table order; the final End closes the column
    // pushed at the start.
    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(UI_OPT_SOUND_HEADER, 3, 0, 1);
        for (const UiOptSoundVolume& volume : s_volumes) {
            m_layout.AddFrame(volume.labelCode, 0, 0, 1);
            m_layout.AddFrame(volume.labelCode + 1, 3, 0, 1);
        }
        for (uint32_t code : {14u, 15u, 16u, uint32_t(UI_OPT_SOUND_SLIDER_QUALITY)})
            m_layout.AddFrame(code, code == UI_OPT_SOUND_SLIDER_QUALITY ? 3 : 0, 0, 1);
        for (uint32_t code :
             {uint32_t(UI_OPT_SOUND_CHECK_BACKGROUND_OFF), uint32_t(UI_OPT_SOUND_CHECK_HARDWARE_3D),
              uint32_t(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), uint32_t(UI_OPT_SOUND_CHECK_STEREO),
              uint32_t(UI_OPT_SOUND_DEVICE), uint32_t(UI_OPT_SOUND_BTN_DEFAULTS),
              uint32_t(UI_OPT_SOUND_MUSIC_STATUS)})
            m_layout.AddFrame(code, 0, 0, 1);
        m_layout.End();
    }

    // What the sound system holds now, shown in every control.
    void Refresh() {
        for (const UiOptSoundVolume& volume : s_volumes) {
            // The master preference is already a percentage and is shown as it is; the other
            // volumes are fractions and are converted.
            const uint32_t value = volume.type == UI_OPT_SOUND_MASTER
                                       ? PrefGetValue(volume.pref)
                                       : UiOptSoundPercent(SndGetVolume(volume.type));
            SetSlider(volume.labelCode + 1, value);
        }
        // The box is worded the other way round: it is ticked when background sound is off.
        SetCheck(UI_OPT_SOUND_CHECK_BACKGROUND_OFF, !SndGetBackgroundSound());
        // Clamped while still signed, so -1 becomes 0 and not a huge unsigned number; 7 becomes 4.
        SetSlider(UI_OPT_SOUND_SLIDER_QUALITY,
                  uint32_t(std::clamp(SndGetQuality(), 0, UI_OPT_SOUND_QUALITY_MAX)));
        const bool has3d = SndHasHardware3d();
        // A setting left on where the device has no hardware 3-D sound is shown as off, and the
        // room effects box follows this result.
        const bool on3d = has3d && SndGetHardware3d();
        FrameEnable(Child(UI_OPT_SOUND_CHECK_HARDWARE_3D), has3d);
        SetCheck(UI_OPT_SOUND_CHECK_HARDWARE_3D, on3d);
        // Room effects can be changed only while hardware 3-D sound is both present and on.
        FrameEnable(Child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), on3d && SndHasRoomEffects());
        SetCheck(UI_OPT_SOUND_CHECK_ROOM_EFFECTS, on3d && SndGetRoomEffects());
        FrameEnable(Child(UI_OPT_SOUND_CHECK_STEREO), 1);
        SetCheck(UI_OPT_SOUND_CHECK_STEREO, SndGetStereo() != 0);
    }

    // The sound system takes a volume as a fraction and the preference takes whole percent: 35 on
    // the slider sets 0.35 and stores 35. The quality goes to both unscaled.
    void OnSlider(uint32_t code, uint32_t value) {
        if (code == UI_OPT_SOUND_SLIDER_QUALITY) {
            SndSetQuality(int32_t(value));
            PrefSetValue(PREF_VALUE_SOUND_QUALITY, value);
            return;
        }
        for (const UiOptSoundVolume& volume : s_volumes) {
            if (code != volume.labelCode + 1)
                continue;
            if (volume.type == UI_OPT_SOUND_MASTER)
                SndSetMasterVolume(float(value) / 100.0f);
            else
                SndSetVolume(volume.type, float(value) / 100.0f);
            PrefSetValue(volume.pref, value);
        }
    }

    // Each case sets the sound system and then the flag with the same value, so both agree when
    // the page is next filled.
    void OnCheck(uint32_t code, bool ticked) {
        switch (code) {
            case UI_OPT_SOUND_CHECK_BACKGROUND_OFF:
                // Inverted to match Refresh: a tick means off, so it sends 0. The flag below holds
                // the same sense as the sound system, not that of the box.
                SndSetBackgroundSound(ticked ? 0 : 1);
                PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, ticked ? 0 : 1);
                break;
            case UI_OPT_SOUND_CHECK_STEREO:
                SndSetStereo(ticked ? 1 : 0);
                PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, ticked ? 1 : 0);
                break;
            case UI_OPT_SOUND_CHECK_HARDWARE_3D:
                // Room effects need hardware 3-D sound: the box follows it at once.
                if (ticked) {
                    // Enables the box without ticking it; the player turns room effects on
                    // separately.
                    FrameEnable(Child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), SndHasRoomEffects());
                } else {
                    FrameEnable(Child(UI_OPT_SOUND_CHECK_ROOM_EFFECTS), 0);
                    // A disabled box that kept its tick would show room effects as on without
                    // hardware 3-D sound.
                    SetCheck(UI_OPT_SOUND_CHECK_ROOM_EFFECTS, false);
                }
                SndSetHardware3d(ticked ? 1 : 0);
                PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, ticked ? 1 : 0);
                break;
            case UI_OPT_SOUND_CHECK_ROOM_EFFECTS:
                SndSetRoomEffects(ticked ? 1 : 0);
                PrefSetFlag(PREF_FLAG_SOUND_EAX, ticked ? 1 : 0);
                break;
            default:
                break;
        }
    }

    // The reset has to come first, because the values stored after it are read back from the sound
    // system.
    void RestoreDefaults() {
        SndResetOptions();
        PrefSetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO, SndGetStereo() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_HARDWARE_3D, SndGetHardware3d() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_EAX, SndGetRoomEffects() ? 1 : 0);
        PrefSetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS, SndGetBackgroundSound() ? 1 : 0);
        PrefSetValue(PREF_VALUE_VOL_MASTER, UI_OPT_SOUND_MASTER_DEFAULT);
        // The master row is skipped: its marker is no sound type to ask the volume of, and its
        // preference was written just above.
        for (const UiOptSoundVolume& volume : s_volumes)
            if (volume.type != UI_OPT_SOUND_MASTER)
                PrefSetValue(volume.pref, UiOptSoundPercent(SndGetVolume(volume.type)));
        PrefSetValue(PREF_VALUE_SOUND_QUALITY, uint32_t(SndGetQuality()));
        // Comes after the preferences are written, since the master slider is filled from its
        // preference.
        Refresh();
    }
};

}   // namespace

// Names CtlDefProc as the base procedure when the class is queried, then lets the instance handler
// take this message and the rest.
uint32_t UiOptSoundProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiOptSound>(hdr, payload, out);
}
