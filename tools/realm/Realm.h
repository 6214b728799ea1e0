// tools/realm/Realm.h: the development realm: the servers a client of this project talks to,
// on loopback, with content the realm makes itself. For now the file server: the start-up
// manifest's files and their dependencies, a few files beyond them, the dependency table, the
// UI's font files, the string files and, when given, a program image. Not part of the client. One
// thread serves every connection.
#pragma once
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/map/terrain/TrnCodec.h"
#include "tools/map/EnvWriter.h"

struct RealmOptions {
    uint16_t port = 6112;         // the file servers' main port; 0: a free one (see Port)
    std::string programImage;     // served as the announced program file (empty: none)
    uint32_t programFileId = 0;   // announced; 0: the client build's own
    bool updateOnce = false;      // after one program download, announce the build's own id
    // A file that keeps the served files, and the coded forms sent of them, from one realm to the
    // next of the same build (empty: none). The files are made in code, which takes seconds; a
    // realm reads them from here when the file is whole, and writes it as it ends when it made
    // something the file lacks. Whoever names it keeps it to one build of the realm. A realm that
    // serves a program image reads it but does not write it: the image is not the realm's own.
    std::string cacheFile;
};

// The base ids the realm serves: the manifests' and their dependencies, then extra ones that
// only a request for every file of the table reaches.
std::vector<uint32_t> RealmBaseIds();
// The realm's start-up files that lead client manifest 0, 1 or 2 (the constant tables' generator
// writes them first; small generated files fill each manifest up to its size).
std::vector<uint32_t> RealmStartupBaseIds(uint32_t manifest);
std::vector<uint32_t> RealmExtraBaseIds();
// The base ids whose files are one-level "ATEX" textures (among the manifests' files).
std::vector<uint32_t> RealmTextureBaseIds();
// A 64 x 64 one-level "ATEX" texture as a downloaded texture comes (the client completes its
// chain), with alpha for an odd id; the id picks the pattern.
std::vector<uint8_t> RealmTexture(uint32_t baseId);
// The same of size x size ARGB pixels (DXT5 with alpha, else DXT1).
std::vector<uint8_t> RealmTextureOf(const std::vector<uint32_t>& argb, uint32_t size, bool alpha);
// The file id the realm gives a base id, and that file's content.
uint32_t RealmFileId(uint32_t baseId);
std::vector<uint8_t> RealmContent(uint32_t baseId);
constexpr uint32_t REALM_DEP_FILE_ID = 0x11001;
// The portal login library the client loads from its archive, served among the start-up files:
// the test library whose default script knows the realm's account (RealmAccounts.h). Its image
// is read from the build tree; empty when it cannot be read.
constexpr uint32_t REALM_PORTAL_BASE_ID = 376457;
std::vector<uint8_t> RealmPortalImage();

// The UI fonts the realm serves, one row per face, weight and cell height: the file id of each
// of the 13 character ranges (0: none) and the cell its glyphs fill. The rows and ids never
// change; a range drawn from a face without a bold cut shares its file between the weights.
struct RealmFontRow {
    uint32_t face;     // EFontGenFace of the Latin ranges
    uint32_t weight;   // 0 regular, 1 bold
    uint32_t cellHeight;
    uint32_t cellWidth;   // the widest glyph of all 13 ranges
    uint32_t fileIds[13];
};
// Renders every font file on the first call (a few seconds), then answers from memory.
const std::vector<RealmFontRow>& RealmFontTable();
// The font files' ids and their content (a run-length glyph file of one range).
std::vector<uint32_t> RealmFontFileIds();
std::vector<uint8_t> RealmFontContent(uint32_t fileId);

// The string files of the realm's languages (0 to 10 and 17, 99 files each): the project's texts,
// English where a language has none of its own. Each file is made on its first need and kept.
std::vector<uint32_t> RealmStringLanguages();
// The language whose string files come with the start-up files (English).
constexpr uint32_t REALM_STARTUP_LANGUAGE = 0;
// The archive file id of one string file: 0x6000 + language * 0x80 + file (0 to 98).
uint32_t RealmStringFileId(uint32_t language, uint32_t file);
std::vector<uint32_t> RealmStringFileIds();
// Empty for an id that is no string file.
std::vector<uint8_t> RealmStringContent(uint32_t fileId);

