// qv/composite/tests/support/CpsTextureFake.h: the composites as the interface textures' tests
// script them. Built, it stands in until destroyed: each composite item's geometry and each
// item's look is a row, every question is recorded ("geometry(N)", "item(N)").
#pragma once
#include <map>
#include <string>
#include <vector>

#include "qv/composite/CpsTexture.h"

class CCpsTextureFake final : public CpsTextureSources {
public:
    CCpsTextureFake() { CpsTextureSetSources(this); }
    ~CCpsTextureFake() { CpsTextureSetSources(nullptr); }
    CCpsTextureFake(const CCpsTextureFake&) = delete;
    CCpsTextureFake& operator=(const CCpsTextureFake&) = delete;

    uint32_t GetCompositeGeometry(uint32_t compositeId) override {
        asked.push_back("geometry(" + std::to_string(compositeId) + ")");
        auto found = geometries.find(compositeId);
        return found == geometries.end() ? 0 : found->second;
    }
    bool ItemGetLook(uint32_t itemId, CpsItemLook* look) override {
        asked.push_back("item(" + std::to_string(itemId) + ")");
        auto found = items.find(itemId);
        if (found == items.end())
            return false;
        *look = found->second;
        return true;
    }

    std::map<uint32_t, uint32_t> geometries;   // composite id: geometry file id
    std::map<uint32_t, CpsItemLook> items;
    std::vector<std::string> asked;
};
