// qv/ui/game/Gm.h: the game view's start-up call. Entry thread, before the entry point.
#pragma once

// Constructs the game camera with its defaults.
void GmCamConstruct();