// The UI shell's files (forms, the shipped chat phrase list, cursor art, the licence agreement,
// the models' material-effect table), listed in the start-up manifest; empty content for another
// id.
std::vector<uint32_t> RealmUiShellBaseIds();
std::vector<uint8_t> RealmUiShellContent(uint32_t baseId);

// The model files (served under their own ids, as the client names them): those the pregame
// needs from its first screen on (the scene, the characters of every profession and sex, their
// textures), which come with the start-up files, and the effect prop, in the first of the
// pregame's manifests. Empty content for another id.
std::vector<uint32_t> RealmModelStartupFileIds();
std::vector<uint32_t> RealmModelLaterFileIds();
constexpr uint32_t REALM_MODEL_EFFECT_PROP = 0x68200;
// The map's props: tree, rock, hut and fence, each with its own texture after them, and the
// texture the map dresses the hut with; served with the map's files.
constexpr uint32_t REALM_MODEL_TREE = 0x68210, REALM_MODEL_ROCK = 0x68211,
                   REALM_MODEL_HUT = 0x68212, REALM_MODEL_FENCE = 0x68213;
constexpr uint32_t REALM_MODEL_HUT_DRESS = 0x6821C;
// The map's ground cover: grass and flowers, with their textures.
constexpr uint32_t REALM_MODEL_GRASS = 0x68214, REALM_MODEL_FLOWER = 0x68215;
constexpr uint32_t REALM_MODEL_GRASS_TEXTURE = 0x68216, REALM_MODEL_FLOWER_TEXTURE = 0x68217;
// A flag on a pole, its cloth served packed for the download to expand, and its texture.
constexpr uint32_t REALM_MODEL_FLAG = 0x6821D, REALM_MODEL_FLAG_TEXTURE = 0x6821E;
// The gate, dressed in the hut's wood, and its post (a gadget's model) with its glow.
constexpr uint32_t REALM_MODEL_GATE = 0x6821F, REALM_MODEL_GATE_POST = 0x68220;
// The texture of the marker under an item lying on the ground (ITEM_GROUND_MARKER_FILE).
constexpr uint32_t REALM_MODEL_ITEM_MARKER_TEXTURE = 0x68221;
// The pregame scene's textures: its ground, its stones and its sky, served with its models
// among the start-up files.
constexpr uint32_t REALM_MODEL_PREGAME_GROUND = 0x68230, REALM_MODEL_PREGAME_STONE = 0x68231,
                   REALM_MODEL_PREGAME_SKY = 0x68232;
std::vector<uint32_t> RealmModelMapFileIds();
std::vector<uint8_t> RealmModelContent(uint32_t fileId);
// The character pieces' skeleton of a profession and sex, compressed, listing the footsteps as
// the professions' models do: a player dressed in its appearance walks on it.
std::vector<uint8_t> RealmCompositeSkeletonContent(uint32_t profession, uint32_t sex);

// The realm's map: the first map of the role-playing character (mission map 2), made on the first
// call and the same on every run, Stripped as file servers send maps. It is archive file 32770,
// stored under its own base id. Its Terrain chunk names four tile textures by these file ids.
constexpr uint32_t REALM_MAP_FILE_ID = 32770;
// Its ground: TrnWriteGenerated of this seed over its 8 x 8 chunks of 32 x 32 cells.
constexpr uint32_t REALM_MAP_SEED = 0x5EED0002;
constexpr uint32_t REALM_MAP_CHUNKS = 8;
constexpr uint32_t REALM_MAP_CELLS = REALM_MAP_CHUNKS * CHUNK_SIZE;
const std::vector<uint8_t>& RealmMapContent();
std::vector<uint32_t> RealmMapTileFileIds();
// Where its map sounds of a stream and a fire stand.
constexpr Vector2 REALM_MAP_STREAM = {0.0f, 2400.0f};
constexpr Vector2 REALM_MAP_FIRE = {-1300.0f, 1000.0f};
// Its zones: a wood and a meadow (centres and radii). The meadow, on grass, holds the characters'
// start (the ridge's top is rock elsewhere) and reaches towards the stream and the plateau.
constexpr Vector2 REALM_MAP_ZONE_WOOD = {2600.0f, 900.0f};
constexpr float REALM_MAP_ZONE_WOOD_RADIUS = 900.0f;
constexpr Vector2 REALM_MAP_ZONE_MEADOW = {-450.0f, 1650.0f};
constexpr float REALM_MAP_ZONE_MEADOW_RADIUS = 1400.0f;
// The base ids of the files entering the map fetches (its manifest): the map, its tiles, its
// environment's and its water's textures.
std::vector<uint32_t> RealmMapManifestBaseIds();
// A tile file of the realm's map: a plain "attx" tile (sand, grass, dirt, rock by the id's order).
std::vector<uint8_t> RealmMapTileContent(uint32_t fileId);

