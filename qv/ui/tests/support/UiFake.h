// qv/ui/tests/support/UiFake.h: the UI services as the screens' tests script them. Built, it
// stands in until destroyed; the URLs asked for, the buttons that lock the cursor and the frames'
// services (their milliseconds) are recorded. Every map and territory has the district counts of
// `districtState` and `districtCounts` (by language); the territories whose counts were asked for
// are recorded in `districtRequests`.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/UiDistrict.h"
#include "qv/ui/UiScreens.h"

class CUiFake : public UiScreens {
public:
    CUiFake() { UiSetScreens(this); }
    virtual ~CUiFake() { UiSetScreens(nullptr); }
    CUiFake(const CUiFake&) = delete;
    CUiFake& operator=(const CUiFake&) = delete;

    void UiOpenUrlA(const char* url) override { urls.emplace_back(url); }
    void UiMouseLockCursor(uint32_t button) override { lockedButtons.push_back(button); }
    // Every feature is of kind 0, which counts `featureCount`.
    uint32_t UiAccountFeatureKindOf(uint32_t) override { return 0; }
    uint32_t UiAccountFeatureGetCount(uint32_t) override { return featureCount; }
    uint32_t UiAccountFeatureGetNameTextId(uint32_t) override { return 0; }
    uint32_t DistrictCountsGetState(uint32_t, int32_t) override { return districtState; }
    void DistrictCountsRequest(uint32_t, int32_t territory) override {
        districtRequests.push_back(territory);
    }
    uint32_t DistrictCountsGet(uint32_t, int32_t, uint32_t language) override {
        return language < std::size(districtCounts) ? districtCounts[language] : 0;
    }
    int32_t UiLanguageGetEffective(uint32_t) override { return language; }
    void UiRunFrameServices(uint32_t elapsedMs) override { frameServices.push_back(elapsedMs); }

    std::vector<std::string> urls;
    std::vector<uint32_t> lockedButtons;
    std::vector<uint32_t> frameServices;
    uint32_t featureCount = 0;
    uint32_t districtState = DISTRICT_COUNTS_NONE;
    uint32_t districtCounts[11] = {};
    std::vector<int32_t> districtRequests;
    int32_t language = 0;
};
