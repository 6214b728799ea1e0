// qv/ui/store/tests/StoreTestSupport.h: the store's broadcasts as its tests read them: each one
// recorded as a line ("added 7", "removed -1", "count 7 2", "loaded 193159", "select 1",
// "show 73", "other <id>") and,
// with `deliver`, handed on to the frames registered for it.
#pragma once
#include <string>
#include <vector>

#include "engine/frame/tests/support/FrameFake.h"
#include "qv/ui/store/StoreMsg.h"

class CStoreBroadcasts : public CFrameFake {
public:
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        CFrameFake::FrameMsgBroadcast(msgId, payload);
        if (deliver)
            ::FrameMsgBroadcast(msgId, payload, nullptr);
        switch (msgId) {
            case STORE_MSG_CART_ADDED:
                Add("added", FrameBroadcastRead<STORE_MSG_CART_ADDED>(payload));
                break;
            case STORE_MSG_CART_REMOVED:
                Add("removed", FrameBroadcastRead<STORE_MSG_CART_REMOVED>(payload));
                break;
            case STORE_MSG_CART_COUNT: {
                const auto* count = FrameBroadcastRead<STORE_MSG_CART_COUNT>(payload);
                lines.push_back("count " + std::to_string(count->index) + " " +
                                std::to_string(count->count));
                break;
            }
            case STORE_MSG_FILE_LOADED:
                Add("loaded", FrameBroadcastRead<STORE_MSG_FILE_LOADED>(payload));
                break;
            case STORE_MSG_SELECT_CATEGORY:
                Add("select", FrameBroadcastRead<STORE_MSG_SELECT_CATEGORY>(payload));
                break;
            case STORE_MSG_SHOW_ITEM:
                Add("show", FrameBroadcastRead<STORE_MSG_SHOW_ITEM>(payload));
                break;
            default:
                Add("other", msgId);
                break;
        }
    }
    void Add(const char* what, uint32_t value) {
        lines.push_back(std::string(what) + " " + std::to_string(int32_t(value)));
    }

    std::vector<std::string> lines;
    bool deliver = false;   // the broadcasts also reach the registered frames
};
