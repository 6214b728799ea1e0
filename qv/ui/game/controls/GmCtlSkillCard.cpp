// The skill card and the skill statistic. A card shows one skill: its icon (greyed where the map
// does not allow it), name, optional tag, its description at the card's agent's ranks (or over the
// rank range) and the statistics of what it costs; it rebuilds its texts when the ranks or the
// description style change, and starts skill drags for its parent.
#include "qv/ui/game/controls/GmCtlSkillCard.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlImageList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameImgList.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"

namespace {

// Builds two frame classes out of child frames and messages. The card's procedure turns setter
// messages into calls on its instance; a setter returns early when nothing changes, stores the new
// value and refreshes the texts where they depend on it. A new skill also replaces the statistic
// children: GmSkillStatGetKinds picks at most one kind for each of four places, and each pick
// becomes a child with its own form. A statistic reads its value once, at creation, and takes its
// icon from a list shared by its class, so it is replaced rather than updated.
enum : uint32_t {
    CARD_CHILD_ICON = 0,
    CARD_CHILD_STAT_FIRST = 1,   // to 4
    CARD_CHILD_DESCRIPTION = 5,
    CARD_CHILD_TAG = 6,
    CARD_CHILD_NAME = 7,
    CARD_STATS = 4,
    CARD_VIEW_STYLES = 0x20000,
    CARD_TAG_STYLES = 0x88000,
    CARD_NAME_STYLES = 0x80000,
    CARD_TAG_TEXT_STYLE = 2,
    CARD_NAME_TEXT_STYLE = 8,
    // Either tag bit; SetFlags tests a change against this mask to decide whether the texts need a
    // refresh.
    CARD_TAGS = GM_SKILL_CARD_FLAG_TAG_FIRST | GM_SKILL_CARD_FLAG_TAG_SECOND,
    CARD_DRAG_SIDE = 56,
    TEXT_TAG_FIRST = 903,
    TEXT_TAG_SECOND = 904,
    // A recharge with this value counts as having no recharge statistic, just like 0.
    SKILL_RECHARGE_NEVER = 0x7FFFFFFF,
    STAT_ART = 9131,   // 128 x 32: 11 icons of 16 x 16
    STAT_ICON_SIDE = 16,
    STAT_CHILD_ICON = 0,
    STAT_CHILD_TEXT = 1,
    STAT_ICON_STYLES = 0x300,
    STAT_TEXT_STYLES = 0x88300,
    STAT_TEXT_STYLE = 1,
    STAT_TEXT_DROP = 4,   // the value stands this much lower than the icon's top
    TEXT_ONE = 5,
    TEXT_PERCENT = 858,   // {10: the number}
    TEXT_UNKNOWN = 3,
};

constexpr char16_t FORM_NO_TAG[] = u"GmCtlSkList-Description-NoTag";
constexpr char16_t FORM_TAG[] = u"GmCtlSkList-Description-Tag";
// Indexed by place, not by the number in the name: place 0 takes SkillStat2 and place 3 takes
// SkillStat1.
constexpr const char16_t* STAT_FORMS[CARD_STATS] = {u"SkillStat2", u"SkillStat3", u"SkillStat4",
                                                    u"SkillStat1"};

// Each kind's icon in the statistics' art and its tooltip's text.
struct StatKind {
    uint32_t image;
    uint32_t tipText;
};
// Indexed directly by kind, so the rows must keep the order of the GM_SKILL_STAT values: energy is
// 3 and reads the fourth row, image 1 with tip text 907.
constexpr StatKind s_statKinds[GM_SKILL_STAT_KINDS] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

// Shared by all statistics; made on the class's first use and released, then cleared, when the
// class is released.
HFrameImageList s_iconImageList;

// Gives the encoded value for a kind without checking that the skill has it; GmSkillHasStat does
// that beforehand for the card. Percentages nest one encoded text in another, the number inside
// TEXT_PERCENT. Kinds without a case give TEXT_UNKNOWN.
const char16_t* StatValueText(uint32_t skill, uint32_t kind) {
    const ConstSkillData& row = *ConstSkillGetData(skill);
    switch (kind) {
        case GM_SKILL_STAT_ADRENALINE:
            // Rounds up to whole units of 25: 80 gives 104 / 25 = 4, 100 also gives 4, and 101
            // gives 5.
            return TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                    (uint32_t(row.adrenaline) + 24) / 25, 0);
        case 2:
            return TextEncodeParams(
                TEXT_PERCENT, TEXT_PARAM_CODED_FIRST,
                TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, 5u, 0), 0);
        case GM_SKILL_STAT_ENERGY:
            // The row holds an index, not the cost itself, so it has to go through the lookup,
            // here and in GmSkillHasStat alike.
            return TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                    ConstSkillGetEnergy(row.energyIndex), 0);
        case GM_SKILL_STAT_SACRIFICE:
            return TextEncodeParams(TEXT_PERCENT, TEXT_PARAM_CODED_FIRST,
                                    TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                                     uint32_t(row.healthSacrifice), 0),
                                    0);
        case GM_SKILL_STAT_ACTIVATION:
            return SkillFormatSeconds(SkillGetActivationTime(skill));
        case GM_SKILL_STAT_RECHARGE:
            return TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, row.recharge, 0);
        case GM_SKILL_STAT_UPKEEP:
            // Upkeep has no amount in this display: a skill either has it, shown as 1, or gets no
            // such statistic from the card.
            return TextEncodeParams(TEXT_ONE, TEXT_PARAM_NUM_FIRST, 1u, 0);
        case GM_SKILL_STAT_VALUE:
            return TextEncodeParams(CONST_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                    uint32_t(row.tooltipValue), 0);
        default:
            return TextEncode(TEXT_UNKNOWN);
    }
}

