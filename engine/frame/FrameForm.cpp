// engine/frame/FrameForm.cpp: the form and control tables, form files, applying a form and the
// placement arithmetic the layout pass asks for.
//   1. s_dlgSpecs stays sorted by name hash; a hash is registered at most once.
//   2. A form's entries are the run [firstCtl, firstCtl + ctlCount) of s_ctlSpecs; entries are
//      only ever appended, so a frame's m_entry stays valid once set.
//   3. Form files are untrusted: every number is range-checked before it is stored, and the
//      table never grows past what a 16-bit first index and count can address.
#include "engine/frame/FrameForm.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "base/services/Profile.h"
#include "engine/frame/FrameFormInt.h"
#include "engine/frame/FrameInt.h"

namespace {
struct CFormDlgSpec {
    uint32_t m_nameHash;
    int16_t m_defW;
    int16_t m_defH;
    uint16_t m_firstCtl;
    uint16_t m_ctlCount;
};
static_assert(sizeof(CFormDlgSpec) == 12);

struct CFormCtlSpec {
    uint32_t m_key;   // name hash of the child, or its child code with FRAME_FORM_BY_CODE
    uint32_t m_formHash;
    uint32_t m_flags;
    int16_t m_x;
    int16_t m_y;
    uint16_t m_w;
    uint16_t m_h;
    uint16_t m_defW;
    uint16_t m_defH;
};
static_assert(sizeof(CFormCtlSpec) == 24);
}   // namespace

// Filled at run time on the frame system's thread only, and never shrunk (FrameFormsReset aside).
static std::vector<CFormDlgSpec> s_dlgSpecs;
static std::vector<CFormCtlSpec> s_ctlSpecs;

// Indexes and counts are 16-bit in the form record.
constexpr size_t FRAME_FORM_MAX_CTLS = 0xFFFF;
constexpr uint32_t FRAME_FORM_NONE = ~0u;

static const char16_t FRAME_FORM_DEF_SIZE[] = u"DefSize";

static std::vector<CFormDlgSpec>::iterator FrameFormLowerBound(uint32_t hash) {
    return std::lower_bound(
        s_dlgSpecs.begin(), s_dlgSpecs.end(), hash,
        [](const CFormDlgSpec& spec, uint32_t key) { return spec.m_nameHash < key; });
}

static const CFormDlgSpec* FrameFormFind(uint32_t hash) {
    auto it = FrameFormLowerBound(hash);
    return it != s_dlgSpecs.end() && it->m_nameHash == hash ? &*it : nullptr;
}

static CFormDlgSpec* FrameFormInsert(uint32_t hash, int16_t defW, int16_t defH) {
    auto it = s_dlgSpecs.insert(FrameFormLowerBound(hash), CFormDlgSpec{});
    it->m_nameHash = hash;
    it->m_defW = defW;
    it->m_defH = defH;
    it->m_firstCtl = uint16_t(s_ctlSpecs.size());
    it->m_ctlCount = 0;
    return &*it;
}

// The frame's entry, or null. An index outside the table is our own fault, never the file's.
static const CFormCtlSpec* FrameFormEntry(const Frame* frame) {
    if (frame->m_form.m_entry < 0)
        return nullptr;
    uint32_t ctlSpec = uint32_t(frame->m_form.m_entry);
    ASSERT(ctlSpec < s_ctlSpecs.size());
    return &s_ctlSpecs[ctlSpec];
}

static uint32_t FrameFormLetters(const char16_t* letters) {
    static constexpr struct {
        char16_t letter;   // upper case; its lower case counts the same
        uint32_t flag;
    } s_letters[] = {
        {u'B', FRAME_FORM_BOTTOM}, {u'L', FRAME_FORM_LEFT},   {u'R', FRAME_FORM_RIGHT},
        {u'T', FRAME_FORM_TOP},    {u'S', FRAME_FORM_SCREEN},
    };
    uint32_t flags = 0;
    for (; *letters; ++letters) {
        // Spaces and anything else a designer typed match no letter.
        for (const auto& entry : s_letters) {
            if (*letters == entry.letter || *letters == entry.letter + (u'a' - u'A'))
                flags |= entry.flag;
        }
    }
    return flags;
}

