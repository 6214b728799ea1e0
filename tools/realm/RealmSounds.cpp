// The realm's sound files, served under their own ids (the ids the client plays them by), each
// listed in the dependency table with the files its script plays.
#include "base/rtl/Assert.h"
#include "net/filecli/srv/FcServer.h"
#include "tools/realm/Realm.h"
#include "tools/sound/SoundRealm.h"

void RealmAddSounds(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known) {
    for (const SoundRealmFile& file : SoundRealmFiles()) {
        // No other realm file has the id a sound is named by.
        ASSERT(known.insert(file.fileId).second && !server.m_files.count(file.fileId));
        dep.insert(dep.end(), {file.fileId, file.fileId});
        dep.insert(dep.end(), file.needs.begin(), file.needs.end());
        dep.push_back(0);
        server.AddFile(file.fileId, SoundRealmContent(file.fileId));
    }
}
