// The program's implementation of what the screens reach: each call forwards.
#include "qv/party/cli/PartyCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/party/cli/PartyCli.h"

namespace {

class CPartyCliProgram final : public PartyCliScreens {
public:
    uint32_t PartyCliGetPartyId() override { return ::PartyCliGetPartyId(); }
    bool PartyCliGetMissionModeFlag() override { return ::PartyCliGetMissionModeFlag(); }
    bool PartyCliIsLeader() override { return ::PartyCliIsLeader(); }
    bool PartyCliIsEnterRequested() override { return ::PartyCliIsEnterRequested(); }
    bool PartyCliTestFlag100() override { return ::PartyCliTestFlag100(); }
};

CPartyCliProgram s_partyCliProgram;
TInterfaceSlot<PartyCliScreens> s_partyCliScreens{s_partyCliProgram};

}   // namespace

PartyCliScreens& PartyCliGetScreens() {
    return s_partyCliScreens.Get();
}

void PartyCliSetScreens(PartyCliScreens* screens) {
    s_partyCliScreens.Set(screens);
}
