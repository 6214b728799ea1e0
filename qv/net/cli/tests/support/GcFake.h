// qv/net/cli/tests/support/GcFake.h: the client API as the screens' and the main context's tests
// script it. Built, it stands in until destroyed; each answer is a field, each character created,
// each port the network layer started on, each record and text sent is recorded, and the friends
// list's requests in `friendCalls` ("status 1", "add Char Name 2", "set 7 Name 2", "rename 7 Name":
// a key by its first byte). A test that needs more derives and overrides.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "qv/net/cli/GcScreens.h"

class CGcFake : public GcScreens {
public:
    CGcFake() { GcSetScreens(this); }
    virtual ~CGcFake() { GcSetScreens(nullptr); }
    CGcFake(const CGcFake&) = delete;
    CGcFake& operator=(const CGcFake&) = delete;

    int GcHasActiveCharacter() override { return activeCharacter; }
    int32_t GcGetTerritory() override { return territory; }
    void GcCreateCharacter(const char16_t* name) override { created.emplace_back(name); }
    bool GcInitialize(uint32_t port) override {
        startedPorts.push_back(port);
        return startResult;
    }
    void GcSendGame(const void* record, uint32_t bytes) override {
        const auto* bytesOf = static_cast<const uint8_t*>(record);
        gameRecords.emplace_back(bytesOf, bytesOf + bytes);
    }
    void GcSendText(const char16_t* text) override { texts.emplace_back(text); }
    void GcSetPlayerStatus(uint32_t status) override {
        friendCalls.push_back("status " + std::to_string(status));
    }
    void GcFriendAdd(const char16_t* characterName, const char16_t* friendName,
                     uint32_t type) override {
        friendCalls.push_back("add " + TestNarrow(characterName) + " " + TestNarrow(friendName) +
                              " " + std::to_string(type));
    }
    void GcFriendSetType(const uint8_t* friendId, const char16_t* name, uint32_t type) override {
        friendCalls.push_back("set " + std::to_string(friendId[0]) + " " + TestNarrow(name) + " " +
                              std::to_string(type));
    }
    void GcFriendRename(const uint8_t* friendId, const char16_t* newName) override {
        friendCalls.push_back("rename " + std::to_string(friendId[0]) + " " + TestNarrow(newName));
    }
    uint32_t GcGetAccountTerritory() override { return accountTerritory; }

    int activeCharacter = 1;
    int32_t territory = 0;
    std::vector<std::u16string> created;
    bool startResult = true;
    std::vector<uint32_t> startedPorts;
    std::vector<std::vector<uint8_t>> gameRecords;
    std::vector<std::u16string> texts;
    std::vector<std::string> friendCalls;
    uint32_t accountTerritory = 0;
};
