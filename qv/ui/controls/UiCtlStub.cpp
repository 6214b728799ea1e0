// Stand-ins for the product controls not built yet: each records its calls (platform/stub/Stub.h).
// The web link shows its text in a plain text control of its own (child 0), whose notifications
// stay with it, and answers whether its page is available with what a test set (available by
// default).
#include "engine/controls/CtlText.h"
#include "platform/stub/Stub.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiCtl.h"

static uint32_t s_webLinkAvailable = 1;

void UiCtlWebLinkSetAvailableForTest(uint32_t available) {
    s_webLinkAvailable = available;
}

// The web link's text child; true when the message was the text's.
static bool UiCtlStandInText(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, 0, CtlTextProc, nullptr, nullptr);
            *result = 0;
            return true;
        case FRAME_MSG_CONTENT_BUILD:
        case FRAME_MSG_CHILD_NOTIFY:
            *result = 0;
            return true;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            const Vector2 room = {ideal->availW, ideal->availH};
            const FrameId text = FrameGetChild(hdr->frameId, 0);
            *ideal->size = text ? FrameGetIdealSize(text, &room) : Vector2{0, 0};
            *result = 0;
            return true;
        }
        default:
            return false;
    }
}

uint32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    uint32_t result = 0;
    if (UiCtlStandInText(hdr, payload, out, &result))
        return result;
    switch (hdr->msgId) {
        case UI_WEBLINK_MSG_URL:
        case UI_WEBLINK_MSG_QUEST:
        case UI_WEBLINK_MSG_SKILL:
        case UI_WEBLINK_MSG_PROFESSION:
            StubRecordf("UiCtlWebLinkProc", "%u %u", hdr->msgId, FrameMsgValue(payload));
            return 0;
        case UI_WEBLINK_MSG_GUILD:
            StubRecordf("UiCtlWebLinkProc", "%u guild", hdr->msgId);
            return 0;
        case UI_WEBLINK_MSG_MISSION: {
            const auto* mission = static_cast<const UiWebLinkMission*>(payload);
            StubRecordf("UiCtlWebLinkProc", "%u %u %u", hdr->msgId, mission->missionId,
                        mission->mapKind);
            return 0;
        }
        case UI_WEBLINK_MSG_GET_TEXT:
            return FrameMsgSend(FrameGetChild(hdr->frameId, 0), CTLTEXT_MSG_GET_DECODED_TEXT,
                                nullptr, out);
        case UI_WEBLINK_MSG_IS_AVAILABLE:
            *static_cast<uint32_t*>(out) = s_webLinkAvailable;
            return 0;
        case UI_WEBLINK_MSG_SET_TEXT:
            return FrameMsgSend(FrameGetChild(hdr->frameId, 0), CTLTEXT_MSG_SET_CODED_TEXT, payload,
                                nullptr);
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiStandInProc("UiCtlMissionImageProc", hdr, payload, out);
}
