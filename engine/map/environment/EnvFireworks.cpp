// The firework show: its emitters, particles, billboards and light.
#include "engine/map/environment/EnvFireworks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTrans.h"
#include "engine/sound/Snd.h"

namespace {

// Runs a firework show as short-lived objects that emit particles, and turns those particles into
// camera-facing quads in one model. EnvFireworksUpdate drives it all: timers launch objects,
// existing particles age and move, objects add new particles, and the vertex sets are then
// rewritten. EnvFireworksCollect hands out the model that draws those sets. Objects live in a
// linked list owned by the show, while particles sit by value in one vector per group. A single
// directional light is shared, held by one particle at a time and freed when that particle dies.
constexpr float PI = 3.14159265358979323846f;
// EnvFireworksUpdate writes 24 bytes per vertex, three position floats, a packed colour and two
// texture coordinates, so this format and that loop have to change together.
constexpr uint32_t PARTICLE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | 0x100;
constexpr float RISE_TIME = 1.0f;
constexpr float TRAIL_RATE = 40.0f;
constexpr float LIGHT_STRENGTH = 2.0f;
constexpr uint32_t GROUP_FLASH = 0, GROUP_SPHERE = 1, GROUP_TRAIL = 2;
constexpr uint32_t LAYER_ARGUMENT = 482;   // modulated by the vertex colour and alpha
constexpr uint32_t FIREWORK_MATERIAL_FLAGS = 448;
constexpr uint32_t s_groupOps[ENV_FIREWORK_GROUPS] = {4, 4, 7, 4};

// Entry 0 is the low byte of the packed vertex colour, entry 2 its third byte and entry 3 the
// alpha. SetLight swaps entries 0 and 2 for the light.
constexpr uint8_t s_palettes[2][6][4] = {
    {{0xff, 0xf7, 0x10, 0xff},
     {0xe9, 0x96, 0x00, 0xff},
     {0xff, 0xd3, 0x00, 0xff},
     {0x00, 0x45, 0xee, 0xff},
     {0x00, 0x29, 0xc8, 0xff},
     {0x00, 0x9e, 0xf7, 0xff}},
    {{0x5a, 0x87, 0x21, 0xff},
     {0xe6, 0xff, 0x07, 0xff},
     {0x3f, 0xc8, 0x4c, 0xff},
     {0x06, 0x89, 0x29, 0xff},
     {0x83, 0xb9, 0x2c, 0xff},
     {0x90, 0x69, 0xa3, 0xff}},
};

// Objects alive in every show together.
uint32_t s_alive = 0;

// The standard generator's range.
int32_t Rand15() {
    return int32_t(RandRange(0, 32768));
}

Vector3 SkyPoint() {
    const float a = RandFloatRange(-PI, 0);
    const float e = std::sin(RandFloatRange(PI / 16, 2 * PI / 5));
    return {std::cos(a) * ENV_FIREWORK_SKY_RADIUS, std::sin(a) * ENV_FIREWORK_SKY_RADIUS,
            -e * ENV_FIREWORK_SKY_RADIUS};
}

// Scales by the reciprocal square root of the squared length. A zero vector has no direction, so
// EnvFireworksUpdate tests the result with isfinite where one can occur.
Vector3 Normalised(Vector3 v) {
    float r = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastRecipSqrt(&r);
    return {v.x * r, v.y * r, v.z * r};
}

// Draws each component between -1 and 1 and leaves the length as it falls. Vectors shorter than
// 0.1 are replaced by straight up, so that Normalised has a usable length to work with.
Vector3 RandomDirection() {
    Vector3 v = {float(Rand15()) * 2 / 32767 - 1, float(Rand15()) * 2 / 32767 - 1,
                 float(Rand15()) * 2 / 32767 - 1};
    if (v.x * v.x + v.y * v.y + v.z * v.z < 0.01f)
        v = {0, 0, -1};
    return v;
}

// Velocity, acceleration, age and the light flag start at zero. fadeIn and hold are fractions of
// the life, not seconds: a life of 2 with 0.1 and 0.3 brightens for 0.2 seconds, stays full until
// 0.8 and fades out by 2.
EnvParticle White(const Vector3& at, float life, float size0, float size1, uint8_t alpha,
                  float fadeIn, float hold) {
    EnvParticle p = {};
    p.position = at;
    p.life = life;
    p.size0 = size0;
    p.size1 = size1;
    p.colour[0] = p.colour[1] = p.colour[2] = 0xFF;
    p.colour[3] = alpha;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

}   // namespace

// A firework object; its constructor and destructor keep the process-wide count.
struct EnvFirework {
    // The constructor counts the object but does not link it; EnvFireworksLaunch does that once
    // the cap allows it.
    explicit EnvFirework(EnvFireworks* owner) : show(owner) { ++s_alive; }
    virtual ~EnvFirework();
    // False: destroy me.
    virtual bool Update(float seconds) = 0;

