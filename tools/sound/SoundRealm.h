// tools/sound/SoundRealm.h: the realm's sound files: the category and room profiles, the UI's
// sounds, the whisper, the login music, the pregame's wind, footsteps, an impact, a bell, and the
// map's stream and fire,
// each named by the archive file id the client plays it under. Scripts name the MP3 files they
// play by their ids too; a file's `needs` lists them, so that a download of the script brings
// them along. Each file is made on its first need and kept; without the lame encoder each MP3
// file is a script that plays nothing. Not part of the client. Any thread.
#pragma once
#include <cstdint>
#include <vector>

// The files the client names.
constexpr uint32_t SOUND_REALM_ROOMS = 175191;
constexpr uint32_t SOUND_REALM_CATEGORIES = 175192;
constexpr uint32_t SOUND_REALM_UI_HOVER = 175324;
constexpr uint32_t SOUND_REALM_UI_FADE_IN = 175326;
constexpr uint32_t SOUND_REALM_UI_BUTTON = 175328;
constexpr uint32_t SOUND_REALM_UI_SELECT = 175330;
constexpr uint32_t SOUND_REALM_WHISPER = 152357;
constexpr uint32_t SOUND_REALM_LOGIN_MUSIC = 134812;   // a script: the loop as music, for ever
constexpr uint32_t SOUND_REALM_PREGAME_WIND = 96693;   // a script: gusts at random pans
// The realm's own: the MP3 files the scripts play, footsteps, the projectile's impact, and the
// bell script (positioned, in the room "open") with its MP3.
constexpr uint32_t SOUND_REALM_MUSIC_LOOP = 0x9400;   // 30 s of stereo chords
constexpr uint32_t SOUND_REALM_GUST_A = 0x9401;
constexpr uint32_t SOUND_REALM_GUST_B = 0x9402;
constexpr uint32_t SOUND_REALM_STEP_SOFT = 0x9403;   // sand, grass, dirt
constexpr uint32_t SOUND_REALM_STEP_HARD = 0x9404;   // rock and the rest
constexpr uint32_t SOUND_REALM_IMPACT = 0x9405;
constexpr uint32_t SOUND_REALM_BELL_TONE = 0x9406;
constexpr uint32_t SOUND_REALM_BELL = 0x9407;
// The map's sounds: scripts that loop for ever, each a steady bed (the map sounds' first sounds)
// or, close by, scattered details (their second sounds), and the MP3 files they play.
constexpr uint32_t SOUND_REALM_STREAM_RUSH = 0x9408;
constexpr uint32_t SOUND_REALM_STREAM = 0x9409;
constexpr uint32_t SOUND_REALM_STREAM_BABBLE = 0x940A;
constexpr uint32_t SOUND_REALM_STREAM_NEAR = 0x940B;
constexpr uint32_t SOUND_REALM_FIRE_ROAR = 0x940C;
constexpr uint32_t SOUND_REALM_FIRE = 0x940D;
constexpr uint32_t SOUND_REALM_FIRE_CRACKLE = 0x940E;
constexpr uint32_t SOUND_REALM_FIRE_NEAR = 0x940F;

// The button click's pitch, and the room index of "open" in the room profile.
constexpr double SOUND_REALM_BUTTON_HZ = 2093.0;
constexpr int32_t SOUND_REALM_ROOM_OPEN = 0;

struct SoundRealmFile {
    uint32_t fileId;
    std::vector<uint32_t> needs;   // the files its script plays
};
// Every sound file, scripts after what they play.
const std::vector<SoundRealmFile>& SoundRealmFiles();
// Those the screens before the game play from the first screen on (the profiles, the UI's
// sounds, the wind with its gusts), and the rest.
std::vector<uint32_t> SoundRealmStartupFileIds();
std::vector<uint32_t> SoundRealmLaterFileIds();
// A file's content; empty for an id that is none.
const std::vector<uint8_t>& SoundRealmContent(uint32_t fileId);

// The sound files a model lists under a sound id, as {sound id, file id} pairs: a character's
// footsteps on every ground type, with each kind of step and either foot, and a projectile's
// impact.
std::vector<std::pair<uint32_t, uint32_t>> SoundRealmFootsteps();
constexpr uint32_t SOUND_REALM_IMPACT_SOUND_ID = 0x300F0AA8;