static bool FrameFormFitsSigned(int32_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}
static bool FrameFormFitsUnsigned(uint32_t value) {
    return value <= UINT16_MAX;
}

static void FrameFormLoadControl(HProfile profile, const char16_t* formName, CFormDlgSpec* form,
                                 const char16_t* key) {
    int32_t x = ProfileGetInt(profile, formName, key, 0, 0);
    int32_t y = ProfileGetInt(profile, formName, key, 0, 1);
    uint32_t w = ProfileGetUnsigned(profile, formName, key, 0, 2);
    uint32_t h = ProfileGetUnsigned(profile, formName, key, 0, 3);
    uint32_t flags = FrameFormLetters(ProfileGetString(profile, formName, key, u"", 4));
    uint32_t defW = ProfileGetUnsigned(profile, formName, key, 0, 5);
    uint32_t defH = ProfileGetUnsigned(profile, formName, key, 0, 6);
    if (!FrameFormFitsSigned(x) || !FrameFormFitsSigned(y) || !FrameFormFitsUnsigned(w) ||
        !FrameFormFitsUnsigned(h) || !FrameFormFitsUnsigned(defW) || !FrameFormFitsUnsigned(defH)) {
        LogMsgW(2, u"Frame: Control '%s' in form '%s' has a value out of range.", key, formName);
        return;
    }
    if (s_ctlSpecs.size() >= FRAME_FORM_MAX_CTLS) {
        LogMsgW(2, u"Frame: Control '%s' in form '%s' exceeds the form table.", key, formName);
        return;
    }
    if (!(flags & FRAME_FORM_SCREEN)) {
        // Right, centred and stretched placement measure against the design size.
        if ((flags & (FRAME_FORM_LEFT | FRAME_FORM_RIGHT)) != FRAME_FORM_LEFT && !form->m_defW)
            LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
                    formName);
        if ((flags & (FRAME_FORM_BOTTOM | FRAME_FORM_TOP)) != FRAME_FORM_TOP && !form->m_defH)
            LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
                    formName);
    }
    s_ctlSpecs.push_back(CFormCtlSpec{StrHashI(key), form->m_nameHash, flags, int16_t(x),
                                      int16_t(y), uint16_t(w), uint16_t(h), uint16_t(defW),
                                      uint16_t(defH)});
    ++form->m_ctlCount;
}

static void FrameFormLoadSection(HProfile profile, const char16_t* formName) {
    uint32_t hash = StrHashI(formName);
    if (FrameFormFind(hash)) {
        LogMsgW(2, u"Frame: Form '%s' hashes to same value as an existing form.", formName);
        return;
    }
    uint32_t defW = ProfileGetUnsigned(profile, formName, FRAME_FORM_DEF_SIZE, 0, 0);
    uint32_t defH = ProfileGetUnsigned(profile, formName, FRAME_FORM_DEF_SIZE, 0, 1);
    if (defW > uint32_t(INT16_MAX) || defH > uint32_t(INT16_MAX)) {
        LogMsgW(2, u"Frame: Form '%s' has a 'DefSize' value out of range.", formName);
        return;
    }
    // No form is inserted while the keys load, so the record stays where it is.
    CFormDlgSpec* form = FrameFormInsert(hash, int16_t(defW), int16_t(defH));
    std::vector<uint32_t> keyHashes;
    HProfKeyEnum keys = ProfileEnumKeys(profile, formName);
    while (const char16_t* key = ProfileKeyEnumNext(keys)) {
        if (!StrCmpI(key, FRAME_FORM_DEF_SIZE))
            continue;
        uint32_t keyHash = StrHashI(key);
        if (std::find(keyHashes.begin(), keyHashes.end(), keyHash) != keyHashes.end()) {
            LogMsgW(2,
                    u"Frame: Control key '%s' in form '%s' hashes to the same value as another key "
                    u"in the same section.",
                    key, formName);
            continue;
        }
        keyHashes.push_back(keyHash);
        FrameFormLoadControl(profile, formName, form, key);
    }
    HandleRelease(keys);
}

