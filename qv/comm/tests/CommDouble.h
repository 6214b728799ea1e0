// qv/comm/tests/CommDouble.h: for the tests of the modules that show texts through the comm
// client: each shown text becomes the call recorder's "CommCliDisplayText(type, text)" record,
// in order with the other stand-ins' calls. Test thread.
#pragma once

// On: shown texts are recorded instead of broadcast, the other broadcasts go where they went;
// off: the frame system installed before is back.
void CommDoubleRecordTexts(bool on);
