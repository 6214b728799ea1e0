// qv/ui/game/hud/GmHudScreens.h: the HUD frames as the view's answers to the broadcasts reach
// them: the map label and the match frame. One interface: its program implementation forwards to
// the HUD, the fake of qv/ui/game/hud/tests/support records the calls. Game view thread; the
// installed interface is not owned.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct LabelRequest;

class GmHudScreens {
public:
    // The map label under a control code of a parent, from a label request; the map's own name;
    // every label gone.
    virtual void LabelShow(FrameId parent, uint32_t controlCode, const LabelRequest& request) = 0;
    virtual void LabelShowMapName(FrameId view) = 0;
    virtual void LabelRemoveAll() = 0;
    // The match frame of the view.
    virtual void MatchCreate(FrameId view) = 0;

protected:
    ~GmHudScreens() = default;
};

GmHudScreens& GmHudGetScreens();
// Tests install their fake; null puts the program's HUD back.
void GmHudSetScreens(GmHudScreens* screens);
