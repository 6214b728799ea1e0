// qv/ui/game/controls/TextureCache.h: one renderer texture per archive file id for the skill icons,
// shared by every control that shows the file and counted by its users, in least-recently-used
// order. Unreferenced textures stay until a trim. Game view thread; no locks. The caller releases
// every texture handle the cache gives it; the cache keeps its own.
#pragma once
#include <cstdint>

#include "engine/gr/GrTexture.h"

struct TextureCache;

// Textures loaded while a copy format is set are copied into a blank texture of it.
struct TextureCacheCopyFormat {
    uint32_t pixelFormat;
    uint32_t width;
    uint32_t height;
};

TextureCache* TextureCacheCreate();
// Every record must be unreferenced by now.
void TextureCacheDestroy(TextureCache* cache);
// Null clears it; textures already loaded stay as they are.
void TextureCacheSetCopyFormat(TextureCache* cache, const TextureCacheCopyFormat* format);
// Finds or loads the file's texture and takes a reference. With out, also a new handle to the
// texture, and the record becomes the most recent; without, the order stays.
void TextureCacheAcquire(TextureCache* cache, uint32_t fileId, HGrTexture* out);
// A new handle to a referenced record's texture; the record becomes the most recent.
void TextureCacheGet(TextureCache* cache, uint32_t fileId, HGrTexture* out);
// Drops a reference; the record stays until a trim.
void TextureCacheRelease(TextureCache* cache, uint32_t fileId);
// Finds or loads the file's texture without a reference or a change of order (preloading).
void TextureCacheFind(TextureCache* cache, uint32_t fileId);
// Removes unreferenced records, least recent first, until at most keep remain.
void TextureCacheTrim(TextureCache* cache, uint32_t keep);

// What the cache holds (tests): its records, least recent first, through a cursor that starts at
// 0; false after the last. references may be null.
uint32_t TextureCacheGetCount(const TextureCache* cache);
bool TextureCacheEnum(const TextureCache* cache, uint32_t* cursor, uint32_t* fileId,
                      uint32_t* references);
