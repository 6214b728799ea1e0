// qv/ui/char/CharInfo.cpp: the info panel of the character select. It reads the selected
// character's summary from the account's list and shows it as a column of single-line texts; a
// summary it cannot use (unreadable, or of an out-of-date version) shows one line asking the
// player to log in with the character.
#include "qv/ui/char/CharInfo.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/net/cli/GcApi.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// These codes identify the child frames; they do not give their order on screen. s_childOrder sets
// that, so a new line needs a code here and a place there, and also in s_summaryChildren if it
// describes a usable summary.
enum : uint32_t {
    CHAR_INFO_CHILD_CHAPTER = 0,
    CHAR_INFO_CHILD_LEVEL = 1,
    CHAR_INFO_CHILD_LOCATION = 2,
    CHAR_INFO_CHILD_NAME = 3,
    CHAR_INFO_CHILD_PROFESSIONS = 4,
    CHAR_INFO_CHILD_INVALID = 5,
    CHAR_INFO_CHILD_PVP = 6,
};

// Creation and layout order: the lines follow one another from the top.
constexpr uint32_t s_childOrder[] = {
    CHAR_INFO_CHILD_NAME,    CHAR_INFO_CHILD_PROFESSIONS, CHAR_INFO_CHILD_PVP,
    CHAR_INFO_CHILD_CHAPTER, CHAR_INFO_CHILD_LEVEL,       CHAR_INFO_CHILD_LOCATION,
    CHAR_INFO_CHILD_INVALID,
};
// The lines that describe a usable summary.
constexpr uint32_t s_summaryChildren[] = {
    CHAR_INFO_CHILD_CHAPTER,     CHAR_INFO_CHILD_LEVEL, CHAR_INFO_CHILD_LOCATION,
    CHAR_INFO_CHILD_PROFESSIONS, CHAR_INFO_CHILD_PVP,
};

constexpr uint32_t CHAR_INFO_LINE_STYLES = 0x300;
constexpr int32_t CHAR_INFO_NAME_TEXT_STYLE = 8;
// Longest name kept, without the terminator; m_characterName holds one more character for it.
constexpr uint32_t CHAR_INFO_NAME_CHARS = 20;

// The bit positions matter to CharSelectInfoProc: it answers the PvP flag by masking alone, since
// bit 0 already gives 0 or 1, and shifts the valid flag down by one. A usable PvP summary without
// statsFlag gives 0x1 | 0x2 = 3.
enum : uint32_t {
    CHAR_INFO_FLAG_PVP = 0x1,
    CHAR_INFO_FLAG_VALID = 0x2,
    CHAR_INFO_FLAG_STATS = 0x4,
};

// Texts.
enum : uint32_t {
    CHAR_INFO_TEXT_NO_PROFESSION = 3,
    CHAR_INFO_TEXT_NAME = 8,
    // Markers that let a language inflect the line for the character's sex (appearance sex 1
    // and 0); they show nothing themselves.
    CHAR_INFO_TEXT_MALE = 10,
    CHAR_INFO_TEXT_FEMALE = 11,
    CHAR_INFO_TEXT_LOCATION = 455,
    CHAR_INFO_TEXT_NOT_PVP = 456,
    CHAR_INFO_TEXT_PVP = 457,
    CHAR_INFO_TEXT_LEVEL = 458,
    CHAR_INFO_TEXT_INVALID = 460,
    CHAR_INFO_TEXT_SPECIAL_PLACE = 511,
    CHAR_INFO_TEXT_TWO_PROFESSIONS = 767,
};

constexpr uint32_t CHAR_INFO_ART = 296984;
constexpr float CHAR_INFO_ART_EXTRA_HEIGHT = 36;
constexpr uint32_t CHAR_INFO_ART_TEX_OP = 7;
constexpr uint32_t CHAR_INFO_ART_TEX_ARGS = 18;
constexpr uint32_t CHAR_INFO_ART_LAYER = 1;

constexpr float CHAR_INFO_INDENT = 15;
constexpr float CHAR_INFO_MIN_WIDTH = 256;
constexpr float CHAR_INFO_MIN_HEIGHT = 140;
// Stands for no limit while measuring, so that the lines report the size they want and not the
// size they were given.
constexpr float CHAR_INFO_UNBOUNDED = 1.0e6f;
// OnResize and OnGetContentSize must place lines with the same flags, or the measured size would
// not fit the layout. Consuming Y moves the top margin down past each line, which puts the next
// one below it.
constexpr uint32_t CHAR_INFO_LINE_PLACEMENT =
    FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;

