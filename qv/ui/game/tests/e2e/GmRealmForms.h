// qv/ui/game/tests/e2e/GmRealmForms.h: the realm's form file loaded as the program loads it, for
// the dialogs whose children its forms place. Forms stay loaded for the process; load them before
// the file double serves the art, since they are read from the disk.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/services/Profile.h"
#include "engine/frame/FrameForm.h"
#include "tools/realm/Realm.h"

// The realm's form file in a scratch file while f reads it by its path.
template <typename F>
void WithRealmFormsFile(F f) {
    constexpr uint32_t kFormsFileId = 96337;   // the realm's form file
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-gm-forms-" + std::to_string(getpid()));
    const std::vector<uint8_t> forms = RealmUiShellContent(kFormsFileId);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(forms.data()), std::streamsize(forms.size()));
    f(path.u16string().c_str());
    std::filesystem::remove(path);
}

inline void LoadRealmForms() {
    WithRealmFormsFile([](const char16_t* path) { FrameLoadForms(path); });
}

// The design size {w, h} a realm form gives one of its controls; {0, 0} without one. Read from
// the disk too: call it before the file double serves the art.
inline Vector2 RealmFormControlSize(const char16_t* form, const char16_t* control) {
    Vector2 size = {0, 0};
    WithRealmFormsFile([&](const char16_t* path) {
        HProfile profile = ProfileCreate();
        if (ProfileAddFile(profile, path)) {
            size.x = float(ProfileGetInt(profile, form, control, 0, 2));
            size.y = float(ProfileGetInt(profile, form, control, 0, 3));
        }
        HandleRelease(profile);
    });
    return size;
}
