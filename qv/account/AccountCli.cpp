// The account client's context, its getters and its reset. The getters that answer "none" also
// serve property contexts made before the client registered its slot (the interface's tests and
// tools): such a context has no account client and knows no feature.
#include "qv/account/AccountCli.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "qv/account/AccountCliInt.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"

using AccountClient::CFeature;
using AccountClient::CUnlockEntry;

namespace {

FAccountCliBroadcast s_broadcast;   // main event context thread; null: FrameMsgBroadcast

AccountCliContext* AccountCliCtxOrNull() {
    return static_cast<AccountCliContext*>(PropGet(PROP_SLOT_ACCOUNT));
}

void* AccountCliContextCreate() {
    return new AccountCliContext;
}

// Destroying the context frees both catalogues with it: no window is left to hear of it.
void AccountCliContextDestroy(void* context) {
    delete static_cast<AccountCliContext*>(context);
}

const CFeature* FindFeature(const AccountCliContext* ctx, uint32_t feature) {
    return ctx ? ctx->features.Find(feature) : nullptr;
}

}   // namespace

AccountCliContext& AccountCliCtx() {
    AccountCliContext* ctx = AccountCliCtxOrNull();
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

void AcctCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
    PropRegisterDestroyProc(PROP_SLOT_ACCOUNT, AccountCliContextDestroy);
}

void AccountCliSetBroadcastProc(FAccountCliBroadcast proc) {
    s_broadcast = proc;
}

void AccountCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

void AccountCliReset() {
    AccountCliContext* ctx = AccountCliCtxOrNull();
    if (!ctx)
        return;
    ctx->features.Release();
    ctx->unlocks.staging = AccountClient::CUnlockSet();
}

uint32_t AccountCliGetFeatureCount(uint32_t feature) {
    const CFeature* found = FindFeature(AccountCliCtxOrNull(), feature);
    return found ? found->total : 0;
}

uint32_t AccountCliGetFeatureAvailable(uint32_t feature) {
    const CFeature* found = FindFeature(AccountCliCtxOrNull(), feature);
    return found && found->used < found->total ? found->total - found->used : 0;
}

const CBitArray* AccountCliGetUnlockBits(const CBitArray** bits) {
    ASSERT(bits);
    return *bits = &AccountCliCtx().unlocks.owned.bits;
}

const CBitArray* AccountCliGetSkillUnlockBits(const CBitArray** bits) {
    ASSERT(bits);
    return *bits = &AccountCliCtx().unlocks.skillBits;
}

uint32_t AccountCliUnlocksComplete() {
    const AccountCliContext* ctx = AccountCliCtxOrNull();
    return ctx ? ctx->unlocks.unlockFlags & 1 : 0;
}

void AccountCliComposeUnlockName(const AccountCliContext& ctx, uint32_t unlockIndex,
                                 uint32_t nameFlags, const char16_t** name, const char16_t** info) {
    ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
    const AccountClient::CUnlockSet& owned = ctx.unlocks.owned;
    if (owned.bits.BitTest(unlockIndex)) {
        const CUnlockEntry* unlock = owned.index.Find(unlockIndex);
        ASSERT_TEXT(unlock, "unlock");
        ItemCliPvpUnlockGetName(unlockIndex, nameFlags, unlock->count,
                                owned.data.Ptr() + unlock->start, name, info);
        return;
    }
    const uint32_t* code = ConstItemPvpGetUnlock(unlockIndex)->modifiers;
    ItemCliPvpUnlockGetName(unlockIndex, nameFlags, ItemCliCodeCount(code), code, name, info);
}

void AccountCliUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, const char16_t** name,
                             const char16_t** info) {
    AccountCliComposeUnlockName(AccountCliCtx(), unlockIndex, nameFlags, name, info);
}
