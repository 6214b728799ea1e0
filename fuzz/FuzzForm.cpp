// UI form files as the archive hands them over: every form of the file is registered, then
// applied to a window whose children carry the names of the form's keys, and the layout pass
// places them for two window sizes, against the window and against the screen. Input: the file.
#include <cstdint>
#include <string>
#include <vector>

#include "base/services/Profile.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameFormInt.h"
#include "engine/frame/FrameInt.h"
#include "fuzz/FuzzFrame.h"
#include "fuzz/FuzzUtil.h"

namespace {

constexpr uint32_t FUZZ_FORM_FORMS = 8;       // forms applied from one file
constexpr uint32_t FUZZ_FORM_CHILDREN = 64;   // children named in one form

uint32_t FuzzFormChildProc(const FrameMsgHdr*, void*, void*) {
    return 0;
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(form)(const uint8_t* data, size_t size) {
    const FrameId window = FuzzFrameSetUp();
    std::u16string path = FuzzWriteFile("forms.ini", std::vector<uint8_t>(data, data + size));
    FrameFormsReset();
    FrameLoadForms(path.c_str());

    // The names the loader met, read the way it reads them.
    HProfile profile = ProfileCreate();
    (void)ProfileAddFile(profile, path.c_str());
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> forms;
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (forms.size() == FUZZ_FORM_FORMS)
            break;
        forms.push_back({section, {}});
        HProfKeyEnum keys = ProfileEnumKeys(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            if (forms.back().second.size() == FUZZ_FORM_CHILDREN)
                break;
            forms.back().second.push_back(key);
        }
        HandleRelease(keys);
    }
    HandleRelease(sections);
    HandleRelease(profile);

    for (const auto& [name, keys] : forms) {
        FrameId form = FrameCreate(window, 0, 0, FuzzFormChildProc, nullptr, nullptr);
        for (const std::u16string& key : keys)
            FrameCreate(form, 0, 0, FuzzFormChildProc, nullptr, key.c_str());
        FrameApplyForm(form, name.c_str());
        const Vector2 pos = {10, 10};
        for (Vector2 extent : {Vector2{300, 200}, Vector2{0, 0}}) {
            FrameSetRect(form, &pos, &extent);
            FrameLayoutUpdate();
        }
        FrameDestroy(form);
    }
    return 0;
}
