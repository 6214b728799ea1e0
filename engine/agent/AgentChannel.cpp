// The agents' tables on the game channel. This unit sits above both the agent module and the
// network layer, which itself tells the agents their connection.
#include "engine/agent/AgentChannel.h"

#include "engine/agent/AgentMsg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"

void AgentRegisterMessages() {
    MsgSendEntry sends[2];
    for (uint32_t i = 0; i < 2; ++i)
        sends[i].cmds = AgentMsgGetDef(AGENT_CMD_LAGGING + i, &sends[i].count);
    MsgRecvEntry recvs[AGENT_MSG_LAST - AGENT_MSG_FIRST + 1];
    for (uint32_t id = AGENT_MSG_FIRST; id <= AGENT_MSG_LAST; ++id) {
        MsgRecvEntry& entry = recvs[id - AGENT_MSG_FIRST];
        entry.cmds = AgentMsgGetDef(id, &entry.count);
        entry.dispatch = AgentMsgDispatch;
    }
    MsgChannelRegister(0, 0, sends, 2, recvs, AGENT_MSG_LAST - AGENT_MSG_FIRST + 1);
    AgentSetSendProc(MsgConnSend);
}
