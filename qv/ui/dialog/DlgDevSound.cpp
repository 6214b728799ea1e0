// The developers' sound dialog. Its four distance sliders give the sound system's distance model
// in whole numbers (fall-off in hundredths, the distances in percent of the unit, the unit in
// feet of 12 world units); each category row sets that category's volume in millibels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/DlgDev.h"

namespace {

// A row's codes run label, slider, value: sliders 1, 4, 7 and 10 have their value at +1 and the
// next row's label at +2. The last distance value is 11, so 12 and 13 are free for the two derived
// lines, and 14 is the first category's label.
enum : uint32_t {
    DEV_CHILD_HEADER = 0,
    DEV_CHILD_DEF_MIN = 12,
    DEV_CHILD_DEF_MAX = 13,
    DEV_STYLE_TOOL = 0x20,
    DEV_ROW = 24,
    DEV_WIDTH = 404,
    DEV_NAME_W = 100,
    DEV_SLIDER_W = 200,
    DEV_DISTANCE_ROWS = 4,
};
constexpr int32_t DEV_ATTENUATION_MIN = -4000;
constexpr int32_t DEV_UNIT_SCALE = 12;   // world units of a distance unit

// One distance row: its slider's code, range and value format.
struct CDistanceRow {
    uint32_t slider;
    // Used both as the slider's range and as the clamp on what the sound system reports.
    int32_t low, high;
    const char* name;   // the row's label
};
// The order is fixed: a row's index is its slot in m_values, which OnCreate, OnChildNotify and
// ShowDistances also address by number. The slider codes must stay three apart, since one row
// makes the next one's label.
const CDistanceRow s_distanceRows[DEV_DISTANCE_ROWS] = {
    {DLG_DEV_SOUND_FALLOFF, 0, 1000, "FallOff"},
    {DLG_DEV_SOUND_MIN_DIST, 0, 100, "MinDist"},
    {DLG_DEV_SOUND_MAX_DIST, 1, 10000, "MaxDist"},
    {DLG_DEV_SOUND_UNIT, 1, 500, "DefDist"},
};

// Counts live dialogs: OnCreate expects zero before its increment, OnDestroy zero after its
// decrement.
uint32_t s_instance;

// Widens byte by byte through uint8_t, so a byte above 0x7F becomes U+0080 to U+00FF instead of
// being sign-extended. Text beyond 63 characters is cut, which matters for category names, as they
// come from the sound system.
const char16_t* Literal(const char* text) {
    char16_t wide[64];
    uint32_t i = 0;
    for (; text[i] && i + 1 < std::size(wide); ++i)
        wide[i] = char16_t(uint8_t(text[i]));
    wide[i] = 0;
    return TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, wide, 0);
}