// The statistic's tooltip: the kind's text around the value.
struct CStatTipParam : UiTipFactoryParam {
    uint32_t skill;
    uint32_t kind;
};
class CStatTip : public UiTipContent {
public:
    explicit CStatTip(const CStatTipParam& param) {
        // The text is built once and kept as a copy, so the pointer GetText returns stays good for
        // as long as the tip object lives.
        m_text = TextEncodeParams(s_statKinds[param.kind].tipText, TEXT_PARAM_CODED_FIRST,
                                  StatValueText(param.skill, param.kind), 0);
    }
    const char16_t* GetText() override { return m_text.c_str(); }
    uint32_t OnMessage(const FrameMsgHdr*, void*, void*) override { return 0; }
    void GetMessageIds(TArray<uint32_t>*) override {}

private:
    std::u16string m_text;
};

class CGmSkillStat : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        ASSERT_TEXT(createParam, "msg.createParam");
        const auto& create = *static_cast<const GmSkillStatCreate*>(createParam);
        // The kind indexes s_statKinds just below, so it must be checked first;
        // GM_SKILL_STAT_KINDS, which marks an empty place, is not a valid kind here.
        ASSERT(create.kind < GM_SKILL_STAT_KINDS);
        const FrameId frame = ThisFrame();
        CtlImageListImage image = {s_iconImageList, s_statKinds[create.kind].image};
        FrameCreate(frame, STAT_ICON_STYLES, STAT_CHILD_ICON, CtlImageListProc,
                    s_iconImageList ? &image : nullptr, nullptr);
        const FrameId text =
            FrameCreate(frame, STAT_TEXT_STYLES, STAT_CHILD_TEXT, CtlTextProc,
                        const_cast<char16_t*>(StatValueText(create.skill, create.kind)), nullptr);
        FrameSetTextStyle(text, STAT_TEXT_STYLE);
        CStatTipParam tip = {};
        // The cast down holds because this factory is set only on a CStatTipParam. The whole
        // struct is handed to FrameSetTip by address and size, so skill and kind travel with the
        // factory pointer.
        tip.factory = [](const UiTipFactoryParam* param) -> UiTipContent* {
            return new CStatTip(*static_cast<const CStatTipParam*>(param));
        };
        tip.skill = create.skill;
        tip.kind = create.kind;
        FrameSetTip(frame, 0, UiTipFactoryProc, &tip, sizeof(tip));
    }
    void OnResize(FrameMsgLayout* layout) override {
        // Both placements work on this one rectangle. The icon goes first and consumes its width,
        // and the text then gets the room that is left; swapping the calls would swap their sides.
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        constexpr uint32_t flags =
            FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X;
        FrameMarginsParams params = {};
        FrameMarginsPlace(FrameGetChild(ThisFrame(), STAT_CHILD_ICON), flags, &margins, &params);
        // Comes between the two placements so that the lowered top applies to the text and not to
        // the icon.
        FrameMarginsShrink(STAT_TEXT_DROP, FRAME_MARGINS_TOP, &margins);
        params = {};
        FrameMarginsPlace(FrameGetChild(ThisFrame(), STAT_CHILD_TEXT), flags, &margins, &params);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // The children stand side by side, so widths add and the taller one sets the height: a 16
        // x 16 icon with a 10 x 14 text asks for 26 x 16.
        const Vector2 icon =
            FrameGetIdealSizeUnbounded(FrameGetChild(ThisFrame(), STAT_CHILD_ICON));
        const Vector2 text =
            FrameGetIdealSizeUnbounded(FrameGetChild(ThisFrame(), STAT_CHILD_TEXT));
        *query->size = {icon.x + text.x, std::max(icon.y, text.y)};
    }
};

