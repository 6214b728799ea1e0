// Stand-ins for the store's pages until they are built: each records its creation and the store
// frame's messages to it (70 to 79, "StoreNavBar(73 1)", "StoreConfirmProc(70 record)") and is an
// empty frame otherwise, so that the store frame's states and links can be followed.
#include <string>

#include "platform/stub/Stub.h"
#include "qv/ui/store/Store.h"

namespace {

// A word travels in the payload itself; a record by its address, which says nothing.
std::string StorePageWord(const void* payload) {
    const auto word = reinterpret_cast<uintptr_t>(payload);
    return word < 0x10000 ? std::to_string(word) : "record";
}

uint32_t StorePageStub(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecord(name);
    else if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < FRAME_MSG_EX + 10)
        StubRecordf(name, "%u %s", hdr->msgId, StorePageWord(payload).c_str());
    return FrameDefProc(hdr, payload, out);
}

// A tile records its creation with its create parameter ("StoreFeatureTile(create 12)").
uint32_t StoreTileStub(const char* name, const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        StubRecordf(name, "create %s", StorePageWord(*static_cast<void* const*>(payload)).c_str());
    return FrameDefProc(hdr, payload, out);
}

}   // namespace

uint32_t StorePhonePage(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StorePageStub("StorePhonePage", hdr, payload, out);
}

uint32_t StorePromoProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StorePageStub("StorePromoProc", hdr, payload, out);
}

uint32_t StoreBrowseProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StorePageStub("StoreBrowseProc", hdr, payload, out);
}

uint32_t StoreFeatureTile(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreTileStub("StoreFeatureTile", hdr, payload, out);
}

uint32_t StoreProductTile(const FrameMsgHdr* hdr, void* payload, void* out) {
    return StoreTileStub("StoreProductTile", hdr, payload, out);
}
