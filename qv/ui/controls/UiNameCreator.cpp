// The name entry. The name rules themselves belong to the network library; this control only
// offers the modes, runs the check of its creator type on every change and shows the result: the
// marked characters in the edit, the explanation and one line per rule of the selected mode.
#include "qv/ui/controls/UiNameCreator.h"

#include <iterator>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "net/services/GmName.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Builds a name entry from child frames found by their codes and checks the name again whenever
// the text or the mode changes. The creator type, fixed at creation, selects the rule, limit and
// check functions. A mode selection first refreshes the rule lines and the mode's text; then
// Validate runs the check and passes its result to the edit, the explanation and the visible
// lines. The lines are instances of a second class, driven by messages, which share one image
// list. The owner is notified after the verdict is stored, so it can ask for it at once.
constexpr uint32_t RULE_CHECKS = 6;
// One past the last mode, so a test against NAME_MODES tells a real mode from none. It must not
// index the text tables.
constexpr uint32_t NAME_MODE_NONE = NAME_MODES;
constexpr uint32_t NAME_CHECK_CHARS = 33;   // read from the edit and written by the check
constexpr float EDIT_WIDTH = 250;
constexpr uint32_t LAYOUT_FLAGS =
    FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 0x114

constexpr uint32_t TEXT_MODE_LABEL = 1165;
// The text of a mode is this id plus the mode, so mode 3 uses 1169. The five modes fill 1166 to
// 1170, right up to TEXT_VACANT.
constexpr uint32_t TEXT_MODE_FIRST = 1166;   // modes 0 to 4
constexpr uint32_t TEXT_VACANT = 1171;
constexpr uint32_t TEXT_VALID = 1172;
constexpr uint32_t TEXT_TOO_LONG = 1173;
constexpr uint32_t TEXT_RULE_NONE = 3;

// The rule lines in the order they show, with the flag bits that select each one.
struct CRuleOrder {
    // The line shows when the mode's rules have any of these bits and counts as failed when the
    // check reports any of them.
    uint32_t mask;
    // The number of the line, which also gives its child code, UI_NAMECREATOR_CHILD_RULES + check.
    // It is not the position in the table: check 2 comes last.
    uint32_t check;
};
constexpr CRuleOrder s_ruleOrder[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},
    {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_CHARS, 3},
    {NAME_RULE_FLAG_WORDS, 4},
    {NAME_RULE_FLAG_NO_SPACES, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};
// Keeps the table at one row per check; ShowRules hides lines by check number but shows them by
// table row.
static_assert(std::size(s_ruleOrder) == RULE_CHECKS);

// Character and guild names share one set of rules; tags have their own.
uint32_t UiNameCreatorRules(uint32_t creatorType, uint32_t mode) {
    return creatorType == UI_NAME_CREATOR_TAG ? GmNameGetTagRules(mode) : GmNameGetRules(mode);
}

void UiNameCreatorLimits(uint32_t creatorType, uint32_t mode, unsigned* cchMin, unsigned* cchMax) {
    switch (creatorType) {
        case UI_NAME_CREATOR_CHARACTER:
            GmNameGetCharacterLimits(mode, cchMin, cchMax);
            break;
        case UI_NAME_CREATOR_GUILD:
            GmNameGetGuildLimits(mode, cchMin, cchMax);
            break;
        // The remaining type is the tag; OnCreate has already asserted that the type is in range.
        default:
            GmNameGetTagLimits(mode, cchMin, cchMax);
            break;
    }
}

// Rule lines

HFrameImageList s_ruleImages;   // shared by every rule line, made when the class is first used