class CGmSkillCard : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        const FrameId icon =
            FrameCreate(frame, 0, CARD_CHILD_ICON, GmCtlSkillImageProc, nullptr, u"ImgIcon");
        FrameMouseSetFlags(icon, 0, uint32_t(-1));
        // The description is a text page inside a scrolling view, so later code must ask the view
        // for its page before it can send text.
        CtlViewChildDesc page = {0, CtlTextMlProc, nullptr};
        FrameCreate(frame, CARD_VIEW_STYLES, CARD_CHILD_DESCRIPTION, UiCtlViewProc, &page,
                    u"TxtDesc");
        const FrameId tag =
            FrameCreate(frame, CARD_TAG_STYLES, CARD_CHILD_TAG, CtlTextProc, nullptr, u"TxtTag");
        FrameSetTextStyle(tag, CARD_TAG_TEXT_STYLE);
        FrameShow(tag, 0);
        const FrameId name =
            FrameCreate(frame, CARD_NAME_STYLES, CARD_CHILD_NAME, CtlTextProc, nullptr, u"TxtName");
        FrameSetTextStyle(name, CARD_NAME_TEXT_STYLE);
        // The tag was hidden just above, and RefreshTexts applies a form only when the tag's
        // visibility changes, so the matching first form has to be applied here.
        FrameApplyForm(frame, FORM_NO_TAG);
        for (uint32_t msg :
             std::initializer_list<uint32_t>{UI_MSG_ATTRIB_CHANGED, UI_MSG_TITLE, UI_MSG_PREF_FLAG})
            FrameMsgRegister(frame, msg);
        // Must come last, since it sends to the children made above.
        RefreshTexts();
    }
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (!m_skill || mouse->button != 0)
            return;
        const FrameId frame = ThisFrame();
        // Preset to 0, so a parent that does not answer the question refuses the drag.
        uint32_t allowed = 0;
        FrameMsgNotify(frame, GM_SKILL_CARD_NOTIFY_DRAG_ALLOW, uintptr_t(&allowed), 0);
        // The parent's handler may have destroyed the card; the validity check keeps the code
        // below from reading members of a dead instance.
        if (!allowed || !FrameIsValid(frame))
            return;
        Vector2 size = {CARD_DRAG_SIDE, CARD_DRAG_SIDE};
        FrameMsgNotify(frame, GM_SKILL_CARD_NOTIFY_DRAG_SIZE, uintptr_t(&size), 0);
        // The image is held at its centre: the preset 56 x 56 gives 28, 28, and a size changed by
        // the parent moves the point with it.
        const Vector2 grab = {size.x / 2, size.y / 2};
        const FrameId image = FrameDragBegin(0, GmCtlSkillImageProc, nullptr, &size, &grab);
        FrameMsgSend(image, GM_SKILL_IMAGE_MSG_SET_SKILL, FrameMsgWord(m_skill), nullptr);
        const GmSkillDrag drag = {m_skill, m_agent, GM_SKILL_DRAG_FROM_LIST};
        FrameMouseDragStart(frame, 0, 0, MOUSE_OP_DRAG_SKILL, &drag, sizeof(drag));
    }

    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        RefreshTexts();
    }
    void SetFlags(uint32_t flags) {
        // Holds the bits that differ, so each part is redone only for its own bits: going from 0x1
        // to 0x3 gives 0x2, which refreshes the texts and leaves the icon alone.
        const uint32_t changed = flags ^ m_flags;
        if (!changed)
            return;
        m_flags = flags;
        if (changed & GM_SKILL_CARD_FLAG_DESATURATE)
            FrameMsgSend(Child(CARD_CHILD_ICON), GM_SKILL_IMAGE_MSG_DESATURATE,
                         FrameMsgWord(flags & GM_SKILL_CARD_FLAG_DESATURATE), nullptr);
        if (changed & CARD_TAGS)
            RefreshTexts();
    }
    void SetSkill(uint32_t skill) {
        if (skill == m_skill)
            return;
        m_skill = skill;
        const FrameId icon = Child(CARD_CHILD_ICON);
        FrameMsgSend(icon, GM_SKILL_IMAGE_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
        FrameMsgSend(icon, GM_SKILL_IMAGE_MSG_COVER, FrameMsgWord(!SkillIsUsableHere(skill)),
                     nullptr);
        // Runs over codes 4 down to 1. The old statistics must go before new ones are made,
        // because the new children reuse the same codes.
        for (uint32_t code = CARD_CHILD_STAT_FIRST + CARD_STATS; code-- > CARD_CHILD_STAT_FIRST;)
            if (const FrameId stat = Child(code))
                FrameDestroy(stat);
        if (skill) {
            uint32_t kinds[CARD_STATS];
            GmSkillStatGetKinds(skill, kinds);
            for (uint32_t i = 0; i < CARD_STATS; ++i) {
                // An empty place leaves its child code unused instead of moving the later ones up,
                // so place, code and form keep matching.
                if (kinds[i] == GM_SKILL_STAT_KINDS)
                    continue;
                GmSkillStatCreate create = {skill, kinds[i]};
                FrameCreate(ThisFrame(), 0, CARD_CHILD_STAT_FIRST + i, GmCtlSkillStatProc, &create,
                            STAT_FORMS[i]);
            }
        }
        RefreshTexts();
        // The old scroll offset belongs to the previous skill's text. A change of agent or flags
        // does not come through here and so keeps the reader's position.
        CtlViewSetScrollPosV(Child(CARD_CHILD_DESCRIPTION), 0);
    }
    void OnBroadcast(const FrameMsgHdr* hdr, void* payload) {
        if (!m_skill)
            return;
        const ConstSkillData& row = *ConstSkillGetData(m_skill);
        switch (hdr->msgId) {
            case UI_MSG_ATTRIB_CHANGED: {
                const CharCliMsgAttribChanged* change =
                    FrameBroadcastRead<UI_MSG_ATTRIB_CHANGED>(payload);
                // With no agent the card shows the rank range, which no agent's attribute change
                // can alter. The record may be null, so it is tested before its attribute is
                // compared with the skill's.
                if (m_agent && change->agent == m_agent && change->record &&
                    change->record->attrib == row.attribute)
                    RefreshTexts();
                break;
            }
            case UI_MSG_TITLE:
                if (FrameBroadcastRead<UI_MSG_TITLE>(payload) == row.skillClass)
                    RefreshTexts();
                break;
            case UI_MSG_PREF_FLAG:
                if (FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref ==
                    PREF_FLAG_CONCISE_DESCRIPTIONS)
                    RefreshTexts();
                break;
            default:
                break;
        }
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
    void RefreshTexts() {
        // Stays the empty text when there is no skill, so clearing the card also wipes the
        // previous description.
        const char16_t* description = TextEncode(CONST_TEXT_EMPTY);
        if (m_skill)
            description =
                m_agent ? SkillGetDescriptionAtRank(m_skill, SkillGetRankForAgent(m_skill, m_agent))
                        : SkillGetDescriptionRange(m_skill);
        // The view may have no page, in which case the description is skipped and the other texts
        // are still set.
        if (const FrameId page = CtlViewGetPage(Child(CARD_CHILD_DESCRIPTION)))
            FrameMsgSend(page, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<char16_t*>(description),
                         nullptr);
        const uint32_t name = m_skill ? ConstSkillGetData(m_skill)->nameTextId : CONST_TEXT_EMPTY;
        FrameMsgSend(Child(CARD_CHILD_NAME), CTLTEXT_MSG_SET_CODED_TEXT,
                     const_cast<char16_t*>(TextEncode(name)), nullptr);
        // The first tag wins if both bits are set; 0 means no tag, and then the old text is hidden
        // rather than cleared.
        const uint32_t tag = (m_flags & GM_SKILL_CARD_FLAG_TAG_FIRST)    ? TEXT_TAG_FIRST
                             : (m_flags & GM_SKILL_CARD_FLAG_TAG_SECOND) ? TEXT_TAG_SECOND
                                                                         : 0u;
        const FrameId tagText = Child(CARD_CHILD_TAG);
        if (tag)
            FrameMsgSend(tagText, CTLTEXT_MSG_SET_CODED_TEXT,
                         const_cast<char16_t*>(TextEncode(tag)), nullptr);
        // Applies a form only when the tag appears or disappears. Going from one tag to the other
        // changes the text alone.
        if (bool(tag) != bool(FrameIsShown(tagText))) {
            FrameShow(tagText, tag != 0);
            FrameApplyForm(ThisFrame(), tag ? FORM_TAG : FORM_NO_TAG);
        }
    }

    // 0 means no skill: no drag starts, broadcasts are ignored and the texts are empty.
    uint32_t m_skill = 0;
    uint32_t m_flags = 0;
    // 0 means no agent, which selects the description over the rank range.
    uint32_t m_agent = 0;
};

}   // namespace

