// qv/ui/game/view/GmViewHeroes.h: what the game view tells of the player's heroes when it comes up:
// each hero's activation line and the reminders of an empty skill bar or weapon slot. Game view
// thread; private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

// The chat channel of the view's notices.
constexpr uint32_t GM_COMM_NOTICE = 10;

// At the view's creation, for every active hero: its activation line; in game maps the
// reminders of an empty skill bar (with the key of command 143) and an empty first equipment
// slot (with the key of command 139); on maps whose flags have 0x40000 the note of hero 16.
void GmViewHeroesAnnounce();

// The activation line of a hero that joined (UI message 0x10000038's handling, GmViewMsg.cpp).
void GmViewHeroActivated(uint32_t hero, uint32_t agent);
// Hero 16 has a note of its own on maps whose flags have 0x40000; its text.
bool GmViewHeroHasNote(uint32_t hero, uint32_t mapFlags);
const char16_t* GmViewHeroNoteText();