    EnvFireworks* show;
    EnvFirework* prev = nullptr;
    EnvFirework* next = nullptr;
    bool linked = false;
};

// Index g ties together vertexSets[g], groups[g] and textures[g]. The timers start at zero, so the
// first update launches one firework of each kind if the cap permits.
struct EnvFireworks {
    HHandle vertexSets[ENV_FIREWORK_GROUPS] = {};
    EnvFirework* head = nullptr;
    HHandle light = nullptr;
    uint8_t lightColour[3] = {};
    float lightIntensity = 0;
    uint32_t lightTaken = 0;
    HHandle model = nullptr;
    float timers[ENV_FIREWORK_KINDS] = {};
    std::vector<EnvParticle> groups[ENV_FIREWORK_GROUPS];
    HHandle sound = nullptr;
    uint32_t mode = 0;
    std::u16string textures[ENV_FIREWORK_GROUPS];

    void Link(EnvFirework* f) {
        f->next = head;
        f->prev = nullptr;
        if (head)
            head->prev = f;
        head = f;
        f->linked = true;
    }
    // Does nothing for an object that was never linked, which lets EnvFireworksLaunch delete a
    // refused one through the same destructor.
    void Unlink(EnvFirework* f) {
        if (!f->linked)
            return;
        (f->prev ? f->prev->next : head) = f->next;
        if (f->next)
            f->next->prev = f->prev;
        f->linked = false;
    }
    // Stores the colour in red, green, blue order even when no light exists, so EnvFireworksLight
    // can still report it.
    void SetLight(const uint8_t bgr[3], float intensity) {
        lightColour[0] = bgr[2];
        lightColour[1] = bgr[1];
        lightColour[2] = bgr[0];
        lightIntensity = intensity;
        if (light)
            GrLightSetColor(light, lightColour, intensity);
    }
};

// Defined after EnvFireworks because it needs the full type. Deleting an object is enough to take
// it off the list, but its show must still be alive at that point.
EnvFirework::~EnvFirework() {
    --s_alive;
    show->Unlink(this);
}

namespace {

struct EnvFireworkFlash final : EnvFirework {
    using EnvFirework::EnvFirework;
    // Adds one glow that asks for the light and returns false, so the object is gone after its
    // first update while the particle lives on in its group.
    bool Update(float) override {
        EnvFireworksAddParticle(show, GROUP_FLASH,
                                White(SkyPoint(), 0.6f, 250, 5000, 0xFF, 0.1f, 0), true);
        return false;
    }
};

struct EnvFireworkRocket : EnvFirework {
    // The start lies directly below the target at height zero, so the rocket climbs straight up.
    explicit EnvFireworkRocket(EnvFireworks* owner) : EnvFirework(owner) {
        target = SkyPoint();
        start = {target.x, target.y, 0};
    }
    bool Update(float seconds) override {
        time += seconds;
        const float t = std::min(1.0f, time / RISE_TIME);
        const Vector3 at = {start.x + (target.x - start.x) * t, start.y + (target.y - start.y) * t,
                            start.z + (target.z - start.z) * t};
        trail += seconds;
        // Puffs are at least 0.025 seconds apart, with no more than one per update. At 60 updates
        // a second the second step passes the limit, which gives a puff every other frame.
        if (trail > RISE_TIME / TRAIL_RATE) {
            trail = 0;
            EnvFireworksAddParticle(show, GROUP_TRAIL, White(at, 2.0f, 100, 2000, 0x30, 0.1f, 0.4f),
                                    false);
        }
        // Past RISE_TIME the rocket bursts and the return value below is false, so the caller
        // deletes it and Burst cannot run twice.
        if (time > RISE_TIME)
            Burst();
        return time < RISE_TIME;
    }
    virtual void Burst() = 0;
    // The invisible spark whose life the light follows.
    void Carrier(uint32_t group, const uint8_t colour[4]) {
        // Size zero hides the spark, and without velocity it stays at the target, so the light
        // keeps shining from the centre of the burst. It gets the light just when no other
        // particle holds it.
        EnvParticle p = White(target, 2.0f, 0, 0, 0xFF, 0.1f, 0.3f);
        std::copy(colour, colour + 4, p.colour);
        EnvFireworksAddParticle(show, group, p, true);
    }

