// The program's implementation of what the screens reach: each call forwards.
#include "qv/mission/MissionCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/mission/MissionCli.h"

namespace {

// Each method bears the name of the free function it calls, so the leading :: is essential:
// without it the call would find the method itself and recurse without end. The class keeps no
// state, so one static instance serves every caller.
class CMissionCliProgram final : public MissionCliScreens {
public:
    uint32_t MissionCliGetMap() override { return ::MissionCliGetMap(); }
    uint32_t MissionCliGetMapId() override { return ::MissionCliGetMapId(); }
    uint32_t MissionCliGetMapFlags() override { return ::MissionCliGetMapFlags(); }
    uint32_t MissionCliGetChapterAccess() override { return ::MissionCliGetChapterAccess(); }
    uint32_t MissionCliGetChapterAccessPvp() override { return ::MissionCliGetChapterAccessPvp(); }
    bool MissionCliIsPvpMode() override { return ::MissionCliIsPvpMode(); }
    uint32_t MissionCliGetMapType() override { return ::MissionCliGetMapType(); }
    uint32_t MissionCliGetMapWorld() override { return ::MissionCliGetMapWorld(); }
    bool MissionCliIsObserver() override { return ::MissionCliIsObserver(); }
    bool MissionCliIsDeveloper() override { return ::MissionCliIsDeveloper(); }
    bool MissionCliIsGameMaster() override { return ::MissionCliIsGameMaster(); }
    bool MissionCliIsSealedDeckMap() override { return ::MissionCliIsSealedDeckMap(); }
    uint32_t MissionCliGetPlayerId() override { return ::MissionCliGetPlayerId(); }
    uint32_t MissionCliGetDistrictLanguage() override { return ::MissionCliGetDistrictLanguage(); }
    bool MissionCliGetChatMapRule() override { return ::MissionCliGetChatMapRule(); }
    uint32_t MissionCliGetPartyCount() override { return ::MissionCliGetPartyCount(); }
    // The array parameter is really a pointer, so the compiler doesn't check the length; supplying
    // eight bytes is up to the caller.
    void MissionCliSelectCharacter(const char16_t* name, const uint8_t data[8]) override {
        ::MissionCliSelectCharacter(name, data);
    }
    // Tokens are added to whatever the array already holds, so pass an empty one for a fresh list.
    void MissionCliEnumTeamTokens(TArray<uint32_t>* tokens) override {
        ::MissionCliEnumTeamTokens(tokens);
    }
    // Here n counts from zero within the token's own parties; past the last one the answer is 0.
    uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t n) override {
        return ::MissionCliTeamGetPartyId(token, n);
    }
    const char16_t* MissionCliPartyGetName(uint32_t party) override {
        return ::MissionCliPartyGetName(party);
    }
    uint32_t MissionCliPartyGetRank(uint32_t party) override {
        return ::MissionCliPartyGetRank(party);
    }
    uint32_t MissionCliPartyGetInfoFlags(uint32_t party) override {
        return ::MissionCliPartyGetInfoFlags(party);
    }
    // In the team code an unknown party answers 7 here, while rank, info flags and colour answer
    // 0.
    uint32_t MissionCliPartyGetValue(uint32_t party) override {
        return ::MissionCliPartyGetValue(party);
    }
    uint32_t MissionCliPartyGetTeamColor(uint32_t party) override {
        return ::MissionCliPartyGetTeamColor(party);
    }
    // The pointer leads into the party's stored guild info and is no copy; null means there is no
    // cape to draw.
    const void* MissionCliPartyGetTabard(uint32_t party) override {
        return ::MissionCliPartyGetTabard(party);
    }
    uint32_t MissionCliGetDistrict() override { return ::MissionCliGetDistrict(); }
    void MissionCliProgressTick(float seconds) override { ::MissionCliProgressTick(seconds); }
    void MissionCliResetChapterAccess() override { ::MissionCliResetChapterAccess(); }
};

// Declared before the slot, which takes a reference to it: statics in one file are initialised in
// the order they are declared.
CMissionCliProgram s_missionCliProgram;
TInterfaceSlot<MissionCliScreens> s_missionCliScreens{s_missionCliProgram};

}   // namespace

// The reference is to whatever is installed at the time of the call. Ask again for each use, since
// one that was kept would miss a later MissionCliSetScreens.
MissionCliScreens& MissionCliGetScreens() {
    return s_missionCliScreens.Get();
}

// The slot does not own the object, so a fake must outlive its installation: pass null before
// destroying it.
void MissionCliSetScreens(MissionCliScreens* screens) {
    s_missionCliScreens.Set(screens);
}
