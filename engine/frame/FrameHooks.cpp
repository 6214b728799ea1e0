// engine/frame/FrameHooks.cpp: the points where the frame life cycle and the render cycle tell the
// keyboard, mouse, cursor, text, font, timer, tip, rect, layout and non-client units. Each does
// nothing until its unit takes it over; the call order lives in FrameLife.cpp, FrameSetState and
// FrameTick.cpp.
#include "engine/frame/FrameInt.h"
