// qv/download/tests/support/DnManifestFake.h: the start-up manifests as a test scripts them. Built,
// it stands in until destroyed: a manifest left empty is the constant table's.
#pragma once
#include <cstdint>
#include <vector>

#include "qv/const/Const.h"
#include "qv/download/DnManifest.h"

class CDnManifestFake : public DnManifestSource {
public:
    CDnManifestFake() { DnManifestSetSource(this); }
    virtual ~CDnManifestFake() { DnManifestSetSource(nullptr); }
    CDnManifestFake(const CDnManifestFake&) = delete;
    CDnManifestFake& operator=(const CDnManifestFake&) = delete;

    const uint32_t* Files(uint32_t index, uint32_t* count) override {
        if (manifests[index].empty())
            return ConstManifestGetFiles(index, count);
        *count = uint32_t(manifests[index].size());
        return manifests[index].data();
    }

    std::vector<uint32_t> manifests[DN_MANIFESTS];
};
