// engine/frame/tests/support/FrameFake.h: the frame system's key bindings and broadcasts as the
// screens' tests script them. Built, it stands in for them until destroyed; `bindings` maps a
// command token to its keys, and each broadcast's id is recorded in `broadcasts`. A test that needs
// more derives and overrides.
#pragma once
#include <map>
#include <vector>

#include "engine/frame/FrameScreens.h"

class CFrameFake : public FrameScreens {
public:
    CFrameFake() { FrameSetScreens(this); }
    virtual ~CFrameFake() { FrameSetScreens(nullptr); }
    CFrameFake(const CFrameFake&) = delete;
    CFrameFake& operator=(const CFrameFake&) = delete;

    uint32_t FrameKeyEnumOsKeys(uint32_t token, uint32_t* enumIndex, uint32_t* osKey) override {
        const auto it = bindings.find(token);
        if (it == bindings.end() || *enumIndex >= it->second.size())
            return 0;
        *osKey = it->second[(*enumIndex)++];
        return 1;
    }
    void FrameMsgBroadcast(uint32_t msgId, void*) override { broadcasts.push_back(msgId); }

    std::vector<uint32_t> broadcasts;
    std::map<uint32_t, std::vector<uint32_t>> bindings;
};
