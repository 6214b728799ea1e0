// qv/ui/game/tests/e2e/GmRealmForms.h: the realm's form file loaded as the program loads it, for
// the dialogs whose children its forms place. Forms stay loaded for the process; load them before
// the file double serves the art, since they are read from the disk.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/frame/FrameForm.h"
#include "tools/realm/Realm.h"

inline void LoadRealmForms() {
    constexpr uint32_t kFormsFileId = 96337;   // the realm's form file
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-gm-forms-" + std::to_string(getpid()));
    const std::vector<uint8_t> forms = RealmUiShellContent(kFormsFileId);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(forms.data()), std::streamsize(forms.size()));
    FrameLoadForms(path.u16string().c_str());
    std::filesystem::remove(path);
}
