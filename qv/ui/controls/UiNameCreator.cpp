// The least name entry: the product edit box with the name checks on top. The typed text is
// normalised the way the servers store names, so what it reports is what a request would send.
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/CtlEdit.h"
#include "net/services/GmName.h"
#include "qv/ui/controls/UiCtl.h"

namespace {

constexpr uint32_t NAME_CHARS = 20;
constexpr uint32_t TYPED_CHARS = 64;   // room for the white space normalising removes

// The normalised name; 0 when it does not follow the rules.
uint32_t UiNameCreatorRead(FrameId frameId, char16_t name[TYPED_CHARS]) {
    name[0] = 0;
    FrameMsgSend(frameId, CTL_EDIT_MSG_GET_TEXT, FrameMsgWord(TYPED_CHARS), name);
    name[TYPED_CHARS - 1] = 0;
    if (GmNameNormalize(name))
        return 0;
    unsigned cchMin = 0;
    unsigned cchMax = 0;
    GmNameGetCharacterLimits(0, &cchMin, &cchMax);
    const uint32_t length = StrLen(name);
    if (!cchMax)
        cchMax = NAME_CHARS - 1;
    return length >= cchMin && length <= cchMax && length < NAME_CHARS;
}

}   // namespace

uint32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlEditProc;
            break;
        case UI_NAMECREATOR_MSG_GET_NAME: {
            const auto* get = static_cast<const UiNameCreatorGet*>(payload);
            ASSERT_TEXT(get && get->destination && get->maxChars, "get");
            char16_t name[TYPED_CHARS];
            UiNameCreatorRead(hdr->frameId, name);
            StrCopy(get->destination, name, get->maxChars);
            return 0;
        }
        case UI_NAMECREATOR_MSG_IS_VALID: {
            ASSERT(out);
            char16_t name[TYPED_CHARS];
            *static_cast<uint32_t*>(out) = UiNameCreatorRead(hdr->frameId, name);
            return 0;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