bool GmSkillHasStat(uint32_t skill, uint32_t kind) {
    const ConstSkillData& row = *ConstSkillGetData(skill);
    switch (kind) {
        case GM_SKILL_STAT_ADRENALINE:
            return row.adrenaline != 0;
        case GM_SKILL_STAT_ENERGY:
            return ConstSkillGetEnergy(row.energyIndex) != 0;
        case GM_SKILL_STAT_SACRIFICE:
            return row.healthSacrifice != 0;
        case GM_SKILL_STAT_VALUE:
            // Needs both a nonzero value and the flag; a value without the flag is not shown.
            return row.tooltipValue && (row.flags & SKILL_FLAG_TOOLTIP_VALUE);
        case GM_SKILL_STAT_RECHARGE:
            return row.recharge != 0 && row.recharge != SKILL_RECHARGE_NEVER;
        case GM_SKILL_STAT_ACTIVATION:
            return SkillGetActivationTime(skill) != 0;
        case GM_SKILL_STAT_UPKEEP:
            return row.upkeep[0] == SKILL_UPKEEP_ENERGY;
        default:
            return false;
    }
}

// Fills all four entries, so the caller must give room for four. The asserts cover pairs that
// share a place, where the second cost would otherwise be dropped silently. A skill with just
// energy and a recharge gives energy, none, recharge, none: 3, 10, 6, 10.
void GmSkillStatGetKinds(uint32_t skill, uint32_t kinds[4]) {
    ASSERT_TEXT(!(GmSkillHasStat(skill, GM_SKILL_STAT_ENERGY) &&
                  GmSkillHasStat(skill, GM_SKILL_STAT_ADRENALINE)),
                "!(energyCost && skillData.adrenaline)");
    ASSERT_TEXT(!(GmSkillHasStat(skill, GM_SKILL_STAT_UPKEEP) &&
                  GmSkillHasStat(skill, GM_SKILL_STAT_SACRIFICE)),
                "!(hasEnergyUpkeep && skillData.healthSacrifice)");
    // Each place shows the first of its kinds the skill has.
    static constexpr uint32_t s_places[CARD_STATS][3] = {
        {GM_SKILL_STAT_ENERGY, GM_SKILL_STAT_ADRENALINE, GM_SKILL_STAT_KINDS},
        {GM_SKILL_STAT_ACTIVATION, GM_SKILL_STAT_KINDS, GM_SKILL_STAT_KINDS},
        {GM_SKILL_STAT_RECHARGE, GM_SKILL_STAT_KINDS, GM_SKILL_STAT_KINDS},
        {GM_SKILL_STAT_UPKEEP, GM_SKILL_STAT_SACRIFICE, GM_SKILL_STAT_VALUE},
    };
    for (uint32_t place = 0; place < CARD_STATS; ++place) {
        kinds[place] = GM_SKILL_STAT_KINDS;
        // The rows are padded with GM_SKILL_STAT_KINDS, which GmSkillHasStat answers with false,
        // so padding can never be picked. The order within a row is the priority: the tooltip's
        // value shows only without upkeep and sacrifice.
        for (uint32_t kind : s_places[place])
            if (GmSkillHasStat(skill, kind)) {
                kinds[place] = kind;
                break;
            }
    }
}

