// The program's implementation of what the screens reach: each call forwards.
#include "qv/net/cli/GcScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcSrv.h"
#include "qv/net/cli/GcStore.h"

namespace {

// Puts one replaceable interface between the screens and the client's network functions. A
// stateless object implements it by forwarding to the free functions of the same names, and a slot
// holds the implementation in force, with this object as its default. GcSendGame is the exception
// to plain forwarding: it looks up the game connection itself.
class CGcProgram final : public GcScreens {
public:
    // The leading :: is needed here and below: without it the member hides the free function and
    // would call itself without end.
    int GcHasActiveCharacter() override { return ::GcHasActiveCharacter(); }
    int32_t GcGetTerritory() override { return ::GcGetTerritory(); }
    void GcCreateCharacter(const char16_t* name) override { ::GcCreateCharacter(name); }
    bool GcInitialize(uint32_t port) override { return ::GcInitialize(port); }
    void GcSendGame(const void* record, uint32_t bytes) override {
        // Asked for on every call, since the pointer becomes null when the connection closes.
        // Without a connection the record is dropped and the caller isn't told. MsgConnSend takes
        // the size before the record.
        if (MsgConn* conn = GcGameGetConnection())
            MsgConnSend(conn, bytes, record);
    }
    void GcSendText(const char16_t* text) override { ::GcSendText(text); }
    void GcSetPlayerStatus(uint32_t status) override { ::GcSetPlayerStatus(status); }
    void GcFriendAdd(const char16_t* characterName, const char16_t* friendName,
                     uint32_t type) override {
        ::GcFriendAdd(characterName, friendName, type);
    }
    void GcFriendSetType(const uint8_t* friendId, const char16_t* name, uint32_t type) override {
        ::GcFriendSetType(friendId, name, type);
    }
    void GcFriendRename(const uint8_t* friendId, const char16_t* newName) override {
        ::GcFriendRename(friendId, newName);
    }
    uint32_t GcGetAccountTerritory() override { return ::GcGetAccountTerritory(); }
    void GcStoreOpen(uint32_t entryCode) override { ::GcStoreOpen(entryCode); }
    void GcStoreGetCatalog() override { ::GcStoreGetCatalog(); }
    void GcStoreGetCatalogAlt() override { ::GcStoreGetCatalogAlt(); }
    // Array parameters are plain pointers in C++, so the compiler doesn't check the sizes; the
    // caller must supply that many entries.
    void GcStoreSetBillingInfo(const uint32_t values[GC_STORE_VALUES],
                               const char16_t* const texts[GC_STORE_BILLING_TEXTS]) override {
        ::GcStoreSetBillingInfo(values, texts);
    }
    void GcStoreLogin(const char16_t* name, const char16_t* password) override {
        ::GcStoreLogin(name, password);
    }
    void GcStorePurchase(uint32_t count, const uint32_t* productIds, const uint32_t* quantities,
                         const uint32_t values[GC_STORE_VALUES],
                         const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]) override {
        ::GcStorePurchase(count, productIds, quantities, values, texts);
    }
    void GcStoreQueryCart(uint32_t count, const uint32_t* productIds,
                          const uint32_t* quantities) override {
        ::GcStoreQueryCart(count, productIds, quantities);
    }
    void GcStoreClose() override { ::GcStoreClose(); }
    uint64_t GcGetAccessMaskA(int widened) override { return ::GcGetAccessMaskA(widened); }
    uint64_t GcGetAccessMaskB(int widened) override { return ::GcGetAccessMaskB(widened); }
    uint32_t GcGetProductCount(uint32_t productId) override {
        return ::GcGetProductCount(productId);
    }
};

// Must stay above the slot: objects in one source file are initialised in order, and the slot is
// built from this one.
CGcProgram s_gcProgram;
TInterfaceSlot<GcScreens> s_gcScreens{s_gcProgram};

}   // namespace

// Fetch it anew rather than keeping the reference, which would still name the old implementation
// after GcSetScreens.
GcScreens& GcGetScreens() {
    return s_gcScreens.Get();
}

// The slot doesn't own the object, so a fake must be taken out again, by passing null, before it
// is destroyed.
void GcSetScreens(GcScreens* screens) {
    s_gcScreens.Set(screens);
}
