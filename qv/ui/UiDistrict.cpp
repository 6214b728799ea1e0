// District counts. A record goes new -> pending (DistrictCountsRequest) -> valid
// (DistrictCountsOnEvent); it is fresh for 31 s after its answer, then stale and may be asked
// again; it is freed by DistrictCountsExpire once the connection ends and it is 301 s old or was
// never answered, by DistrictCountsReset on an account change, or by DistrictCountsDestroy.
// A failed answer leaves the record pending, so that a refusing server is not asked again for it
// until the connection ends or the account changes.
#include "qv/ui/UiDistrict.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"
#include "engine/event/Event.h"
#include "engine/frame/Frame.h"
#include "qv/account/AccountCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/const/ConstChar.h"

namespace DistrictCounts {

constexpr uint32_t FRESH_MS = 31000;
constexpr uint32_t KEPT_MS = 301000;

struct QueryRecord {
    uint32_t mission;
    int32_t territory;
    uint32_t districtCounts[GC_DISTRICTS];
    uint32_t valid;
    uint32_t pending;
    uint32_t answered;   // TimeGetMs of the last answer
};

struct Context {
    std::vector<QueryRecord> records;
};

// One per process, on the main event context's thread.
static Context* s_districtContext;

static Context& Ctx() {
    ASSERT_TEXT(s_districtContext, "DistrictCounts::s_context");
    return *s_districtContext;
}

static QueryRecord* Find(uint32_t mission, int32_t territory) {
    for (QueryRecord& record : Ctx().records)
        if (record.mission == mission && record.territory == territory)
            return &record;
    return nullptr;
}

// The age of the record's answer; the clock's ms wrap after 49 days.
static uint32_t AnswerAge(const QueryRecord& record) {
    return TimeGetMs() - record.answered;
}

}   // namespace DistrictCounts

using namespace DistrictCounts;

static void DistrictCountsOnEvent(const EvtHandlerHdr* hdr, const void* payload) {
    EventAppHeader app;
    GcDistrictCountsResult result;
    if (hdr->bytes < sizeof app + sizeof result)
        return;
    memcpy(&app, payload, sizeof app);
    if (app.code != GC_CODE_DISTRICT_COUNTS || app.bytes < sizeof result)
        return;
    memcpy(&result, static_cast<const uint8_t*>(payload) + sizeof app, sizeof result);
    if (result.error != 0)
        return;
    QueryRecord* record = Find(result.b, int32_t(result.c));
    if (!record)
        return;
    memcpy(record->districtCounts, result.counts, sizeof record->districtCounts);
    record->valid = 1;
    record->pending = 0;
    record->answered = TimeGetMs();
    FrameBroadcastSend<UI_MSG_DISTRICT_COUNTS>({record->mission, record->territory});
}

void DistrictCountsCreate() {
    ASSERT_TEXT(!s_districtContext, "!DistrictCounts::s_context");
    s_districtContext = new Context();
    EventRegisterHandler(EVENT_APP, DistrictCountsOnEvent, 0);
}

void DistrictCountsDestroy() {
    ASSERT_TEXT(s_districtContext, "DistrictCounts::s_context");
    EventUnregisterHandler(EVENT_APP, DistrictCountsOnEvent);
    delete s_districtContext;
    s_districtContext = nullptr;
}

void DistrictCountsReset() {
    Ctx().records.clear();
}

void DistrictCountsExpire() {
    std::erase_if(Ctx().records, [](const QueryRecord& record) {
        return !record.valid || AnswerAge(record) >= KEPT_MS;
    });
}

uint32_t DistrictCountsGetState(uint32_t mission, int32_t territory) {
    const QueryRecord* record = Find(mission, territory);
    if (!record)
        return DISTRICT_COUNTS_NONE;
    if (record->valid && AnswerAge(*record) >= FRESH_MS)
        return DISTRICT_COUNTS_STALE;
    return DISTRICT_COUNTS_FRESH;
}

void DistrictCountsRequest(uint32_t mission, int32_t territory) {
    QueryRecord* record = Find(mission, territory);
    if (!record) {
        Ctx().records.push_back(QueryRecord{mission, territory, {}, 0, 0, UINT32_MAX});
        record = &Ctx().records.back();
    }
    if (record->pending || (record->valid && AnswerAge(*record) < FRESH_MS))
        return;
    // The counts come over the authentication connection, which only a character keeps open.
    if (!GcHasActiveCharacter())
        GcLogin(nullptr, nullptr, nullptr, nullptr);
    GcRequestDistrictCounts(MissionCliGetGameType(mission, 0), mission, uint32_t(territory));
    record->pending = 1;
}

uint32_t DistrictCountsGet(uint32_t mission, int32_t territory, uint32_t language) {
    const QueryRecord* queryRecord = Find(mission, territory);
    ASSERT(queryRecord);
    ASSERT_TEXT(language < std::size(queryRecord->districtCounts),
                "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return queryRecord->districtCounts[language];
}

// ---- Account features ----

// The feature behind each kind, and the one whose amount adds to it (0: none).
struct UiAccountFeatureKind {
    uint32_t feature;
    uint32_t extraFeature;
};
static constexpr UiAccountFeatureKind s_accountFeatureKinds[] = {
    {5, 0}, {36, 0}, {4, 0}, {2, 44}, {3, 45},
};
static_assert(std::size(s_accountFeatureKinds) == UI_ACCOUNT_FEATURE_KINDS);

static const UiAccountFeatureKind& UiAccountFeatureGetKind(uint32_t kind) {
    ASSERT(kind < UI_ACCOUNT_FEATURE_KINDS);
    return s_accountFeatureKinds[kind];
}

uint32_t UiAccountFeatureGetNameTextId(uint32_t kind) {
    return ConstAccountGetFeatureTextId(UiAccountFeatureGetKind(kind).feature);
}

uint32_t UiAccountFeatureGetCount(uint32_t kind) {
    const UiAccountFeatureKind& info = UiAccountFeatureGetKind(kind);
    uint32_t count = 0;
    if (info.extraFeature)
        count += AccountCliGetFeatureAvailable(info.extraFeature);
    return count + AccountCliGetFeatureAvailable(info.feature);
}

uint32_t UiAccountFeatureKindOf(uint32_t feature) {
    for (uint32_t kind = 0; kind < UI_ACCOUNT_FEATURE_KINDS; ++kind) {
        const UiAccountFeatureKind& info = s_accountFeatureKinds[kind];
        if (feature == info.feature || (info.extraFeature && feature == info.extraFeature))
            return kind;
    }
    return UI_ACCOUNT_FEATURE_KINDS;
}