// The text id of a rule line, one more when it passed; 0 where the mode has no such rule.
uint32_t UiNameCreatorRuleText(uint32_t check, uint32_t creatorType, uint32_t mode) {
    // The ids go up in twos because each is followed by its passed form: mode 1 uses 1195 while
    // the rule fails and 1196 once it passes.
    static constexpr uint32_t s_charsetTexts[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
    // Mode 2 has no text here, so its rules must not include NAME_RULE_FLAG_NATIVE_CHARS, or
    // UpdateText asserts.
    static constexpr uint32_t s_nativeTexts[NAME_MODES] = {18430, 1185, 0, 1187, 1189};
    switch (check) {
        case 0:
            return 1179;
        case 1:
            return 1181;
        case 2:
            return creatorType == UI_NAME_CREATOR_TAG ? 1203 : s_charsetTexts[mode];
        case 3:
            return s_nativeTexts[mode];
        case 4:
            return 1191;
        default:
            return 1205;
    }
}

// One rule line, with the image as child 0 and the text as child 1. It starts without a mode and
// as not passed; the name creator then sends it the mode and, after each check, the result.
class CUiNameCreatorRule : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const UiNameCreatorRuleParam*>(createParam);
        ASSERT_TEXT(param, "createParam");
        ASSERT_TEXT(param->ruleCheck < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        ASSERT_TEXT(param->creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        m_ruleCheck = param->ruleCheck;
        m_creatorType = param->creatorType;
        const FrameId frameId = ThisFrame();
        CtlImageListImage image = {s_ruleImages, UI_NAMERULE_IMAGE_FAILED};
        // Without the shared images the child is still created, with no picture, so the text keeps
        // its place beside the square.
        FrameCreate(frameId, 0x300, 0, CtlImageListProc, s_ruleImages ? &image : nullptr, nullptr);
        FrameCreate(frameId, 0x20300, 1, CtlTextProc, nullptr, nullptr);
        UpdateText();
    }

    void SetMode(uint32_t mode) {
        // NAME_MODES itself is allowed, as it stands for no mode.
        ASSERT_TEXT(mode <= NAME_MODE_NONE, "nameMode <= NAME_MODES");
        m_mode = mode;
        UpdateText();
    }

    void SetPassed(bool passed) {
        m_passed = passed;
        const FrameId image = FrameGetChild(ThisFrame(), 0);
        if (image && s_ruleImages)
            FrameMsgSend(image, CTL_IMAGELIST_MSG_SET_INDEX,
                         FrameMsgWord(passed ? UI_NAMERULE_IMAGE_PASSED : UI_NAMERULE_IMAGE_FAILED),
                         nullptr);
        // The text changes along with the image, since a passed rule has a text of its own.
        UpdateText();
    }

    // The image is a square of the font's height at the left, the text beside it.
    void OnResize(FrameMsgLayout* layout) override {
        const float side = FrameGetFontHeight(ThisFrame());
        RectF m = {0, 0, layout->clientW, layout->clientH};
        if (const FrameId image = FrameGetChild(ThisFrame(), 0)) {
            FrameMarginsParams params = ImageParams(side);
            FrameMarginsPlace(image, FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &m, &params);
        }
        // With a font height of 16 the image takes 16, this gap 4, and the text starts at 20.
        FrameMarginsShrink(side / 4, FRAME_MARGINS_LEFT, &m);
        if (const FrameId text = FrameGetChild(ThisFrame(), 1))
            FrameMarginsPlace(text, FRAME_MARGINS_LEFT, &m, nullptr);
    }
    // Goes through the same steps as OnResize; a change to the image size or the gap in one has to
    // be made in the other, or the measured size no longer fits the layout.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const float side = FrameGetFontHeight(ThisFrame());
        RectF m = {0, 0, query->availW, query->availH};
        Vector2 size = {0, 0};
        if (const FrameId image = FrameGetChild(ThisFrame(), 0)) {
            FrameMarginsParams params = ImageParams(side);
            FrameMarginsMeasure(image, FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &m, &size,
                                &params);
        }
        FrameMarginsMeasureInset(side / 4, FRAME_MARGINS_LEFT, &m, &size);
        if (const FrameId text = FrameGetChild(ThisFrame(), 1))
            FrameMarginsMeasure(text, FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &m, &size,
                                nullptr);
        *query->size = size;
    }

private:
    static FrameMarginsParams ImageParams(float side) {
        FrameMarginsParams params = {};
        // Both dimensions are given, so the image's own size does not decide the square.
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.inputW = side;
        params.inputH = side;
        return params;
    }

    void UpdateText() {
        const FrameId text = FrameGetChild(ThisFrame(), 1);
        if (!text)
            return;
        // Returns before the tables are read, because this value lies one past their end.
        if (m_mode == NAME_MODE_NONE) {
            CtlTextSetCodedText(text, TextEncode(TEXT_RULE_NONE));
            return;
        }
        const uint32_t textId = UiNameCreatorRuleText(m_ruleCheck, m_creatorType, m_mode);
        ASSERT_TEXT(textId, "textId");
        unsigned cchMin = 0;
        unsigned cchMax = 0;
        UiNameCreatorLimits(m_creatorType, m_mode, &cchMin, &cchMax);
        // Only the two length rules show a number. With limits of 3 and 19, check 0 puts 19 into
        // text 1179, or 1180 once passed, and check 1 puts 3 into 1181 or 1182.
        const uint32_t number = m_ruleCheck == 0 ? cchMax : m_ruleCheck == 1 ? cchMin : 0;
        CtlTextSetCodedText(
            text, TextEncodeParams(textId + (m_passed ? 1 : 0), TEXT_PARAM_NUM_FIRST, number, 0));
    }

    uint32_t m_ruleCheck = 0;
    uint32_t m_creatorType = 0;
    bool m_passed = false;
    // Starting without a mode lets OnCreate set a text before the creator has sent the mode.
    uint32_t m_mode = NAME_MODE_NONE;
};

