// Tournaments: the table the server publishes (whole, in a batch, or one tournament at a time),
// the player's registrations, the entries of the rounds, and the notice of the next tournament
// event that concerns the player. Main event context thread only.
//
// 1. The windows read `active`, the messages write `batch`; they differ only between s2c 366 and
//    367 (MissionTournBatchBegin, MissionTournBatchEnd), so the windows keep the old table while
//    the server rebuilds the other and see the new one whole.
// 2. A tournament's slot is its id; entries wait in `pendingEntries` until s2c 376 moves them
//    into their round (MissionTournRoundFill) or drops them when the tournament is missing.
// 3. Every change of the table or the registrations recomputes the notice
//    (MissionCliTournUpdateNotice); it stays quiet during a batch.
#include <algorithm>
#include <iterator>

#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/const/ConstSealedDeck.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/party/cli/PartyCli.h"

namespace {

constexpr uint32_t MISSION_TOURN_MAP_TYPE_A = 4;    // kind 1 tournaments show here
constexpr uint32_t MISSION_TOURN_MAP_TYPE_B = 15;   // kind 0 tournaments show here
// Bit n set means that registration state n can give a notice; the set bits are 1, 4 and 6 to 12.
constexpr uint32_t MISSION_TOURN_NOTICE_STATES = 0x1FD2;

MissionTournaments& MissionTourns() {
    return MissionCliCtx().tournaments;
}

// Outside a batch both indices name the same table, so a message changes what the windows read at
// once; inside one it changes the hidden table.
MissionTournTable& MissionTournBatchTable() {
    MissionTournaments& tourns = MissionTourns();
    return tourns.tables[tourns.batch];
}

const MissionTournTable& MissionTournActiveTable() {
    const MissionTournaments& tourns = MissionTourns();
    return tourns.tables[tourns.active];
}

// A slot past the end and an empty slot both give null. The table owns the record, which dies when
// its slot is reset or replaced, so the pointer must not be kept from one message to the next.
MissionTournRecord* MissionTournFind(const MissionTournTable& table, uint32_t id) {
    return id < table.byId.size() ? table.byId[id].get() : nullptr;
}

// `count` is kept by hand because the vector's size also counts empty slots, so the two must be
// reset together.
void MissionTournEmpty(MissionTournTable& table) {
    table.byId.clear();
    table.count = 0;
}

// The windows hear of a changed table only when it is the one they read.
void MissionTournTableChanged() {
    if (!MissionTourns().IsBatching())
        MissionSend<UI_MSG_MISSION_TOURN_TABLE>(MissionFacet());
}

// One id can be registered more than once; the earliest in the vector answers. The pointer points
// into the vector, so adding or removing a registration can invalidate it.
MissionTournRegistration* MissionTournFindRegistration(uint32_t id) {
    for (MissionTournRegistration& registration : MissionTourns().registrations)
        if (registration.tournamentId == id)
            return &registration;
    return nullptr;
}

// The first registration of the id (and of the value, when it is not 0) goes; the last takes its
// place. False when none matches.
bool MissionTournRemoveRegistration(uint32_t id, uint32_t value) {
    std::vector<MissionTournRegistration>& registrations = MissionTourns().registrations;
    for (size_t i = 0; i < registrations.size(); ++i)
        if (registrations[i].tournamentId == id && (!value || registrations[i].value == value)) {
            // From values 1, 2, 3 of one id, removing 1 leaves 3, 2, and a later lookup by id
            // finds 3.
            registrations[i] = registrations.back();
            registrations.pop_back();
            return true;
        }
    return false;
}

// A member with a number in its name has that 1-based place in the message: value9 is f[8], and
// values14 covers f[13] to f[17].
MissionTourn MissionTournFromFields(const uint32_t f[MISSION_TOURN_FIELDS], uint32_t now) {
    MissionTourn tourn{};
    tourn.id = f[0];
    tourn.kind = f[1];
    tourn.nameTextId = f[2];
    tourn.value4 = f[3];
    tourn.value6 = f[5];
    tourn.value7 = f[6];
    tourn.duration = f[7];
    tourn.value9 = f[8];
    tourn.value10 = f[9];
    tourn.firstNumber = f[10];
    tourn.value12 = f[11];
    tourn.secondNumber = f[12];
    std::copy(f + 13, f + 18, tourn.values14);
    tourn.value19 = f[18];
    tourn.value21 = f[20];
    tourn.value20 = f[19];
    tourn.value22 = f[21];
    tourn.state = f[22];
    // The message gives the seconds since the start, not a point in time. Taken from the client's
    // clock it becomes a start that later Seconds() readings can be compared with: at 31 s, 12 s
    // after the start, it is 19.
    tourn.start = now - f[4];
    return tourn;
}

void MissionTournNoticeSend(const char16_t* text, uint32_t kind, uint32_t id, uint32_t seconds) {
    MissionSend<UI_MSG_MISSION_TOURN_NOTICE>(MissionFacet(), {text, kind, id, seconds});
}

}   // namespace

