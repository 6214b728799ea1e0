// qv/item/tests/support/ItemCliViewsFake.h: the modules above the item client as its tests see
// them. Built, it stands in until destroyed; every call is recorded through the stand-in recorder
// ("AvItemCreate" "900,501"), in order with the item client's own stand-ins. A test that needs
// more derives and overrides.
#pragma once
#include "platform/stub/Stub.h"
#include "qv/item/ItemCliViews.h"

class CItemCliViewsFake : public ItemCliViews {
public:
    CItemCliViewsFake() { ItemCliSetViews(this); }
    virtual ~CItemCliViewsFake() { ItemCliSetViews(nullptr); }
    CItemCliViewsFake(const CItemCliViewsFake&) = delete;
    CItemCliViewsFake& operator=(const CItemCliViewsFake&) = delete;

    void AvItemCreate(uint32_t agent, uint32_t itemId) override {
        StubRecordf("AvItemCreate", "%u,%u", agent, itemId);
    }
    void AvItemDestroy(uint32_t agent) override { StubRecordf("AvItemDestroy", "%u", agent); }
    void AvItemReload(uint32_t agent) override { StubRecordf("AvItemReload", "%u", agent); }
    uint32_t AvItemSetOwner(uint32_t agent, uint32_t owner) override {
        StubRecordf("AvItemSetOwner", "%u,%u", agent, owner);
        return 1;
    }
    void AvItemPickedUp(uint32_t itemAgent, uint32_t picker) override {
        StubRecordf("AvItemPickedUp", "%u,%u", itemAgent, picker);
    }
    void AvItemPlayEffect(uint32_t agent, uint32_t toward) override {
        StubRecordf("AvItemPlayEffect", "%u,%u", agent, toward);
    }
    void CpsRefreshItem(uint32_t itemId) override { StubRecordf("CpsRefreshItem", "%u", itemId); }
    // A composite's pieces are its id plus one and plus two.
    void CpsGetManifestFiles(const uint32_t* compositeIds, uint32_t count,
                             TArray<uint32_t>* out) override {
        for (uint32_t i = 0; i < count; ++i) {
            out->Add(compositeIds[i] + 1);
            out->Add(compositeIds[i] + 2);
        }
    }
};