    Vector3 start, target;
    float time = 0, trail = 0;
};

struct EnvFireworkRing final : EnvFireworkRocket {
    using EnvFireworkRocket::EnvFireworkRocket;
    void Burst() override {
        const float r = RandFloat();
        // One speed for all sparks keeps them on a growing circle. With r = 0.5 the speed is 1850
        // and the flash below ends at size 5750, so faster rings get larger flashes.
        const float speed = 1200 + 1300 * r;
        const Vector3 axis = Normalised(RandomDirection());
        EnvFireworksAddParticle(show, GROUP_FLASH,
                                White(target, 0.6f, 250, 5000 * (0.8f + 0.7f * r), 0xFF,
                                      RandFloatRange(0.05f, 0.15f), RandFloatRange(0, 0.6f)),
                                false);
        const uint8_t* c = EnvFireworksPalette(show->mode, uint32_t(Rand15()) % 6);
        for (uint32_t i = 0; i < 59; ++i) {
            Vector3 d = Normalised(RandomDirection());
            // A direction within about 18 degrees of the axis would leave almost nothing after the
            // projection below, so it is drawn again.
            if (d.x * axis.x + d.y * axis.y + d.z * axis.z >= 0.95f)
                d = Normalised(RandomDirection());
            // Removing the part along the axis leaves a direction in the plane across it, and
            // normalising again gives every spark the same speed.
            const float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            d = Normalised({d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z});
            EnvParticle p = White(target, 2.0f, 100, 500, 0xFF, 0.1f, 0.3f);
            std::copy(c, c + 4, p.colour);
            p.velocity = {d.x * speed, d.y * speed, d.z * speed};
            EnvFireworksAddParticle(show, GROUP_FLASH, p, false);
        }
        Carrier(GROUP_FLASH, c);
    }
};

struct EnvFireworkSphere final : EnvFireworkRocket {
    using EnvFireworkRocket::EnvFireworkRocket;
    void Burst() override {
        const uint8_t* c = EnvFireworksPalette(show->mode, uint32_t(Rand15()) % 6);
        for (uint32_t i = 0; i < 99; ++i) {
            const Vector3 d = Normalised(RandomDirection());
            EnvParticle p = White(target, 2.0f, 100, 1000, 0xFF, 0.1f, 0.3f);
            std::copy(c, c + 4, p.colour);
            // With equal speed and no acceleration the sparks form a shell, about 4000 units in
            // radius at the end of their 2 seconds.
            p.velocity = {d.x * 2000, d.y * 2000, d.z * 2000};
            EnvFireworksAddParticle(show, GROUP_SPHERE, p, false);
        }
        Carrier(GROUP_SPHERE, c);
    }
};

// a and b are the ends of the range from which EnvFireworksUpdate draws the longest wait before
// the next launch, and make builds the object.
struct Emitter {
    float a, b;
    EnvFirework* (*make)(EnvFireworks*);
};
// The position in this table is the kind passed to EnvFireworksLaunch and the index of its timer.
const Emitter s_emitters[ENV_FIREWORK_KINDS] = {
    {5, 1, [](EnvFireworks* s) -> EnvFirework* { return new EnvFireworkFlash(s); }},
    {3, 0.25f, [](EnvFireworks* s) -> EnvFirework* { return new EnvFireworkRing(s); }},
    {3, 0.5f, [](EnvFireworks* s) -> EnvFirework* { return new EnvFireworkSphere(s); }},
};

const uint8_t BLACK[3] = {0, 0, 0};

}   // namespace

// Any mode other than zero selects the second palette, and c wraps at six. The pointer leads to
// static data and must not be freed.
const uint8_t* EnvFireworksPalette(uint32_t mode, uint32_t c) {
    return s_palettes[mode ? 1 : 0][c % 6];
}

EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FIREWORK_GROUPS],
                                 const char16_t* sound, uint32_t mode) {
    auto* show = new EnvFireworks;
    show->mode = mode;
    show->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, BLACK, 0);
    if (show->light) {
        // Positive z points down, so the light shines from overhead until a particle steers it.
        const float down[3] = {0, 0, 1};
        GrLightSetDirection(show->light, down, 1);
    }
    HHandle materials[ENV_FIREWORK_GROUPS] = {};
    for (uint32_t g = 0; g < ENV_FIREWORK_GROUPS; ++g) {
        // Both the array and its single entries may be null; such a group is created without a
        // texture.
        show->textures[g] = textures && textures[g] ? textures[g] : u"";
        show->vertexSets[g] = GrDynasetCreate(PARTICLE_FVF, 0);
        const HHandle texture = show->textures[g].empty()
                                    ? nullptr
                                    : GrTextureCreateFromFile(show->textures[g].c_str(), 0);
        const uint32_t op = s_groupOps[g], flags = LAYER_ARGUMENT;
        materials[g] = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                        FIREWORK_MATERIAL_FLAGS, op == 7 ? 9 : 10);
        HandleReleaseSafe(texture);
    }
    // Materials are matched to vertex sets by position. The show keeps its own handles to the sets
    // because it locks them on each update.
    show->model = GrModelCreate(ENV_FIREWORK_GROUPS, show->vertexSets, materials, nullptr, nullptr);
    for (HHandle material : materials)
        HandleReleaseSafe(material);
    if (show->model) {
        // Particle positions are written to the vertices unchanged, so the model gets an identity
        // transform.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(show->model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    if (sound && *sound)
        show->sound = SndPlay(sound, 1);
    return show;
}

