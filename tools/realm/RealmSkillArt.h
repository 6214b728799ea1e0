// tools/realm/RealmSkillArt.h: the skill icons' art: the frame art page, the empty slot's icon,
// the icons of the skills the realm's bars draw from, the effects drawn over an icon (adrenaline
// and sparkle sheets, overlays, key labels, download placeholder, requirement marks, drop-target
// mark) and the capture flash's star. Each cell of a sheet has a colour of its own, so a picture
// shows which cell was drawn. Not part of the client.
#pragma once
#include <cstdint>
#include <vector>

struct RealmUiArtFile;

// Adds the frame page, the empty icon and the skill icons, with their sizes in texels, to files.
void RealmSkillArtFiles(std::vector<RealmUiArtFile>& files);

// Whether the art file is one of these; when it is, paints its w x h ARGB pixels (rows from the
// top) into pixels.
bool RealmSkillArtPaint(uint32_t baseId, uint32_t w, uint32_t h, std::vector<uint32_t>& pixels);