void FrameLoadForms(const char16_t* filename) {
    ASSERT(filename);
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, filename) != 1) {
        FileDisplayName name;
        FileDisplayNameInit(&name, filename);
        LogMsgW(2, u"Frame: Failed to load form file %s", name.text);
        HandleRelease(profile);
        return;
    }
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        FrameFormLoadSection(profile, section);
    HandleRelease(sections);
    HandleRelease(profile);
}

// Form application

// A newly bound child takes its place from the form at the next layout pass.
static void FrameFormOnBind(Frame* child) {
    FrameRectQueue(child, false);
}

static Frame* FrameFormTarget(FrameId frameId) {
    return frameId ? FrameGet(frameId) : FrameRoot();
}

static void FrameFormApply(Frame* frame, const CFormDlgSpec& form) {
    frame->m_form.m_form = int32_t(form.m_nameHash);
    for (uint32_t index = form.m_firstCtl; index < uint32_t(form.m_firstCtl) + form.m_ctlCount;
         ++index) {
        const CFormCtlSpec& ctl = s_ctlSpecs[index];
        Frame* child = nullptr;
        if (ctl.m_flags & FRAME_FORM_BY_CODE) {
            FrameId childId = FrameGetChild(frame->m_id, ctl.m_key);
            child = childId ? FrameGet(childId) : nullptr;
        } else {
            child = FrameRelFindByName(frame, ctl.m_key);
        }
        if (!child)
            continue;
        child->m_form.m_entry = int32_t(index);
        FrameFormOnBind(child);
    }
}

void FrameApplyForm(FrameId frameId, const char16_t* formName) {
    ASSERT(formName);
    Frame* frame = FrameFormTarget(frameId);
    if (const CFormDlgSpec* form = FrameFormFind(StrHashI(formName)))
        FrameFormApply(frame, *form);
}

void FrameRegisterForm(FrameId frameId, const char16_t* formName, const int32_t defSize[2],
                       uint32_t formControlCount, const FrameFormControl* formControls) {
    ASSERT(formName);
    ASSERT(defSize);
    ASSERT(formControlCount);
    ASSERT(formControls);
    Frame* frame = FrameFormTarget(frameId);
    uint32_t hash = StrHashI(formName);
    if (!FrameFormFind(hash)) {
        // Code registers a handful of small forms; going past the table is a programming error.
        ASSERT(formControlCount <= FRAME_FORM_MAX_CTLS - s_ctlSpecs.size());
        ASSERT(FrameFormFitsSigned(defSize[0]) && FrameFormFitsSigned(defSize[1]));
        CFormDlgSpec* form = FrameFormInsert(hash, int16_t(defSize[0]), int16_t(defSize[1]));
        form->m_ctlCount = uint16_t(formControlCount);
        for (uint32_t i = 0; i < formControlCount; ++i) {
            const FrameFormControl& ctl = formControls[i];
            s_ctlSpecs.push_back(
                CFormCtlSpec{ctl.childCode, hash, (ctl.flags & 0xFFFF) | FRAME_FORM_BY_CODE,
                             int16_t(ctl.x), int16_t(ctl.y), uint16_t(ctl.w), uint16_t(ctl.h),
                             uint16_t(ctl.defaultWidth), uint16_t(ctl.defaultHeight)});
        }
    }
    FrameFormApply(frame, *FrameFormFind(hash));
}

// Placement arithmetic

