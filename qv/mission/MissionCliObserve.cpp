// The observe table: the games the player may watch as an observer. The server sends a list as
// entries (s2c 411) closed by s2c 412; only a closed list replaces the one the windows read, so a
// list cut short never shows. At most MISSION_OBSERVE_PENDING_MAX entries wait for their close:
// more are logged and dropped. Main event context thread only.
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/mission/MissionCliInt.h"

void MissionObserveAdd(const uint32_t fields[6], uint32_t teamCount,
                       const MissionObserveTeamFields* teams) {
    MissionObserveTable& table = MissionCliCtx().observeTable;
    if (table.pending.size() >= MISSION_OBSERVE_PENDING_MAX) {
        LogMsg(2, "MissionObserveAdd: list too long, game %u dropped", fields[0]);
        return;
    }
    ASSERT(teamCount <= MISSION_OBSERVE_TEAMS);   // the unpacker keeps it within the field
    auto record = std::make_unique<MissionObserveRecord>();
    record->hashKey = fields[0];
    MissionObserveEntry& entry = record->entry;
    entry = {};
    entry.gameKey = fields[0];
    entry.value16[0] = fields[1];
    entry.value16[1] = fields[2];
    for (uint32_t i = 0; i < 3; ++i)
        entry.value8[i] = fields[3 + i];
    entry.teamCount = teamCount;
    // The names first, back to back; the teams point into the finished buffer.
    std::vector<char16_t>& names = record->names;
    names.reserve(teamCount * 32);
    size_t nameAt[MISSION_OBSERVE_TEAMS] = {};
    for (uint32_t t = 0; t < teamCount; ++t) {
        nameAt[t] = names.size();
        for (uint32_t i = 0; i < MISSION_OBSERVE_NAME_CHARS && teams[t].name[i]; ++i)
            names.push_back(teams[t].name[i]);
        names.push_back(0);
    }
    for (uint32_t t = 0; t < teamCount; ++t) {
        const MissionObserveTeamFields& in = teams[t];
        MissionObserveTeam& team = entry.teams[t];
        team.value = in.bytes[0];
        team.flag0 = in.flags & 1;
        team.flag1 = (in.flags >> 1) & 1;
        for (uint32_t i = 0; i < 5; ++i)
            team.bytes[i] = in.bytes[1 + i];
        team.value16 = in.value16;
        team.last = in.last;
        team.name = names.data() + nameAt[t];
    }
    table.pending.push_back(std::move(record));
}

void MissionObserveListEnd() {
    MissionObserveTable& table = MissionCliCtx().observeTable;
    table.entries = std::move(table.pending);
    table.pending.clear();
    table.byKey.clear();
    for (const auto& record : table.entries)
        table.byKey.emplace(record->hashKey, record.get());
    MissionSend<UI_MSG_MISSION_OBSERVE_LIST>(MissionFacet());
}

uint32_t MissionCliObserveGetCount() {
    return uint32_t(MissionCliCtx().observeTable.entries.size());
}

const MissionObserveEntry* MissionCliObserveGetEntry(uint32_t index) {
    const auto& entries = MissionCliCtx().observeTable.entries;
    return index < entries.size() ? &entries[index]->entry : nullptr;
}

const MissionObserveEntry* MissionCliObserveFind(uint32_t gameKey) {
    const MissionObserveRecord* record = MissionCliCtx().observeTable.Find(gameKey);
    return record ? &record->entry : nullptr;
}

void MissionCliObserveRequestJoin(uint32_t gameKey) {
    MissionCliContext& ctx = MissionCliCtx();
    // The observer window offers only the games of the list.
    ASSERT_TEXT(ctx.observeTable.Find(gameKey), "context->observeTable.Find(gameKey)");
    const uint32_t record[] = {MISSION_CMD_OBSERVE_JOIN, gameKey};
    MissionFacet().Send(record, sizeof record);
}

void MissionCliObserveRequestList() {
    MissionCliContext& ctx = MissionCliCtx();
    const uint32_t now = MissionFacet().Now();
    if (ctx.observeRequestTime && now - ctx.observeRequestTime < MISSION_OBSERVE_REQUEST_MS) {
        MissionSend<UI_MSG_MISSION_OBSERVE_LIST>(MissionFacet());
        return;
    }
    const uint32_t record[] = {MISSION_CMD_OBSERVE_LIST};
    MissionFacet().Send(record, sizeof record);
    ctx.observeRequestTime = now;
}
