// qv/download/tests/support/DnTrackFake.h: the downloader as the tracker's tests script it. Built,
// it stands in until destroyed: downloads are enabled while the field says so, each change of the
// archive's commit switch is recorded. A test that needs more derives and overrides.
#pragma once
#include <vector>

#include "qv/download/DnTrack.h"

class CDnTrackFake : public DnTrackServices {
public:
    CDnTrackFake() { DnTrackSetServices(this); }
    virtual ~CDnTrackFake() { DnTrackSetServices(nullptr); }
    CDnTrackFake(const CDnTrackFake&) = delete;
    CDnTrackFake& operator=(const CDnTrackFake&) = delete;

    bool IsEnabled() override { return enabled; }
    void ArchiveFlush(uint32_t perChange) override { flushes.push_back(perChange); }

    bool enabled = true;
    std::vector<uint32_t> flushes;   // each perChange the tracker set
};
