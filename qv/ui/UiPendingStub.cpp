// Stand-ins of the shell's neighbours that are not built yet (see UiPendingStub.h): the least
// each must do for the UI to come up. Main event context thread.
#include "qv/ui/UiPendingStub.h"

#include "engine/frame/Frame.h"
#include "engine/text/Text.h"

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    return TextEncodeParams(1635, 1, seconds, 0);
}
