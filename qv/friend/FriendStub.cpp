// Stand-in for the friends list: an empty list that records the lookups made of it.
#include "qv/friend/Friend.h"

#include "platform/stub/Stub.h"

const FriendRecord* FriendFindByCharacter(const char16_t* characterName) {
    StubRecordf("FriendFindByCharacter", "%s", StubText(characterName).c_str());
    return nullptr;
}

const FriendRecord* FriendNext(uint32_t* id) {
    StubRecordf("FriendNext", "%u", *id);
    return nullptr;
}

void FriendStart() {
    StubRecord("FriendStart");
}

void FriendStop() {
    StubRecord("FriendStop");
}

void FriendSetPlayerStatus(uint32_t status) {
    StubRecordf("FriendSetPlayerStatus", "%u", status);
}

void FriendCliReset() {
    StubRecord("FriendCliReset");
}

void FriendTableConstruct() {
    StubRecord("FriendTableConstruct");
}
