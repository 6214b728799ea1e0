// base/rtl/Prop.h: property contexts, the per-thread blocks of module-context slots.
// The current context is per thread; a context is used by one thread at a time. Modules register
// their create and destroy procedures before any context exists (unit initialisers).
#pragma once
#include <cstdint>

constexpr uint32_t PROP_SLOTS = 24;

enum : uint32_t {
    PROP_SLOT_RAND = 0,
    PROP_SLOT_TIME = 1,
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3,
    PROP_SLOT_FRAME = 4,   // the frame tree of the event context
    PROP_SLOT_MAP = 5,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILECLI = 8,
    PROP_SLOT_NETMSG = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHAR = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
};

enum : uint32_t {
    PROP_CREATE_INTERACTIVE = 1,
    PROP_CREATE_NO_SLOTS = 2,   // leave every slot null: no create procedure runs
};

struct PropContext {
    void* slots[PROP_SLOTS];
    uint32_t nonInteractive;   // 1 for a context created without PROP_CREATE_INTERACTIVE
};

using FPropCreate = void* (*)();
using FPropDestroy = void (*)(void* object);

PropContext* PropContextGet();
void PropContextSet(PropContext* context);
PropContext* PropContextCreate(uint32_t flags);
void PropContextDestroy(PropContext* context);

// The slot of the calling thread's current context, or of the default context when it has none.
void* PropGet(uint32_t slot);
void PropSet(uint32_t slot, void* object);
bool PropIsInteractive();
bool PropIsDefault();

void PropRegisterCreateProc(uint32_t slot, FPropCreate proc);
void PropRegisterDestroyProc(uint32_t slot, FPropDestroy proc);

// Program exit: destroys the default context's slot objects (slot 23 down to 0, each once).
void PropShutdownDefault();
