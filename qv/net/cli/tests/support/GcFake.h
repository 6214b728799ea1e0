// qv/net/cli/tests/support/GcFake.h: the client API as the screens' and the main context's tests
// script it. Built, it stands in until destroyed; each answer is a field, each character created,
// each port the network layer started on, each record and text sent is recorded, the store's
// requests in `storeCalls`, and the friends list's requests in `friendCalls` ("status 1",
// "add Char Name 2", "set 7 Name 2", "rename 7 Name": a key by its first byte). A test that needs
// more derives and overrides.
#pragma once
#include <cstdint>
#include <map>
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
    void GcStoreOpen(uint32_t entryCode) override {
        storeCalls.push_back("open " + std::to_string(entryCode));
    }
    void GcStoreGetCatalog() override { storeCalls.push_back("catalog"); }
    void GcStoreGetCatalogAlt() override { storeCalls.push_back("catalog alt"); }
    void GcStoreSetBillingInfo(const uint32_t values[GC_STORE_VALUES],
                               const char16_t* const texts[GC_STORE_BILLING_TEXTS]) override {
        std::string line = "billing";
        for (uint32_t i = 0; i < GC_STORE_VALUES; ++i)
            line += " " + std::to_string(values[i]);
        line += " " + TestNarrow(texts[0]);
        storeCalls.push_back(line);
    }
    void GcStoreLogin(const char16_t* name, const char16_t*) override {
        storeCalls.push_back("login " + TestNarrow(name));
    }
    // The purchase's lines and values, with the card number's last four characters.
    void GcStorePurchase(uint32_t count, const uint32_t* productIds, const uint32_t* quantities,
                         const uint32_t values[GC_STORE_VALUES],
                         const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]) override {
        std::string line = "purchase";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(productIds[i]) + "x" + std::to_string(quantities[i]);
        for (uint32_t i = 0; i < GC_STORE_VALUES; ++i)
            line += " " + std::to_string(values[i]);
        const std::string card = TestNarrow(texts[5]);
        line += " card " + card.substr(card.size() > 4 ? card.size() - 4 : 0);
        storeCalls.push_back(line);
    }
    // "cart 3x1 11x2": the lines.
    void GcStoreQueryCart(uint32_t count, const uint32_t* productIds,
                          const uint32_t* quantities) override {
        std::string line = "cart";
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(productIds[i]) + "x" + std::to_string(quantities[i]);
        storeCalls.push_back(line);
    }
    void GcStoreClose() override { storeCalls.push_back("close"); }
    uint64_t GcGetAccessMaskA(int) override { return accessMaskA; }
    uint64_t GcGetAccessMaskB(int) override { return accessMaskB; }
    uint32_t GcGetProductCount(uint32_t productId) override {
        const auto it = products.find(productId);
        return it == products.end() ? 0 : it->second;
    }

    int activeCharacter = 1;
    int32_t territory = 0;
    std::vector<std::u16string> created;
    bool startResult = true;
    std::vector<uint32_t> startedPorts;
    std::vector<std::vector<uint8_t>> gameRecords;
    std::vector<std::u16string> texts;
    std::vector<std::string> friendCalls;
    uint32_t accountTerritory = 0;
    // "open 5", "catalog", "purchase 2x1 0 3 0 0 0 card 1111"
    std::vector<std::string> storeCalls;
    uint64_t accessMaskA = 0, accessMaskB = 0;
    std::map<uint32_t, uint32_t> products;   // owned count by product key
};
