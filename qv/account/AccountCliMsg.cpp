// The account client's messages on the game channel (server to client only): the stubs unpack
// a record, check the server's word and update the context. Every stub consumes its message.
// Refused and logged (severity 2, with the operation's name), the message dropped: an account
// flag index from 256 up, a skill id from 4096 up (the bit arrays' sizes), a PvP unlock index from
// 390 up (the unlock table's rows), and a removal of an owned unlock entry that has no index
// entry.
//
// Unlock entries: s2c 25 owns one entry at once; s2c 26 fills a staging set that s2c 27 puts in
// place of the owned one whole. Both keep the index sorted by unlock index, each entry pointing at
// its code words in the data array: a code of the same length overwrites its words in place,
// another length is appended and the entry repointed (the old words stay unreferenced until the
// next commit replaces the array).
#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/game/GcGameChannel.h"
#include "net/msg/MsgChannel.h"
#include "qv/account/AccountCliInt.h"
#include "qv/const/Const.h"
#include "qv/net/cli/GcConn.h"

using AccountClient::ACCOUNT_FLAG_BITS;
using AccountClient::ACCOUNT_SKILL_BITS;
using AccountClient::CFeature;
using AccountClient::CUnlockEntry;
using AccountClient::CUnlockSet;

namespace {

constexpr uint32_t FLAG_WORDS = ACCOUNT_FLAG_BITS / 32;
constexpr uint32_t SKILL_WORDS = ACCOUNT_SKILL_BITS / 32;
constexpr uint32_t UNLOCK_CODE_WORDS = 64;
constexpr uint32_t TEXT_CHARS = 122;

using Broadcast = FrameBroadcastVia<AccountCliBroadcast>;

struct MsgWord {
    uint32_t id, value;
};
struct MsgFeature {
    uint32_t id, feature, total, used;
};
struct MsgText {
    uint32_t id;
    char16_t text[TEXT_CHARS];
};
struct MsgFlagSet {
    uint32_t id, index, value, value1, value2, quiet;
};
template <uint32_t N>
struct MsgWords {
    uint32_t id, count, words[N];
};
struct MsgUnlock {
    uint32_t id, unlockIndex, quiet, count, words[UNLOCK_CODE_WORDS];
};
struct MsgUnlockStage {
    uint32_t id, unlockIndex, count, words[UNLOCK_CODE_WORDS];
};
struct MsgSkillSet {
    uint32_t id, skill, quiet;
};

bool Check(bool ok, const char* operation, const char* what, uint32_t value) {
    if (!ok)
        LogMsg(2, "%s: %s %u refused", operation, what, value);
    return ok;
}

void OwnEntry(CUnlockSet& set, uint32_t unlockIndex, const uint32_t* words, uint32_t count) {
    set.bits.BitSet(unlockIndex);
    uint32_t position = 0;
    CUnlockEntry* entry = set.index.Find(unlockIndex, &position);
    if (entry && entry->count == count) {
        std::copy(words, words + count, set.data.Ptr() + entry->start);
        return;
    }
    if (!entry)
        entry = set.index.Insert(unlockIndex, position);
    entry->start = set.data.Count();
    entry->count = count;
    set.data.Append(words, count);
}

// ---- Stubs ----

int OnFeature(const void* record, void*) {
    const auto& msg = *static_cast<const MsgFeature*>(record);
    TArray<CFeature>& features = AccountCliCtx().features;
    uint32_t position = 0;
    CFeature* found = features.Find(msg.feature, &position);
    if (!found)
        found = features.Insert(msg.feature, position);
    found->total = msg.total;
    found->used = msg.used;
    Broadcast::Send<ACCOUNT_UI_MSG_FEATURE>({msg.feature, msg.total, msg.used});
    return 1;
}

int OnFlagClear(const void* record, void*) {
    const uint32_t index = static_cast<const MsgWord*>(record)->value;
    if (Check(index < ACCOUNT_FLAG_BITS, "AccountCliFlagClear", "bit", index)) {
        AccountCliCtx().unlocks.accountBits.BitClear(index);
        Broadcast::Send<ACCOUNT_UI_MSG_FLAG_CLEARED>(index);
    }
    return 1;
}

int OnUnlockRemove(const void* record, void*) {
    const uint32_t unlockIndex = static_cast<const MsgWord*>(record)->value;
    CUnlockSet& owned = AccountCliCtx().unlocks.owned;
    if (!owned.bits.BitTest(unlockIndex))
        return 1;   // not owned: nothing to remove
    uint32_t position = 0;
    if (!Check(owned.index.Find(unlockIndex, &position), "AccountCliUnlockRemove",
               "unlock without its entry", unlockIndex))
        return 1;
    owned.bits.BitClear(unlockIndex);
    owned.index.Delete(position);   // its code words stay in the data array
    Broadcast::Send<ACCOUNT_UI_MSG_UNLOCK_REMOVED>(unlockIndex);
    return 1;
}

int OnSkillClear(const void* record, void*) {
    const uint32_t skill = static_cast<const MsgWord*>(record)->value;
    if (Check(skill < ACCOUNT_SKILL_BITS, "AccountCliSkillClear", "bit", skill)) {
        AccountCliCtx().unlocks.skillBits.BitClear(skill);
        Broadcast::Send<ACCOUNT_UI_MSG_SKILL_CLEARED>(skill);
    }
    return 1;
}

int OnText(const void* record, void*) {
    const auto& msg = *static_cast<const MsgText*>(record);
    Broadcast::Send<ACCOUNT_UI_MSG_TEXT>(msg.text);
    return 1;
}

int OnFlagSet(const void* record, void*) {
    const auto& msg = *static_cast<const MsgFlagSet*>(record);
    if (!Check(msg.index < ACCOUNT_FLAG_BITS, "AccountCliFlagSet", "bit", msg.index))
        return 1;
    AccountCliCtx().unlocks.accountBits.BitSet(msg.index);
    if (!msg.quiet)
        Broadcast::Send<ACCOUNT_UI_MSG_UNLOCK_HERO>(
            {msg.index, {msg.value, msg.value1, msg.value2}});
    return 1;
}

// The channel holds the count to the definition's maximum, which the bit arrays' sizes equal.
template <uint32_t N>
void SetWords(CBitArray& bits, const MsgWords<N>& msg) {
    static_assert(N * sizeof(uint32_t) == sizeof(msg.words));
    bits.Assign(msg.words, std::min(msg.count, N));
}

int OnFlags(const void* record, void*) {
    SetWords(AccountCliCtx().unlocks.accountBits,
             *static_cast<const MsgWords<FLAG_WORDS>*>(record));
    Broadcast::Send<ACCOUNT_UI_MSG_FLAGS>();
    return 1;
}

int OnUnlock(const void* record, void*) {
    const auto& msg = *static_cast<const MsgUnlock*>(record);
    if (!Check(msg.unlockIndex < ITEM_PVP_UNLOCK_COUNT, "AccountCliUnlockOwn", "unlock index",
               msg.unlockIndex))
        return 1;
    AccountCliContext& ctx = AccountCliCtx();
    OwnEntry(ctx.unlocks.owned, msg.unlockIndex, msg.words, std::min(msg.count, UNLOCK_CODE_WORDS));
    if (msg.quiet)
        return 1;
    const char16_t* name = nullptr;
    const char16_t* info = nullptr;
    AccountCliComposeUnlockName(ctx, msg.unlockIndex, 1, &name, &info);
    Broadcast::Send<ACCOUNT_UI_MSG_UNLOCK_PVP>(
        {msg.unlockIndex, name, info, ConstItemPvpGetUnlock(msg.unlockIndex)->value});
    return 1;
}

int OnUnlockStage(const void* record, void*) {
    const auto& msg = *static_cast<const MsgUnlockStage*>(record);
    if (!Check(msg.unlockIndex < ITEM_PVP_UNLOCK_COUNT, "AccountCliUnlockStage", "unlock index",
               msg.unlockIndex))
        return 1;
    OwnEntry(AccountCliCtx().unlocks.staging, msg.unlockIndex, msg.words,
             std::min(msg.count, UNLOCK_CODE_WORDS));
    return 1;
}

int OnUnlockCommit(const void*, void*) {
    AccountClient::CUnlocks& unlocks = AccountCliCtx().unlocks;
    unlocks.owned = std::move(unlocks.staging);
    unlocks.staging = CUnlockSet();
    unlocks.unlockFlags |= 1;
    Broadcast::Send<ACCOUNT_UI_MSG_UNLOCKS>();
    return 1;
}

int OnSkillSet(const void* record, void*) {
    const auto& msg = *static_cast<const MsgSkillSet*>(record);
    if (!Check(msg.skill < ACCOUNT_SKILL_BITS, "AccountCliSkillSet", "bit", msg.skill))
        return 1;
    AccountCliCtx().unlocks.skillBits.BitSet(msg.skill);
    if (!msg.quiet)
        Broadcast::Send<ACCOUNT_UI_MSG_UNLOCK_SKILL>({msg.skill, 0});
    return 1;
}

int OnSkills(const void* record, void*) {
    SetWords(AccountCliCtx().unlocks.skillBits, *static_cast<const MsgWords<SKILL_WORDS>*>(record));
    Broadcast::Send<ACCOUNT_UI_MSG_SKILLS>();
    return 1;
}

const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(ACCOUNT_MSG_FEATURE, OnFeature),
    MSG_RECV_ENTRY(ACCOUNT_MSG_FLAG_CLEAR, OnFlagClear),
    MSG_RECV_ENTRY(ACCOUNT_MSG_UNLOCK_REMOVE, OnUnlockRemove),
    MSG_RECV_ENTRY(ACCOUNT_MSG_SKILL_CLEAR, OnSkillClear),
    MSG_RECV_ENTRY(ACCOUNT_MSG_TEXT, OnText),
    MSG_RECV_ENTRY(ACCOUNT_MSG_FLAG_SET, OnFlagSet),
    MSG_RECV_ENTRY(ACCOUNT_MSG_FLAGS, OnFlags),
    MSG_RECV_ENTRY(ACCOUNT_MSG_UNLOCK, OnUnlock),
    MSG_RECV_ENTRY(ACCOUNT_MSG_UNLOCK_STAGE, OnUnlockStage),
    MSG_RECV_ENTRY(ACCOUNT_MSG_UNLOCK_COMMIT, OnUnlockCommit),
    MSG_RECV_ENTRY(ACCOUNT_MSG_SKILL_SET, OnSkillSet),
    MSG_RECV_ENTRY(ACCOUNT_MSG_SKILLS, OnSkills),
};

}   // namespace

void AccountCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, nullptr, 0, s_msgs, uint32_t(std::size(s_msgs)));
}
