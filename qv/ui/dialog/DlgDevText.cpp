// The developers' text dialog: every text style with a sample and what it is made of, and every
// named colour of the markup text.
#include <cstdio>
#include <iterator>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlFrameList.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/dialog/DlgDev.h"

namespace {

enum : uint32_t {
    DEV_TEXT_CHILD_COLORS = 0,
    DEV_TEXT_CHILD_STYLES = 1,
    DEV_TEXT_DLG_FLAGS = 89,
    DEV_TEXT_SAMPLE = 41,
    DEV_TEXT_DESCRIPTION_COLOR = 0xffc7f0fe,
    DEV_TEXT_COLOR_STYLE = 9,
};

// Indexed by a style's data->id, so the order must follow those ids.
const char* const s_styleKinds[] = {
    "BODY",       "BODY_EMPHASIS",    "BODY_DEEMPHASIS",
    "CONTROL",    "CONTROL_DISABLED", "CONTROL_HIGHLIGHT",
    "TITLEBAR",   "HEADER_1",         "HEADER_2",
    "BANNER_SUB", "BANNER",           "CINECAPTION",
};
// Indexed by data->font; the order differs from the style kinds, so the two tables cannot share an
// index.
const char* const s_fontKinds[] = {
    "BODY",     "BODY_EMPHASIS", "TITLEBAR",   "HEADER_1",
    "HEADER_2", "CINECAPTION",   "BANNER_SUB", "BANNER",
};
struct CEffectName {
    uint32_t bit;
    const char* name;
};
// DlgDevTextEffects lists names in this order; a bit without an entry here is reported as "?".
const CEffectName s_effects[] = {
    {0x1, "Bold"},         {0x2, "Hotkey"},     {0x4, "Inverse"},
    {0x8, "Outline"},      {0x10, "Shadow"},    {0x20, "Shadow Inverse"},
    {0x40, "Shadow Soft"}, {0x80, "Strikeout"}, {0x100, "Underline"},
};
const char* const s_colorNames[] = {
    "CinName",    "ItemCommon",   "ItemEnhance", "ItemUncommon", "ItemRare",
    "ItemUnique", "ItemDull",     "ItemBasic",   "ItemBonus",    "ItemAssign",
    "ItemCustom", "ItemRestrict", "Label",       "Quest",        "Warning",
};

// N comes from the array itself, so the bound follows the table when names are added; an index
// past the end gives "?".
template <size_t N>
const char* KindName(const char* const (&names)[N], uint32_t index) {
    return index < N ? names[index] : "?";
}

// One char16_t for each byte, with no UTF-8 decoding; the texts built in this dialog are plain
// ASCII.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

const char16_t* TextLiteral(const std::string& text) {
    const std::u16string wide = Widen(text);
    return TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, wide.c_str(), 0);
}