// Name creator

class CUiNameCreator : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The type is the parameter word itself, not a pointer to a record.
        m_creatorType = FrameMsgValue(createParam);
        ASSERT_TEXT(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        Build();
    }

    void OnEnable(uint32_t enabled) override { CtlDefEnableChildren(ThisFrame(), enabled); }

    // Reacts to a selection in the mode list and to a change of the edit's text; other
    // notifications are dropped. On a selection the lines are refreshed before the check, because
    // Validate reports only to lines that are shown.
    void OnChildNotify(const FrameNotify* notify) override {
        if (notify->childCode == UI_NAMECREATOR_CHILD_MODES &&
            notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            ShowRules();
            ShowModeText();
        } else if (notify->childCode != UI_NAMECREATOR_CHILD_EDIT ||
                   notify->notifyId != CTL_EDIT_NOTIFY_CHANGED) {
            return;
        }
        Validate();
        FrameMsgNotify(ThisFrame(), UI_NAMECREATOR_NOTIFY_CHANGED, 0, 0);
    }

    void OnResize(FrameMsgLayout* layout) override {
        RectF m = {0, 0, layout->clientW, layout->clientH};
        Lay(&m, nullptr);
    }
    // Measuring runs through Lay just as placing does, so the two stay in step.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        RectF m = {0, 0, query->availW, query->availH};
        Vector2 size = {0, 0};
        Lay(&m, &size);
        *query->size = size;
    }

    FrameId Edit() const { return FrameGetChild(ThisFrame(), UI_NAMECREATOR_CHILD_EDIT); }
    // The verdict of the last check; asking does not run a new one.
    bool IsValid() const { return m_nameIsValid; }

