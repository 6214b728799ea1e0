// qv/ui/game/agenttext/AtText.h: the floating texts and name markers over agents, children of
// the game view tied to an agent. Game view thread. Not built yet: recording stand-ins
// (AtTextStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out);
