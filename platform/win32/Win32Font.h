// platform/win32/Win32Font.h: the dialog face of the window stand-in, drawn with FreeType from
// the installed font files (a sans-serif regular and bold face, and a CJK face for characters
// the first lacks), so metrics are the same on every machine with the same files. A font is used
// by one thread at a time; creating and deleting fonts may happen on any thread.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

struct Win32Font;

struct Win32FontMetrics {
    int32_t ascent;            // pixels above the baseline
    int32_t descent;           // pixels below it
    int32_t height;            // ascent + descent
    int32_t internalLeading;   // height minus the character height
};

// height < 0: character height of -height pixels; height > 0: cell height (ascent + descent) of
// height pixels; 0 picks 16 pixels of character height. Null when the font files are missing.
Win32Font* Win32FontCreate(int32_t height, bool bold, bool underline);
void Win32FontDelete(Win32Font* font);
void Win32FontGetMetrics(const Win32Font* font, Win32FontMetrics* metrics);
// Advance width in pixels of count UTF-16 units.
int32_t Win32FontTextWidth(Win32Font* font, const char16_t* text, uint32_t count);
// Draws count UTF-16 units with the left end of the baseline at (x, baseline), colour 0x00RRGGBB
// blended by each glyph's coverage into a 24-bit top-down surface (blue, green, red) of
// width x height pixels, inside clip (clipped again to the surface). Returns the advance.
int32_t Win32FontDrawText(Win32Font* font, uint8_t* pixels, uint32_t width, uint32_t height,
                          int32_t x, int32_t baseline, uint32_t colour, const Win32Rect& clip,
                          const char16_t* text, uint32_t count);
