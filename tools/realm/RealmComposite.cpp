#include "tools/realm/RealmComposite.h"

#include "base/rtl/Assert.h"
#include "net/filecli/tests/FcTestServer.h"
#include "qv/composite/CpsData.h"
#include "tools/composite/CompositeTool.h"

std::vector<uint32_t> RealmCompositeStartupFileIds() {
    return {CPS_DATA_FILE_ID};
}

std::vector<uint32_t> RealmCompositeLaterFileIds() {
    return CompositeToolFileIds();
}

void RealmAddComposite(CFcTestServer& server, std::vector<uint32_t>& dep,
                       std::set<uint32_t>& known) {
    auto add = [&](uint32_t fileId, std::vector<uint8_t> content) {
        // No other realm file has the id a piece is named by.
        ASSERT(known.insert(fileId).second && !server.m_files.count(fileId));
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, std::move(content));
    };
    add(CPS_DATA_FILE_ID, CompositeToolDataFile());
    for (uint32_t fileId : RealmCompositeLaterFileIds())
        add(fileId, CompositeToolFileContent(fileId));
}
