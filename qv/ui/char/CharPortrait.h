// qv/ui/char/CharPortrait.h: live portraits of the screens before the game: a character model
// drawn through a camera of its own in front of a picture, into a render-target texture that a
// card shows. The textures come in sets that are made again after a device reset. Main event
// context thread; each object owns the handles it holds.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrTexture.h"

class CharSelectModel;

// A one-layer material over a texture, or over a picture file; null when there is no texture.
HGrMaterial CharPortraitMaterial(HGrTexture texture, uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial CharPortraitFileMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t materialFlags,
                                     uint32_t sortOrder);

// Render-target textures of one size, each with its material. All or none: a portrait must never
// be drawn into a missing texture, which would mean drawing it over the screen.
class CharPortraitTargets {
public:
    CharPortraitTargets(uint32_t count, Coord2u size);
    ~CharPortraitTargets();
    CharPortraitTargets(const CharPortraitTargets&) = delete;
    CharPortraitTargets& operator=(const CharPortraitTargets&) = delete;

    // Makes every target when the device draws into textures and takes each of them; else none.
    // Remembers the device's resets at the time.
    bool Create();
    void Release();
    // A reset loses what the targets held and may have lost the targets themselves: when the
    // device was reset since they were made, they are made again; true then.
    bool RenewAfterReset();
    bool On() const { return m_on != 0; }
    uint32_t Count() const { return uint32_t(m_textures.size()); }
    HGrTexture Texture(uint32_t index) const { return m_textures[index]; }
    HGrMaterial Material(uint32_t index) const { return m_materials[index]; }

private:
    Coord2u m_size;
    std::vector<HGrTexture> m_textures;
    std::vector<HGrMaterial> m_materials;
    uint32_t m_on = 0;
    uint32_t m_resetCount = 0;   // the device's resets when the targets were made
};

// Where a portrait's camera stands: relative to the model's first link point of an id.
struct CharPortraitCamera {
    uint32_t linkPoint;
    Vector3 fallback;   // the point when the model has no such link point
    bool needPoint;     // without the link point no character is drawn, only the picture
    Vector3 eyeOffset;
    Vector3 targetOffset;
    Vector2 half;   // half the frustum's width and height at the far plane
    float zFar;
};

// A portrait's picture (a quad filling the whole texture whatever the camera) and what it drew.
class CharPortrait {
public:
    // The picture file; a file that does not load leaves no picture.
    explicit CharPortrait(uint32_t pictureFileId);
    ~CharPortrait();
    CharPortrait(const CharPortrait&) = delete;
    CharPortrait& operator=(const CharPortrait&) = delete;

    // Draws the model's parts, then the picture behind them, into the target. With step >= 0 the
    // model is advanced by that many seconds for this camera; else its owner's last parts are
    // drawn. Lit: the parts take the character lighting, which the caller holds.
    void Render(HGrTexture target, const CharPortraitCamera& camera, CharSelectModel* model,
                float step, bool lit);

    // The picture's material, for a card that shows the still picture; null without one.
    HGrMaterial Picture() const { return m_material; }

private:
    HGrMaterial m_material = nullptr;
    HGrModel m_picture = nullptr;
    TArray<Vector3> m_linkPoints;
    TArray<Vector3> m_linkVectors;
    TArray<HGrModel> m_parts;   // what the last portrait drew, each a handle of our own
};