// Everything happens in OnCreate: both lists are filled once from the style data and the name
// table, then laid out. The dialog keeps no state and handles no notifications, so later changes
// to the styles' data do not alter the descriptions.
class CDlgDevText : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId self = ThisFrame();
        FramePushClass(self, UiCtlDlgProc, DEV_TEXT_DLG_FLAGS);
        FrameSetTitle(self, TextLiteral("DlgDevText"));

        const FrameId view =
            FrameCreate(self, 0, DEV_TEXT_CHILD_STYLES, UiCtlViewProc, nullptr, nullptr);
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        // The items belong to the list that is the view's page, not to the view itself.
        const FrameId styles = CtlViewGetPage(view);
        // Each style takes two item codes: style 3 has its sample at 6 and its description at 7.
        for (uint32_t style = 0; style < CONST_TEXT_STYLES; ++style) {
            const FrameId sample =
                CtlFrameListAddItem(styles, 0, 2 * style, CtlTextProc,
                                    const_cast<char16_t*>(TextEncode(DEV_TEXT_SAMPLE)));
            // Only the sample wears the style; the description gets a fixed colour instead,
            // whatever the style's own colour is.
            FrameSetTextStyle(sample, style);
            const FrameId about =
                CtlFrameListAddItem(styles, 0, 2 * style + 1, CtlTextProc, nullptr);
            const uint32_t color = DEV_TEXT_DESCRIPTION_COLOR;
            FrameMsgSend(about, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
            CtlTextSetCodedText(about, TextLiteral(DlgDevTextDescribeStyle(style)));
        }

        const FrameId colors =
            FrameCreate(self, 0, DEV_TEXT_CHILD_COLORS, CtlFrameListProc, nullptr, nullptr);
        for (uint32_t i = 0; i < std::size(s_colorNames); ++i) {
            // The prefixed name serves as both the tag's colour and the visible text:
            // "<c=@Label>@Label</c>".
            const std::string name = std::string("@") + s_colorNames[i];
            const FrameId line = CtlFrameListAddItem(colors, 0, i, CtlTextMlProc, nullptr);
            // One text style for every line, so that the lines differ by colour alone.
            FrameSetTextStyle(line, DEV_TEXT_COLOR_STYLE);
            CtlTextMlSetCodedText(line, TextLiteral("<c=" + name + ">" + name + "</c>"));
        }

        // The styles on the left, the colours beside them.
        const FrameFormControl form[] = {
            {DEV_TEXT_CHILD_STYLES, 0, 0, 400, 400,
             FRAME_FORM_LEFT | FRAME_FORM_TOP | FRAME_FORM_BOTTOM, 400, 400},
            {DEV_TEXT_CHILD_COLORS, 410, 0, 190, 400,
             FRAME_FORM_LEFT | FRAME_FORM_TOP | FRAME_FORM_RIGHT | FRAME_FORM_BOTTOM, 190, 400},
        };
        // The 400 wide styles, a gap of 10 and the 190 wide colours add up to 600.
        const int32_t size[2] = {600, 400};
        FrameRegisterForm(self, u"DevText", size, uint32_t(std::size(form)), form);
    }
};

}   // namespace

// Each name is held back in last until another is known to follow, so commas fall only between
// names. 0x11 gives "0x11 (Bold, Shadow)", 0x201 gives "0x201 (Bold, ?)", and zero gives a bare
// "0" without brackets.
std::string DlgDevTextEffects(uint32_t flags) {
    char text[32];
    snprintf(text, sizeof text, "    * Effects: %#x", flags);
    std::string out = text;
    if (!flags)
        return out;
    out += " (";
    uint32_t left = flags;
    std::string last;
    for (const CEffectName& effect : s_effects) {
        if (!(left & effect.bit))
            continue;
        // Known bits are struck off; what remains after the loop has no name and yields a single
        // "?", however many bits it is.
        left &= ~effect.bit;
        if (!last.empty())
            out += last + ", ";
        last = effect.name;
    }
    if (left) {
        if (!last.empty())
            out += last + ", ";
        out += "?)";
    } else {
        // With flags non-zero and nothing left over, at least one name matched, so last is not
        // empty here.
        out += last + ")";
    }
    return out;
}

std::string DlgDevTextDescribeStyle(uint32_t style) {
    const ConstTextStyleData* data = ConstTextStyleGetData(style);
    char text[256];
    // The kind's name is looked up by data->id, while the number beside it is the style index
    // passed in.
    snprintf(text, sizeof text, "    * Style: %s (%d)\n    * Font: %s (%d)\n",
             KindName(s_styleKinds, data->id), int32_t(style), KindName(s_fontKinds, data->font),
             int32_t(data->font));
    std::string out = text;
    out += DlgDevTextEffects(data->flags);
    snprintf(text, sizeof text, "\n    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", data->red,
             data->green, data->blue, data->red, data->green, data->blue);
    out += text;
    // The buffer can be reused because its earlier contents are already in out. The height comes
    // from the font's data, not the style's.
    snprintf(text, sizeof text, "    * Height: %.1f\n\n",
             double(ConstFontGetData(data->font)->height));
    return out + text;
}

uint32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // CtlDefProc is the base here; the dialog frame is pushed on later, in OnCreate.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
    return UiCtlInstanceClassProc<CDlgDevText>(hdr, payload, out);
}