// ---- The messages ----
void MissionTournBatchBegin() {
    MissionTournaments& tourns = MissionTourns();
    if (tourns.IsBatching()) {
        LogMsg(2, "MissionTournBatchBegin: a batch is already open, dropped");
        return;
    }
    // Of the two tables this names the one not in use: 0 gives 1 and 1 gives 0.
    tourns.batch = 1 - tourns.active;
    MissionTournEmpty(tourns.tables[tourns.batch]);
    // The registrations have no second copy, so they go at once, and lookups find none until the
    // server registers the player again.
    tourns.registrations.clear();
}

void MissionTournBatchEnd() {
    MissionTournaments& tourns = MissionTourns();
    if (!tourns.IsBatching()) {
        LogMsg(2, "MissionTournBatchEnd: no batch is open, dropped");
        return;
    }
    // The old table is emptied while `active` still names it. The switch then makes the indices
    // equal, which ends the batch; the messages and the notice must come after it, because the
    // windows would still read the old table and the notice stays quiet during a batch.
    MissionTournEmpty(tourns.tables[tourns.active]);
    tourns.active = tourns.batch;
    MissionSend<PARTY_UI_MSG_BATTLES>(MissionFacet());
    MissionSend<UI_MSG_MISSION_TOURN_TABLE>(MissionFacet());
    MissionCliTournUpdateNotice();
}

// With `replace` the id must exist already. A plain add of a known id overwrites it too, without
// counting it twice.
void MissionTournAdd(const uint32_t fields[MISSION_TOURN_FIELDS], bool replace) {
    const char* operation = replace ? "MissionTournReplace" : "MissionTournAdd";
    const uint32_t id = fields[0];
    // The id sets the vector's size below, so this bound limits how far one message can grow the
    // table.
    if (id >= MISSION_TOURN_IDS_MAX) {
        LogMsg(2, "%s: tournament id %u out of range, dropped", operation, id);
        return;
    }
    MissionTournTable& table = MissionTournBatchTable();
    if (replace && !MissionTournFind(table, id)) {
        LogMsg(2, "%s: no tournament %u, dropped", operation, id);
        return;
    }
    if (table.byId.size() <= id)
        table.byId.resize(id + 1);
    // Tested before the slot is filled, since afterwards a new id could not be told from a known
    // one.
    if (!table.byId[id])
        ++table.count;
    // The fresh record also discards the rounds filled for this id, and pointers handed out for
    // the old record dangle from here.
    table.byId[id] = std::make_unique<MissionTournRecord>();
    table.byId[id]->tourn = MissionTournFromFields(fields, MissionFacet().Seconds());
    MissionTournTableChanged();
    MissionCliTournUpdateNotice();
}

void MissionTournRemove(uint32_t id) {
    MissionTournTable& table = MissionTournBatchTable();
    if (!MissionTournFind(table, id)) {
        LogMsg(2, "MissionTournRemove: no tournament %u, dropped", id);
        return;
    }
    // The registration goes while the tournament still counts. MissionCliTournUpdateNotice returns
    // early on an empty table, so for the last tournament this inner call is the one that can
    // withdraw a shown notice.
    MissionTournUnregister(id, 0);
    table.byId[id].reset();
    --table.count;
    MissionTournTableChanged();
    MissionCliTournUpdateNotice();
}

// The tournament itself stays; its rounds and its first registration go. The registration is
// removed by the silent helper, so unlike MissionTournUnregister this sends no
// PARTY_UI_MSG_BATTLES.
void MissionTournClear(uint32_t id) {
    MissionTournRecord* record = MissionTournFind(MissionTournBatchTable(), id);
    if (!record) {
        LogMsg(2, "MissionTournClear: no tournament %u, dropped", id);
        return;
    }
    record->rounds.clear();
    (void)MissionTournRemoveRegistration(id, 0);
    MissionTournTableChanged();
    MissionCliTournUpdateNotice();
}

