// qv/ui/tests/support/UiShellFake.h: the UI shell as the main context's tests script it. Built, it
// stands in until destroyed; each call goes to the stand-in recorder, the start answers
// initializeResult with no device. With no window to close, a run ends as soon as the root frame
// exists unless stayOpen is set. A test that needs more derives and overrides.
#pragma once
#include <cstdint>

#include "engine/event/Event.h"
#include "platform/stub/Stub.h"
#include "qv/ui/UiShell.h"

class CUiShellFake : public UiShellServices {
public:
    CUiShellFake() { UiSetShell(this); }
    virtual ~CUiShellFake() { UiSetShell(nullptr); }
    CUiShellFake(const CUiShellFake&) = delete;
    CUiShellFake& operator=(const CUiShellFake&) = delete;

    uint32_t UiInitialize(HGrDevice* device, const UiStartupSettings*) override {
        StubRecord("UiInitialize");
        *device = nullptr;
        return initializeResult;
    }
    void UiCreateRoot() override {
        StubRecord("UiCreateRoot");
        if (!stayOpen)
            EventQuit();
    }
    void UiDestroy() override { StubRecord("UiDestroy"); }
    void UiSetFrameRateLimit(uint32_t requested) override {
        StubRecordf("UiSetFrameRateLimit", "%u", requested);
    }

    uint32_t initializeResult = 1;
    bool stayOpen = false;
};