// OnCreate builds the rows, lays them out and fills them from the sound system; after that
// OnChildNotify carries each slider move back to it and refreshes the texts. The distance values
// are kept in m_values because one moved slider means sending the whole model again.
class CDlgDevSound : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        ASSERT_TEXT(!s_instance++, "!s_instance++");
        const FrameId self = ThisFrame();
        FrameSetTitle(self, Literal("DlgDevSound"));
        TArray<FrameFormControl> form;
        // Runs on through all three groups of rows, so at the end it is the row count that gives
        // the dialog's height.
        uint32_t row = 0;
        // Each distance row's label is made with the row above it: the header labels the first.
        Text(DEV_CHILD_HEADER, s_distanceRows[0].name);
        for (uint32_t i = 0; i < DEV_DISTANCE_ROWS; ++i, ++row) {
            const CDistanceRow& r = s_distanceRows[i];
            // For i = 1 this is 4 - 1 = 3, the label the previous pass made as 1 + 2.
            const uint32_t label = i ? r.slider - 1 : DEV_CHILD_HEADER;
            Place(&form, label, row, 0, DEV_NAME_W);
            Slider(r.slider, r.low, r.high);
            Place(&form, r.slider, row, DEV_NAME_W, DEV_SLIDER_W);
            Text(r.slider + 1, "");
            Place(&form, r.slider + 1, row, DEV_NAME_W + DEV_SLIDER_W,
                  DEV_WIDTH - DEV_NAME_W - DEV_SLIDER_W);
            // The last row makes no further label: its code would be 10 + 2 = 12, which is
            // DEV_CHILD_DEF_MIN.
            if (i + 1 < DEV_DISTANCE_ROWS)
                Text(r.slider + 2, s_distanceRows[i + 1].name);
        }
        for (uint32_t code : {uint32_t(DEV_CHILD_DEF_MIN), uint32_t(DEV_CHILD_DEF_MAX)}) {
            Text(code, "");
            Place(&form, code, row++, 0, DEV_WIDTH);
        }
        SndCategoryInfo categories[DLG_DEV_SOUND_CATEGORIES];
        // Capped at the array size, so a larger reported count cannot run past categories or
        // m_categoryIds.
        m_categories = std::min<uint32_t>(SndGetCategories(categories, DLG_DEV_SOUND_CATEGORIES),
                                          DLG_DEV_SOUND_CATEGORIES);
        for (uint32_t k = 0; k < m_categories; ++k, ++row) {
            // Category 2 gets slider 15 + 6 = 21, label 20 and value 22; OnChildNotify reverses
            // this sum.
            const uint32_t slider = DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k;
            // A notification brings only the child code, so the id is kept under the row's index
            // for setting the volume later.
            m_categoryIds[k] = categories[k].id;
            Text(slider - 1, categories[k].name);
            Place(&form, slider - 1, row, 0, DEV_NAME_W);
            Slider(slider, DEV_ATTENUATION_MIN, 0);
            Place(&form, slider, row, DEV_NAME_W, DEV_SLIDER_W);
            Text(slider + 1, "");
            Place(&form, slider + 1, row, DEV_NAME_W + DEV_SLIDER_W,
                  DEV_WIDTH - DEV_NAME_W - DEV_SLIDER_W);
            // Keeps slider and number in agreement: a volume of -5000 is shown as -4000 by both.
            const int32_t volume = std::clamp(categories[k].volume, DEV_ATTENUATION_MIN, 0);
            SetSlider(slider, volume);
            ShowCategory(slider, volume);
        }
        // Four distance rows, two derived lines and the categories: with all 23 that is 29 rows of
        // 24, or 696 high.
        const int32_t size[2] = {DEV_WIDTH, int32_t(row * DEV_ROW)};
        FrameRegisterForm(self, u"GmView-DlgDevSound", size, form.Count(), form.Ptr());
        // The model as the sound system holds it now.
        float rolloff, minFactor, maxFactor, scale;
        SndGetRolloff(&rolloff, &minFactor, &maxFactor, &scale);
        // Rounded to the sliders' whole steps: a fall-off of 1.5 becomes 150, a scale of 1200
        // world units becomes 100.
        m_values[0] = int32_t(std::lround(rolloff * 100));
        m_values[1] = int32_t(std::lround(minFactor * 100));
        m_values[2] = int32_t(std::lround(maxFactor * 100));
        m_values[3] = int32_t(std::lround(scale / float(DEV_UNIT_SCALE)));
        for (uint32_t i = 0; i < DEV_DISTANCE_ROWS; ++i) {
            const CDistanceRow& r = s_distanceRows[i];
            // A model set elsewhere may lie outside the sliders' ranges; the dialog then shows the
            // nearest end.
            m_values[i] = std::clamp(m_values[i], r.low, r.high);
            SetSlider(r.slider, m_values[i]);
        }
        // Called after the loop because the derived lines multiply two of the values, so all four
        // must be in place.
        ShowDistances();
    }
    void OnDestroy() override { ASSERT_TEXT(!--s_instance, "!--s_instance"); }
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED)
            return;
        // The low 32 bits are read as signed, so a category volume such as -600 keeps its sign.
        const auto value = int32_t(uint32_t(notify->p1));
        for (uint32_t i = 0; i < DEV_DISTANCE_ROWS; ++i) {
            if (notify->childCode != s_distanceRows[i].slider)
                continue;
            m_values[i] = value;
            ShowDistances();
            // The call takes the whole model, so the three unmoved values go along. The
            // conversions undo those in OnCreate: 150 becomes 1.5, and a unit of 100 becomes 1200.
            SndSetRolloff(float(m_values[0]) / 100, float(m_values[1]) / 100,
                          float(m_values[2]) / 100, float(m_values[3] * DEV_UNIT_SCALE));
            return;
        }
        const uint32_t code = notify->childCode;
        // Only every third code from 15 on is a category slider. The lower bound is tested first
        // because the subtraction is unsigned and would wrap for smaller codes.
        if (code < DLG_DEV_SOUND_CATEGORY_FIRST || (code - DLG_DEV_SOUND_CATEGORY_FIRST) % 3)
            return;
        const uint32_t k = (code - DLG_DEV_SOUND_CATEGORY_FIRST) / 3;
        if (k >= m_categories)
            return;
        SndSetCategoryVolume(m_categoryIds[k], value);
        ShowCategory(code, value);
    }