// An update changes the first registration of the id and is dropped when there is none. Otherwise
// a new one is appended, even for an id already registered, until the cap is reached.
void MissionTournRegister(uint32_t id, uint32_t value, uint32_t state, const char16_t* name,
                          bool update) {
    MissionTournRegistration* registration = nullptr;
    if (update) {
        registration = MissionTournFindRegistration(id);
        if (!registration) {
            LogMsg(2, "MissionTournRegister: no registration for tournament %u, dropped", id);
            return;
        }
    } else {
        std::vector<MissionTournRegistration>& registrations = MissionTourns().registrations;
        if (registrations.size() >= MISSION_TOURN_REGISTRATIONS_MAX) {
            LogMsg(2, "MissionTournRegister: too many registrations, tournament %u dropped", id);
            return;
        }
        registration = &registrations.emplace_back();
        registration->tournamentId = id;
    }
    registration->value = value;
    registration->state = state;
    StrCopy(registration->name, name, MISSION_TOURN_NAME_CHARS);
    TextCleanLiteral(registration->name, "MissionTournRegister");
    MissionSend<PARTY_UI_MSG_BATTLES>(MissionFacet());
    MissionCliTournUpdateNotice();
}

void MissionTournUnregister(uint32_t id, uint32_t value) {
    // No match is an ordinary case, not logged: MissionTournRemove comes here whether or not the
    // player was registered.
    if (!MissionTournRemoveRegistration(id, value))
        return;
    MissionSend<PARTY_UI_MSG_BATTLES>(MissionFacet());
    MissionCliTournUpdateNotice();
}

// The numbered members follow the 1-based message place, as in MissionTournFromFields. Places 2
// and 3 are the name and the tag, which arrive as texts, so f[1] and f[2] are not read.
void MissionTournEntryAdd(const uint32_t f[MISSION_TOURN_ENTRY_FIELDS], const char16_t* name,
                          const char16_t* tag) {
    std::vector<std::unique_ptr<MissionTournEntry>>& pending = MissionTourns().pendingEntries;
    if (pending.size() >= MISSION_TOURN_PENDING_MAX) {
        LogMsg(2, "MissionTournEntryAdd: too many entries wait for their round, dropped");
        return;
    }
    auto entry = std::make_unique<MissionTournEntry>();
    entry->value1 = f[0];
    StrCopy(entry->name, name, MISSION_TOURN_NAME_CHARS);
    StrCopy(entry->tag, tag, MISSION_TOURN_TAG_CHARS);
    // 65535 and above become 0xFFFFFFFF, so one value stands for the whole upper range; 3 stays 3.
    entry->value4 = f[3] >= 0xFFFF ? 0xFFFFFFFF : f[3];
    std::copy(f + 4, f + 8, entry->values5);
    entry->value10 = f[9];
    entry->value9 = f[8];
    std::copy(f + 10, f + 14, entry->values11);
    entry->value16 = f[15];
    entry->value15 = f[14];
    std::copy(f + 16, f + 19, entry->values17);
    entry->value20 = f[19];
    pending.push_back(std::move(entry));
}

void MissionTournRoundFill(uint32_t tournament, uint32_t round, uint32_t value) {
    MissionTournaments& tourns = MissionTourns();
    // The waiting entries are taken out before the checks, so a fill that fails below destroys
    // them on return instead of leaving them to slip into the next round.
    std::vector<std::unique_ptr<MissionTournEntry>> entries = std::move(tourns.pendingEntries);
    tourns.pendingEntries.clear();
    MissionTournRecord* record = MissionTournFind(MissionTournBatchTable(), tournament);
    if (!record) {
        LogMsg(2, "MissionTournRoundFill: no tournament %u, its entries dropped", tournament);
        return;
    }
    if (round >= MISSION_TOURN_ROUNDS_MAX) {
        LogMsg(2, "MissionTournRoundFill: round %u out of range, dropped", round);
        return;
    }
    // Rounds may arrive out of order. Filling round 2 first leaves null slots for 0 and 1, which
    // readers must expect.
    if (record->rounds.size() <= round)
        record->rounds.resize(round + 1);
    if (!record->rounds[round])
        record->rounds[round] = std::make_unique<MissionTournRound>();
    MissionTournRound& filled = *record->rounds[round];
    // MissionCliTournRequestRound measures the round's age from this time and sends `value` back
    // to the server.
    filled.time = MissionFacet().Now();
    filled.value = value;
    // Numbers start at 1 and follow the order of arrival; the index the windows pass starts at 0.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i]->number = uint32_t(i + 1);
    filled.entries = std::move(entries);
    MissionSend<UI_MSG_MISSION_TOURN_ROUND>(MissionFacet(), {tournament, round});
}

