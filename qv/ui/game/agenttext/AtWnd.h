// qv/ui/game/agenttext/AtWnd.h: the texts over agents: names, party labels, speech balloons,
// floating texts and number and text models. The game view makes each as its child (code range
// base + agent id) from the agent views' and clients' broadcasts, initialises the module on its
// creation, runs the avoidance pass every frame and destroys the module with itself. Game view
// thread only.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t AtFloatProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelNumberProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtModelTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtMonologProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtNameProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AtPartyProc(const FrameMsgHdr* hdr, void* payload, void* out);

// When the game view is created: the backgrounds and the registries.
void AtInitialize();
// Every frame, once the camera is set: places every name, label and balloon on the screen and
// lifts those that overlap one lower down.
void AtAvoidUpdate();
// When the game view goes: releases the resources and any text still alive.
void AtDestroy();