// Frame sizes come in from float layout; keep the sums well defined whatever they hold.
static int32_t FrameFormClamp(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

static int32_t FrameFormAxisSize(uint32_t flags, uint32_t nearBit, uint32_t farBit, int64_t size,
                                 int64_t parent, int64_t design) {
    if (size && (flags & nearBit) && (flags & farBit))
        size = std::max<int64_t>(1, size + parent - design);
    return FrameFormClamp(size);
}

// nearBit is the edge whose gap the position measures (left, top); farBit the opposite edge.
static int32_t FrameFormAxisPos(uint32_t flags, uint32_t nearBit, uint32_t farBit, int64_t pos,
                                int64_t size, int64_t parent, int64_t design, int64_t frame) {
    if (flags & nearBit)
        return FrameFormClamp(pos);
    if (flags & farBit)
        return FrameFormClamp(pos + size + parent - design - frame);
    // Each half truncates on its own, as the designs were laid out with.
    return FrameFormClamp(size / 2 + parent / 2 + pos - design / 2 - frame / 2);
}

static const CFormDlgSpec& FrameFormOfEntry(const CFormCtlSpec& ctl) {
    const CFormDlgSpec* dlgSpec = FrameFormFind(ctl.m_formHash);
    ASSERT(dlgSpec);
    return *dlgSpec;
}

// What screen-anchored entries measure against, in whole units.
static void FrameFormRoom(const CFormCtlSpec& ctl, const int32_t parentSize[2], int32_t room[2]) {
    if (ctl.m_flags & FRAME_FORM_SCREEN) {
        const CFrameContext& ctx = FrameCtx();
        room[0] = FrameFormClamp(std::llround(double(ctx.m_screenW)));
        room[1] = FrameFormClamp(std::llround(double(ctx.m_screenH)));
    } else {
        room[0] = parentSize[0];
        room[1] = parentSize[1];
    }
}

void FrameFormGetDesignSize(const Frame* frame, int32_t size[2]) {
    size[0] = size[1] = 0;
    if (uint32_t(frame->m_form.m_form) == FRAME_FORM_NONE)
        return;
    const CFormDlgSpec* dlgSpec = FrameFormFind(uint32_t(frame->m_form.m_form));
    ASSERT(dlgSpec);
    size[0] = dlgSpec->m_defW;
    size[1] = dlgSpec->m_defH;
}

void FrameFormGetDefaultSize(const Frame* frame, int32_t size[2]) {
    const CFormCtlSpec* ctl = FrameFormEntry(frame);
    size[0] = ctl ? ctl->m_defW : 0;
    size[1] = ctl ? ctl->m_defH : 0;
}

// The frame's form entry and the room its parent gives it; null for a frame no form made.
static const CFormCtlSpec* FrameFormPlaced(const Frame* frame, const int32_t parentSize[2],
                                           int32_t room[2]) {
    const CFormCtlSpec* ctl = FrameFormEntry(frame);
    if (ctl)
        FrameFormRoom(*ctl, parentSize, room);
    return ctl;
}

void FrameFormGetSize(const Frame* frame, const int32_t parentSize[2], int32_t size[2]) {
    size[0] = size[1] = 0;
    int32_t room[2];
    const CFormCtlSpec* ctl = FrameFormPlaced(frame, parentSize, room);
    if (!ctl)
        return;
    const CFormDlgSpec& form = FrameFormOfEntry(*ctl);
    size[0] = FrameFormAxisSize(ctl->m_flags, FRAME_FORM_LEFT, FRAME_FORM_RIGHT, ctl->m_w, room[0],
                                form.m_defW);
    size[1] = FrameFormAxisSize(ctl->m_flags, FRAME_FORM_TOP, FRAME_FORM_BOTTOM, ctl->m_h, room[1],
                                form.m_defH);
}

void FrameFormGetPos(const Frame* frame, const int32_t parentOrigin[2], const int32_t parentSize[2],
                     const uint32_t frameSize[2], int32_t pos[2]) {
    pos[0] = pos[1] = 0;
    int32_t room[2];
    const CFormCtlSpec* ctl = FrameFormPlaced(frame, parentSize, room);
    if (!ctl)
        return;
    const CFormDlgSpec& form = FrameFormOfEntry(*ctl);
    int64_t x = FrameFormAxisPos(ctl->m_flags, FRAME_FORM_LEFT, FRAME_FORM_RIGHT, ctl->m_x,
                                 ctl->m_w, room[0], form.m_defW, frameSize[0]);
    int64_t y = FrameFormAxisPos(ctl->m_flags, FRAME_FORM_TOP, FRAME_FORM_BOTTOM, ctl->m_y,
                                 ctl->m_h, room[1], form.m_defH, frameSize[1]);
    if (ctl->m_flags & FRAME_FORM_SCREEN) {
        x -= parentOrigin[0];
        y -= parentOrigin[1];
    }
    pos[0] = FrameFormClamp(x);
    pos[1] = FrameFormClamp(y);
}

bool FrameFormHasEntry(const Frame* frame) {
    return FrameFormEntry(frame) != nullptr;
}

void FrameFormsReset() {
    s_dlgSpecs.clear();
    s_ctlSpecs.clear();
}