// The program image at this Linux path, as the realm serves it: empty, with the reason in *error,
// when it cannot be read, is empty or is larger than a file server's file may be (a client would
// refuse it and wait for it for ever).
std::vector<uint8_t> RealmReadProgram(const std::string& path, std::string* error);

// Creates an empty data archive at this Linux path unless one is there; false when it cannot.
bool RealmMakeArchive(const std::string& path);

// The host table that sends every file-server name to 127.0.0.1 ("name = address" lines).
std::string RealmHostTable();

// The realm map's sky and clouds: one-level textures served plain under their own ids, which the
// map's Environment names (RealmEnvLook).
constexpr uint32_t REALM_ENV_SKY_RAMP = 0x9201;
constexpr uint32_t REALM_ENV_SKY_CLOUDS = 0x9202;
constexpr uint32_t REALM_ENV_SUN = 0x9203;
constexpr uint32_t REALM_ENV_CLOUDS = 0x9204;
std::vector<uint32_t> RealmEnvFileIds();
std::vector<uint8_t> RealmEnvContent(uint32_t fileId);
EnvWriterLook RealmEnvLook();

class CFcServer;
// Serves the environment's textures likewise.
void RealmAddEnvironment(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);
// Serves the model files and lists them in the dependency table (entries {id, id, 0}), adding
// their ids to known.
void RealmAddModels(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);

// Serves the sound files (tools/sound/SoundRealm.h) likewise, each with the files its script
// plays as its dependencies.
void RealmAddSounds(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);

// Where a realm of the running program keeps its cache file in folder dir (created when missing):
// a file named by the program and its build (its size and time) and by whether the sound encoder
// is there (without it the sounds are silent scripts); the files of the program's earlier builds
// go. Empty when dir is empty or the program or the folder cannot be found.
std::string RealmCacheFileOfProgram(const std::string& dir);
// The served files and the coded forms of a server in a cache file (RealmOptions::cacheFile),
// written whole beside it and renamed over it; false when it cannot be written.
bool RealmCacheWrite(const std::string& path, const CFcServer& server);
// The cache file's files and coded forms added to the server; false, the server untouched, when
// the file is missing, damaged, of another version or names a coded form of no file it holds.
bool RealmCacheRead(const std::string& path, CFcServer& server);

class CRealm {
public:
    explicit CRealm(const RealmOptions& options);
    ~CRealm();
    // Why the realm cannot serve what its options name (the program image); empty when it can.
    const std::string& Error() const;
    // Listens on 127.0.0.1; false when the port is taken.
    bool Listen();
    // The port listened on (the one the system chose for port 0); 0 before Listen.
    uint16_t Port() const;
    // Serves until stop is set (checks it every 100 ms).
    void Run(const std::atomic<bool>& stop);
    // Connections accepted and program images sent so far.
    uint32_t Connections() const { return m_connections.load(); }
    uint32_t ProgramsSent() const { return m_programsSent.load(); }

private:
    struct Impl;
    Impl* m_impl;
    std::atomic<uint32_t> m_connections{0};
    std::atomic<uint32_t> m_programsSent{0};
};