// ---- The notice ----
bool MissionTournNoticeChoose(const MissionTournNoticeInputs& in, MissionTournNoticeText* out) {
    *out = {};
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined.
    if (in.registrationState >= 32 || !(MISSION_TOURN_NOTICE_STATES >> in.registrationState & 1))
        return false;
    switch (in.tournState) {
        case 1:
            *out = {59884, 4};
            return true;
        case 2:
            // Registration state 1 settles the text before the party is looked at, which is why
            // the caller leaves the three party flags false in that case.
            if (in.registrationState == 1)
                *out = {63053, 4};
            else if (in.committed)
                *out = {59885, in.inProgress && in.leader ? 6u : 4u};
            else
                *out = {61782, 5};
            return true;
        case 3:
            *out = {59901, 4};
            return true;
        default:
            return false;
    }
}

// Picks, among the registered tournaments that belong to this map type, the one with the least
// time left that has a notice text. When it returns early, for a batch, an empty table or another
// map type, a shown notice and its flag stay as they are.
void MissionCliTournUpdateNotice() {
    MissionTournaments& tourns = MissionTourns();
    const uint32_t mapType = MissionCliGetMapType();
    const MissionTournTable& table = MissionTournActiveTable();
    if (tourns.IsBatching() || !table.count ||
        (mapType != MISSION_TOURN_MAP_TYPE_A && mapType != MISSION_TOURN_MAP_TYPE_B))
        return;
    const uint32_t now = MissionFacet().Seconds();
    uint32_t best = 0xFFFFFFFF;
    const MissionTourn* chosen = nullptr;
    const MissionTournRegistration* chosenRegistration = nullptr;
    MissionTournNoticeText text = {};
    for (const auto& record : table.byId) {
        if (!record)
            continue;
        const MissionTourn& tourn = record->tourn;
        const MissionTournRegistration* registration = MissionTournFindRegistration(tourn.id);
        if (!registration)
            continue;
        // Kinds other than 0 and 1 pass on both map types.
        if ((tourn.kind == 1 && mapType != MISSION_TOURN_MAP_TYPE_A) ||
            (tourn.kind == 0 && mapType != MISSION_TOURN_MAP_TYPE_B))
            continue;
        // Signed 64-bit arithmetic lets a tournament past its end come out negative and count as 0
        // s. With start 900, duration 600 and now 1000, 500 s are left.
        const auto left = int64_t(tourn.start) + tourn.duration - now;
        // The cap lies one below the initial `best`, so even the longest time can still be chosen.
        const uint32_t remaining = left > 0 ? uint32_t(std::min<int64_t>(left, 0xFFFFFFFE)) : 0;
        // On a tie the lower id stays, as the table is walked in id order.
        if (remaining >= best)
            continue;
        MissionTournNoticeInputs in = {tourn.state, registration->state, false, false, false};
        if (tourn.state == 2 && registration->state != 1) {
            in.committed = PartyCliIsEnterCommitted();
            in.inProgress = PartyCliIsEnterInProgress();
            in.leader = PartyCliIsLeader();
        }
        MissionTournNoticeText candidate;
        if (!MissionTournNoticeChoose(in, &candidate))
            continue;
        // Set only once a text was found, so a nearer tournament without a notice does not hide a
        // farther one that has one.
        best = remaining;
        chosen = &tourn;
        chosenRegistration = registration;
        text = candidate;
    }
    if (!chosen) {
        // The flag makes the withdrawal go out once, not at each change that finds no candidate.
        if (tourns.noticeFlags & MISSION_TOURN_NOTICE_SHOWN) {
            MissionTournNoticeSend(nullptr, 0, 0, 0);
            tourns.noticeFlags &= ~MISSION_TOURN_NOTICE_SHOWN;
        }
        return;
    }
    const char16_t* name = TextEncode(chosen->nameTextId);
    const char16_t* entryText =
        ConstTournamentGetEntryText({chosen->value10, chosen->firstNumber, chosen->secondNumber});
    // The parameters below are pairs of a code and its value, closed by 0.
    constexpr uint32_t NUM1 = TEXT_PARAM_NUM_FIRST, NUM2 = TEXT_PARAM_NUM_FIRST + 1;
    constexpr uint32_t NAME = TEXT_PARAM_CODED_FIRST, ENTRY = TEXT_PARAM_CODED_FIRST + 2;
    constexpr uint32_t PARTY = TEXT_PARAM_STR_FIRST + 1;
    const char16_t* coded = nullptr;
    if (chosen->state == 1)
        coded = TextEncodeParams(text.textId, NAME, name, 0);
    else if (chosen->state == 2)
        coded = TextEncodeParams(text.textId, NUM1, chosen->firstNumber, NUM2, chosen->secondNumber,
                                 NAME, name, PARTY, chosenRegistration->name, ENTRY, entryText, 0);
    else
        coded = TextEncodeParams(text.textId, NAME, name, ENTRY, entryText, NUM1,
                                 chosen->firstNumber, NUM2, chosen->secondNumber, 0);
    MissionTournNoticeSend(coded, text.kind, chosen->id, best);
    tourns.noticeFlags |= MISSION_TOURN_NOTICE_SHOWN;
}