private:
    void Text(uint32_t code, const char* text) {
        const FrameId frame = FrameCreate(ThisFrame(), 0, code, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(frame, Literal(text));
    }
    // The child must already exist, which is why OnCreate makes the value texts empty before
    // anything is shown in them.
    void SetText(uint32_t code, const char* text) {
        CtlTextSetCodedText(FrameGetChild(ThisFrame(), code), Literal(text));
    }
    void Slider(uint32_t code, int32_t low, int32_t high) {
        CtlSliderRange range = {low, high};
        FrameCreate(ThisFrame(), 0, code, UiCtlSliderProc, &range, nullptr);
    }
    void SetSlider(uint32_t code, int32_t value) {
        FrameMsgSend(FrameGetChild(ThisFrame(), code), CTL_SLIDER_MSG_SET_VALUE,
                     FrameMsgWord(uint32_t(value)), nullptr);
    }
    // Gives a child its cell in the grid: row 3 starts at y = 72.
    static void Place(TArray<FrameFormControl>* form, uint32_t code, uint32_t row, uint32_t x,
                      uint32_t w) {
        form->Add(
            {code, x, row * DEV_ROW, w, DEV_ROW, FRAME_FORM_LEFT | FRAME_FORM_TOP, w, DEV_ROW});
    }
    void ShowCategory(uint32_t slider, int32_t value) {
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        SetText(slider + 1, text);
    }
    // Rewrites all six texts, as a change of the unit also moves both derived lines. Values 150,
    // 50, 2000 and 10 give 1.50, 50%, 2000%, 10', then 50 * 10 / 100 = 5.00' and 2000 * 10 / 100 =
    // 200.00'. Within the sliders' ranges the largest product is 10000 * 500, which fits an
    // int32_t.
    void ShowDistances() {
        char text[40];
        snprintf(text, sizeof text, "%.2f", double(m_values[0]) / 100);
        SetText(DLG_DEV_SOUND_FALLOFF + 1, text);
        snprintf(text, sizeof text, "%d%%", m_values[1]);
        SetText(DLG_DEV_SOUND_MIN_DIST + 1, text);
        snprintf(text, sizeof text, "%d%%", m_values[2]);
        SetText(DLG_DEV_SOUND_MAX_DIST + 1, text);
        snprintf(text, sizeof text, "%d'", m_values[3]);
        SetText(DLG_DEV_SOUND_UNIT + 1, text);
        snprintf(text, sizeof text, "DefMinDist: %.2f'", double(m_values[1] * m_values[3]) / 100);
        SetText(DEV_CHILD_DEF_MIN, text);
        snprintf(text, sizeof text, "DefMaxDist: %.2f'", double(m_values[2] * m_values[3]) / 100);
        SetText(DEV_CHILD_DEF_MAX, text);
    }

    int32_t m_values[DEV_DISTANCE_ROWS] = {};   // fall-off, minimum, maximum, unit
    uint32_t m_categoryIds[DLG_DEV_SOUND_CATEGORIES] = {};
    // Rows actually built; OnChildNotify checks against it before using m_categoryIds.
    uint32_t m_categories = 0;
};

}   // namespace

uint32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The query names the tip as base class and adds the style bit to those already set, then
    // still goes on to the instance procedure below.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        auto* query = static_cast<FrameMsgClassQuery*>(payload);
        query->baseProc = UiCtlTipProc;
        *query->styles |= DEV_STYLE_TOOL;
    }
    return UiCtlInstanceClassProc<CDlgDevSound>(hdr, payload, out);
}
