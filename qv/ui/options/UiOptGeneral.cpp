// The general page: the text and second languages, the chat filter, the clock, about twenty
// switches and three sliders. Every control writes its preference as the player changes it. The
// language lists name each language in its own language too, once all eleven names are decoded.
#include <algorithm>
#include <iterator>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlLayout.h"
#include "engine/controls/CtlSlider.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/lang/LangApi.h"
#include "qv/net/cli/GcApi.h"
#include "qv/pref/Pref.h"
#include "qv/ui/UiLang.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlLayout.h"
#include "qv/ui/dialog/UiError.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Builds most controls from static tables that tie a child code to a text and often a preference,
// so creation, change handling and layout loop over the same rows. OnCreate reads preferences into
// the controls; OnChildNotify sorts notifications by id and child code and writes them back. The
// language lists take a longer path: they start disabled, OnDecodedText gathers the native names,
// and FillLanguages refills both. A language picked there can be refused, and the list then
// returns to the choice in force. Label sizes that change later lead back to BuildLayout through a
// timer.
constexpr uint32_t UI_OPT_GENERAL_STYLES = FRAME_STYLE_SIZE_LAYOUTS_PARENT;
// Also the size of m_decodedNativeLanguageNames and the bound for indexing it; a language with a
// higher id is listed by its name alone.
constexpr uint32_t UI_OPT_GENERAL_LANGUAGES = 11;   // 0..10 carry a native name
// Item data of the second list's first row. It has to differ from the language ids, since
// OnSecondLanguage tells the two apart by this value.
constexpr uint32_t UI_OPT_GENERAL_FOLLOW_TEXT = 0xffff;
constexpr uint32_t UI_OPT_GENERAL_PREF_FOLLOW = 19;   // "LanguageAudioMatchText"
constexpr uint32_t UI_OPT_GENERAL_PREF_CLOCK = 40;    // "ClockMode"
constexpr uint32_t UI_OPT_GENERAL_PREF_RATINGS = 18;
// Codes up to here are the labels, the switches and the clock list. The header, the other drop
// lists and the sliders lie above it, so their size changes do not rebuild the layout.
constexpr uint32_t UI_OPT_GENERAL_LAST_CHANGE_CODE = 28;

// These codes share one number space with the tables below: 4 and 9 are the two numbers that the
// labels and s_checks leave free between 0 and 28.
enum : uint32_t {
    CHILD_HEADER = 29,
    CHILD_RATINGS = 9,
    CHILD_TEXT_LANGUAGE = 30,
    CHILD_SECOND_LANGUAGE = 31,
    CHILD_FILTER = 32,
    CHILD_CLOCK = 4,
};

// A switch: child code, form key, text, flag preference, ticked while the flag is clear.
struct UiOptGeneralCheck {
    uint32_t code;
    const char16_t* key;
    uint32_t text;
    uint32_t pref;
    // The rule is ticked == (flag != inverted), for reading and for writing. With inverted set, a
    // flag of 1 shows an empty box.
    bool inverted;
};
const UiOptGeneralCheck s_checks[] = {
    {7, u"CheckMouseDisableWalk", 1393, 23, true},
    {8, u"CheckMouseInvertVertical", 1394, 22, false},
    {23, u"CheckWalkDoubleTap", 1415, 66, false},
    {5, u"CheckCompassLock", 78871, 92, false},
    {6, u"CheckMouseDisableAction", 1392, 21, true},
    {19, u"CheckTargetEnableAutoForCombat", 73529, 57, false},
    {20, u"CheckTargetEnableAutoForNonCombat", 73530, 58, false},
    {21, u"CheckTargetHighlight", 1405, 59, false},
    {24, u"CheckWindowDisableClose", 55111, 69, false},
    {14, u"CheckSkillHotkeyDisableTip", 55110, 52, false},
    {10, u"CheckSkillDescriptionUseConciseText", 76863, 50, false},
    {11, u"CheckIgnoreNonFriendWhispers", 100269, 85, false},
    {12, u"CheckChatTimestamps", 100271, 86, false},
    {15, u"CheckInventoryCollapseBags", 100286, 87, false},
    {16, u"CheckInventoryShowRarity", 100287, 88, false},
    {17, u"CheckNameplatesShowOther", 1476, 89, false},
    {18, u"CheckNameplatesShowTargets", 1478, 90, false},
    {22, u"CheckTargetTagDistanceFadeEnable", 78225, 60, true},
    {13, u"CheckSkillEffectDisableTip", 55297, 51, false},
    {25, u"CheckFloaterSkillShowText", 56289, 17, false},
};
// Kept out of s_checks because the box exists only when the account's territory is 1; creation,
// change handling and layout each treat it separately.
const UiOptGeneralCheck s_ratings = {CHILD_RATINGS, u"CheckShowKoreanRatings", 73953,
                                     UI_OPT_GENERAL_PREF_RATINGS, false};
