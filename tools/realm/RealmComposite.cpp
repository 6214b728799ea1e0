/*
 * Builds the list of start-up files for the characters' pieces and puts the same files on the file
 * server. Both functions take the composite data file first and then CompositeToolFileIds(), so
 * what one lists the other serves. A piece that is a skeleton gets its content from
 * RealmCompositeSkeletonContent, the rest from the composite tool. An id may be added once per
 * server, so a second RealmAddComposite on the same one would trip the assertion.
 */
#include "tools/realm/RealmComposite.h"

#include <map>
#include <utility>

#include "base/rtl/Assert.h"
#include "net/filecli/srv/FcServer.h"
#include "qv/composite/CpsData.h"
#include "tools/composite/CompositeTool.h"
#include "tools/realm/Realm.h"

std::vector<uint32_t> RealmCompositeStartupFileIds() {
    std::vector<uint32_t> ids = {CPS_DATA_FILE_ID};
    const std::vector<uint32_t> pieces = CompositeToolFileIds();
    ids.insert(ids.end(), pieces.begin(), pieces.end());
    return ids;
}

void RealmAddComposite(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    auto add = [&](uint32_t fileId, std::vector<uint8_t> content) {
        // No other realm file has the id a piece is named by.
        ASSERT(known.insert(fileId).second && !server.m_files.count(fileId));
        dep.insert(dep.end(), {fileId, fileId, 0});
        server.AddFile(fileId, std::move(content));
    };
    add(CPS_DATA_FILE_ID, CompositeToolDataFile());
    // The skeletons' files (types 1 and 2) by profession and sex: served with the footsteps.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> skeletons;
    // The loop below knows a piece only by its file id, so profession and sex are looked up from
    // the records first. If two records name one file, the later one decides.
    for (const CpsItem& item : CompositeToolGetTable().items) {
        const uint32_t type = CpsHeaderGetType(item.header);
        if (type != 1 && type != 2)
            continue;
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t slot = sex ? CPS_VARIANT_SEX1 : CPS_VARIANT_SEX0;
            if (CpsHeaderHasFile(item.header, slot))
                skeletons[item.file[slot]] = {CpsHeaderGetProfession(item.header), sex};
        }
    }
    for (uint32_t fileId : CompositeToolFileIds()) {
        const auto skeleton = skeletons.find(fileId);
        add(fileId,
            skeleton == skeletons.end()
                ? CompositeToolFileContent(fileId)
                : RealmCompositeSkeletonContent(skeleton->second.first, skeleton->second.second));
    }
}
