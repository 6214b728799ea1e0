// engine/map/tests/MapTestSupport.h: what the map's tests share: maps written by the map writer,
// the log lines they caused as text, and the calls the stand-ins recorded. Test thread.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapVis.h"
#include "platform/stub/Stub.h"
#include "tools/map/MapWriter.h"

// A client map of 2 x 2 chunks in a stage, with Header, Map Parameters and Mission.
inline void MapTestBasic(CMapWriter* writer) {
    writer->AddHeader();
    writer->AddParams(MapWriterCentred(2, 2));
    writer->AddMission(MapWriterMission());
}

inline std::vector<uint8_t> MapTestBasicFile(uint32_t stage) {
    CMapWriter writer(stage);
    MapTestBasic(&writer);
    return writer.Bytes();
}

inline std::vector<std::string> MapTestLines(CTestLogLines* log) {
    std::vector<std::string> lines;
    for (const std::u16string& line : log->Take())
        lines.push_back(StubText(line.c_str()));
    return lines;
}

// The recorded calls that begin with one of the prefixes, in order.
inline std::vector<std::string> MapTestCalls(const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    for (const std::string& call : StubTakeCalls())
        for (const std::string& prefix : prefixes)
            if (call.rfind(prefix, 0) == 0) {
                kept.push_back(call);
                break;
            }
    return kept;
}

inline bool MapTestHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// A device of the renderer's recording back end with fresh transforms (released by the caller,
// then GrFakeDdiRemove), and the visibility grids sized as the program's start-up sizes them.
inline HGrDevice MapTestFakeDevice() {
    GrFakeDdiInstall();
    GrTestResetTransforms();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    MapVisInitGrids();
    return device;
}