// The order the switches are laid out in.
const uint32_t s_checkOrder[] = {5,  7,  8,  23, 6,  21, 24, 14, 13, 25, 19,
                                 20, 22, 10, 11, 12, 15, 16, 17, 18, 9};

// A label: child code, form key, text.
struct UiOptGeneralLabel {
    uint32_t code;
    const char16_t* key;
    uint32_t text;
};
// The codes must match the first column of s_rows, and BuildLayout measures each of these labels
// for the column's width.
const UiOptGeneralLabel s_labels[] = {
    {0, u"LanguagesText", 1377},        {1, u"LanguagesAudioText", 56290},
    {2, u"FilterText", 1378},           {3, u"ClockText", 78873},
    {26, u"FloaterScaleLabel", 31686},  {27, u"CameraFovLabel", 100272},
    {28, u"CameraRotateLabel", 100273},
};
// The label and control pairs of the rows, top down.
const uint32_t s_rows[][2] = {{0, 30}, {1, 31}, {2, 32}, {3, 4}, {26, 33}, {27, 34}, {28, 35}};

// A slider: child code, form key, range, value preference.
struct UiOptGeneralSlider {
    uint32_t code;
    const char16_t* key;
    // Both ends are allowed values: OnCreate clamps the stored value into this range before
    // setting the slider.
    CtlSliderRange range;
    uint32_t pref;
};
const UiOptGeneralSlider s_sliders[] = {
    {UI_OPT_GENERAL_SLIDER_FLOATER, u"FloaterScaleSlider", {0, 100}, 7},
    {UI_OPT_GENERAL_SLIDER_FOV, u"CameraFovSlider", {50, 100}, 36},
    {UI_OPT_GENERAL_SLIDER_ROTATION, u"CameraRotateSlider", {25, 175}, 37},
};

// An item's position is the value stored in the preference, here and in s_filterTexts, so another
// order would change what stored settings mean.
const uint32_t s_clockTexts[] = {78874, 78875, 78876};
const uint32_t s_filterTexts[] = {1379, 1380, 1381};
constexpr uint32_t UI_OPT_GENERAL_STRING_SECOND_FOLLOWS = 56291;
constexpr uint32_t UI_OPT_GENERAL_STRING_CHS = 2573;            // 10: name
constexpr uint32_t UI_OPT_GENERAL_STRING_WITH_NATIVE = 71289;   // 10: name, 8: native name
constexpr uint32_t UI_OPT_GENERAL_STRING_REFUSED_ACCOUNT = 1382;
constexpr uint32_t UI_OPT_GENERAL_STRING_REFUSED_STORE = 40930;