// The frame instance behind the panel. Show is the one place that changes the character: it
// rewrites the child texts, their visibility and the public fields together, so the answers
// CharSelectInfoProc reads from those fields agree with what is on screen.
class CCharSelectInfo : public UiCtlInstance {
public:
    // All the lines must exist before Show runs, because it finds them by code to set their texts
    // and visibility. The creation parameter may be null, which Show takes as an empty name.
    void OnCreate(void* createParam) override {
        const FrameId frameId = ThisFrame();
        for (uint32_t code : s_childOrder) {
            const uint32_t styles = code == CHAR_INFO_CHILD_INVALID ? 0 : CHAR_INFO_LINE_STYLES;
            FrameCreate(frameId, styles, code, CtlTextProc, nullptr, nullptr);
        }
        FrameSetTextStyle(Child(CHAR_INFO_CHILD_NAME), CHAR_INFO_NAME_TEXT_STYLE);
        Show(static_cast<const char16_t*>(createParam));
    }

    void OnResize(FrameMsgLayout* layout) override {
        if (!layout->clientW || !layout->clientH)
            return;
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsShrink(CHAR_INFO_INDENT, FRAME_MARGINS_LEFT, &margins);
        // Half the font height, so the spacing follows the font: a height of 16 puts 8 above each
        // line.
        const float gap = FrameGetFontHeight(ThisFrame()) / 2;
        for (uint32_t code : s_childOrder) {
            const FrameId child = Child(code);
            // A hidden line takes neither gap nor height, so the column closes up over it. This is
            // why Show has to invalidate the layout after it changes visibility.
            if (!child || !FrameIsShown(child))
                continue;
            FrameMarginsShrink(gap, FRAME_MARGINS_TOP, &margins);
            FrameMarginsPlace(child, CHAR_INFO_LINE_PLACEMENT, &margins, nullptr);
        }
    }

