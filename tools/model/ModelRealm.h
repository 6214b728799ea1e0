// tools/model/ModelRealm.h: the realm's model content, generated in code: a humanoid of each
// profession and sex, the pregame scene's files and a prop that carries every kind of effect.
// Each model holds the expanded chunks (stream 2) and the collision chunks (stream 11); the
// realm serves them as one chunk file (MdwWriteCombined). Not part of the client. Any thread.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/model/ModelWriter.h"

// The idle of the character screens, and walk and run forward in the unarmed weapon set of
// the agents' animation rows.
constexpr uint32_t MODEL_REALM_IDLE = 0x8985FC38;
uint32_t ModelRealmWalkId();
uint32_t ModelRealmRunId();

constexpr uint32_t MODEL_REALM_HUMANOID_NODES = 21;
constexpr uint32_t MODEL_REALM_HEAD_LINK_POINT = 39456;     // in the middle of the head
constexpr uint32_t MODEL_REALM_STREAK_POINT = 0x5D820664;   // a weapon's trail, two on the hand
constexpr uint32_t MODEL_REALM_STAND_LINK_POINT = 36543;    // where the pregame characters stand
// On a character the same id marks the middle of the chest, which the creation portraits frame.
constexpr uint32_t MODEL_REALM_CHEST_LINK_POINT = MODEL_REALM_STAND_LINK_POINT;
constexpr uint32_t MODEL_REALM_PROFESSIONS = 10;   // 1 .. 10
constexpr uint32_t MODEL_REALM_BODY_PIXEL_SHADER = 1;
constexpr uint32_t MODEL_REALM_BODY_SHADER = 2;   // the opaque sort group

// A character of about 72 units with a two-layer body material over textureName; sex 1 is a
// little slighter. Sequences: idle, walk and run (footstep events 2 and 6), and the fight's:
// attack and cast release (event 1), wind-up, casting, hit reaction, knock-down, lying, getting
// up, dying and the emote 0x31939CBB; the right hand carries the weapon trail's two points.
MdwModel ModelRealmHumanoid(uint32_t profession, uint32_t sex, const std::u16string& textureName);

// The humanoid's texture for a profession: MODEL_REALM_SKIN_SIZE squared ARGB pixels, row by row
// from the top. Skin at the head and hands, a tunic in the profession's own colour, trousers
// and boots; the humanoid's boxes take their texture coordinates from where they sit on it. Its
// alpha, which the body's material reads as glow, is one half (none): keep it in a format with
// an alpha channel.
constexpr uint32_t MODEL_REALM_SKIN_SIZE = 128;
std::vector<uint32_t> ModelRealmSkin(uint32_t profession);

// The nine files of the pregame scene (the ground 301007, whose link point 36543 is where the
// characters stand, first), and the model of each; an id of another file gives an empty model.
// The scene is a dusky moor: the camera looks from the positive y side over the place where the
// characters stand (the origin) towards a ring of standing stones, boulders and far ridges under
// a sky box. With the textures named, the ground, stones and sky wear them (the ground and
// stones lit, the sky unlit, its rows running from the top of the box to its bottom); without,
// everything is drawn in the material's plain colour.
struct ModelRealmPregameTextures {
    std::u16string ground;
    std::u16string stone;
    std::u16string sky;
};
const std::vector<uint32_t>& ModelRealmPregameFileIds();
MdwModel ModelRealmPregameModel(uint32_t fileId, const ModelRealmPregameTextures& textures = {});

// A still prop of boxes {centre x, y, z, half x, y, z} drawn opaque over one texture, with the
// bounds it gives as its collision cylinder too.
MdwModel ModelRealmBoxProp(const std::vector<std::array<float, 6>>& boxes,
                           const MdwCylinder& bounds, const std::u16string& textureName);

// A post with a particle cloud, a cloth banner, a lightning bolt, a streak and a light.
MdwModel ModelRealmEffectProp(const std::u16string& textureName);

// The fight's projectile: a glowing bolt of the given texture that spins through its flight
// sequence (a second), trailing a streak between its two streak points at its ends.
constexpr uint32_t MODEL_REALM_PROJECTILE_FLIGHT = 0xF60D3909;
MdwModel ModelRealmProjectile(const std::u16string& textureName);

// The glow on a caster while it casts: motes circling its chest for the one second of its
// sequence, lit.
MdwModel ModelRealmCastGlow(const std::u16string& textureName);
// Short-lived effects beside the fighters, each over its one second: sparks, a small glowing ring
// around the point it stands at (where a blow lands), and dust, specks in the world's light at
// the ground where a foot falls.
MdwModel ModelRealmSparks(const std::u16string& textureName);
MdwModel ModelRealmDust(const std::u16string& textureName);

// The quest complete frame's models, seen from y = 250 with z up the screen (negative): a medal
// (0), a trophy cup (1) or a banner (2), about 90 units high at the origin, that turns once in
// each of its sequences (two seconds each, in the order given), lit from the front.
enum : uint32_t {
    MODEL_REALM_QUEST_MEDAL = 0,
    MODEL_REALM_QUEST_TROPHY = 1,
    MODEL_REALM_QUEST_BANNER = 2,
};
MdwModel ModelRealmQuestModel(uint32_t shape, const std::vector<uint32_t>& sequences,
                              const std::u16string& textureName);
