// qv/item/ItemCliViews.h: what the item client tells the modules above it: the views of the items
// lying in the world (their agents) and the composites that wear an item. Those modules link the
// item client, so the program's implementation lives where both are known (qv/main) and the
// fake in qv/item/tests/support. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

class ItemCliViews {
public:
    virtual void AvItemCreate(uint32_t agent, uint32_t itemId) = 0;
    virtual void AvItemDestroy(uint32_t agent) = 0;
    virtual void AvItemReload(uint32_t agent) = 0;
    // The item's assignment state (0: none) on its view.
    virtual uint32_t AvItemSetOwner(uint32_t agent, uint32_t owner) = 0;
    // The ground item's agent picked up by an agent.
    virtual void AvItemPickedUp(uint32_t itemAgent, uint32_t picker) = 0;
    // The view plays its effect toward an agent (stops it when that agent has no view).
    virtual void AvItemPlayEffect(uint32_t agent, uint32_t toward) = 0;
    virtual void CpsRefreshItem(uint32_t itemId) = 0;
    // Appends the files of the composite ids' pieces to `out`.
    virtual void CpsGetManifestFiles(const uint32_t* compositeIds, uint32_t count,
                                     TArray<uint32_t>* out) = 0;

protected:
    ~ItemCliViews() = default;
};

// Without an installed interface nobody is told.
ItemCliViews& ItemCliGetViews();
// The program installs its implementation at start-up, tests their fake; null: nobody again.
void ItemCliSetViews(ItemCliViews* views);