void EnvFireworksDestroy(EnvFireworks* show) {
    if (!show)
        return;
    // Each delete unlinks the head and moves it on, which ends the loop. This must come before the
    // show is deleted, since the destructors reach into it.
    while (show->head)
        delete show->head;
    HandleReleaseSafe(show->model);
    for (HHandle set : show->vertexSets)
        HandleReleaseSafe(set);
    HandleReleaseSafe(show->light);
    HandleReleaseSafe(show->sound);
    delete show;
}

bool EnvFireworksLaunch(EnvFireworks* show, uint32_t kind) {
    ASSERT(kind < ENV_FIREWORK_KINDS);
    EnvFirework* f = s_emitters[kind].make(show);
    // The new object is already counted here, so at most ENV_FIREWORK_CAP - 1 objects stay alive
    // across all shows. A refused launch is dropped; its timer has been set again by then.
    if (s_alive < ENV_FIREWORK_CAP) {
        show->Link(f);
        return true;
    }
    delete f;
    return false;
}

void EnvFireworksAddParticle(EnvFireworks* show, uint32_t group, const EnvParticle& particle,
                             bool wantsLight) {
    ASSERT(group < ENV_FIREWORK_GROUPS);
    show->groups[group].push_back(particle);
    // Whatever light flag the caller passed is overwritten, so this function alone decides who
    // holds the light. lightTaken stays set until the holder dies in EnvFireworksUpdate.
    show->groups[group].back().light = 0;
    if (wantsLight && !show->lightTaken) {
        show->lightTaken = 1;
        show->groups[group].back().light = 1;
    }
}

