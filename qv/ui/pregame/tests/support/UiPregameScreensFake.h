// qv/ui/pregame/tests/support/UiPregameScreensFake.h: the pregame frame's sub-screens as a test of
// the frame scripts them. Built, it names its procedures in place of the real screens until
// destroyed; a test may change any of them meanwhile.
#pragma once
#include "qv/ui/pregame/UiPregame.h"

class CUiPregameScreensFake final : public UiPregameScreens {
public:
    CUiPregameScreensFake(FFrameProc loginProc, FFrameProc selectProc, FFrameProc pvpProc)
        : login(loginProc), select(selectProc), pvp(pvpProc) {
        UiPregameSetScreens(this);
    }
    ~CUiPregameScreensFake() { UiPregameSetScreens(nullptr); }
    CUiPregameScreensFake(const CUiPregameScreensFake&) = delete;
    CUiPregameScreensFake& operator=(const CUiPregameScreensFake&) = delete;

    FFrameProc LoginProc() override { return login; }
    FFrameProc SelectProc() override { return select; }
    FFrameProc PvpProc() override { return pvp; }

    FFrameProc login;
    FFrameProc select;
    FFrameProc pvp;
};