private:
    FrameId Child(uint32_t code) const {
        ASSERT_TEXT(code < CHILD_RULES_CHECK_TERM, "childCode < CHILD_RULES_CHECK_TERM");
        // Null for a rule line that no mode has needed yet; the callers that loop over the lines
        // test for this.
        return FrameGetChild(ThisFrame(), code);
    }

    // The selection is a position in the list, not a mode. If a territory offers modes 3 and 1,
    // position 0 stands for mode 3, which is read from the item's data. A negative selection means
    // no mode.
    uint32_t Mode() const {
        const FrameId modes = Child(UI_NAMECREATOR_CHILD_MODES);
        const int32_t selection = CtlDropListGetSelection(modes);
        if (selection < 0)
            return NAME_MODE_NONE;
        return CtlDropListGetItemData(modes, uint32_t(selection));
    }

    void Build() {
        const FrameId frameId = ThisFrame();
        const FrameId modes = FrameCreate(frameId, 0x300, UI_NAMECREATOR_CHILD_MODES,
                                          UiCtlDropListProc, nullptr, nullptr);
        const uint32_t editStyles = m_creatorType == UI_NAME_CREATOR_TAG ? 0x922300 : 0x92e300;
        FrameCreate(frameId, editStyles, UI_NAMECREATOR_CHILD_EDIT, UiCtlEditProc, nullptr,
                    nullptr);
        FrameCreate(frameId, 0x300, UI_NAMECREATOR_CHILD_MODE_TEXT, CtlTextProc, nullptr, nullptr);
        const FrameId label = FrameCreate(frameId, 0x300, UI_NAMECREATOR_CHILD_MODE_LABEL,
                                          CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(label, TextEncode(TEXT_MODE_LABEL));
        FrameCreate(frameId, 0x300, UI_NAMECREATOR_CHILD_EXPLAIN, CtlTextMlProc, nullptr, nullptr);

        unsigned count = 0;
        // The account's territory decides which modes are offered and in what order.
        const uint32_t territory = GcGetAccountTerritory();
        const unsigned* list = m_creatorType == UI_NAME_CREATOR_TAG
                                   ? GmNameGetTagModes(territory, &count)
                                   : GmNameGetModes(territory, &count);
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_TEXT(list[i] < NAME_MODES, "nameMode < NAME_MODES");
            // The mode travels as the item's data, which Mode reads back, and selects the label:
            // mode 2 shows text 1168.
            CtlDropListAddItem(modes, TextEncode(TEXT_MODE_FIRST + list[i]), list[i]);
        }
        FrameMsgSend(modes, CTL_DROPLIST_MSG_SET_SELECTION, FrameMsgWord(0), nullptr);
        // With no choice to make, the list and its label are hidden but not destroyed, since Mode
        // still reads the selection from the list.
        if (count <= 1) {
            FrameShow(modes, 0);
            FrameShow(label, 0);
        }
        // These run here directly, so the first display does not depend on a selection
        // notification. Validate comes last because it needs the lines that ShowRules makes.
        ShowRules();
        ShowModeText();
        Validate();
    }

    // Hides every line, then shows those of the mode's rules in their order at the end of the
    // child order, which is the order they are laid out in.
    void ShowRules() {
        const FrameId frameId = ThisFrame();
        for (uint32_t check = 0; check < RULE_CHECKS; ++check) {
            if (const FrameId line = Child(UI_NAMECREATOR_CHILD_RULES + check))
                FrameShow(line, 0);
        }
        const uint32_t mode = Mode();
        // Without a mode no flag is set, so every line stays hidden.
        const uint32_t flags = mode < NAME_MODES ? UiNameCreatorRules(m_creatorType, mode) : 0;
        for (const CRuleOrder& rule : s_ruleOrder) {
            if (!(flags & rule.mask))
                continue;
            const uint32_t code = UI_NAMECREATOR_CHILD_RULES + rule.check;
            FrameId line = Child(code);
            // A line is created the first time a mode needs it and reused from then on.
            if (!line) {
                UiNameCreatorRuleParam param = {rule.check, m_creatorType};
                line = FrameCreate(frameId, 0x300, code, UiNameCreatorRuleProc, &param, nullptr);
            } else {
                FrameMoveInChildList(line, FRAME_MOVE_BEFORE, 0);
                FrameShow(line, 1);
            }
            // Reused lines need the mode as well, because their texts and limits depend on it.
            FrameMsgSend(line, UI_NAMERULE_MSG_SET_MODE, FrameMsgWord(mode), nullptr);
        }
        FrameInvalidateLayout(frameId);
    }

    void ShowModeText() {
        // Mode 0 has no text of its own, and tags show none in any mode; the child is then hidden.
        static constexpr uint32_t s_modeTexts[NAME_MODES] = {0, 1175, 1176, 1177, 1178};
        const FrameId text = Child(UI_NAMECREATOR_CHILD_MODE_TEXT);
        const uint32_t mode = Mode();
        uint32_t textId = 0;
        if (m_creatorType != UI_NAME_CREATOR_TAG && mode < NAME_MODES)
            textId = s_modeTexts[mode];
        if (textId)
            CtlTextSetCodedText(text, TextEncode(textId));
        const bool shown = textId != 0;
        // The layout is redone only when the text appears or disappears, as that moves the rule
        // lines below it.
        if (FrameIsShown(text) != shown) {
            FrameShow(text, shown);
            FrameInvalidateLayout(ThisFrame());
        }
    }

    // Runs the check for the creator type and spreads its three results: the marked copy goes to
    // the edit, the vacant count to the explanation, and the failed flags to the rule lines and
    // the verdict.
    void Validate() {
        const FrameId edit = Edit();
        char16_t typed[NAME_CHECK_CHARS] = {};
        CtlEditGetText(edit, typed, NAME_CHECK_CHARS);
        const uint32_t mode = Mode();
        char16_t marked[NAME_CHECK_CHARS] = {};
        uint32_t failed = 0;
        unsigned vacant = 0;
        if (mode < NAME_MODES) {
            switch (m_creatorType) {
                case UI_NAME_CREATOR_CHARACTER:
                    GmNameCheckCharacter(marked, typed, NAME_CHECK_CHARS, mode, &failed, &vacant);
                    break;
                case UI_NAME_CREATOR_GUILD:
                    GmNameCheckGuild(marked, typed, NAME_CHECK_CHARS, mode, &failed, &vacant);
                    break;
                default:
                    GmNameCheckTag(marked, typed, NAME_CHECK_CHARS, mode, &failed, &vacant);
                    break;
            }
        } else {
            // The marked copy stays empty here, so every typed character is marked as well.
            failed = NAME_RULE_FLAG_MINIMUM_CHARS;   // no mode, no name
        }

        // Every character the check refused or no longer reached is marked.
        uint32_t length = 0;
        // The length comes from the edit rather than from the buffer, which may hold only the
        // beginning of a longer text; the edit gets one kind per character.
        FrameMsgSend(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
        const uint32_t checked = StrLen(marked);
        std::vector<uint32_t> kinds(length);
        // If the edit holds five characters and the marked copy is "ab#d", four were checked and
        // the kinds are 0, 0, 1, 0, 1.
        for (uint32_t i = 0; i < length; ++i)
            kinds[i] = i >= checked || marked[i] == u'#';
        CtlEditCharKinds charKinds = {length, kinds.data()};
        FrameMsgSend(edit, CTL_EDIT_MSG_SET_CHAR_KINDS, &charKinds, nullptr);

        const FrameId explain = Child(UI_NAMECREATOR_CHILD_EXPLAIN);
        // Too long takes precedence over the vacant count. Other failed rules do not change this
        // text; they show in their own lines.
        if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
            CtlTextMlSetCodedText(explain, TextEncode(TEXT_TOO_LONG));
        else if (vacant)
            CtlTextMlSetCodedText(explain,
                                  TextEncodeParams(TEXT_VACANT, TEXT_PARAM_NUM_FIRST, vacant, 0));
        else
            CtlTextMlSetCodedText(explain, TextEncode(TEXT_VALID));

        // Hidden lines belong to rules the mode does not have and are skipped. A line with two
        // bits, such as the one for foreign characters and digits, passes only when neither is
        // set.
        for (const CRuleOrder& rule : s_ruleOrder) {
            const FrameId line = Child(UI_NAMECREATOR_CHILD_RULES + rule.check);
            if (line && FrameIsShown(line))
                FrameMsgSend(line, UI_NAMERULE_MSG_SET_PASSED,
                             FrameMsgWord((failed & rule.mask) == 0), nullptr);
        }
        // Any failed flag makes the name invalid, whether or not a line shows it; the vacant count
        // has no say.
        m_nameIsValid = failed == 0;
    }

    // Places (size null) or measures the parts from the top down.
    void Lay(RectF* m, Vector2* size) {
        // The gaps follow the font: at a height of 16 they are 4 above the edit, 8 below it, 16
        // before the mode's text and 8 before each rule line.
        const float h = FrameGetFontHeight(ThisFrame());
        // Both branches use the same flags on the same rectangle, so a part added below is
        // measured and placed alike.
        auto part = [&](FrameId child, FrameMarginsParams* params) {
            if (size)
                FrameMarginsMeasure(child, LAYOUT_FLAGS, m, size, params);
            else
                FrameMarginsPlace(child, LAYOUT_FLAGS, m, params);
        };
        auto gap = [&](float amount) {
            if (size)
                FrameMarginsMeasureInset(amount, FRAME_MARGINS_TOP, m, size);
            else
                FrameMarginsShrink(amount, FRAME_MARGINS_TOP, m);
        };
        const FrameId modes = Child(UI_NAMECREATOR_CHILD_MODES);
        // The list stands for its label too, because Build hides both together.
        if (FrameIsShown(modes)) {
            part(Child(UI_NAMECREATOR_CHILD_MODE_LABEL), nullptr);
            part(modes, nullptr);
        }
        gap(h / 4);
        FrameMarginsParams editParams = {};
        // Only the width is fixed, at 250; the height is not given here.
        editParams.inputMask = FrameMarginsParams::INPUT_WIDTH;
        editParams.inputW = EDIT_WIDTH;
        part(Edit(), &editParams);
        gap(h / 2);
        part(Child(UI_NAMECREATOR_CHILD_EXPLAIN), nullptr);
        const FrameId modeText = Child(UI_NAMECREATOR_CHILD_MODE_TEXT);
        if (FrameIsShown(modeText)) {
            gap(h);
            part(modeText, nullptr);
        }
        const FrameId frameId = ThisFrame();
        // Walks the children in their order rather than by code, because ShowRules expresses the
        // order of the lines through it. The code test leaves out the parts already laid out
        // above.
        for (FrameId child = FrameGetRelative(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(frameId, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            if (code < UI_NAMECREATOR_CHILD_RULES || code >= CHILD_RULES_CHECK_TERM ||
                !FrameIsShown(child))
                continue;
            gap(h / 2);
            part(child, nullptr);
        }
    }

    uint32_t m_creatorType = 0;
    bool m_nameIsValid = false;
};

}   // namespace

uint32_t UiNameCreatorRuleProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        // First use and release concern the class, not one line, so they are answered here without
        // looking up an instance.
        case FRAME_MSG_PROC_FIRST_USE: {
            char16_t art[3];
            BuildArchiveFilePath(UI_ART_NAME_RULE_IMAGES, art);
            const uint32_t imgDims[2] = {32, 32};
            const uint32_t artDims[2] = {64, 64};
            // The 64 x 64 art has room for two rows of two 32 x 32 images, which gives the count
            // of four.
            s_ruleImages = FrameImgListCreate(0, 7, 26, imgDims, artDims, art, 4);
            return 0;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_ruleImages)
                HandleRelease(s_ruleImages);
            // Clearing the pointer lets the lines' null tests hold and a later first use make a
            // new list.
            s_ruleImages = nullptr;
            return 0;
        case UI_NAMERULE_MSG_SET_MODE:
            UiCtlInstanceGet<CUiNameCreatorRule>(hdr)->SetMode(FrameMsgValue(payload));
            return 0;
        case UI_NAMERULE_MSG_SET_PASSED:
            UiCtlInstanceGet<CUiNameCreatorRule>(hdr)->SetPassed(FrameMsgValue(payload) != 0);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiNameCreatorRule>(hdr, payload, out);
}