void EnvFireworksUpdate(EnvFireworks* show, float seconds, const Vector3& focus,
                        const Vector3& viewDirection) {
    ASSERT(show);
    for (uint32_t k = 0; k < ENV_FIREWORK_KINDS; ++k) {
        show->timers[k] -= seconds;
        if (show->timers[k] <= 0) {
            const float u1 = RandFloat(), u2 = RandFloat();
            // The wait is a random share of a random point between a and b. For the flash, u1 =
            // 0.5 gives 3 seconds and u2 = 0.5 halves that to 1.5. Time overrun is not carried
            // over, so a long step launches one of a kind at most.
            show->timers[k] = u2 * (s_emitters[k].a + (s_emitters[k].b - s_emitters[k].a) * u1);
            EnvFireworksLaunch(show, k);
        }
    }

    const Vector3& v = viewDirection;
    // Right is level and at right angles to the view. Looking along positive y gives right = (1,
    // 0, 0) and up = (0, 0, -1). A view straight up or down leaves no level direction, so x is
    // used instead. The view direction should have unit length, as up takes its length from it.
    Vector3 right = Normalised({v.y, -v.x, 0});
    if (!std::isfinite(right.x))
        right = {1, 0, 0};
    Vector3 up = {v.y * right.z - v.z * right.y, v.z * right.x - v.x * right.z,
                  v.x * right.y - v.y * right.x};
    // Halving both axes makes a particle's size the full edge length of its quad, because the
    // corners run from -1 to 1.
    right = {right.x / 2, right.y / 2, right.z / 2};
    up = {up.x / 2, up.y / 2, up.z / 2};

    // The box starts inside out, so the first particle sets both ends, and lo.x still above hi.x
    // afterwards means that there were none.
    Vector3 lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
    for (std::vector<EnvParticle>& group : show->groups) {
        // Going backwards lets a dead particle be replaced by the last one without skipping any:
        // the one moved in has already been aged in this pass.
        for (size_t i = group.size(); i-- > 0;) {
            EnvParticle& p = group[i];
            p.age += seconds;
            if (p.age > p.life) {
                // The holder of the light turns it black and frees it, so a particle added later
                // in this same update can claim it.
                if (p.light) {
                    show->SetLight(BLACK, 0);
                    show->lightTaken = 0;
                }
                p = group.back();
                group.pop_back();
                continue;
            }
            // Adding half the velocity change makes the step exact for constant acceleration: from
            // rest, 10 units per second squared over 0.5 seconds moves 1.25.
            const Vector3 dv = {p.acceleration.x * seconds, p.acceleration.y * seconds,
                                p.acceleration.z * seconds};
            p.position.x += (p.velocity.x + dv.x / 2) * seconds;
            p.position.y += (p.velocity.y + dv.y / 2) * seconds;
            p.position.z += (p.velocity.z + dv.z / 2) * seconds;
            p.velocity = {p.velocity.x + dv.x, p.velocity.y + dv.y, p.velocity.z + dv.z};
        }
        for (const EnvParticle& p : group) {
            lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y),
                  std::min(lo.z, p.position.z)};
            hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y),
                  std::max(hi.z, p.position.z)};
        }
    }
    // Without particles the box shrinks to the focus point, so the unlock calls below get finite
    // bounds.
    if (lo.x > hi.x)
        lo = hi = focus;

    for (EnvFirework* f = show->head; f;) {
        // The successor is read first because f may be deleted. The objects run after the ageing
        // loop, so their new particles are drawn at age zero and nothing is added to a vector
        // while it is walked.
        EnvFirework* next = f->next;
        if (!f->Update(seconds))
            delete f;
        f = next;
    }

    for (uint32_t g = 0; g < ENV_FIREWORK_GROUPS; ++g) {
        const std::vector<EnvParticle>& group = show->groups[g];
        const uint32_t n = uint32_t(group.size());
        // Each particle takes four vertices and six indices. The indices are 16 bits wide, so a
        // group must not hold more than 16384 particles.
        uint8_t* vertices = GrDynasetLockVertices(show->vertexSets[g], 4 * n);
        uint16_t* indices = GrDynasetLockIndices(show->vertexSets[g], 6 * n);
        for (uint32_t i = 0; i < n && vertices && indices; ++i) {
            const EnvParticle& p = group[i];
            // A life of zero counts as finished, which avoids the division.
            const float t = std::clamp(p.life > 0 ? p.age / p.life : 1.0f, 0.0f, 1.0f);
            const float s = p.size0 + (p.size1 - p.size0) * t;
            float f;
            if (p.fadeIn > 0 && t < p.fadeIn) {
                f = t / p.fadeIn;
            } else {
                // With fadeIn 0.1 and hold 0.3, f is 0.5 at t = 0.05, 1 at t = 0.3 and 0.5 again
                // at t = 0.7. The two must add up to less than 1 to leave time for the fade.
                const float e = p.fadeIn + p.hold;
                f = t < e ? 1 : 1 - (t - e) / (1 - e);
            }
            f = std::clamp(f, 0.0f, 1.0f);
            // Scales the particle's own alpha by the fade in whole numbers: a trail puff of 48 at
            // half brightness becomes 48 * 127 / 255 = 23.
            const uint32_t alpha = uint32_t(p.colour[3]) * uint32_t(std::floor(f * 255)) / 255;
            const uint32_t colour = alpha << 24 | uint32_t(p.colour[2]) << 16 |
                                    uint32_t(p.colour[1]) << 8 | p.colour[0];
            const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};   // right, up
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (uint32_t c = 0; c < 4; ++c) {
                float* out = reinterpret_cast<float*>(vertices + (4 * i + c) * 24);
                const float r = corners[c][0] * s, u = corners[c][1] * s;
                out[0] = p.position.x + r * right.x + u * up.x;
                out[1] = p.position.y + r * right.y + u * up.y;
                out[2] = p.position.z + r * right.z + u * up.z;
                memcpy(&out[3], &colour, 4);
                out[4] = uv[c][0];
                out[5] = uv[c][1];
            }
            if (p.light) {
                // The light shines from the particle towards the origin. A particle at the origin
                // gives no direction, so the previous one stays, while colour and strength still
                // follow the fade.
                const Vector3 d = Normalised({-p.position.x, -p.position.y, -p.position.z});
                const float dir[3] = {d.x, d.y, d.z};
                if (show->light && std::isfinite(d.x))
                    GrLightSetDirection(show->light, dir, 1);
                show->SetLight(p.colour, LIGHT_STRENGTH * f);
            }
            const uint16_t o = uint16_t(4 * i);
            // Corners run from top left through top right and bottom right to bottom left. The two
            // triangles share the edge between corners 1 and 3 and wind the same way, so culling
            // treats both alike.
            const uint16_t tri[6] = {o,
                                     uint16_t(o + 1),
                                     uint16_t(o + 3),
                                     uint16_t(o + 3),
                                     uint16_t(o + 1),
                                     uint16_t(o + 2)};
            std::copy(tri, tri + 6, indices + 6 * i);
        }
        GrDynasetUnlockVertices(show->vertexSets[g], &lo, &hi);
        GrDynasetUnlockIndices(show->vertexSets[g]);
    }
}

