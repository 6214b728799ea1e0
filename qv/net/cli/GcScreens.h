// qv/net/cli/GcScreens.h: the client API as the game's screens and the main context reach it. One
// interface: its program implementation forwards, the fake of qv/net/cli/tests/support scripts the
// answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "qv/net/cli/GcStore.h"

class GcScreens {
public:
    // Whether the authentication connection is ready for the current character.
    virtual int GcHasActiveCharacter() = 0;
    virtual int32_t GcGetTerritory() = 0;
    // Asks the authentication server to create the named character.
    virtual void GcCreateCharacter(const char16_t* name) = 0;
    // Starts the network layer on the file client's port; false: the program must end.
    virtual bool GcInitialize(uint32_t port) = 0;
    // The comm client's: a record for the game server (dropped while the game connection is
    // closed), a text for the authentication server.
    virtual void GcSendGame(const void* record, uint32_t bytes) = 0;
    virtual void GcSendText(const char16_t* text) = 0;
    // The friends list's: the player's status, a friend added by the names, another category or
    // a new name for one by its key (GC_ID_BYTES).
    virtual void GcSetPlayerStatus(uint32_t status) = 0;
    virtual void GcFriendAdd(const char16_t* characterName, const char16_t* friendName,
                             uint32_t type) = 0;
    virtual void GcFriendSetType(const uint8_t* friendId, const char16_t* name, uint32_t type) = 0;
    virtual void GcFriendRename(const uint8_t* friendId, const char16_t* newName) = 0;
    // The territory of the account (the district selector's).
    virtual uint32_t GcGetAccountTerritory() = 0;
    // The store's: its requests (GcStore.h say what each sends) and the account data of the login
    // that its purchase rules read (GcApi.h).
    virtual void GcStoreOpen(uint32_t entryCode) = 0;
    virtual void GcStoreGetCatalog() = 0;
    virtual void GcStoreGetCatalogAlt() = 0;
    virtual void GcStoreSetBillingInfo(const uint32_t values[GC_STORE_VALUES],
                                       const char16_t* const texts[GC_STORE_BILLING_TEXTS]) = 0;
    virtual void GcStoreLogin(const char16_t* name, const char16_t* password) = 0;
    virtual void GcStorePurchase(uint32_t count, const uint32_t* productIds,
                                 const uint32_t* quantities, const uint32_t values[GC_STORE_VALUES],
                                 const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]) = 0;
    // The subtotal of count <= GC_STORE_ARRAY_MAX lines {product id, quantity}, with the card
    // types the cart may be paid with.
    virtual void GcStoreQueryCart(uint32_t count, const uint32_t* productIds,
                                  const uint32_t* quantities) = 0;
    virtual void GcStoreClose() = 0;
    virtual uint64_t GcGetAccessMaskA(int widened) = 0;
    virtual uint64_t GcGetAccessMaskB(int widened) = 0;
    virtual uint32_t GcGetProductCount(uint32_t productId) = 0;

protected:
    ~GcScreens() = default;
};

GcScreens& GcGetScreens();
// Tests install their fake; null puts the program's client back.
void GcSetScreens(GcScreens* screens);