    // Repeats the walk of OnResize with the same indent, gap, order and skipped lines, but only
    // adds up the space. A change to one of the two must be made in the other.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        RectF margins = {0, 0, CHAR_INFO_UNBOUNDED, CHAR_INFO_UNBOUNDED};
        FrameMarginsShrink(CHAR_INFO_INDENT, FRAME_MARGINS_LEFT, &margins);
        const float gap = FrameGetFontHeight(ThisFrame()) / 2;
        Vector2 occupied = {0, 0};
        for (uint32_t code : s_childOrder) {
            const FrameId child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            FrameMarginsMeasureInset(gap, FRAME_MARGINS_TOP, &margins, &occupied);
            FrameMarginsMeasure(child, CHAR_INFO_LINE_PLACEMENT, &margins, &occupied, nullptr);
        }
        // Leaves a gap below the last line as well. The indent was taken from the margins without
        // being counted in occupied, so the width adds it below: 300 becomes 315, while 200
        // becomes 215 and is raised to the minimum of 256.
        occupied.y += gap;
        *query->size = {std::max(CHAR_INFO_MIN_WIDTH, occupied.x + CHAR_INFO_INDENT),
                        std::max(CHAR_INFO_MIN_HEIGHT, occupied.y)};
    }

    // Switches the panel to another character. The order matters: the sex marker is set before any
    // marked text, the summary lines are shown before single ones are hidden again, and the
    // profession fields are stored before ShowProfessions reads them.
    void Show(const char16_t* name) {
        if (!name)
            name = u"";
        // The lookup, the comparison and the name line all use this copy, so the caller's string
        // is not needed after the call.
        StrCopy(m_characterName, name, CHAR_INFO_NAME_CHARS + 1);
        GcCharacterEntry characterInfo;
        GcFindCharacter(m_characterName, &characterInfo);
        // The list matches names regardless of case; the panel shows only the character asked for.
        if (StrCmp(characterInfo.name, m_characterName, GC_NAME_CHARS))
            characterInfo = {};
        CharSummary summary;
        const bool valid =
            CharSummaryDecodeValid(&summary, characterInfo.summaryBytes, characterInfo.summary);

        // The name is set before the validity test and its line is in neither group that is shown
        // or hidden below, so it stays visible for an unusable summary too.
        SetText(CHAR_INFO_CHILD_NAME,
                TextEncodeParams(CHAR_INFO_TEXT_NAME, uint32_t(TEXT_PARAM_STR_FIRST),
                                 m_characterName, 0u));
        // Chosen before the validity test because the line for an unusable summary is inflected as
        // well.
        m_sexMarker = CharDataAppearanceGet(CHAR_APPEARANCE_SEX, summary.appearance)
                          ? CHAR_INFO_TEXT_MALE
                          : CHAR_INFO_TEXT_FEMALE;

        if (!valid) {
            for (uint32_t code : s_summaryChildren)
                FrameShow(Child(code), 0);
            FrameShow(Child(CHAR_INFO_CHILD_INVALID), 1);
            SetMarkedText(CHAR_INFO_CHILD_INVALID, TextEncode(CHAR_INFO_TEXT_INVALID));
            // Back to the unknown values, so that the get messages do not go on answering with the
            // character shown before.
            m_chapter = -1;
            m_flags = 0;
            m_profPrimary = CHAR_PROFESSIONS;
            m_profSecondary = CHAR_PROFESSIONS;
            FrameInvalidateLayout(ThisFrame());
            return;
        }

        // Undoes what an earlier character hid, either all these lines for an unusable summary or
        // just the chapter or location. It must come before ShowLocation and the PvP branch, which
        // hide lines for this character.
        for (uint32_t code : s_summaryChildren)
            FrameShow(Child(code), 1);
        FrameShow(Child(CHAR_INFO_CHILD_INVALID), 0);
        m_chapter = int32_t(summary.chapter);
        m_profPrimary = summary.GetPrimaryProfession();
        m_profSecondary = summary.secondary;
        m_flags = (summary.isPvp ? uint32_t(CHAR_INFO_FLAG_PVP) : 0u) | CHAR_INFO_FLAG_VALID |
                  (summary.statsFlag ? uint32_t(CHAR_INFO_FLAG_STATS) : 0u);

        ShowLocation(summary);
        // The PvP line stays visible in both cases and only its text differs; the chapter line is
        // hidden for a PvP character, though m_chapter still holds the summary's value.
        if (summary.isPvp) {
            SetMarkedText(CHAR_INFO_CHILD_PVP, TextEncode(CHAR_INFO_TEXT_PVP));
            FrameShow(Child(CHAR_INFO_CHILD_CHAPTER), 0);
        } else {
            SetMarkedText(CHAR_INFO_CHILD_PVP, TextEncode(CHAR_INFO_TEXT_NOT_PVP));
            if (summary.chapter >= 1 && summary.chapter <= MISSION_CHAPTER_COUNT)
                SetMarkedText(CHAR_INFO_CHILD_CHAPTER,
                              TextEncode(ConstChapterGetTextId1(summary.chapter)));
        }
        SetMarkedText(CHAR_INFO_CHILD_LEVEL,
                      TextEncodeParams(CHAR_INFO_TEXT_LEVEL, uint32_t(TEXT_PARAM_NUM_FIRST),
                                       summary.level, 0u));
        ShowProfessions();
        FrameInvalidateLayout(ThisFrame());
    }

    int32_t m_chapter = -1;
    uint32_t m_flags = 0;
    // CHAR_PROFESSIONS is one past the last usable index and marks a profession as unknown.
    uint32_t m_profPrimary = CHAR_PROFESSIONS;
    uint32_t m_profSecondary = CHAR_PROFESSIONS;

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }

    void SetText(uint32_t code, const char16_t* coded) {
        if (const FrameId child = Child(code))
            CtlTextSetCodedText(child, coded);
    }

    // Appends the marker of the current character, so m_sexMarker must be up to date before the
    // call.
    void SetMarkedText(uint32_t code, const char16_t* coded) {
        SetText(code, TextConcat(coded, m_sexMarker));
    }

    // A summary with HasLocation set gets the special place text whatever its map id. Otherwise
    // the id must lie from 1 to MISSIONS - 1 to index the mission table; any other id, or a map
    // whose name text id is 0, leaves place at 0 and hides the line.
    void ShowLocation(const CharSummary& summary) {
        uint32_t place = 0;
        if (summary.HasLocation())
            place = CHAR_INFO_TEXT_SPECIAL_PLACE;
        else if (summary.mapId >= 1 && summary.mapId < MISSIONS)
            place = ConstMissionGetClientData(summary.mapId)->nameTextId;
        if (!place) {
            // No place: the line goes rather than keep the place of the character shown before,
            // which would say this one was there.
            FrameShow(Child(CHAR_INFO_CHILD_LOCATION), 0);
            return;
        }
        SetText(CHAR_INFO_CHILD_LOCATION,
                TextEncodeParams(CHAR_INFO_TEXT_LOCATION, uint32_t(TEXT_PARAM_CODED_FIRST),
                                 TextEncode(place), 0u));
    }

    // An index outside the table counts as 0, meaning none, so the name lookup stays in range.
    // Primary 2 with secondary 0 shows the name of profession 2 alone; with both 0 the text for no
    // profession is shown.
    void ShowProfessions() {
        const uint32_t primary = m_profPrimary < CHAR_PROFESSIONS ? m_profPrimary : 0;
        const uint32_t secondary = m_profSecondary < CHAR_PROFESSIONS ? m_profSecondary : 0;
        const char16_t* text;
        if (secondary) {
            text =
                TextEncodeParams(CHAR_INFO_TEXT_TWO_PROFESSIONS, uint32_t(TEXT_PARAM_CODED_FIRST),
                                 TextEncode(ConstCharGetProfessionNameTextId(primary)),
                                 uint32_t(TEXT_PARAM_CODED_FIRST + 1),
                                 TextEncode(ConstCharGetProfessionNameTextId(secondary)), 0u);
        } else if (primary) {
            text = TextEncode(ConstCharGetProfessionNameTextId(primary));
        } else {
            text = TextEncode(CHAR_INFO_TEXT_NO_PROFESSION);
        }
        SetMarkedText(CHAR_INFO_CHILD_PROFESSIONS, text);
    }

    char16_t m_characterName[CHAR_INFO_NAME_CHARS + 1] = {};
    uint32_t m_sexMarker = CHAR_INFO_TEXT_FEMALE;
};

