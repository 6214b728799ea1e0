// qv/char/cli/tests/support/CharCliFake.h: the character client as the screens' tests script it.
// Built, it stands in for the client until destroyed; each answer is a field, each call that
// changes something is recorded in `calls` ("use 5 2 40 0"). A test that needs more derives and
// overrides.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "qv/char/cli/CharCliScreens.h"

class CCharCliFake : public CharCliScreens {
public:
    CCharCliFake();
    virtual ~CCharCliFake();
    CCharCliFake(const CCharCliFake&) = delete;
    CCharCliFake& operator=(const CCharCliFake&) = delete;

    uint32_t CharCliAgentGetControlled() override { return controlled; }
    // Every slot holds `skill`; 0 is an empty slot.
    bool CharCliSkillBarGet(uint32_t agent, uint32_t hotKey, uint32_t* skill,
                            uint32_t* copy) override;
    uint32_t CharCliTestTarget(uint32_t targetType, uint32_t targetAgent) override;
    uint32_t CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                             uint32_t call) override;
    void CharCliVote(const char16_t* name, uint32_t reason) override;
    uint32_t CharCliPlayerGetAgent(uint32_t player) override;
    void CharCliGoTo(const AgentPoint& point) override;
    void CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                      uint32_t send) override;
    void CharCliTurn(float rotation) override;
    uint32_t CharCliMove(const float direction[2]) override;
    void CharCliGetMoveDirection(float out[2]) override;
    uint32_t CharCliIsHalted() override { return halted; }
    void CharCliSyncPosition() override;
    void CharCliSendMoveTo(const AgentPoint& point) override;

    uint32_t controlled = 0;
    uint32_t skill = 0;
    std::vector<uint32_t> fitting;   // the agents every skill's target kind suits
    uint32_t useResult = 0;
    std::map<uint32_t, uint32_t> playerAgents;
    float moveDirection[2] = {1, 0};
    uint32_t halted = 0;
    std::vector<std::string> calls;
};
