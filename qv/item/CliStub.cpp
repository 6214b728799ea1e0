// Stand-in for the game-state clients: records their calls until the real ones exist. No
// procedure is registered yet, so property contexts keep these slots null.
#include "qv/item/Cli.h"

#include "platform/stub/Stub.h"

void AcctCliRegisterProps() {
    StubRecord("AcctCliRegisterProps");
}

void GuildCliRegisterProps() {
    StubRecord("GuildCliRegisterProps");
}

void ItemCliRegisterProps() {
    StubRecord("ItemCliRegisterProps");
}

void PartyCliRegisterProps() {
    StubRecord("PartyCliRegisterProps");
}

void TradeCliRegisterProps() {
    StubRecord("TradeCliRegisterProps");
}

void FriendTableConstruct() {
    StubRecord("FriendTableConstruct");
}

uint32_t GuildCliGetMark() {
    StubRecord("GuildCliGetMark");
    return 0;
}