uint32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_FOCUS:
            // Only the value 1 moves the keyboard focus on to the edit; other values take the
            // usual path through the instance class.
            if (FrameMsgValue(payload) == 1) {
                FrameKeySetFocus(UiCtlInstanceGet<CUiNameCreator>(hdr)->Edit());
                return 0;
            }
            break;
        case UI_NAMECREATOR_MSG_GET_TEXT: {
            const auto* get = static_cast<const UiNameCreatorGetText*>(payload);
            // The destination must have room for the given count, which is handed on to the edit
            // unchanged.
            ASSERT_TEXT(get && get->dest, "dest");
            CtlEditGetText(UiCtlInstanceGet<CUiNameCreator>(hdr)->Edit(), get->dest, get->count);
            return 0;
        }
        case UI_NAMECREATOR_MSG_GET_LENGTH:
            // The result is preset to 0, so it is defined even if the edit writes nothing.
            ASSERT_TEXT(out, "textLen");
            *static_cast<uint32_t*>(out) = 0;
            FrameMsgSend(UiCtlInstanceGet<CUiNameCreator>(hdr)->Edit(), CTL_EDIT_MSG_GET_LENGTH,
                         nullptr, out);
            return 0;
        // Returns the stored verdict, which Validate renews on each change before the owner is
        // notified.
        case UI_NAMECREATOR_MSG_IS_VALID:
            ASSERT_TEXT(out, "nameIsValid");
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CUiNameCreator>(hdr)->IsValid();
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiNameCreator>(hdr, payload, out);
}