// ---- The windows' API ----
uint32_t MissionCliTournGetCount() {
    return MissionTournActiveTable().count;
}

// `index` is the tournament's id, not a position: with tournaments 7 and 9 the count is 2, yet 0
// and 1 give null.
const MissionTourn* MissionCliTournGetEntry(uint32_t index) {
    const MissionTournRecord* record = MissionTournFind(MissionTournActiveTable(), index);
    return record ? &record->tourn : nullptr;
}

// Start with a cursor of 0 and pass the same one until null comes back. It is left one past the id
// returned: with 7 and 9 in the table it goes to 8, then to 10. Empty slots are skipped.
const MissionTourn* MissionCliTournEnum(uint32_t* cursor) {
    const MissionTournTable& table = MissionTournActiveTable();
    for (; *cursor < table.byId.size(); ++*cursor)
        if (const MissionTournRecord* record = table.byId[*cursor].get()) {
            ++*cursor;
            return &record->tourn;
        }
    return nullptr;
}

// 0 can mean no registration as well as a registration whose value is 0.
uint32_t MissionCliTournGetRegistrationValue(uint32_t tournamentId) {
    const MissionTournRegistration* registration = MissionTournFindRegistration(tournamentId);
    return registration ? registration->value : 0;
}

static const MissionTournRound* MissionTournFindRound(uint32_t tournament, uint32_t round) {
    const MissionTournRecord* record = MissionTournFind(MissionTournActiveTable(), tournament);
    if (!record || round >= record->rounds.size())
        return nullptr;
    return record->rounds[round].get();
}

const MissionTournEntry* MissionCliTournGetRoundEntry(uint32_t tournament, uint32_t round,
                                                      uint32_t entry) {
    const MissionTournRound* found = MissionTournFindRound(tournament, round);
    return found && entry < found->entries.size() ? found->entries[entry].get() : nullptr;
}

uint32_t MissionCliTournGetRoundCount(uint32_t tournament, uint32_t round) {
    const MissionTournRound* found = MissionTournFindRound(tournament, round);
    return found ? uint32_t(found->entries.size()) : 0;
}

// Returns the round's age in ms when it was filled or asked for too recently to ask again, else 0.
// A missing tournament and an age of 0 ms give 0 as well, so 0 does not prove that a command went
// out.
uint32_t MissionCliTournRequestRound(uint32_t tournament, uint32_t round) {
    MissionTournRecord* record = MissionTournFind(MissionTournActiveTable(), tournament);
    if (!record)
        return 0;
    const uint32_t now = MissionFacet().Now();
    MissionTournRound* found =
        round < record->rounds.size() ? record->rounds[round].get() : nullptr;
    uint32_t value = 0;
    if (found && found->time) {
        // Unsigned subtraction keeps the age right when the millisecond clock wraps.
        const uint32_t age = now - found->time;
        if (age < MISSION_TOURN_REQUEST_MS)
            return age;
        // The stored value goes along only while the round is recent enough; after that 0 is sent,
        // as for a round never filled.
        if (age <= MISSION_TOURN_ROUND_KEEP_MS)
            value = found->value;
    }
    const uint32_t command[] = {MISSION_CMD_TOURN_ROUND, tournament, round, value};
    MissionFacet().Send(command, sizeof command);
    // A repeated call now counts from this request. A round without a record has no place for the
    // time, so each call for it sends.
    if (found)
        found->time = now;
    return 0;
}
