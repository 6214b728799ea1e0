// The skill tooltip sits on the product's tooltip: its own children (the name, the statistics
// and the description) are placed here, every message then goes on to the skinned tip. A tip of
// an agent's ranks rebuilds its description when the agent's attribute or the player's title
// changes; every tip does when the description style changes.
#include "qv/ui/game/controls/GmTipSkill.h"

#include <algorithm>
#include <initializer_list>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/const/ConstKey.h"
#include "qv/const/ConstSkill.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/game/controls/GmCtlSkillCard.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"

namespace {

// Shows one skill's name, its statistics and its description at a rank, over a range of ranks or
// at an agent's rank. Creation copies the caller's request into a CTipSkill held in the frame's
// param slot, makes the children and registers for broadcasts; each refresh composes the
// description again from that copy. TipIdealSize and TipLayout work out the same band of name and
// statistics independently, so a change to one needs the same change in the other. Size queries
// and broadcasts end here, without reaching the base procedure.
enum : uint32_t {
    TIP_CHILD_DESCRIPTION = 11,
    TIP_CHILD_NAME = 12,
    TIP_CHILD_STYLES = 0x300,
    TIP_NAME_COLOR = 0xffffeab8,
    TIP_DESCRIPTION_COLOR = 0xfff0f0f0,
    TEXT_LINE_BREAK = 7,
    TEXT_DISABLE_AI_HINT = 54515,   // {10: the key}
    TEXT_ENABLE_AI_HINT = 56680,    // {10: the key}
    KEY_COMMAND_HERO_SKILL_TOGGLE = 208,
};

// Both the measuring and the layout apply this minimum; if they differed, the statistics would
// take more or less room than the tip was sized for.
constexpr float TIP_STAT_MIN_WIDTH = 35;
constexpr float TIP_STAT_OVERLAP = 4;   // the statistics reach this far above the band
constexpr float TIP_BAND_GAP = 5;
// Below this width the description may widen the tip; see TipIdealSize.
constexpr float TIP_DESCRIPTION_MIN_WIDTH = 200;
constexpr float TIP_NAME_GAP = 2;

// The statistics' children from the right: their codes are their kinds.
constexpr uint32_t TIP_STAT_ORDER[] = {GM_SKILL_STAT_RECHARGE,   GM_SKILL_STAT_ACTIVATION,
                                       GM_SKILL_STAT_ADRENALINE, GM_SKILL_STAT_ENERGY,
                                       GM_SKILL_STAT_VALUE,      GM_SKILL_STAT_SACRIFICE,
                                       GM_SKILL_STAT_UPKEEP};

// Allocated in TipCreate and deleted on FRAME_MSG_DESTROY. create is a copy, so the caller's
// request may go away once the tip exists.
struct CTipSkill {
    FrameId frame;
    TipSkillMsgCreate create;
};

// Composes the text anew on each call and stores nothing. The result is scratch text, so it should
// go straight to a control, as TipRefreshDescription does.
const char16_t* TipDescription(const TipSkillMsgCreate& create) {
    const char16_t* text = nullptr;
    switch (create.powerType) {
        case TipSkillMsgCreate::POWER_AGENT:
            // The request holds the agent and not a rank, so the rank is looked up each time. That
            // is what makes a refresh after an attribute change show the new values.
            text = SkillGetDescriptionAtRank(create.skill,
                                             SkillGetRankForAgent(create.skill, create.agent));
            break;
        case TipSkillMsgCreate::POWER_RANGE:
            text = SkillGetDescriptionRange(create.skill);
            break;
        case TipSkillMsgCreate::POWER_RANK:
            text = SkillGetDescriptionAtRank(create.skill, create.rank);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_powerType'");
    }
    if (!(create.flags & (TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT |
                          TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)))
        return text;
    // Takes the first key the enumeration yields for the command. If it yields none, the command's
    // own code is passed to the name lookup, so the hint still gets a key text.
    uint32_t index = 0, osKey = 0;
    const char16_t* key =
        ConstKeyGetNameText(FrameKeyEnumOsKeys(KEY_COMMAND_HERO_SKILL_TOGGLE, &index, &osKey)
                                ? osKey
                                : uint32_t(KEY_COMMAND_HERO_SKILL_TOGGLE));
    // One test is enough to choose, since TipCreate asserts that the two hint flags aren't set
    // together.
    const uint32_t hint = (create.flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT)
                              ? TEXT_DISABLE_AI_HINT
                              : TEXT_ENABLE_AI_HINT;
    // The hint goes on a line of its own: description, line break, then the hint with the key's
    // name as its coded parameter.
    text = TextConcatCoded(text, TextEncode(TEXT_LINE_BREAK));
    return TextConcatParams(text, hint, TEXT_PARAM_CODED_FIRST, key, 0);
}

// Finds the description by its child code, so it can run only after that child was made. It serves
// both the first fill and the later refreshes.
void TipRefreshDescription(const CTipSkill& tip) {
    CtlTextMlSetCodedText(FrameGetChild(tip.frame, TIP_CHILD_DESCRIPTION),
                          TipDescription(tip.create));
}

// Makes an empty text child in the given colour; the caller sets its text through the returned id.
FrameId TipText(FrameId frame, uint32_t code, uint32_t color) {
    const FrameId text =
        FrameCreate(frame, TIP_CHILD_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameMouseSetFlags(text, 0, uint32_t(-1));
    FrameMsgSend(text, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    return text;
}

void TipCreate(const FrameMsgHdr* hdr, const TipSkillMsgCreate& create) {
    ASSERT_TEXT(create.skill, "m_skillId");
    ASSERT_TEXT(!(create.flags & TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT) ||
                    !(create.flags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT),
                "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
    // The state goes into the slot before any child is created or broadcast registered, so it is
    // in place for whatever those calls bring about.
    auto* tip = new CTipSkill{hdr->frameId, create};
    *hdr->param = tip;
    const FrameId frame = hdr->frameId;
    const ConstSkillData& row = *ConstSkillGetData(create.skill);
    for (uint32_t kind : TIP_STAT_ORDER) {
        // A statistic the skill lacks gets no child. The measuring and layout loops go through the
        // same list and skip a kind whose child isn't found, so this is the one place that decides
        // what is shown.
        if (!GmSkillHasStat(create.skill, kind))
            continue;
        // stat lives for only one pass of the loop, so a pointer to it must not be kept by the
        // child. The kind is passed twice, here and as the child's code, by which it is found
        // later.
        GmSkillStatCreate stat = {create.skill, kind};
        const FrameId child =
            FrameCreate(frame, TIP_CHILD_STYLES, kind, GmCtlSkillStatProc, &stat, nullptr);
        FrameMouseSetFlags(child, 0, uint32_t(-1));
    }
    CtlTextMlSetCodedText(TipText(frame, TIP_CHILD_NAME, TIP_NAME_COLOR),
                          TextEncode(row.nameTextId));
    TipText(frame, TIP_CHILD_DESCRIPTION, TIP_DESCRIPTION_COLOR);
    TipRefreshDescription(*tip);
    // A fixed rank or a range doesn't depend on any agent, so those tips leave out both
    // registrations.
    if (create.powerType == TipSkillMsgCreate::POWER_AGENT) {
        FrameMsgRegister(frame, UI_MSG_ATTRIB_CHANGED);
        FrameMsgRegister(frame, UI_MSG_TITLE);
    }
    // Needed for all power types, since the player's preference decides between the concise and
    // the full text.
    FrameMsgRegister(frame, UI_MSG_PREF_FLAG);
}

// The statistics' widths added up (each at least TIP_STAT_MIN_WIDTH) and the band they need.
void TipMeasureStats(FrameId frame, float* width, float* band) {
    // Without statistics this stays 0 and the band is floored at 0 rather than -4, so the name's
    // height alone counts. With a tallest statistic of 24 the band is 20, because 4 of it reach
    // above.
    float tallest = 0;
    *width = 0;
    for (uint32_t kind : TIP_STAT_ORDER)
        if (const FrameId stat = FrameGetChild(frame, kind)) {
            // Widths of 22, 40 and 30 add up to 35 + 40 + 35 = 110.
            const Vector2 size = FrameGetIdealSizeUnbounded(stat);
            *width += std::max(size.x, TIP_STAT_MIN_WIDTH);
            tallest = std::max(tallest, size.y);
        }
    *band = std::max(tallest - TIP_STAT_OVERLAP, 0.0f);
}

// The width comes from the name and statistics, the height from the description measured at that
// width.
void TipIdealSize(FrameId frame, const FrameMsgIdealSize* query) {
    const FrameId description = FrameGetChild(frame, TIP_CHILD_DESCRIPTION);
    const Vector2 name = FrameGetIdealSizeUnbounded(FrameGetChild(frame, TIP_CHILD_NAME));
    float stats, band;
    TipMeasureStats(frame, &stats, &band);
    float width = name.x + TIP_NAME_GAP + stats;
    // A narrow top row lets the description ask for up to 200. A name of 90 and statistics of 70
    // give 90 + 2 + 70 = 162; a description that wants 180 widens the tip to 180, one that wants
    // 120 leaves it at 162. A top row of 200 or more is kept as it is.
    if (width < TIP_DESCRIPTION_MIN_WIDTH) {
        const Vector2 max = {TIP_DESCRIPTION_MIN_WIDTH, query->availH};
        width = std::max(width, FrameGetIdealSize(description, &max).x);
    }
    // Measured again at the final width, since the height found for a limit of 200 needn't hold
    // for a narrower or wider tip.
    const Vector2 max = {width, query->availH};
    const Vector2 text = FrameGetIdealSize(description, &max);
    *query->size = {width, std::max(name.y, band) + TIP_BAND_GAP + text.y};
}

// Places the name from the left and the statistics from the right, each taking its width off the
// remaining rectangle, then the description below the taller of the two.
void TipLayout(FrameId frame, const FrameMsgLayout& layout) {
    RectF margins = {0, 0, layout.clientW, layout.clientH};
    FrameMarginsParams params = {};
    FrameMarginsPlace(FrameGetChild(frame, TIP_CHILD_NAME),
                      FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X, &margins,
                      &params);
    // The placement reports the height it used through params, which is read here before params is
    // reset for the description.
    const float nameHeight = params.h;
    // A negative shrink moves the top edge up by 4. It comes after the name is placed, so only the
    // statistics are raised.
    FrameMarginsShrink(-TIP_STAT_OVERLAP, FRAME_MARGINS_TOP, &margins);
    float tallest = 0;
    for (uint32_t kind : TIP_STAT_ORDER)
        if (const FrameId stat = FrameGetChild(frame, kind)) {
            // Gives the placement the same minimum width of 35 that TipMeasureStats counted.
            FrameMarginsParams statParams = {
                FrameMarginsParams::INPUT_WIDTH_MIN, TIP_STAT_MIN_WIDTH, 0, 0, 0, 0, 0};
            FrameMarginsPlace(stat,
                              FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_X,
                              &margins, &statParams);
            tallest = std::max(tallest, statParams.h);
        }
    // A name of 18 beside statistics of 24 gives max(18, 20) = 20, so the description starts at
    // 25.
    const float band = std::max(nameHeight, std::max(tallest - TIP_STAT_OVERLAP, 0.0f));
    // The rectangle starts over, because the name and statistics have used up width and its top
    // was raised; the description needs the full width again.
    margins = {0, 0, layout.clientW, layout.clientH};
    FrameMarginsShrink(band + TIP_BAND_GAP, FRAME_MARGINS_TOP, &margins);
    params = {};
    FrameMarginsPlace(FrameGetChild(frame, TIP_CHILD_DESCRIPTION),
                      FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, &margins,
                      &params);
}

// Filters the broadcasts so that the text is composed again only when the change concerns this
// tip. The caller has made sure that the slot holds a tip.
void TipOnBroadcast(const FrameMsgHdr* hdr, void* payload) {
    const CTipSkill& tip = *static_cast<CTipSkill*>(*hdr->param);
    const ConstSkillData& row = *ConstSkillGetData(tip.create.skill);
    switch (hdr->msgId) {
        case UI_MSG_ATTRIB_CHANGED: {
            const CharCliMsgAttribChanged* change =
                FrameBroadcastRead<UI_MSG_ATTRIB_CHANGED>(payload);
            // A change may come without a record, so the pointer is tested before its attribute is
            // read. Changes for other agents, or to an attribute other than the skill's own, are
            // ignored.
            if (change->agent == tip.create.agent && change->record &&
                change->record->attrib == row.attribute)
                TipRefreshDescription(tip);
            break;
        }
        case UI_MSG_TITLE:
            if (FrameBroadcastRead<UI_MSG_TITLE>(payload) == row.skillClass)
                TipRefreshDescription(tip);
            break;
        case UI_MSG_PREF_FLAG:
            // The message covers other preference flags too; only the description style affects
            // this text.
            if (FrameBroadcastRead<UI_MSG_PREF_FLAG>(payload)->pref ==
                PREF_FLAG_CONCISE_DESCRIPTIONS)
                TipRefreshDescription(tip);
            break;
        default:
            break;
    }
}

}   // namespace

// Creation, layout and destruction are handled here first and then passed on to the base
// procedure, UiCtlTipProc, named in the class query.
uint32_t GmTipSkillProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE: {
            // The payload points to the pointer to the request, hence the double dereference;
            // TipCreate copies what it points to.
            const auto* create = *static_cast<const TipSkillMsgCreate**>(payload);
            ASSERT_TEXT(create, "msg.createParam");
            TipCreate(hdr, *create);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete static_cast<CTipSkill*>(*hdr->param);
            *hdr->param = nullptr;
            break;
        case FRAME_MSG_LAYOUT:
            TipLayout(hdr->frameId, *static_cast<const FrameMsgLayout*>(payload));
            break;
        case FRAME_MSG_IDEAL_SIZE:
            TipIdealSize(hdr->frameId, static_cast<const FrameMsgIdealSize*>(payload));
            // The size set by TipIdealSize stands as the answer, since the base procedure isn't
            // called for this message.
            return 0;
        case UI_MSG_ATTRIB_CHANGED:
        case UI_MSG_TITLE:
        case UI_MSG_PREF_FLAG:
            // A broadcast that finds no tip, such as one after the slot was cleared on
            // destruction, is dropped, because TipOnBroadcast dereferences the slot unchecked.
            if (hdr->param && *hdr->param)
                TipOnBroadcast(hdr, payload);
            return 0;
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
