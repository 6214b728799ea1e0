// The realm's sound files: what each one sounds like, the scripts that play them, and the
// profiles of the sound categories and rooms.
#include "tools/sound/SoundRealm.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "base/rtl/FileId.h"
#include "engine/sound/SndInt.h"
#include "tools/ini/IniWriter.h"
#include "tools/sndscript/SndScriptAsm.h"
#include "tools/sound/SoundWriter.h"

namespace {

// The buffer has room for two units and the closing zero; the returned string is read up to that
// zero.
std::u16string Path(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// Widens char by char, which is right for ASCII only: the callers pass category names and decimal
// numbers.
std::u16string Text(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// {name, Volume, Effects, MinSounds, MaxSounds, SoundType, 3DMode}
struct CCategory {
    const char* name;
    int32_t volume, effects, minSounds, maxSounds, soundType, mode3d;
};
// The rows are positional and must follow the order of the fields above. Scripts reach "ambient"
// and "world" by name through SndPackName(), so a row renamed here must be renamed in them too.
const CCategory s_categories[] = {
    {"default", 0, -10000, 4, 12, 1, 0}, {"ui", 0, -10000, 2, 6, 2, 0},
    {"music", 0, -10000, 1, 2, 3, 0},    {"ambient", -300, -2000, 2, 4, 1, 0},
    {"world", 0, -1000, 4, 16, 1, 1},
};

// Every row becomes a section with the same six keys, its numbers written as decimal text:
// "ambient" gets Volume -300 and MaxSounds 4.
std::vector<uint8_t> Categories() {
    CIniWriter ini;
    for (const CCategory& c : s_categories) {
        const std::u16string section = Text(c.name);
        const std::pair<const char16_t*, int32_t> keys[] = {
            {u"Volume", c.volume},       {u"Effects", c.effects},     {u"MinSounds", c.minSounds},
            {u"MaxSounds", c.maxSounds}, {u"SoundType", c.soundType}, {u"3DMode", c.mode3d},
        };
        for (const auto& [key, value] : keys)
            ini.Add(section, key, {Text(std::to_string(value))});
    }
    return ini.Bytes();
}

// In profile order, which is the order of the room indexes scripts name: open air with a faint
// early echo, a hall that rings, a cave with strong close reflections.
std::vector<uint8_t> Rooms() {
    using Keys = std::vector<std::pair<const char16_t*, std::vector<std::u16string>>>;
    // Bell() names "open" by SOUND_REALM_ROOM_OPEN, which is 0, so that room must stay first and a
    // new one belongs at the end. A room lists just the keys it sets: ReverbPan, with its three
    // values, is in "hall" alone.
    const std::pair<const char16_t*, Keys> rooms[] = {
        {u"open",
         {{u"RoomEffect", {u"-2500"}},
          {u"RoomEffectHF", {u"-1000"}},
          {u"DecayTime", {u"1.2"}},
          {u"DecayHFRatio", {u"0.5"}},
          {u"Reflections", {u"-3000"}},
          {u"Reverb", {u"-2500"}},
          {u"EnvironmentDiffusion", {u"1.0"}}}},
        {u"hall",
         {{u"RoomEffect", {u"-1000"}},
          {u"RoomEffectHF", {u"-300"}},
          {u"DecayTime", {u"3.2"}},
          {u"DecayHFRatio", {u"0.8"}},
          {u"Reflections", {u"-1200"}},
          {u"ReflectionsDelay", {u"0.02"}},
          {u"Reverb", {u"200"}},
          {u"ReverbDelay", {u"0.03"}},
          {u"ReverbPan", {u"0.0", u"0.0", u"0.0"}},
          {u"EnvironmentDiffusion", {u"1.0"}}}},
        {u"cave",
         {{u"RoomEffect", {u"-1000"}},
          {u"DecayTime", {u"2.9"}},
          {u"DecayHFRatio", {u"1.3"}},
          {u"Reflections", {u"-600"}},
          {u"ReflectionsDelay", {u"0.015"}},
          {u"Reverb", {u"400"}},
          {u"ReverbDelay", {u"0.022"}},
          {u"EchoDepth", {u"0.2"}},
          {u"EnvironmentDiffusion", {u"1.0"}}}},
    };
    CIniWriter ini;
    for (const auto& [room, keys] : rooms)
        for (const auto& [key, values] : keys)
            ini.Add(room, key, values);
    return ini.Bytes();
}

// The music loop as music, waiting for it to end before it starts it again.
std::vector<uint8_t> LoginMusic() {
    CSndScriptAsm script;
    const uint16_t top = script.Here();
    // Four pushes of five bytes and the opcode take 21 bytes, the wait is the byte at 21, and the
    // jump at 22 goes back to 0. Without the wait, each pass would start the music again at once.
    script.Call(SND_OP_MUSIC, {0, 0, 0, 0}).Op(SND_OP_WAIT_CHILDREN).Jump(SND_OP_JUMP, top);
    return script.File({Path(SOUND_REALM_MUSIC_LOOP)});
}

// A gust now and then, from a random side at a random level. A play resets the category with
// the flags, so every gust names it again.
std::vector<uint8_t> PregameWind() {
    CSndScriptAsm script;
    const uint16_t top = script.Here();
    // RANDOM leaves its pick on the stack for the next opcode, which is why PAN, VOLUME, PLAY and
    // WAIT go in through Op() without operands. The pick for PLAY is an index into the names given
    // to File() below: 0 is gust A, 1 is gust B. The waits start at 1800 ms while the gusts last
    // 2600 and 3400 ms, so one may begin before the last has died away.
    script.Call(SND_OP_CATEGORY, {int32_t(SndPackName("ambient"))})
        .Call(SND_OP_RANDOM, {-85, 85})
        .Op(SND_OP_PAN)
        .Call(SND_OP_RANDOM, {45, 100})
        .Op(SND_OP_VOLUME)
        .Call(SND_OP_RANDOM, {0, 1})
        .Op(SND_OP_PLAY)
        .Call(SND_OP_RANDOM, {1800, 4500})
        .Op(SND_OP_WAIT)
        .Jump(SND_OP_JUMP, top);
    return script.File({Path(SOUND_REALM_GUST_A), Path(SOUND_REALM_GUST_B)});
}

// One stroke where it is played: the world category makes it positioned, in the open air.
std::vector<uint8_t> Bell() {
    CSndScriptAsm script;
    // Category and room are set before the play they are meant for. Nothing jumps back, so the
    // script ends after its one stroke.
    script.Call(SND_OP_CATEGORY, {int32_t(SndPackName("world"))})
        .Call(SND_OP_ROOM, {SOUND_REALM_ROOM_OPEN})
        .Call(SND_OP_PLAY, {0})
        .Op(SND_OP_END);
    return script.File({Path(SOUND_REALM_BELL_TONE)});
}

// A bed that never ends: the file again a little before it ends, so that the two overlap.
std::vector<uint8_t> Bed(uint32_t file, int32_t everyMs) {
    CSndScriptAsm script;
    const uint16_t top = script.Here();
    // everyMs must stay below the file's length: Make() passes 2800 for the 3000 ms stream and
    // 2300 for the 2500 ms fire, an overlap of 200 ms each. A longer wait would leave a gap in the
    // bed. The jump goes back to before the category, since a play resets it.
    script.Call(SND_OP_CATEGORY, {int32_t(SndPackName("ambient"))})
        .Call(SND_OP_PLAY, {0})
        .Call(SND_OP_WAIT, {everyMs})
        .Jump(SND_OP_JUMP, top);
    return script.File({Path(file)});
}

// Details at random sides and levels, now and then.
std::vector<uint8_t> Details(uint32_t file, int32_t minMs, int32_t maxMs) {
    CSndScriptAsm script;
    const uint16_t top = script.Here();
    // The same stack pattern as in PregameWind(), but with a single name, so PLAY takes the fixed
    // index 0. minMs and maxMs bound the time from one start to the next, not the silence between
    // two sounds, because the wait begins right after the play.
    script.Call(SND_OP_CATEGORY, {int32_t(SndPackName("ambient"))})
        .Call(SND_OP_RANDOM, {-60, 60})
        .Op(SND_OP_PAN)
        .Call(SND_OP_RANDOM, {50, 100})
        .Op(SND_OP_VOLUME)
        .Call(SND_OP_PLAY, {0})
        .Call(SND_OP_RANDOM, {minMs, maxMs})
        .Op(SND_OP_WAIT)
        .Jump(SND_OP_JUMP, top);
    return script.File({Path(file)});
}

// Makes the file afresh at each call; SoundRealmContent() is what keeps the results. An empty
// result means either an id without a case or a sound that could not be encoded, and the caller
// tells the two apart by looking in SoundRealmFiles().
std::vector<uint8_t> Make(uint32_t fileId) {
    constexpr uint32_t CD = 44100, HALF = 22050;
    switch (fileId) {
        case SOUND_REALM_CATEGORIES:
            return Categories();
        case SOUND_REALM_ROOMS:
            return Rooms();
        case SOUND_REALM_LOGIN_MUSIC:
            return LoginMusic();
        case SOUND_REALM_PREGAME_WIND:
            return PregameWind();
        case SOUND_REALM_BELL:
            return Bell();
        case SOUND_REALM_STREAM:
            return Bed(SOUND_REALM_STREAM_RUSH, 2800);
        case SOUND_REALM_STREAM_NEAR:
            return Details(SOUND_REALM_STREAM_BABBLE, 250, 900);
        case SOUND_REALM_FIRE:
            return Bed(SOUND_REALM_FIRE_ROAR, 2300);
        case SOUND_REALM_FIRE_NEAR:
            return Details(SOUND_REALM_FIRE_CRACKLE, 80, 700);
        case SOUND_REALM_STREAM_RUSH:
            return SndwEncode(SndwNoise(HALF, 3000, 2200, 0.4, 300, 5), 48);
        case SOUND_REALM_STREAM_BABBLE:
            return SndwEncode(SndwTone(HALF, 140, {{620, 0.25}, {930, 0.12}}, 10, true), 48);
        case SOUND_REALM_FIRE_ROAR:
            return SndwEncode(SndwNoise(HALF, 2500, 350, 0.5, 250, 6), 48);
        case SOUND_REALM_FIRE_CRACKLE:
            return SndwEncode(SndwNoise(HALF, 60, 6000, 0.6, 2, 7), 48);
        case SOUND_REALM_UI_HOVER:
            return SndwEncode(SndwTone(CD, 60, {{1318.5, 0.3}}, 2, true), 96);
        case SOUND_REALM_UI_FADE_IN:
            return SndwEncode(SndwTone(CD, 300, {{880, 0.3}, {1320, 0.1}}, 220, false), 96);
        case SOUND_REALM_UI_BUTTON:
            // The pitch is the header's constant, so code that includes the header can use the
            // same value.
            return SndwEncode(SndwTone(CD, 120, {{SOUND_REALM_BUTTON_HZ, 0.6}}, 2, true), 96);
        case SOUND_REALM_UI_SELECT:
            return SndwEncode(SndwTone(CD, 320, {{1046.5, 0.35}, {1568, 0.25}}, 4, true), 96);
        case SOUND_REALM_WHISPER:
            return SndwEncode(SndwTone(CD, 450, {{1568, 0.35}, {2349.3, 0.15}}, 15, true), 96);
        // The braces are needed: without them the case labels further down would jump past the
        // initialisation of `chords`, which does not compile.
        case SOUND_REALM_MUSIC_LOOP: {
            // C major, A minor, F major, G major, 7.5 s each.
            const std::vector<std::vector<double>> chords = {
                {130.81, 164.81, 196.00, 261.63},
                {110.00, 130.81, 164.81, 220.00},
                {87.31, 130.81, 174.61, 220.00},
                {98.00, 146.83, 196.00, 246.94},
            };
            // Four chords of 7500 ms make a loop of 30 s. LoginMusic() waits for the end of the
            // play, so a new length needs no change in the script, unlike the beds.
            return SndwEncode(SndwChordLoop(CD, 7500, chords, 0.5), 128);
        }
        case SOUND_REALM_GUST_A:
            return SndwEncode(SndwNoise(HALF, 2600, 450, 0.5, 1200, 1), 48);
        case SOUND_REALM_GUST_B:
            return SndwEncode(SndwNoise(HALF, 3400, 700, 0.45, 900, 2), 48);
        case SOUND_REALM_STEP_SOFT:
            return SndwEncode(SndwNoise(HALF, 180, 900, 0.6, 12, 3), 48);
        case SOUND_REALM_STEP_HARD:
            return SndwEncode(SndwNoise(HALF, 120, 3000, 0.5, 4, 4), 48);
        case SOUND_REALM_IMPACT:
            return SndwEncode(SndwTone(HALF, 350, {{80, 0.6}, {157, 0.3}, {311, 0.15}}, 3, true),
                              48);
        case SOUND_REALM_BELL_TONE:
            return SndwEncode(
                SndwTone(CD, 3000, {{523.25, 0.45}, {1245.1, 0.2}, {1570, 0.15}, {2344, 0.08}}, 3,
                         true),
                96);
    }
    return {};
}

}   // namespace

// Each entry goes with a case in Make(), and `needs` must hold the ids whose Path() the script
// passes to File(): nothing derives one from the other. An id with a case but no entry would be
// missing from the later ids and would get no silent script when its encoding fails. The list is
// built once and never changes, so the reference stays good.
const std::vector<SoundRealmFile>& SoundRealmFiles() {
    static const std::vector<SoundRealmFile> s_files = {
        {SOUND_REALM_CATEGORIES, {}},
        {SOUND_REALM_ROOMS, {}},
        {SOUND_REALM_UI_HOVER, {}},
        {SOUND_REALM_UI_FADE_IN, {}},
        {SOUND_REALM_UI_BUTTON, {}},
        {SOUND_REALM_UI_SELECT, {}},
        {SOUND_REALM_GUST_A, {}},
        {SOUND_REALM_GUST_B, {}},
        {SOUND_REALM_PREGAME_WIND, {SOUND_REALM_GUST_A, SOUND_REALM_GUST_B}},
        {SOUND_REALM_WHISPER, {}},
        {SOUND_REALM_MUSIC_LOOP, {}},
        {SOUND_REALM_LOGIN_MUSIC, {SOUND_REALM_MUSIC_LOOP}},
        {SOUND_REALM_STEP_SOFT, {}},
        {SOUND_REALM_STEP_HARD, {}},
        {SOUND_REALM_IMPACT, {}},
        {SOUND_REALM_BELL_TONE, {}},
        {SOUND_REALM_BELL, {SOUND_REALM_BELL_TONE}},
        {SOUND_REALM_STREAM_RUSH, {}},
        {SOUND_REALM_STREAM, {SOUND_REALM_STREAM_RUSH}},
        {SOUND_REALM_STREAM_BABBLE, {}},
        {SOUND_REALM_STREAM_NEAR, {SOUND_REALM_STREAM_BABBLE}},
        {SOUND_REALM_FIRE_ROAR, {}},
        {SOUND_REALM_FIRE, {SOUND_REALM_FIRE_ROAR}},
        {SOUND_REALM_FIRE_CRACKLE, {}},
        {SOUND_REALM_FIRE_NEAR, {SOUND_REALM_FIRE_CRACKLE}},
    };
    return s_files;
}

// A subset of SoundRealmFiles() kept by hand. The wind is in it, so both its gusts must be too.
std::vector<uint32_t> SoundRealmStartupFileIds() {
    return {SOUND_REALM_CATEGORIES, SOUND_REALM_ROOMS,     SOUND_REALM_UI_HOVER,
            SOUND_REALM_UI_FADE_IN, SOUND_REALM_UI_BUTTON, SOUND_REALM_UI_SELECT,
            SOUND_REALM_GUST_A,     SOUND_REALM_GUST_B,    SOUND_REALM_PREGAME_WIND};
}

// Whatever the startup list lacks, in the table's order: 25 files less 9 leave 16. A new entry in
// the table lands here by itself unless the startup list names it.
std::vector<uint32_t> SoundRealmLaterFileIds() {
    std::vector<uint32_t> startup = SoundRealmStartupFileIds(), later;
    for (const SoundRealmFile& file : SoundRealmFiles())
        if (std::find(startup.begin(), startup.end(), file.fileId) == startup.end())
            later.push_back(file.fileId);
    return later;
}

// The lock is held while a file is made, so a second caller waits instead of making the same file
// again. Make() must not call back into this function, as the mutex is not recursive; the scripts
// get by with the ids of their sounds. The reference stays valid after the lock is gone, because a
// map does not move its entries on insertion and nothing here erases or changes one.
const std::vector<uint8_t>& SoundRealmContent(uint32_t fileId) {
    static std::mutex s_lock;
    static std::map<uint32_t, std::vector<uint8_t>> s_made;
    std::lock_guard guard(s_lock);
    auto it = s_made.find(fileId);
    if (it == s_made.end()) {
        std::vector<uint8_t> made = Make(fileId);
        // An MP3 the encoder could not make stays a file the client takes: a script that ends at
        // once, so that the realm still serves every file its manifests list.
        if (made.empty() &&
            std::any_of(SoundRealmFiles().begin(), SoundRealmFiles().end(),
                        [&](const SoundRealmFile& f) { return f.fileId == fileId; }))
            made = CSndScriptAsm().Op(SND_OP_END).File({});
        // The result is kept whatever it is: an unknown id stores its empty vector, and a sound
        // that failed to encode stays a silent script for the rest of the run, with no second try.
        it = s_made.emplace(fileId, std::move(made)).first;
    }
    return it->second;
}

// Each sound id is the base of a ground type plus an offset for the kind of step and the foot. 11
// types, 10 kinds and 2 feet give 220 pairs.
std::vector<std::pair<uint32_t, uint32_t>> SoundRealmFootsteps() {
    // Entry 0 is a filler, since the ground types count from 1.
    static const uint32_t bases[13] = {0,          0xD5197425, 0x3634EAA8, 0x9F2F07C6, 0xC645F321,
                                       0x3179E5CB, 0x4F1652C4, 0x4FB099FD, 0x36EB9990, 0x5475D4DB,
                                       0x36FB0255, 0xE5AC3288, 0x3634EAA8};
    // Row 0 is a filler as well, the kinds counting from 1. In every other row the second foot
    // lies 0x8A above the first, as 0x29B does above 0x211.
    static const int32_t offsets[11][2] = {
        {0, 0},           {0x0, 0x8A},        {0x211, 0x29B},
        {-0x211, -0x187}, {-0x1088, -0xFFE},  {-0x1299, -0x120F},
        {-0xE77, -0xDED}, {-0x16BB, -0x1631}, {0xE77, 0xF01},
        {0x844, 0x8CE},   {0xC66, 0xCF0},
    };
    std::vector<std::pair<uint32_t, uint32_t>> sounds;
    // The realm's ground has no soft and hard kinds to tell apart yet: the types alternate.
    for (uint32_t tile = 1; tile <= 12; ++tile) {
        const uint32_t file = tile % 2 == 0 ? SOUND_REALM_STEP_SOFT : SOUND_REALM_STEP_HARD;
        for (uint32_t kind = 1; kind <= 10; ++kind)
            for (uint32_t foot = 0; foot < 2; ++foot) {
                // The cast lets a negative offset wrap, so that the unsigned sum comes out as a
                // subtraction: type 2, kind 3, first foot gives 0x3634EAA8 - 0x211 = 0x3634E897,
                // paired with the soft step because 2 is even.
                const uint32_t id = bases[tile] + uint32_t(offsets[kind][foot]);
                // Both have the same base, so without this test 20 ids would be listed twice.
                if (tile != 12)   // 12 is the ground of 2 under another number
                    sounds.push_back({id, file});
            }
    }
    return sounds;
}
