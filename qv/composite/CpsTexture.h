// qv/composite/CpsTexture.h: the textures of composites: the piece texture cache with its
// low-resolution placeholders, the class skin cache of monster composites, the painting of a
// piece's textures into a model's blit textures through dye masks, guild and team emblems, and the
// interface textures of items. Main context thread only; every texture handed out is a new handle
// the caller releases.
#pragma once
#include <cstdint>

#include "engine/gr/GrTexture.h"
#include "engine/model/Model.h"
#include "qv/const/ConstColor.h"

// ---- Colour shifts ----

// A colour shift that a dyed layer takes: the five parameters of GrTextureAdjustColor. A record
// that was never set is "none".
struct CpsColor {
    bool set;
    ConstColorShift shift;
};
// From a five-byte colour record (hair and skin colours).
CpsColor CpsColorFromBytes(const uint8_t record[COLOR_RECORD_BYTES]);
// A copy of a shift (a dye's, ConstItemColorGetShift).
CpsColor CpsColorFromShift(const ConstColorShift& shift);
// Applies the shift to a modifiable texture; a colour that is none changes nothing.
void CpsColorApply(const CpsColor& color, HGrTexture texture);

// ---- Components ----

enum : uint32_t {
    CPS_COMPONENT_DYE_TEXTURE0 = 0x1,    // texture 0 takes colour A through texture 1 as its mask
    CPS_COMPONENT_DYE_TEXTURE2 = 0x2,    // texture 2 takes colour B through texture 3 as its mask
    CPS_COMPONENT_LOW_RES = 0x8,         // its textures are the low-resolution files
    CPS_COMPONENT_OVERLAY = 0x10,        // drawn over the base piece of its component
    CPS_COMPONENT_PLACEHOLDER0 = 0x20,   // texture i waits for its full file: 0x20 << i
    CPS_COMPONENT_PLACEHOLDERS = 0x1E0,
};
constexpr uint32_t CPS_COMPONENT_TEXTURES = 4;

// One piece of a character as its composite holds it. The textures are owned handles
// (CpsComponentClear releases them).
struct CpsComponent {
    uint32_t flags;
    uint32_t variant;       // 0, or 5 for sex 1: the file slots of the piece's record
    uint32_t compositeId;   // 0: empty
    uint32_t geometryFileId;
    uint32_t textureFileId[CPS_COMPONENT_TEXTURES];   // 0: none
    HGrTexture texture[CPS_COMPONENT_TEXTURES];
    CpsColor colorA;   // dyes texture 0
    CpsColor colorB;   // dyes texture 2
};

// Fetches the textures of the given files (0: none) into an empty component: the low-resolution
// files when the component has CPS_COMPONENT_LOW_RES, else the full files with placeholders while
// they are missing (which set the component's placeholder bits). True when a placeholder remains.
bool CpsComponentLoadTextures(CpsComponent* component,
                              const uint32_t fileIds[CPS_COMPONENT_TEXTURES]);
// Asks the cache again for every placeholder texture of the component; a full texture that has
// arrived replaces it and clears its bit. True when no placeholder remains.
bool CpsComponentCheckPlaceholders(CpsComponent* component);
// Releases the textures and empties the record.
void CpsComponentClear(CpsComponent* component);

// ---- Texture caches ----

// Fetch requests.
enum : uint32_t {
    CPS_FETCH_FULL = 0,
    CPS_FETCH_LOW = 1,           // the low-resolution file, file id + 1
    CPS_FETCH_PLACEHOLDER = 2,   // the full file, or the low one scaled up while it is missing
    CPS_FETCH_REDUCED = 3,       // the full file without its largest mip level
};
// A new handle of a piece file's texture, from the piece cache; placeholder, when given, tells
// whether it is the scaled-up low-resolution stand-in of a missing full file.
HGrTexture CpsTextureFetch(uint32_t fileId, uint32_t request, bool* placeholder);
// Empties the piece cache and the class skin cache (the last composite is gone, or shut-down).
void CpsTextureCachesEmpty();
// The class skin cache of monster composites: a new handle of a class's skin, or null; Add keeps
// a handle of its own (replacing an earlier entry of the class).
HGrTexture CpsClassSkinFind(uint32_t classIndex);
void CpsClassSkinAdd(uint32_t classIndex, HGrTexture texture);

// ---- Painting ----

// A blank modifiable texture for a model's blit texture at a resolution (0 full, 1 half). The
// one-argument form makes the emblem texture (blit 2) that CpsDrawEmblemTexture draws into.
HGrTexture CpsCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags);
HGrTexture CpsCreateBlitTexture(uint32_t resolution);
// Paints a piece into the model's blit textures: texture 2 into blit 0, texture 0 into blit 1,
// each dyed through its mask when the component says so and has the colour.
void CpsPaintComponent(const CpsComponent& component, HModel model, uint32_t profession,
                       uint32_t sex, uint32_t componentIndex, uint32_t resolution);

// A guild's tabard, as the server sends it. Colours are packed guild colours (< 256).
constexpr uint32_t CPS_TABARD_PATTERNS = 14;   // 0 none, 1 to 13
struct CpsTabard {
    uint32_t backgroundColor;
    uint32_t emblemColor;
    uint32_t patternColor;
    uint32_t background;   // < CONST_GUILD_EMBLEM_BACKGROUNDS
    uint32_t emblemMask;   // < CONST_GUILD_EMBLEM_COLORS
    uint32_t emblem;       // < CONST_GUILD_EMBLEMS
    uint32_t pattern;      // < CPS_TABARD_PATTERNS
};
// Draws a team emblem (team colour id, no tabard) or a guild emblem into a blit-2 texture. False,
// logged, when there is neither or the tabard holds a value out of range: nothing is drawn.
bool CpsDrawEmblemTexture(HGrTexture texture, uint32_t resolution, uint32_t teamColorId,
                          const CpsTabard* tabard);

// ---- Interface textures ----

// An item's look as the interface textures dye it.
struct CpsItemLook {
    uint32_t fileId;
    uint32_t flags;   // ITEM_FLAG_COMPOSITE: fileId is a composite id
    uint32_t dye;
    uint32_t material;
};
// What the interface textures read of the composites: the geometry file of a composite item as
// the controlled player wears it (0: none), and an item's look (false: unknown item). The
// composites answer; tests script the fake of qv/composite/tests/support.
class CpsTextureSources {
public:
    virtual uint32_t GetCompositeGeometry(uint32_t compositeId) = 0;
    virtual bool ItemGetLook(uint32_t itemId, CpsItemLook* look) = 0;

protected:
    ~CpsTextureSources() = default;
};
// Tests install their fake; null puts the composites back. Not owned.
void CpsTextureSetSources(CpsTextureSources* sources);

constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;
// The interface texture of a model file, dyed through its mask; with ITEM_FLAG_COMPOSITE the
// file is a composite id. Never null.
HGrTexture LoadUiTexture(uint32_t geometryFileId, uint32_t itemFlags, uint32_t dye,
                         uint32_t material);