// The model draws the vertex sets as EnvFireworksUpdate last wrote them, so update before
// collecting.
void EnvFireworksCollect(EnvFireworks* show, TArray<HHandle>* models) {
    ASSERT(show);
    if (show->model)
        models->Add(show->model);
}

uint32_t EnvFireworksAlive() {
    return s_alive;
}

// Walks this show's list, whereas EnvFireworksAlive counts the objects of all shows.
uint32_t EnvFireworksActiveCount(const EnvFireworks* show) {
    uint32_t n = 0;
    for (const EnvFirework* f = show->head; f; f = f->next)
        ++n;
    return n;
}

uint32_t EnvFireworksParticleCount(const EnvFireworks* show, uint32_t group) {
    return uint32_t(show->groups[group].size());
}

// The reference points into the group's vector, so it is good only until the next update or added
// particle. The index must be below EnvFireworksParticleCount.
const EnvParticle& EnvFireworksParticle(const EnvFireworks* show, uint32_t group, uint32_t index) {
    return show->groups[group][index];
}

void EnvFireworksLight(const EnvFireworks* show, uint8_t colour[3], float* intensity, bool* taken) {
    std::copy(show->lightColour, show->lightColour + 3, colour);
    *intensity = show->lightIntensity;
    *taken = show->lightTaken != 0;
}
