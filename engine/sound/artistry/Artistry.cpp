// The adapter to the optional outside adaptive-music library: a module in the folder a registry
// value names, loaded with the decode thread. Loading, unloading, starting and stopping run on the
// main thread; the format and data reads run on the decode thread.
#include <atomic>
#include <string>

#include "base/os/win32/OsReg.h"
#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"
#include "platform/win32/Win32Library.h"

namespace {

// Finds the music library through a registry value, binds its eight calls by name and passes
// starts, stops and reads on to it. SndArtistryLoad must succeed before SndArtistryStart can
// return an instance id, and the other calls act only for the id that is current. The state value
// tells a machine with no library configured from one whose library failed to load.
enum : uint32_t {
    LIBRARY_NONE,
    LIBRARY_UNUSABLE,
    LIBRARY_READY,
    LIBRARY_PLAYING,
};

constexpr uint32_t PATH_CHARS = 512;

struct CArtistryCalls {
    int32_t (*initialize)();
    void (*destroy)();
    void (*setLogging)();
    int32_t (*start)(const uint32_t* params);
    void (*stop)();
    int32_t (*getFormat)(SndWaveFormat* format);
    uint32_t (*getData)(uint8_t* dest, uint32_t bytes);
    int32_t (*getVolume)(uint32_t instance);
};

// SndArtistryLoad picks the addresses by number from this order, so a name moved here needs its
// index moved there. The size check below compares only the number of entries, not their order or
// signatures.
constexpr const char* CALL_NAMES[] = {
    "ArtistryInitialize", "ArtistryDestroy",   "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",    "ArtistryGetVolume",
};
static_assert(sizeof(CArtistryCalls) == sizeof(CALL_NAMES));

// The decode thread reads the instance while the main thread may change it, so it is atomic; the
// module and the call table are plain fields.
struct CArtistryState {
    Win32Library* module = nullptr;
    CArtistryCalls calls = {};
    std::atomic<uint32_t> instance{0};
    std::atomic<uint32_t> state{LIBRARY_NONE};
};

CArtistryState s_instance;

// Zero means that nothing plays. After a second start without a stop, id 2 is current and calls
// with id 1 are turned away.
bool IsCurrent(uint32_t instance) {
    return instance && instance == s_instance.instance.load();
}

}   // namespace

bool SndArtistryLoad() {
    s_instance.state = LIBRARY_NONE;
    char16_t folder[PATH_CHARS] = {};
    OsRegGetProgramValue(u"Mirthwave", u"MusicPath", folder, PATH_CHARS);
    if (!folder[0])
        return false;
    // Set before the first step that can fail, so each failing exit leaves this state; only a
    // successful initialize replaces it.
    s_instance.state = LIBRARY_UNUSABLE;
    std::u16string path = folder;
    if (path.back() != u'\\' && path.back() != u'/')
        path += u'\\';
    path += u"mw_Quelvane.dll";
    s_instance.module = Win32LoadLibrary(path.c_str());
    if (!s_instance.module)
        return false;
    void* found[std::size(CALL_NAMES)] = {};
    bool all = true;
    // The lookup stands before "&& all" so that it still runs after a miss; the other way round, a
    // missing first name would leave the destroy entry unsearched.
    for (size_t i = 0; i < std::size(CALL_NAMES); ++i)
        all = (found[i] = Win32GetProcAddress(s_instance.module, CALL_NAMES[i])) && all;
    // The destroy call is kept when it was found, so that an unload after a failure makes it.
    if (found[1])
        s_instance.calls.destroy = reinterpret_cast<void (*)()>(found[1]);
    if (all) {
        auto& c = s_instance.calls;
        c.initialize = reinterpret_cast<decltype(c.initialize)>(found[0]);
        c.setLogging = reinterpret_cast<decltype(c.setLogging)>(found[2]);
        c.start = reinterpret_cast<decltype(c.start)>(found[3]);
        c.stop = reinterpret_cast<decltype(c.stop)>(found[4]);
        c.getFormat = reinterpret_cast<decltype(c.getFormat)>(found[5]);
        c.getData = reinterpret_cast<decltype(c.getData)>(found[6]);
        c.getVolume = reinterpret_cast<decltype(c.getVolume)>(found[7]);
        if (c.initialize()) {
            s_instance.state = LIBRARY_READY;
            return true;
        }
    }
    SndArtistryUnload();
    return false;
}

// The destroy call has to come before the module is freed, because its code lives there. Clearing
// the table afterwards leaves no pointer into the unloaded module.
void SndArtistryUnload() {
    if (s_instance.calls.destroy)
        s_instance.calls.destroy();
    s_instance.calls = {};
    s_instance.instance = 0;
    if (s_instance.module)
        Win32FreeLibrary(s_instance.module);
    s_instance.module = nullptr;
    // An unusable library stays marked as such after the clean-up of a failed load; from other
    // states this returns to none.
    s_instance.state = s_instance.state == LIBRARY_UNUSABLE ? LIBRARY_UNUSABLE : LIBRARY_NONE;
}

uint32_t SndArtistryStart(const uint32_t params[6]) {
    if (!s_instance.calls.start || !s_instance.calls.start(params))
        return 0;
    uint32_t instance = s_instance.instance.load() + 1;
    s_instance.instance = instance;
    s_instance.state = LIBRARY_PLAYING;
    return instance;
}

// A stop with an outdated id is ignored. The library stays loaded, so another start needs no
// reload.
void SndArtistryStop(uint32_t instance) {
    if (!IsCurrent(instance))
        return;
    ASSERT_TEXT(s_instance.calls.stop, "s_instance.stop");
    s_instance.calls.stop();
    s_instance.instance = 0;
    s_instance.state = LIBRARY_READY;
}

bool SndArtistryGetFormat(uint32_t instance, SndWaveFormat* format) {
    if (!IsCurrent(instance))
        return false;
    ASSERT_TEXT(s_instance.calls.getFormat, "s_instance.getFormat");
    return s_instance.calls.getFormat(format) != 0;
}

// Asks again until the request is filled or the library returns 0: 4096 bytes may arrive as 1500,
// 1500 and 1096. A shorter result leaves the rest of dest untouched, so the caller must use the
// returned count.
uint32_t SndArtistryGetData(uint32_t instance, uint8_t* dest, uint32_t bytes) {
    if (!IsCurrent(instance))
        return 0;
    ASSERT_TEXT(s_instance.calls.getData, "s_instance.getData");
    uint32_t done = 0;
    while (done < bytes) {
        uint32_t n = s_instance.calls.getData(dest + done, bytes - done);
        if (!n)
            break;
        // A count above the request is the library's error, not bytes it wrote for us.
        done += std::min(n, bytes - done);
    }
    return done;
}

// Zero is also the answer for an id that is not current.
int32_t SndArtistryGetVolume(uint32_t instance) {
    if (!IsCurrent(instance))
        return 0;
    ASSERT_TEXT(s_instance.calls.getVolume, "s_instance.getVolume");
    return s_instance.calls.getVolume(instance);
}

int32_t SndMusicLibraryState() {
    return int32_t(s_instance.state.load());
}
