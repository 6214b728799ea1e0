// qv/cinematic/tests/support/CineCliFake.h: the cinematic client as the screens' tests script
// it. Built, it stands in for the client until destroyed; each frame of the running cinematic
// answers the fields, and skip requests are counted. A test that needs more derives and overrides.
#pragma once

#include "qv/cinematic/CineCliScreens.h"

class CCineCliFake : public CineCliScreens {
public:
    CCineCliFake() { CineCliSetScreens(this); }
    virtual ~CCineCliFake() { CineCliSetScreens(nullptr); }
    CCineCliFake(const CCineCliFake&) = delete;
    CCineCliFake& operator=(const CCineCliFake&) = delete;

    void CineCliUpdate(float, Vector3* position, Vector3* lookAt, float* fovOut,
                       uint32_t* flagsOut) override {
        *position = eye;
        *lookAt = target;
        *fovOut = fov;
        *flagsOut = flags;
    }
    void CineCliRequestSkip() override { ++skipRequests; }

    Vector3 eye = {0, 0, 0};
    Vector3 target = {0, 0, 1};
    float fov = 1;
    uint32_t flags = 0;
    uint32_t skipRequests = 0;
};
