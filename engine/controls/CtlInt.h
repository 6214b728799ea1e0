// engine/controls/CtlInt.h: what the controls share inside this folder: the coded text a control
// holds and shows once decoded. Not included outside engine/controls.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrModel.h"

// A control's text: the coded string and, once decoded, the display text after it, in one array;
// or literal text, which is display text only and is never decoded. Controls register for the
// font-set broadcast (64) at creation and call OnFontSet from it, so that a change of language or
// font set decodes every coded text again.
class CCtlCodedText {
public:
    CCtlCodedText();

    // Copies the coded string and asks the frame to decode it; message 54 with param follows.
    void SetCoded(FrameId frameId, const char16_t* coded, uint32_t param);
    void SetLiteral(const char16_t* text);
    // Message 54: appends the text. False when no decoding is pending (a literal text set since).
    bool OnDecoded(const FrameMsgTextDecoded* decoded);
    // Message 64: decodes a coded text again. False for literal text.
    bool OnFontSet(FrameId frameId, uint32_t param);

    bool IsLiteral() const { return m_display == 0; }
    // Decoded (or literal) and not empty.
    bool HasText() const { return m_display >= 0 && m_chars[size_t(m_display)] != u'\0'; }
    bool IsPending() const { return m_display < 0; }
    // The display text; empty while decoding is pending.
    const char16_t* Display() const;
    // The coded string; null for literal text.
    const char16_t* Coded() const;

private:
    void Assign(const char16_t* text, int32_t display);

    std::vector<char16_t> m_chars;
    // Where the display text starts: -1 while decoding is pending, 0 for literal text, else just
    // after the coded string's terminator.
    int32_t m_display = 0;
};

// The material flags of the controls' plain drawing, as the frame system's own quads.
constexpr uint32_t CTL_MATERIAL_FLAGS = 0x3e0;

// A rectangle of one colour in a content layer. out: optional, as FrameContentAddMaterial's.
void CtlContentAddSolid(FrameId frameId, const RectF& rect, uint32_t color, uint32_t layer,
                        HGrModel* out);

// The image controls tell their parent of a press (34), a hover change (35) and a drag end (36).
void CtlImgNotifyInput(FrameId frameId, uint32_t msgId, void* payload);
