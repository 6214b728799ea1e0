// qv/ui/game/inventory/InvWnd.h: the inventory windows. Game view thread. Not built yet: recording
// stand-ins (InvWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Declares the message procedures of the inventory dialogs, which share the signature of a frame
// procedure: header and payload come in, the answer goes back through the return value and, where
// a message has one, through out.
uint32_t InventoryDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t InvAccountDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t InvAggregateDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t InvAuxiliaryDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t InvEquipSetDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t InvUpgradeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SalvageDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
