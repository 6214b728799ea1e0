#include "tools/realm/RealmComposite.h"

#include "base/rtl/Assert.h"
#include "net/filecli/tests/FcTestServer.h"
#include "qv/composite/CpsData.h"
#include "tools/composite/CompositeTool.h"

std::vector<uint32_t> RealmCompositeStartupFileIds() {
    std::vector<uint32_t> ids = {CPS_DATA_FILE_ID};
    const std::vector<uint32_t> pieces = CompositeToolFileIds();
    ids.insert(ids.end(), pieces.begin(), pieces.end());
    return ids;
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
    for (uint32_t fileId : CompositeToolFileIds())
        add(fileId, CompositeToolFileContent(fileId));
}