uint32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_PROC_FIRST_USE: {
            // The list must be empty here; the release case clears it, so the class can be loaded
            // again later.
            ASSERT_TEXT(!s_iconImageList, "!s_iconImageList");
            const uint32_t imgDims[2] = {STAT_ICON_SIDE, STAT_ICON_SIDE}, artDims[2] = {128, 32};
            s_iconImageList =
                FrameImgListCreate(19, 7, 18, imgDims, artDims, UiArtPath(STAT_ART).path, 11);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            HandleReleaseAndClear(&s_iconImageList);
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CGmSkillStat>(hdr, payload, out);
}

uint32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // UiCtlInstanceGet is reached only once the frame has an instance. Class queries and messages
    // that arrive before that, creation among them, go straight to the class procedure.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY || !hdr->param || !*hdr->param)
        return UiCtlInstanceClassProc<CGmSkillCard>(hdr, payload, out);
    CGmSkillCard* card = UiCtlInstanceGet<CGmSkillCard>(hdr);
    switch (hdr->msgId) {
        case FRAME_MSG_DRAG_END:
            // Ends the drag begun in OnMouseDown, then still lets the class procedure see the
            // message.
            FrameDragEnd();
            break;
        case GM_SKILL_CARD_MSG_SET_AGENT:
            card->SetAgent(FrameMsgValue(payload));
            return 0;
        case GM_SKILL_CARD_MSG_SET_FLAGS:
            card->SetFlags(FrameMsgValue(payload));
            return 0;
        case GM_SKILL_CARD_MSG_SET_SKILL:
            card->SetSkill(FrameMsgValue(payload));
            return 0;
        case UI_MSG_ATTRIB_CHANGED:
        case UI_MSG_TITLE:
        case UI_MSG_PREF_FLAG:
            card->OnBroadcast(hdr, payload);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CGmSkillCard>(hdr, payload, out);
}
