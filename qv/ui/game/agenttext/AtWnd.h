// qv/ui/game/agenttext/AtWnd.h: the texts over agents: party tags, speech bubbles and the floating
// texts. Game view thread. Not built yet: recording stand-ins (AtWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t AtPartyTagProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtSpeechProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Floating texts, number and text models over an agent, and its name marker.
uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out);

void AtUpdate(float elapsed);
void AtPartyReset();
void AtShutdown();
