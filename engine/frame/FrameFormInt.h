// engine/frame/FrameFormInt.h: the form unit's own internals beyond what FrameInt.h declares for
// the layout pass. Private to engine/frame.
#pragma once

// Forgets every form. The tables otherwise live as long as the process; tests start afresh.
void FrameFormsReset();