// T is deduced from the value and decides what is written through out: an int32_t for the chapter,
// a uint32_t for the other answers. The sender must pass a variable of that type.
template <typename T>
void CharInfoAnswer(void* out, T value) {
    ASSERT(out);
    *static_cast<T*>(out) = value;
}

}   // namespace

// The get messages answer from the fields the last Show stored and do not read the account's list
// again. Messages not handled here go on to the instance class procedure.
uint32_t CharSelectInfoProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case CHAR_INFO_MSG_GET_CHAPTER:
            CharInfoAnswer(out, UiCtlInstanceGet<CCharSelectInfo>(hdr)->m_chapter);
            return 0;
        case CHAR_INFO_MSG_GET_PVP:
            CharInfoAnswer(out,
                           UiCtlInstanceGet<CCharSelectInfo>(hdr)->m_flags & CHAR_INFO_FLAG_PVP);
            return 0;
        case CHAR_INFO_MSG_GET_PRIMARY:
            CharInfoAnswer(out, UiCtlInstanceGet<CCharSelectInfo>(hdr)->m_profPrimary);
            return 0;
        case CHAR_INFO_MSG_GET_SECONDARY:
            CharInfoAnswer(out, UiCtlInstanceGet<CCharSelectInfo>(hdr)->m_profSecondary);
            return 0;
        case CHAR_INFO_MSG_GET_VALID:
            // The valid flag is bit 1, so 0x2 is shifted down to answer 1.
            CharInfoAnswer(
                out, (UiCtlInstanceGet<CCharSelectInfo>(hdr)->m_flags & CHAR_INFO_FLAG_VALID) >> 1);
            return 0;
        case CHAR_INFO_MSG_SHOW:
            // The payload is the name string itself; null shows the panel for an empty name.
            UiCtlInstanceGet<CCharSelectInfo>(hdr)->Show(static_cast<const char16_t*>(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CCharSelectInfo>(hdr, payload, out);
}

// Adds its art and then passes every message on to the base class, the rebuild included, so the
// panel beneath still gets all of them.
uint32_t CharSelectInfoArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        // Art is added only when the rebuild asks for the layer of bit 0; a rebuild of other
        // layers alone adds none.
        if (params->layers & 1) {
            // Works on a copy, as the frame's own rectangle must keep its size: with y0 at 100 the
            // art starts at 64 while the panel still starts at 100.
            RectF rect = params->frameRect;
            rect.y0 -= CHAR_INFO_ART_EXTRA_HEIGHT;   // the art runs on under the panel
            const uint32_t dims[2] = {128, 128};
            const uint32_t origin[2] = {0, 0};
            FrameContentAddArt(hdr->frameId, &rect, UiArtPath(CHAR_INFO_ART).path, dims, origin,
                               dims, CHAR_INFO_ART_TEX_OP, CHAR_INFO_ART_TEX_ARGS,
                               CHAR_INFO_ART_LAYER, nullptr);
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}
