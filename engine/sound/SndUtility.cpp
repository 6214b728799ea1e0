// The volume scale, faders and sound categories.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/services/Profile.h"
#include "engine/sound/SndInt.h"

// Converts linear volumes to hundredths of a decibel and back, runs timed fades on them, and keeps
// the table of sound categories with their volumes and playing limits. SndLoadCategories fills the
// table from a profile, one section to a category, keyed by the packed section name, and a lookup
// of an unknown id falls back to the default category. Limits then follow the load factor through
// SndCategoryUpdateLimits. The category state is one shared object with no lock around it.
int32_t SndVolumeToMb(float volume) {
    ASSERT_TEXT(volume >= 0.0f, "volume >= 0.0f");
    ASSERT_TEXT(volume <= 1.0f, "volume <= 1.0f");
    if (volume < 0.01f)
        return -10000;
    // Truncated toward zero: 0.5 gives 2000 * log10(0.5) = -602.06, so -602, and 0.01 gives -4000.
    auto result = int32_t(2000.0 * std::log10(double(volume)));
    ASSERT_TEXT(result <= 0, "result <= 0");
    return result;
}

// Silence does not come back as zero: -10000 gives 0.00001.
float SndMbToVolume(int32_t mb) {
    return float(std::pow(10.0, double(mb) / 2000.0));
}

void SndFader::StartFade(float target, uint32_t ms, uint32_t now) {
    start = now;
    end = now + ms;
    from = SndMbToVolume(offset);
    to = target;
    active = 1;
}

// Only stores the scale; setting active asks for another Advance, which works it into the offset
// even when no fade is running.
void SndFader::SetMaster(float scale) {
    master = scale;
    active = 1;
}

// Times are compared by signed difference, so a fade that spans the clock's wrap still runs.
void SndFader::Advance(uint32_t now) {
    // With start 0xFFFFFF00 and 0x200 ms, end wraps to 0x100; at now = 0 the first difference is
    // 0x100 and the fade is half done. The second test keeps a fade of 0 ms out of the division.
    if (int32_t(end - now) >= 0 && int32_t(end - start) > 0) {
        float v = from + (float(now - start) / float(end - start)) * (to - from);
        // The outer clamp keeps a master above 1 from tripping the range assertions in
        // SndVolumeToMb.
        offset = SndVolumeToMb(std::clamp(master * std::clamp(v, 0.0f, 1.0f), 0.0f, 1.0f));
    } else {
        offset = SndVolumeToMb(std::clamp(master * to, 0.0f, 1.0f));
        active = 0;
    }
}

namespace {

class CSndCategory final : public SndCategory {
public:
    int32_t GetVolume() override { return m_volume; }
    int32_t GetEffects() override { return m_effects; }
    uint32_t GetLimit() override { return m_limit; }
    uint32_t GetNumPlaying() override { return m_playing; }
    void AddPlaying() override { ++m_playing; }
    // The count is unsigned, so each call must answer an earlier AddPlaying.
    void RemovePlaying() override { --m_playing; }
    uint32_t GetSoundType() override { return m_soundType; }
    uint32_t Get3DMode() override { return m_3dMode; }
    uint32_t GetSolo() override { return m_solo; }
    uint32_t GetMute() override { return m_mute; }
    const char* GetName() override { return m_name; }

