// The small controls every store page shares.
#include "qv/ui/store/Store.h"

namespace {
// Characters the store's servers take for markup: they never reach an edit field.
bool StoreFilteredChar(char16_t ch) {
    return ch == u'<' || ch == u'>';
}
}   // namespace

uint32_t StoreInputFilterProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR &&
        StoreFilteredChar(static_cast<const FrameMsgChar*>(payload)->ch))
        return 0;
    return FrameMsgCallBase(hdr, payload, out);
}
