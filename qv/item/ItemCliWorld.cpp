// The items lying in the world: agents of definition 4. Each agent keeps the id of the item it
// shows; the item keeps the agent while the agent exists, so that the item's changes reach its
// view.
#include <cstdint>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/Agent.h"
#include "qv/item/ItemCliInt.h"
#include "qv/item/ItemCliViews.h"

using ItemClient::CItem;

namespace {

struct CItemAgent {
    uint32_t agentId = 0;
    uint32_t itemId = 0;
    bool viewed = false;   // the agent views made the item's view
};

void ItemAgentNotify(const AgentNotifyRecord* notify) {
    auto* agent = reinterpret_cast<CItemAgent*>(notify->ownerValue);
    ASSERT_TEXT(agent, "agent");
    switch (notify->kind) {
        case AGENT_NOTIFY_CREATED: {
            agent->agentId = notify->agent;
            CItem* item = ItemCliFindItem(agent->itemId);
            if (!item) {
                LogMsg(2, "ItemAgentNotify: agent %u shows unknown item %u", notify->agent,
                       agent->itemId);
                return;
            }
            item->agentId = notify->agent;
            ItemCliGetViews().AvItemCreate(notify->agent, item->itemId);
            agent->viewed = true;
            if (item->IsAssigned())
                ItemCliGetViews().AvItemSetOwner(notify->agent, ItemCliAssignGetState(*item));
            return;
        }
        case AGENT_NOTIFY_REMOVED: {
            CItem* item = ItemCliFindItem(agent->itemId);
            if (item && item->agentId == agent->agentId)
                item->agentId = 0;
            if (agent->viewed)
                ItemCliGetViews().AvItemDestroy(agent->agentId);
            delete agent;
            return;
        }
        default:
            return;
    }
}

// The agent's creation names the item it shows; an item agent carries no server data.
void ItemAgentFactory(uint32_t agent, uint32_t itemId, uint32_t serverData, AgentNotifyFunc* notify,
                      uintptr_t* ownerValue, float[3], uint32_t[3]) {
    ASSERT_TEXT(!serverData, "!serverData");
    auto* record = new CItemAgent;
    record->agentId = agent;
    record->itemId = itemId;
    *notify = ItemAgentNotify;
    *ownerValue = reinterpret_cast<uintptr_t>(record);
}

}   // namespace

void ItemCliRegisterAgents() {
    AgentDefRegister(QV_AGENTDEF_ITEM, ItemAgentFactory);
}