    uint32_t m_id = 0;
    int32_t m_volume = 0;
    int32_t m_effects = 0;
    uint32_t m_playing = 0;
    uint32_t m_maxSounds = 0;
    uint32_t m_limit = 0;
    uint32_t m_minSounds = 0;
    uint32_t m_soundType = 0;
    uint32_t m_3dMode = 0;
    uint32_t m_solo = 0;
    uint32_t m_mute = 0;
    // Seven characters and a terminator; an empty name marks a category made on demand, which
    // SndGetCategories leaves out.
    char m_name[8] = {};
};

struct CCategories {
    std::unordered_map<uint32_t, std::unique_ptr<CSndCategory>> table;
    bool noProfile = true;
    bool anySolo = false;
};

CCategories& Categories() {
    static CCategories categories;
    return categories;
}

// Values stay below 23, so each fits one base-23 digit. Some letters share a value, as j and k do,
// so different names can pack to the same id.
constexpr int8_t SND_LETTER_CODES[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                         12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

}   // namespace

// Packs up to seven characters with the first as the lowest digit: "ab" gives 0 + 23 * 1, so
// 0x30000017. Anything but a lowercase letter has value 0 and radix 1 and so leaves no trace: "b2"
// packs like "b". The largest sum, 0x30000000 + 23^7 - 1, still fits 32 bits.
uint32_t SndPackName(const char* name) {
    uint32_t letters[7];
    uint32_t radix[7];
    bool ended = false;
    for (int i = 0; i < 7; ++i) {
        // After the terminator no more of the name is read, so short names are not overrun.
        char c = ended ? 0 : name[i];
        ended = ended || !c;
        bool lower = c >= 'a' && c <= 'z';
        letters[i] = lower ? uint32_t(SND_LETTER_CODES[c - 'a']) : 0;
        radix[i] = lower ? 23 : 1;
    }
    uint32_t value = letters[6];
    for (int i = 5; i >= 0; --i)
        value = letters[i] + radix[i] * value;
    return 0x30000000u + value;
}

// The table owns the category; the pointer holds until SndCategoryDeleteAll, since growth of the
// table moves only the owning pointers.
SndCategory* SndCategoryFindOrCreate(uint32_t id) {
    CCategories& categories = Categories();
    auto found = categories.table.find(id);
    if (found != categories.table.end())
        return found->second.get();
    auto category = std::make_unique<CSndCategory>();
    category->m_id = id;
    if (categories.noProfile) {
        category->m_minSounds = 4;
        category->m_limit = 8;
        category->m_maxSounds = 12;
    }
    return (categories.table[id] = std::move(category)).get();
}

SndCategory* SndCategoryLookup(uint32_t id) {
    auto found = Categories().table.find(id);
    if (found != Categories().table.end())
        return found->second.get();
    return SndCategoryFindOrCreate(SND_CATEGORY_DEFAULT);
}

void SndCategoryUpdateLimit(SndCategory* base) {
    auto* category = static_cast<CSndCategory*>(base);
    // Mute wins over solo, and one solo category silences those without the flag.
    if ((Categories().anySolo && !category->m_solo) || category->m_mute) {
        category->m_limit = 0;
        return;
    }
    // Signed: a profile may name a maximum below its minimum.
    float c = float(category->m_minSounds) +
              (float(category->m_maxSounds) - float(category->m_minSounds)) * SndGetLoadFactor();
    // Minimum 4, maximum 8 and load factor 0.5 give 6. The floor of zero comes before the cast
    // because a negative float has no defined unsigned value.
    auto rounded = uint32_t(std::max(0.0f, std::round(c)));
    // A step of one is ignored so that the limit does not flicker: at 8, a result of 7 changes
    // nothing and 6 is taken.
    if (std::abs(int64_t(rounded) - int64_t(category->m_limit)) > 1)
        category->m_limit = rounded;
}

void SndCategoryUpdateLimits() {
    for (auto& entry : Categories().table)
        SndCategoryUpdateLimit(entry.second.get());
}

uint32_t SndGetCategories(SndCategoryInfo* out, uint32_t max) {
    std::vector<const CSndCategory*> named;
    for (const auto& entry : Categories().table)
        if (entry.second->m_name[0])
            named.push_back(entry.second.get());
    std::sort(named.begin(), named.end(), [](const CSndCategory* a, const CSndCategory* b) {
        return std::strcmp(a->m_name, b->m_name) < 0;
    });
    for (uint32_t i = 0; i < named.size() && i < max; ++i) {
        out[i] = {named[i]->m_id, {}, named[i]->m_volume};
        std::memcpy(out[i].name, named[i]->m_name, sizeof(out[i].name));
    }
    // The full count is returned even when it exceeds max, so a caller can tell that its array was
    // too small.
    return uint32_t(named.size());
}

void SndSetCategoryVolume(uint32_t id, int32_t mb) {
    auto found = Categories().table.find(id);
    ASSERT_TEXT(found != Categories().table.end(), "category");
    found->second->m_volume = mb;
}

void SndCategoryDeleteAll() {
    Categories().table.clear();
}

// On success the caller owns the profile and must release it.
HProfile SndProfileOpen(const char16_t* path, const char* kind) {
    HProfile profile = ProfileCreate();
    if (ProfileAddFile(profile, path))
        return profile;
    uint8_t stream = 0;
    if (uint32_t id = ExtractArchiveFileId(path, &stream))
        LogMsg(2, "Sound: Failed to load %s init file %#08x", kind, id);
    else
        LogMsg(2, "Sound: Failed to load %s init file %S", kind, path);
    HandleRelease(profile);
    return nullptr;
}

void SndLoadCategories(const char16_t* path) {
    CCategories& categories = Categories();
    // Cleared before the sections are read because SndCategoryFindOrCreate looks at it; both early
    // exits set it again so that categories made later get the built-in limits.
    categories.noProfile = false;
    if (!path || !path[0]) {
        categories.noProfile = true;
        return;
    }
    HProfile profile = SndProfileOpen(path, "category");
    if (!profile) {
        categories.noProfile = true;
        return;
    }
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        size_t length = std::char_traits<char16_t>::length(section);
        if (length > 7) {
            LogMsg(2, "Sound: Category name '%S' is longer than seven characters", section);
            continue;
        }
        char name[8] = {};
        for (size_t i = 0; i < length; ++i)
            name[i] = section[i] < 0x100 ? char(section[i]) : '?';
        auto get = [&](const char16_t* key, int32_t fallback) {
            return ProfileGetInt(profile, section, key, fallback, 0);
        };
        int32_t soundType = get(u"SoundType", 0);
        if (soundType < 0 || soundType >= int32_t(SND_NUM_TYPES)) {
            // Ored into a sound's flags it would give the sound a type that does not exist.
            LogMsg(2, "Sound: Category '%S' names sound type %d", section, soundType);
            soundType = 0;
        }
        auto* category = static_cast<CSndCategory*>(SndCategoryFindOrCreate(SndPackName(name)));
        category->m_volume = get(u"Volume", 0);
        category->m_effects = get(u"Effects", -10000);
        // A negative count becomes 0 here; cast directly, -1 would be a limit of about four
        // billion.
        category->m_minSounds = uint32_t(std::max(0, get(u"MinSounds", 4)));
        category->m_maxSounds = uint32_t(std::max(0, get(u"MaxSounds", 8)));
        category->m_limit = category->m_maxSounds;
        category->m_soundType = uint32_t(soundType);
        category->m_3dMode = uint32_t(get(u"3DMode", 0));
        category->m_solo = uint32_t(get(u"Solo", 0));
        category->m_mute = uint32_t(get(u"Mute", 0));
        if (category->m_solo)
            categories.anySolo = true;
        std::memcpy(category->m_name, name, sizeof(category->m_name));
        SndCategoryUpdateLimit(category);
    }
    HandleRelease(sections);
    HandleRelease(profile);
}
