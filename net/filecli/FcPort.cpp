// The port of the last chosen file server, kept in the profile stored as archive file id 1
// (section "File", key "ClientPort"). Needs the archive open.
#include "base/rtl/FileId.h"
#include "base/services/Profile.h"
#include "net/filecli/FcInt.h"

constexpr uint32_t PROFILE_FILE_ID = 1;

uint32_t FcPortRead() {
    char16_t path[3];
    BuildArchiveFilePath(PROFILE_FILE_ID, path);
    HProfile profile = ProfileCreate();
    uint32_t port = 0;
    if (ProfileAddFile(profile, path))
        port = ProfileGetUnsigned(profile, u"File", u"ClientPort", 0, 0);
    HandleRelease(profile);
    return port;
}

void FcPortSave(uint32_t port) {
    char16_t path[3];
    BuildArchiveFilePath(PROFILE_FILE_ID, path);
    HProfile profile = ProfileCreate();   // holds only this key: the file has nothing else
    ProfileSetUnsigned(profile, u"File", u"ClientPort", port, 0);
    ProfileSave(profile, path);
    HandleRelease(profile);
}
