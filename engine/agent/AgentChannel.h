// engine/agent/AgentChannel.h: files the agents' messages (engine/agent/AgentMsg.h) on the game
// channel and hands the agent module the network layer's send. Start-up only, before a game
// connection holds the channel.
#pragma once

void AgentRegisterMessages();
