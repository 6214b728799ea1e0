// The character's reads that the status bars and the target frame make of its view.
#include "base/rtl/Assert.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvInt.h"

uint32_t AvCharGetTeamColor(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT_TEXT(view, "agent");
    return view->m_data->teamColor;
}

uint32_t AvCharGetStance(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT_TEXT(view, "agent");
    return view->m_stance;
}
