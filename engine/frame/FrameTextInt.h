// engine/frame/FrameTextInt.h: the frame context's font, text style and text decode state.
// Private to engine/frame; included by FrameInt.h. Main event context's thread.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/frame/FrameText.h"

// One registered font: where its file names and ranges begin in the shared pools.
struct FrameFontData {
    uint32_t flags = 0;
    uint32_t extents[2] = {};   // extents[1]: the height in pixels, 0 for a slot never registered
    uint32_t fileCount = 0;
    uint32_t firstName = 0;    // index into m_namePool: names one after another, each with NUL
    uint32_t firstRange = 0;   // index into m_ranges
};
// The heights of one scale step of one font set.
using FrameFontScale = std::vector<FrameFontData>;

struct FrameFontCacheEntry {
    HGrFont font = nullptr;   // one reference
    uint32_t flags = 0;
    uint32_t height = 0;   // pixels
};

struct FrameTextStyle {
    uint32_t fontIndex = 0;
    uint32_t fontFlags = 0;
    uint32_t color = 0xFFFFFFFF;
    bool hasTag = false;
    std::u16string tag;
};

// A decode waiting for the text system; its address is the text system's parameter.
struct FrameTextDecode {
    FrameId frameId;
    uint32_t param;
};

struct CFrameTextState {
    // font set -> scale step -> height index
    std::vector<std::vector<FrameFontScale>> m_fontData;
    std::u16string m_namePool;
    std::vector<FrameFontRange> m_ranges;
    std::vector<FrameFontCacheEntry> m_fontCache;   // by font index; emptied on set or scale
    uint32_t m_fontSet = 0;
    int32_t m_curScale = 0;
    std::vector<FrameTextStyle> m_styles;
    // Keyed by frame id (high word) and param (low word). A decode's address stays put while it
    // waits; a finished or cancelled one keeps its node among the spares, so that a steady stream
    // of decodes (a chat log taking lines) does not allocate for each.
    using DecodeTable = std::unordered_map<uint64_t, FrameTextDecode>;
    DecodeTable m_decodes;
    std::vector<DecodeTable::node_type> m_spareDecodes;

    CFrameTextState() = default;
    CFrameTextState(const CFrameTextState&) = delete;
    CFrameTextState& operator=(const CFrameTextState&) = delete;
    ~CFrameTextState();
    void EmptyFontCache();
};

// How frames decode: the text system's decode and cancel, unless a test puts its own in place
// (null restores them). param names the request for both.
using FFrameTextResult = void (*)(uintptr_t param, const char16_t* text);
struct FrameTextDecoder {
    void (*decode)(const char16_t* codedString, FFrameTextResult result, uintptr_t param);
    void (*cancel)(FFrameTextResult result, uintptr_t param);
};
void FrameTextSetDecoder(const FrameTextDecoder* decoder);

// The style's entry; an index past the table draws with the last style.
const FrameTextStyle& FrameTextStyleGet(int32_t style);
// Of bold, outline, glow and shadow at most one survives, the first in that order.
uint32_t FrameTextExclusiveFontFlags(uint32_t flags);
