// qv/ui/game/view/GmPointerInt.h: the frame message and the notify data the game view's pointer,
// selection and drop handling read. It reaches the modules around it through their interfaces.
// Private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmViewInt.h"

// Frame message 16: the analog stick's walk vector and rotation rate.
enum : uint32_t {
    GM_VIEW_MSG_ANALOG = 16,
};
struct GmViewAnalog {
    Vector2 walk;
    Vector2 rotation;
};

// Notify data of a party frame torn off (notify 7 of codes 89 and 134): the party and the
// rectangle of its entry.
struct GmViewPartyTearOff {
    uint32_t party;
    RectF rect;
};
// Notify data of the stack split prompts (106, 107) and the start menu's placements (110, 114 to
// 130).
struct GmViewItemQuantity {
    uint32_t item;
    uint32_t quantity;
};
struct GmViewShortcutPlace {
    uint32_t item;
    const void* placement;
};
