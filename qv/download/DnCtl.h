// qv/download/DnCtl.h: the controls of the download windows, on top of the alert box's control
// set, and the embedded pictures they show. Used on the thread that pumps the window.
#pragma once
#include <cstdint>

#include "qv/alert/AlertWindow.h"

constexpr uint32_t DN_BAR_FULL = 4096;   // value of a full bar 4096

// A download window control is one of the alert box's controls: its data (text, value or
// colours) can be replaced by id.
using DnCtl = AlertCtl;

// The alert box's button with face and text colours; flags 0x11 and the caller's.
DnCtl* DnCtlButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t face,
                   uint32_t textColour, uint32_t flags);
DnCtl* DnCtlFill(const AlertRect& rect, uint32_t colour);
// Outline 2 pixels wide.
DnCtl* DnCtlFrame(const AlertRect& rect, uint32_t colour);
DnCtl* DnCtlLabel(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                  uint32_t format);
// Text in colour, or focusColour while focused; underlined while hovered. Flags 0x19 and the
// caller's.
DnCtl* DnCtlTextButton(const AlertRect& rect, uint32_t id, const char* text, uint32_t colour,
                       uint32_t focusColour, uint32_t format, uint32_t flags);
// Filled from x0 over width x min(value, 4096) / 4096.
DnCtl* DnCtlBar(const AlertRect& rect, uint32_t id, uint32_t value, uint32_t colour);
// Framed bar of a percentage, labelled "%u%%" in textColour.
DnCtl* DnCtlPercentBar(const AlertRect& rect, uint32_t id, uint32_t percent, uint32_t colour,
                       uint32_t textColour);
// Column x of every row takes colours[x mod count]; count >= 1.
DnCtl* DnCtlPattern(const AlertRect& rect, const uint32_t* colours, uint32_t count);

// The embedded pictures.
enum EDnImage : uint32_t {
    DN_IMAGE_LOGO,
    DN_IMAGE_FOLDER,
    DN_IMAGE_SHADING,
    DN_IMAGE_CORNER,
    DN_IMAGES,
};

// A decoded picture: DXT1 blocks, (width / 4) x (height / 4), row of blocks after row.
struct DnImage {
    uint32_t width, height;   // multiples of 4
    const uint8_t* blocks;
    uint32_t bytes;
};

// The picture (the logo in the user's script); decoded on first use and kept. Asserts that the
// embedded data decodes.
const DnImage& DnImageGet(EDnImage image);
// Decodes an embedded record: compressed DXT1 blocks of a width x height picture. False when the
// sizes disagree or the data is corrupt; *out then owns nothing.
[[nodiscard]] bool DnImageDecode(uint32_t width, uint32_t height, const void* compressed,
                                 uint32_t compressedBytes, uint32_t bytes, DnImage* out);
void DnImageFree(DnImage* image);

// One 4 x 4 block as 16 ARGB texels, row by row; transparent texels are 0.
void DnDxt1DecodeBlock(const uint8_t block[8], uint32_t texels[16]);

// Draws the blocks at the rectangle's corner, repeated to fill it; transparent texels leave the
// bitmap.
DnCtl* DnCtlImage(const AlertRect& rect, const DnImage& image);
// The same blocks, each bitmap channel multiplied by the texel's: (c x t + 128) / 255.
DnCtl* DnCtlShadedImage(const AlertRect& rect, const DnImage& image);
// A highlight band 128 pixels wide ending at the position (the control's value); pixels whose
// channels all lie between low and high are shifted toward target.
DnCtl* DnCtlSweep(const AlertRect& rect, uint32_t id, uint32_t position, uint32_t low,
                  uint32_t high, uint32_t target);
