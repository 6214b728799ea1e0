#include "qv/char/cli/tests/support/CharCliFake.h"

#include <algorithm>

namespace {

std::string Words(std::initializer_list<std::string> words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

std::string N(uint32_t value) {
    return std::to_string(value);
}

std::string Point(const AgentPoint& point) {
    return std::to_string(point.x) + "," + std::to_string(point.y) + "," +
           std::to_string(point.plane);
}

}   // namespace

CCharCliFake::CCharCliFake() {
    CharCliSetScreens(this);
}

CCharCliFake::~CCharCliFake() {
    CharCliSetScreens(nullptr);
}

// The agent and slot are ignored, and both outputs are written even when the answer is false.
bool CCharCliFake::CharCliSkillBarGet(uint32_t, uint32_t, uint32_t* skillOut, uint32_t* copy) {
    *skillOut = skill;
    *copy = 0;
    return skill != 0;
}

uint32_t CCharCliFake::CharCliTestTarget(uint32_t, uint32_t targetAgent) {
    return std::find(fitting.begin(), fitting.end(), targetAgent) != fitting.end() ? 1 : 0;
}

uint32_t CCharCliFake::CharCliUseSkill(uint32_t agent, uint32_t hotKey, uint32_t target,
                                       uint32_t call) {
    calls.push_back(Words({"use", N(agent), N(hotKey), N(target), N(call)}));
    return useResult;
}

// The name must be non-null and end in 0, since its length is measured first. Each unit is then
// narrowed to one char, so only ASCII names are recorded unchanged.
void CCharCliFake::CharCliVote(const char16_t* name, uint32_t reason) {
    calls.push_back(Words(
        {"vote", std::string(name, name + std::char_traits<char16_t>::length(name)), N(reason)}));
}

uint32_t CCharCliFake::CharCliPlayerGetAgent(uint32_t player) {
    auto found = playerAgents.find(player);
    return found == playerAgents.end() ? 0 : found->second;
}

void CCharCliFake::CharCliGoTo(const AgentPoint& point) {
    calls.push_back("go to " + Point(point));
}

void CCharCliFake::CharCliSteer(const float direction[2], float scale, int32_t a, int32_t b,
                                uint32_t send) {
    calls.push_back(
        Words({"steer", std::to_string(direction[0] * scale), std::to_string(direction[1] * scale),
               std::to_string(a), std::to_string(b), N(send)}));
}

void CCharCliFake::CharCliTurn(float rotation) {
    calls.push_back("turn " + std::to_string(rotation));
}

uint32_t CCharCliFake::CharCliMove(const float direction[2]) {
    moveDirection[0] = direction[0];
    moveDirection[1] = direction[1];
    return 0;
}

void CCharCliFake::CharCliGetMoveDirection(float out[2]) {
    out[0] = moveDirection[0];
    out[1] = moveDirection[1];
}

void CCharCliFake::CharCliSyncPosition() {
    calls.push_back("sync");
}

void CCharCliFake::CharCliSendMoveTo(const AgentPoint& point) {
    calls.push_back("move to " + Point(point));
}
