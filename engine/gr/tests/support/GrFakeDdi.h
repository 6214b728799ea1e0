// engine/gr/tests/support/GrFakeDdi.h: a recording back end for tests of the renderer and of its
// callers. Installed as interface 1 (which the probe then chooses), it keeps every executed
// buffer byte for byte, answers the direct queries from what the test set, copies the callback
// table of DDI_CMD_CREATE_DEVICE so the test can call back, and fails the opcodes it is told to.
// Test thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/gr/dx9/Ddi.h"

struct GrFakeDdiCall {
    uint32_t device;
    std::vector<uint8_t> bytes;
    const void* buffer;   // where the caller kept the records
};

struct GrFakeDdiDisplayMode {
    uint32_t width, height, colorBits, refreshRate;
};

using FGrFakeDdiHook = std::function<void(uint32_t device, uint32_t opcode, const uint8_t* record)>;

// Installs the fake and resets it: no calls, failures, modes or hook; adapter flags 0; the probe
// forgotten.
void GrFakeDdiInstall();
// Puts back the execute function the fake replaced.
void GrFakeDdiRemove();
// Every execution since the last take, oldest first.
std::vector<GrFakeDdiCall> GrFakeDdiTakeCalls();
// Records of this opcode answer `result` from now on (DDI_OK to succeed again).
void GrFakeDdiFailOpcode(uint32_t opcode, uint32_t result);
// What DDI_CMD_ADAPTER_INFO reports for adapter 0 (other adapters answer DDI_NO_DEVICE).
void GrFakeDdiSetAdapter(uint32_t flags, uint32_t value, const char16_t* description);
// The display modes of adapter 0 (an index past them answers DDI_BAD_MODE_INDEX).
void GrFakeDdiSetDisplayModes(std::vector<GrFakeDdiDisplayMode> modes);
void GrFakeDdiSetWindow(uintptr_t window);
// When DDI_CMD_VALIDATE finds the device without a mode, the fake selects this one through the
// callback table without marking state dirty, as the back end does. GR_MODES (the default): none.
void GrFakeDdiSetStartMode(uint32_t mode);
// Runs after the fake's own handling of each record; it may call back or append records.
void GrFakeDdiSetRecordHook(FGrFakeDdiHook hook);
// The table of the last DDI_CMD_CREATE_DEVICE.
const DdiCallbacks& GrFakeDdiCallbacks();

// The bytes of one record with its header filled.
template <typename T>
std::vector<uint8_t> GrFakeRecord(uint32_t opcode, T record) {
    record.size = sizeof(T);
    record.type = opcode;
    std::vector<uint8_t> bytes(sizeof(T));
    memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

inline std::vector<uint8_t> GrFakeJoin(std::initializer_list<std::vector<uint8_t>> records) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& record : records)
        bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// The opcodes of a recorded buffer, in order.
std::vector<uint32_t> GrFakeOpcodes(const std::vector<uint8_t>& bytes);
