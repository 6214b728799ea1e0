// qv/ui/game/hud/GmHud.h: the HUD windows of the game view: chat, help guide, start menu, mission
// frames, labels, the match frame and the small HUD frames. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t GmChatProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PerfProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t LevelProgressProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The mission's progress bars (GmMissionProgress.cpp) and the mission status area, the content of
// the view's "MissionStatus" container (GmMissionStatus.cpp).
uint32_t MissionProgressProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t MissionStatusProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StartMenuBarProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t StartMenuIconProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t QuestCompleteProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t OverlayProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Entries of the "Hint" and "NotifyText" queues.
uint32_t HintProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t NotifyTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UnlockBlurbProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t AnnouncementDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t FriendsDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t HelpGuideDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t SelectMissionDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t VoteDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);

void HelpGuideContextCreate();
void HelpGuideContextDestroy();
void HelpGuideContextReset();
// The help guide remembers the map the view opened (kind 0 outpost, 1 game map) and the skills
// that showed up around the player.
void HelpGuideRememberMap(uint32_t missionId, uint32_t mapKind);
void HelpGuideRememberSkill(uint32_t skill);
bool GmChatIsAnnounceKeyDown();
// The cursor-th item bound to a key command (17: none left); the cursor moves past it.
uint32_t StartMenuFindItemByKey(uint32_t keyCommand, uint32_t* cursor);
// Shown and enabled, and for the party search (item 14) a party to search with.
uint32_t StartMenuIsItemAvailable(uint32_t item);
// Whether a start menu item has a shortcut icon placed (its window preference holds a placement).
bool StartMenuItemHasShortcut(uint32_t item);
struct LabelRequest {
    const char16_t* main;
    const char16_t* sub;
    uint32_t flag;
    float hold;
    uint32_t colour;
};
void LabelShow(FrameId parent, uint32_t controlCode, const LabelRequest& request);
void LabelShowMapName(FrameId view);
void LabelRemoveAll();
void MatchCreate(FrameId view);
// The letterbox bars as margins {left, top, right, bottom} of the current screen, so that a frame
// can lay itself out between them.
void GmCinematicGetBarMargins(RectF* margins);
// Opens or closes the start menu of its button (child 110).
void StartMenuBarToggle(FrameId bar);
// Keeps a player's name among the recent players of the friends window (kind 3 party members,
// 4 trade partners).
void GmFriendAddRecent(uint32_t kind, const char16_t* name);
// The start menu's shortcut icons on the view.
void StartMenuPlaceShortcut(uint32_t item, FrameId view, uint32_t controlCode,
                            const void* placement);
void StartMenuRemoveShortcut(uint32_t item, FrameId view, uint32_t controlCode);
