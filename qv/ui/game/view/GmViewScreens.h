// qv/ui/game/view/GmViewScreens.h: the game view frame as its keys and its answers to the
// broadcasts reach it: the floating dialogs, the show masks, the agents' texts, the world map and
// party window, the selections and the skills used from the keys. One interface: its program
// implementation forwards to the view, the fake of qv/ui/game/view/tests/support opens plain
// children for dialogs and records the calls. Game view thread; the installed interface is not
// owned.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct GmViewSpeech;
struct UiMsgGameSelect;

class GmViewScreens {
public:
    // A floating dialog shown or hidden, toggled (its frame, 0 when none is shown), all closed,
    // the NPC conversation's closed.
    virtual FrameId DialogShow(FrameId frame, uint32_t dialog, bool show, const void* param) = 0;
    virtual FrameId DialogToggle(FrameId frame, uint32_t dialog, const void* param) = 0;
    virtual void DialogCloseAll(FrameId frame) = 0;
    virtual void DialogCloseNpcInteract(FrameId frame) = 0;
    // The show masks of a group of children, the name and overlay filters the flags choose.
    virtual void GmViewShowGroup(FrameId frame, uint32_t showType, bool show) = 0;
    virtual void GmViewSetNameFilter() = 0;
    virtual void GmViewApplyOverlayFilter() = 0;
    // An agent's speech bubble, a player's party tag.
    virtual void GmViewShowSpeech(FrameId frame, const GmViewSpeech& speech) = 0;
    virtual void GmViewShowPartyTag(FrameId frame, uint32_t player) = 0;
    // The world map and the party window.
    virtual void GmViewToggleWorldMap(FrameId frame) = 0;
    virtual bool GmViewIsWorldMapShown(FrameId frame) = 0;
    virtual void GmViewTogglePartyWindow(FrameId frame) = 0;
    virtual void GmViewShowPartyWindow(FrameId frame, bool show) = 0;
    // A message box under a control code; the observer's leave prompt.
    virtual FrameId GmViewShowMessageDialog(FrameId view, uint32_t code, uint32_t styles,
                                            const char16_t* text) = 0;
    virtual void GmViewShowLeaveObserver(FrameId frame) = 0;
    // An agent interacted with, an agent or a player selected, a skill of the bar used.
    virtual void GmViewInteract(uint32_t agent, uint32_t interact, uint32_t selectFlags) = 0;
    virtual void GmViewSelectAgent(const UiMsgGameSelect& select) = 0;
    virtual void GmViewSelectPlayer(const UiMsgGameSelect& select) = 0;
    virtual void GmSkillUse(uint32_t agent, uint32_t slot) = 0;

protected:
    ~GmViewScreens() = default;
};

GmViewScreens& GmViewGetScreens();
// Tests install their fake; null puts the program's view back.
void GmViewSetScreens(GmViewScreens* screens);
