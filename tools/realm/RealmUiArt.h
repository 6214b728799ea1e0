// tools/realm/RealmUiArt.h: placeholder art for the UI's product controls: one "ATEX" texture per
// art file the controls draw, at the art's own size, each a file of the dependency table like
// the manifests' files. Not part of the client.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

class CFcServer;

struct RealmUiArtFile {
    uint32_t baseId;
    uint32_t width;
    uint32_t height;
};

// Every art file of the product controls, with its size in texels.
const std::vector<RealmUiArtFile>& RealmUiArtFiles();
// The placeholder picture of one art file, ARGB by rows from the top (empty for an id that is no
// art file): a quiet panel, or for the image strips of small controls their faces with glyphs.
std::vector<uint32_t> RealmUiArtPixels(uint32_t baseId);
// The texture of one art file (empty for an id that is no art file).
std::vector<uint8_t> RealmUiArtContent(uint32_t baseId);
// Serves the art and lists it in the dependency table (entries {file id, base id, 0}); base ids
// in known are left alone and the new ones added to it.
void RealmAddUiArt(CFcServer& server, std::vector<uint32_t>& dep, std::set<uint32_t>& known);
// The game view's two cursors over agents, which the client reads from its own folder by name
// ("t$" over a hostile character, "r$" over any other agent): 32 x 32 arrows, tip at the top
// left, red for the hostile one. Written beside the host table.
std::vector<uint8_t> RealmCursorContent(bool hostile);