class CUiOptGeneral : public UiCtlLayoutInstance {
public:
    // m_ratings must be set and the labels created before BuildLayout runs, as it reads the one
    // and measures the others. Preferences are read here without being written: an out-of-range
    // value is shown clamped but stays stored until the player changes the control.
    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        const FrameId header = FrameCreate(self, UI_OPT_GENERAL_STYLES, CHILD_HEADER, UiCtlTextProc,
                                           nullptr, u"HeaderText");
        CtlTextSetCodedText(header, TextEncode(38702));
        FrameMsgSend(header, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(8), nullptr);
        m_ratings = GcGetAccountTerritory() == 1;
        if (m_ratings)
            Check(s_ratings);
        for (const UiOptGeneralLabel& label : s_labels) {
            const FrameId text = FrameCreate(self, UI_OPT_GENERAL_STYLES, label.code, UiCtlTextProc,
                                             nullptr, label.key);
            CtlTextSetCodedText(text, TextEncode(label.text));
        }
        // Both language lists stay disabled until OnDecodedText has all the native names; the
        // FillLanguages call further down gives them plain names meanwhile.
        const FrameId text = DropList(CHILD_TEXT_LANGUAGE, u"LanguagesDropList", nullptr, 0);
        const FrameId second =
            DropList(CHILD_SECOND_LANGUAGE, u"LanguagesAudioDropList", nullptr, 0);
        FrameEnable(text, 0);
        FrameEnable(second, 0);
        const FrameId filter = DropList(CHILD_FILTER, u"FilterDropList", s_filterTexts,
                                        uint32_t(std::size(s_filterTexts)));
        // The list has items 0 to 2, so a stored level of 7 selects item 2.
        Select(filter, std::min<uint32_t>(PrefGetChatFilterLevel(), 2));
        // The filter still shows its level but cannot be changed when the creator passed a
        // parameter or the territory is 5 or 6. createParam is tested for null and nothing is read
        // through it.
        const uint32_t territory = GcGetAccountTerritory();
        if (createParam || territory == 5 || territory == 6)
            FrameEnable(filter, 0);
        const FrameId clock = DropList(CHILD_CLOCK, u"ClockDropList", s_clockTexts,
                                       uint32_t(std::size(s_clockTexts)));
        Select(clock, std::min<uint32_t>(PrefGetValue(UI_OPT_GENERAL_PREF_CLOCK), 2));
        for (const UiOptGeneralCheck& check : s_checks)
            Check(check);
        for (const UiOptGeneralSlider& slider : s_sliders) {
            const FrameId frame =
                FrameCreate(self, UI_OPT_GENERAL_STYLES, slider.code, UiCtlSliderProc,
                            const_cast<CtlSliderRange*>(&slider.range), slider.key);
            // The cast comes before the clamp: a stored 0xFFFFFFFF becomes -1 and ends at the
            // range's minimum, not its maximum.
            const int32_t value =
                std::clamp(int32_t(PrefGetValue(slider.pref)), slider.range.min, slider.range.max);
            FrameMsgSend(frame, CTL_SLIDER_MSG_SET_VALUE, FrameMsgWord(uint32_t(value)), nullptr);
        }
        // Each language's name in that language: the text language is lent to each decode.
        const uint32_t language = TextGetLanguage();
        // n goes along as the decode's parameter and comes back as decoded->param, which tells
        // OnDecodedText the slot to fill.
        for (uint32_t n = UI_OPT_GENERAL_LANGUAGES; n-- > 0;) {
            TextSetLanguage(n);
            FrameDecodeText(self, TextEncode(LangGetNameTextId(n)), n);
        }
        // The loop ends with language 0 set. Without this the lists filled next, and other text
        // after them, would be handled in that language instead of the player's.
        TextSetLanguage(language);
        FillLanguages();
        FrameMsgRegister(self, FRAME_MSG_FONT_SET);
        BuildLayout();
    }

    void OnDestroy() override { FrameMsgUnregister(ThisFrame(), FRAME_MSG_FONT_SET); }

    void OnDecodedText(const FrameMsgTextDecoded* decoded) override {
        ASSERT_TEXT(decoded->param < UI_OPT_GENERAL_LANGUAGES,
                    "language < arrsize(m_decodedNativeLanguageNames)");
        // A null text is kept as an empty string, which the loop below counts as not yet arrived.
        m_decodedNativeLanguageNames[decoded->param] = decoded->text ? decoded->text : u"";
        // One name shorter than two characters ends the call, so the lists are enabled by the
        // decode that completes the eleventh name. A decode after that passes the loop again and
        // refills them.
        for (const std::u16string& name : m_decodedNativeLanguageNames)
            if (name.size() < 2)
                return;
        FrameEnable(Child(CHILD_TEXT_LANGUAGE), 1);
        FrameEnable(Child(CHILD_SECOND_LANGUAGE), 1);
        FillLanguages();
    }

    // The native names are kept, as they do not depend on the text language. ItemText does,
    // because it omits the native name of the current one, and so do the label widths, hence both
    // steps.
    void OnLanguageChanged(const FrameMsgFontSet*) override {
        FillLanguages();
        RebuildLayout();
    }

    // A label's text arrives after the page is made (or changes with the language): the label
    // column takes its width again.
    void OnTimer(const FrameMsgTimer*) override {
        // Cleared before the rebuild, so that a size change during it can set the timer again
        // instead of being ignored.
        m_changed = false;
        RebuildLayout();
    }

    void RebuildLayout() {
        // BuildLayout appends to m_layout; without the clear a second build would add the rows to
        // those already there.
        m_layout.Clear();
        BuildLayout();
        FrameInvalidateLayout(ThisFrame());
    }

    void OnChildNotify(const FrameNotify* notify) override {
        const uint32_t code = notify->childCode;
        // Gathers a burst of size changes into one rebuild: the first sets a zero-delay timer, and
        // while m_changed stays true the others fall through the tests below without effect.
        if (notify->notifyId == FRAME_NOTIFY_SIZE_CHANGED &&
            code <= UI_OPT_GENERAL_LAST_CHANGE_CODE && !m_changed) {
            m_changed = true;
            FrameSetTimer(ThisFrame(), 0, 0.0f);
            return;
        }
        // The sliders' change notification shares its number with the boxes' tick.
        if (notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED &&
            code >= UI_OPT_GENERAL_SLIDER_FLOATER && code <= UI_OPT_GENERAL_SLIDER_ROTATION) {
            OnSlider(code, uint32_t(notify->p1));
            return;
        }
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED ||
            notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            const bool ticked = notify->notifyId == CTL_BTN_NOTIFY_CHECKED;
            if (code == CHILD_RATINGS && m_ratings)
                PrefSetFlag(s_ratings.pref, ticked ? 1 : 0);
            // A code that matches no row writes nothing. For code 7, which is inverted, unticking
            // gives false != true and stores 1.
            for (const UiOptGeneralCheck& check : s_checks)
                if (check.code == code)
                    PrefSetFlag(check.pref, ticked != check.inverted ? 1 : 0);
            return;
        }
        if (notify->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
            return;
        // For the clock and the filter the row is the stored value itself. The language lists
        // leave out languages that fail their checks, so there the row has to be turned into a
        // language id through its item data.
        const uint32_t index = uint32_t(notify->p1);
        switch (code) {
            case CHILD_CLOCK:
                PrefSetValue(UI_OPT_GENERAL_PREF_CLOCK, index);
                break;
            case CHILD_FILTER:
                // Stored before the broadcast, so a listener that reads the preference finds the
                // new level.
                PrefSetChatFilterLevel(index);
                FrameBroadcastSend<UI_MSG_OPTIONS_DECODE_AGAIN>(index);
                break;
            case CHILD_TEXT_LANGUAGE:
                OnTextLanguage(CtlDropListGetItemData(notify->childId, index));
                break;
            case CHILD_SECOND_LANGUAGE:
                OnSecondLanguage(CtlDropListGetItemData(notify->childId, index));
                break;
            default:
                break;
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void Check(const UiOptGeneralCheck& check) {
        const FrameId box =
            FrameCreate(ThisFrame(), CTL_BTN_STYLE_TOGGLE | UI_OPT_GENERAL_STYLES, check.code,
                        UiCtlBtnProc, const_cast<char16_t*>(TextEncode(check.text)), check.key);
        // The same comparison as in OnChildNotify. The two must stay alike, or a box would show
        // the opposite of what was ticked when the page is next opened.
        const bool ticked = (PrefGetFlag(check.pref) != 0) != check.inverted;
        FrameMsgSend(box, CTL_BTN_MSG_SET_CHECKED, FrameMsgWord(ticked ? 1 : 0), nullptr);
    }
    FrameId DropList(uint32_t code, const char16_t* key, const uint32_t* texts, uint32_t count) {
        const FrameId list =
            FrameCreate(ThisFrame(), UI_OPT_GENERAL_STYLES, code, UiCtlDropListProc, nullptr, key);
        // Each item's data is its own index. With a count of 0 texts is not touched, which lets
        // the language lists pass null.
        for (uint32_t i = 0; i < count; ++i)
            CtlDropListAddItem(list, TextEncode(texts[i]), i);
        return list;
    }
    static void Select(FrameId list, uint32_t index) {
        FrameMsgSend(list, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(index), nullptr);
    }
    // The item whose data is value, or none.
    static void SelectData(FrameId list, uint32_t value) {
        // The first match wins; when no item carries the value, the selection is left as it was.
        const uint32_t count = CtlDropListGetCount(list);
        for (uint32_t i = 0; i < count; ++i)
            if (CtlDropListGetItemData(list, i) == value) {
                Select(list, i);
                return;
            }
    }

    // The language's item text: its name, with its native name beside it once decoded.
    std::u16string ItemText(uint32_t language) const {
        std::u16string name = TextEncode(LangGetNameTextId(language));
        if (language == LANG_CHINESE_SIMPLIFIED)
            name = TextEncodeParams(UI_OPT_GENERAL_STRING_CHS, 10, name.c_str(), 0);
        // The current text language gets no native name, since that would show the same name
        // twice. The bound is tested before the array is indexed, and an empty slot means the name
        // has not arrived.
        const int32_t current = UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT);
        if (int32_t(language) == current || language >= UI_OPT_GENERAL_LANGUAGES ||
            m_decodedNativeLanguageNames[language].empty())
            return name;
        return TextEncodeParams(UI_OPT_GENERAL_STRING_WITH_NATIVE, 10, name.c_str(), 8,
                                m_decodedNativeLanguageNames[language].c_str(), 0);
    }

    void FillLanguages() {
        const FrameId text = Child(CHILD_TEXT_LANGUAGE);
        const FrameId second = Child(CHILD_SECOND_LANGUAGE);
        // Runs again after decodes and language changes, so both lists are emptied first and their
        // selections set anew at the end.
        FrameMsgSend(text, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        FrameMsgSend(second, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
        // Added ahead of the languages so that it is row 0, which SelectSecond selects by index.
        CtlDropListAddItem(second, TextEncode(UI_OPT_GENERAL_STRING_SECOND_FOLLOWS),
                           UI_OPT_GENERAL_FOLLOW_TEXT);
        // LangEnum turns the position into a language id. A language may be in one list and not
        // the other: each is validated for its own use, and the second also asks LangIsValid.
        for (uint32_t i = 0; i < LangGetCount(); ++i) {
            const uint32_t language = LangEnum(i);
            if (LangIsSupported(language) &&
                UiLanguageValidate(language, UI_LANGUAGE_USE_TEXT, nullptr))
                CtlDropListAddItem(text, ItemText(language).c_str(), language);
            if (LangIsSupported(language) && LangIsValid(language) &&
                UiLanguageValidate(language, UI_LANGUAGE_USE_SECOND, nullptr))
                CtlDropListAddItem(second, ItemText(language).c_str(), language);
        }
        SelectData(text, uint32_t(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT)));
        SelectSecond();
    }
    // While the follow flag is set the list shows row 0, whatever second language is in use at the
    // time.
    void SelectSecond() {
        const FrameId second = Child(CHILD_SECOND_LANGUAGE);
        if (PrefGetFlag(UI_OPT_GENERAL_PREF_FOLLOW))
            Select(second, 0);
        else
            SelectData(second, uint32_t(UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND)));
    }

    // Validates once more just to learn the reason. A reason other than the two handled here
    // leaves textId at 0 and shows no message box.
    void ShowRefusal(uint32_t language, uint32_t use) {
        uint32_t reason = 0;
        (void)UiLanguageValidate(language, use, &reason);
        uint32_t textId = 0;
        if (reason == UI_LANGUAGE_REFUSED_ACCOUNT)
            textId = UI_OPT_GENERAL_STRING_REFUSED_ACCOUNT;
        else if (reason == UI_LANGUAGE_REFUSED_STORE)
            textId = UI_OPT_GENERAL_STRING_REFUSED_STORE;
        if (!textId)
            return;
        const std::u16string name = TextEncode(LangGetNameTextId(language));
        UiMsgBoxCreate(0, 0, TextEncodeParams(textId, 10, name.c_str(), 0), 1, 0);
    }

    void OnTextLanguage(uint32_t language) {
        if (int32_t(language) == UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT))
            return;
        // While the follow flag is set, the second language is taken along to the new one; whether
        // that succeeds does not affect the text language.
        if (UiLanguageSelect(language, UI_LANGUAGE_USE_TEXT)) {
            if (PrefGetFlag(UI_OPT_GENERAL_PREF_FOLLOW))
                (void)UiLanguageSelect(language, UI_LANGUAGE_USE_SECOND);
            return;
        }
        // The player's pick is still showing in the list, so the selection goes back to the
        // language in force before the refusal is explained.
        SelectData(Child(CHILD_TEXT_LANGUAGE), uint32_t(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT)));
        ShowRefusal(language, UI_LANGUAGE_USE_TEXT);
    }

    void OnSecondLanguage(uint32_t value) {
        const bool follow = value == UI_OPT_GENERAL_FOLLOW_TEXT;
        const bool wasFollowing = PrefGetFlag(UI_OPT_GENERAL_PREF_FOLLOW) != 0;
        if (follow && wasFollowing)
            return;
        // Written before the comparison below: going from following to naming the language already
        // in use changes just this flag and returns there.
        PrefSetFlag(UI_OPT_GENERAL_PREF_FOLLOW, follow ? 1 : 0);
        const uint32_t language =
            follow ? uint32_t(UiLanguageGetChosen(UI_LANGUAGE_USE_TEXT)) : value;
        if (int32_t(language) == UiLanguageGetChosen(UI_LANGUAGE_USE_SECOND))
            return;
        if (UiLanguageSelect(language, UI_LANGUAGE_USE_SECOND))
            return;
        // A refused pick must not end the following. If the flag was 1 and language 4 is refused,
        // the flag went to 0 above, returns to 1 here, and SelectSecond goes back to row 0.
        if (wasFollowing)
            PrefSetFlag(UI_OPT_GENERAL_PREF_FOLLOW, 1);
        SelectSecond();
        ShowRefusal(language, UI_LANGUAGE_USE_SECOND);
    }

    // The preference keeps the slider's whole number. The camera is updated at once, with the
    // field of view passed unscaled and the rotation as a factor, so 25 to 175 becomes 0.25 to
    // 1.75. The floater slider has its preference stored and nothing more.
    void OnSlider(uint32_t code, uint32_t value) {
        for (const UiOptGeneralSlider& slider : s_sliders) {
            if (slider.code != code)
                continue;
            PrefSetValue(slider.pref, value);
            if (code == UI_OPT_GENERAL_SLIDER_FOV)
                GmCameraSetFov(float(value));
            else if (code == UI_OPT_GENERAL_SLIDER_ROTATION)
                GmCameraSetRotationSpeed(float(value) / 100.0f);
        }
    }

    void BuildLayout() {
        m_layout.SetFrame(ThisFrame());
        const Vector2 none = {0, 0};
        m_layout.PushColumn(0, &none, Ui::CLayout::DIMS_MAX);
        m_layout.AddFrame(CHILD_HEADER, 3, 0, 1);
        // The labels in a column 10 units wider than the widest label.
        float labelWidth = 0;
        // With labels 80, 120 and 95 wide, the column becomes 130. The width is fixed at this
        // moment, so a label that grows later needs a rebuild.
        for (const UiOptGeneralLabel& label : s_labels) {
            const Vector2 avail = {0, 0};
            labelWidth = std::max(labelWidth, FrameGetIdealSize(Child(label.code), &avail).x);
        }
        // Each label gets the same fixed width, which makes the controls of all rows start at the
        // same place.
        for (const auto& row : s_rows) {
            m_layout.BeginRow(3, 0, 1);
            const Vector2 width = {labelWidth + 10, 0};
            m_layout.AddFrameSized(row[0], Ui::CLayout::MakeMarginFlags(0, 1, 1), &width,
                                   Ui::CLayout::DIMS_FIXED);
            m_layout.AddFrame(row[1], 3, 1, 1);
            m_layout.End();
        }
        // The order table names the ratings box whether or not it was created, so its code is
        // passed over when m_ratings is false.
        for (uint32_t code : s_checkOrder)
            if (code != CHILD_RATINGS || m_ratings)
                m_layout.AddFrame(code, 0, 0, 1);
        m_layout.End();
    }

    // Indexed by language id, so the decodes may finish in whatever order they like.
    std::u16string m_decodedNativeLanguageNames[UI_OPT_GENERAL_LANGUAGES];
    bool m_ratings = false;
    // True from the first size change until OnTimer runs; meanwhile no further timer is set.
    bool m_changed = false;
};

}   // namespace

uint32_t UiOptGeneralProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Fills in the base procedure and still passes the query on to the class procedure.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CUiOptGeneral>(hdr, payload, out);
}
