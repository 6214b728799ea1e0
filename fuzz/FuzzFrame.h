// fuzz/FuzzFrame.h: the frame system for the targets of the interface's parsers. Once per process:
// a scratch data archive as the default one, a property block with a frame context, the built-in
// font as font 0 with two text styles (the second named "Title" in markup), an 800 x 600 screen,
// frames' coded strings decoding to themselves, and a window for the target's frames.
#pragma once

#include "engine/frame/Frame.h"

// The window, 400 x 300 at the origin. The archive holds FUZZ_FRAME_NOT_A_PICTURE.
FrameId FuzzFrameSetUp();

constexpr uint32_t FUZZ_FRAME_NOT_A_PICTURE = 100;
