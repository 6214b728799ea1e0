// qv/comm/tests/CommDouble.h: for the tests of the modules that show texts through the comm
// client: each shown text becomes the call recorder's "CommCliDisplayText(type, text)" record,
// in order with the other stand-ins' calls. Test thread.
#pragma once

// On: shown texts are recorded instead of broadcast; off: broadcast again.
void CommDoubleRecordTexts(bool on);
