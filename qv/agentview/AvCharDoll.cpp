// What the agent windows read of a character's view: a body of its own for the dolls, built as the
// view's was and wearing what the view's wears (so that dressing a doll never changes the
// character in the world), and its class flag that the world actions ask for.
#include "qv/agentview/Av.h"
#include "qv/agentview/AvInt.h"

void AvCharCloneModel(uint32_t agent, HHandle* model, HHandle* composite) {
    *model = nullptr;
    *composite = nullptr;
    const CharView* view = AvManagerFindChar(agent);
    if (!view || !view->m_composite)
        return;
    float scale = 1.0f;
    *composite =
        AvOuter().CpsCreateBody(agent, view->m_classId, view->m_playerId,
                                (view->m_viewFlags & CHAR_VIEW_OWN) != 0, {0, 0, 0}, model, &scale);
    if (!*composite) {
        HandleReleaseAndClear(model);
        return;
    }
    for (uint32_t slot = 0; slot < AV_CHAR_EQUIP_SLOTS; ++slot)
        if (const uint32_t worn = AvOuter().CpsGetSlotItem(view->m_composite, slot))
            AvOuter().CpsResolveSlot(*composite, slot, worn, 0);
}

uint32_t AvCharTestClassFlag(uint32_t agent) {
    const CharView* view = AvManagerFindChar(agent);
    return view && (AvCharClassInfo(view->m_classId).flags & 0x10) ? 1 : 0;
}
