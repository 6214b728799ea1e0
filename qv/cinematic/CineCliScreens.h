// qv/cinematic/CineCliScreens.h: the cinematic client as the game's screens reach it. One
// interface: its program implementation forwards to the client, the fake of
// qv/cinematic/tests/support scripts the answers. Game view thread; the installed interface is
// not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

class CineCliScreens {
public:
    // The running cinematic's camera; flags are CineCliUpdate's (qv/cinematic/CineCli.h).
    virtual void CineCliUpdate(float elapsed, Vector3* position, Vector3* lookAt, float* fov,
                               uint32_t* flags) = 0;
    // The letterbox's skip button: the skip request while a script exists.
    virtual void CineCliRequestSkip() = 0;

protected:
    ~CineCliScreens() = default;
};

CineCliScreens& CineCliGetScreens();
// Tests install their fake; null puts the program's client back.
void CineCliSetScreens(CineCliScreens* screens);
