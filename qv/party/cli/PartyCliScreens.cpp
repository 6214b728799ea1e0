// The program's implementation of what the screens reach: each call forwards.
#include "qv/party/cli/PartyCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/party/cli/PartyCli.h"

namespace {

// Forwards the screens' calls to the global party client. The leading :: matters: inside the class
// a plain call by the same name would find the override and recurse. The player id and entry
// getters do more than forward: they turn player and slot pointers into plain numbers, so a screen
// needs neither type. The object has no state of its own and serves as the slot's default, which
// the two functions at the end read and replace.
class CPartyCliProgram final : public PartyCliScreens {
public:
    uint32_t PartyCliGetPartyId() override { return ::PartyCliGetPartyId(); }
    bool PartyCliGetMissionModeFlag() override { return ::PartyCliGetMissionModeFlag(); }
    bool PartyCliIsLeader() override { return ::PartyCliIsLeader(); }
    uint32_t PartyCliGetHenchmanCount(uint32_t party) override {
        return ::PartyCliGetHenchmanCount(party);
    }
    uint32_t PartyCliGetHeroCount(uint32_t party) override { return ::PartyCliGetHeroCount(party); }
    bool PartyCliIsEnterRequested() override { return ::PartyCliIsEnterRequested(); }
    bool PartyCliTestFlag100() override { return ::PartyCliTestFlag100(); }
    uint32_t PartyCliGetPlayerCount(uint32_t party) override {
        return ::PartyCliGetPlayerCount(party);
    }
    uint32_t PartyCliGetPlayerId(uint32_t party, uint32_t index) override {
        const PartyPlayer* player = ::PartyCliGetPlayer(party, index);
        return player ? player->playerId : 0;
    }
    // The own party's member slots.
    uint32_t PartyCliGetEntryCount() override {
        // The count is the first index without a slot, so PartyCliGetEntry answers for 0 to count
        // - 1. The slots are walked anew on each call.
        uint32_t count = 0;
        while (::PartyCliGetMemberSlot(0, count))
            ++count;
        return count;
    }
    bool PartyCliGetEntry(uint32_t index, uint32_t* kind, uint32_t* id) override {
        const PartyMemberSlot* slot = ::PartyCliGetMemberSlot(0, index);
        // Past the last slot the outputs are left untouched, so the caller must look at the result
        // before reading them.
        if (!slot)
            return false;
        *kind = slot->isAgent;
        *id = slot->id;
        return true;
    }
    const PartySearchEntry* PartyCliGetSearchParty(uint32_t searchId) override {
        return ::PartyCliGetSearchParty(searchId);
    }
    uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index) override {
        return ::PartyCliFindPlayer(party, playerId, index);
    }
    uint32_t PartyCliIsPlayerReady(uint32_t party, uint32_t playerId) override {
        return ::PartyCliIsPlayerReady(party, playerId);
    }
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
