/*
 * Runs one table of per-slot create and destroy procedures over property contexts and routes slot
 * access to the right context. A thread-local pointer selects the context that PropGet and PropSet
 * use, with a shared default behind it. Procedures have to be registered before PropContextCreate,
 * because a context built earlier never receives their objects.
 */
#include "base/rtl/Prop.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

// Written by the unit initialisers before any other thread exists, read-only afterwards.
struct IPropProcs {
    FPropCreate create[PROP_SLOTS];
    FPropDestroy destroy[PROP_SLOTS];
};

// A function-local static, so a registration made from another unit's static initialiser finds the
// table ready whatever the initialisation order.
static IPropProcs& PropProcs() {
    static IPropProcs s_procs{};
    return s_procs;
}

// Every property function works in this context when the thread has no current one.
static PropContext& PropDefault() {
    static PropContext s_defaultContext{};
    return s_defaultContext;
}

static thread_local PropContext* t_current = nullptr;

static PropContext* GetContextSafe() {
    return t_current ? t_current : &PropDefault();
}

PropContext* PropContextGet() {
    return t_current;
}

void PropContextSet(PropContext* context) {
    t_current = context;
}

PropContext* PropContextCreate(uint32_t flags) {
    auto* context =
        static_cast<PropContext*>(MemAlloc(sizeof(PropContext), MEM_FLAG_ZERO, "base/rtl/prop", 0));
    // Stored inverted, so the zero-initialised default context counts as interactive.
    context->nonInteractive = (flags & PROP_CREATE_INTERACTIVE) ? 0 : 1;

    // The create procedures run inside the new context, so what they read through PropGet is its.
    PropContext* previous = t_current;
    t_current = context;
    if (!(flags & PROP_CREATE_NO_SLOTS)) {
        const IPropProcs& procs = PropProcs();
        // Slots fill in ascending order: a create procedure sees the objects of lower slots, while
        // higher ones are still null.
        for (uint32_t slot = 0; slot < PROP_SLOTS; ++slot) {
            if (procs.create[slot])
                context->slots[slot] = procs.create[slot]();
        }
    }
    t_current = previous;
    return context;
}

static void PropDestroySlots(PropContext* context) {
    const IPropProcs& procs = PropProcs();
    // Descending, so an object goes while the lower slots it may have used at creation still
    // stand.
    for (uint32_t slot = PROP_SLOTS; slot-- > 0;) {
        if (context->slots[slot] && procs.destroy[slot])
            procs.destroy[slot](context->slots[slot]);
        context->slots[slot] = nullptr;
    }
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    PropContext* previous = t_current;
    t_current = context;
    PropDestroySlots(context);
    // A thread that destroys its own current context falls back to the default one instead of
    // keeping a dangling pointer.
    t_current = previous == context ? nullptr : previous;
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

void* PropGet(uint32_t slot) {
    ASSERT(slot < PROP_SLOTS);
    return GetContextSafe()->slots[slot];
}

void PropSet(uint32_t slot, void* object) {
    ASSERT(slot < PROP_SLOTS);
    GetContextSafe()->slots[slot] = object;
}

bool PropIsInteractive() {
    return GetContextSafe()->nonInteractive == 0;
}

bool PropIsDefault() {
    return t_current == nullptr;
}

void PropRegisterCreateProc(uint32_t slot, FPropCreate proc) {
    ASSERT(slot < PROP_SLOTS);
    PropProcs().create[slot] = proc;
}

void PropRegisterDestroyProc(uint32_t slot, FPropDestroy proc) {
    ASSERT(slot < PROP_SLOTS);
    PropProcs().destroy[slot] = proc;
}

void PropShutdownDefault() {
    PropContext* context = GetContextSafe();
    // The calling thread must have no other context current, since the destroy procedures resolve
    // PropGet through t_current.
    ASSERT(context == &PropDefault());
    PropDestroySlots(context);
}
