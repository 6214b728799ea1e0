// The INI files the development realm serves: the UI's forms and the shipped chat phrase list
// with the message of the day's announcements.
// Screens add their forms to s_forms as they come.
#include <string>
#include <string_view>

#include "base/rtl/Assert.h"
#include "tools/ini/IniWriter.h"

namespace {

// Character creation: one form per creation state, all with the same places (a state shows only
// its own pages), and the forms of the profession, height and camera help pages. The appearance
// state's pickers stand in two columns, one on each side of the character.
CIniForm IniCreationStateForm(const char16_t* name, bool dollBetweenColumns = false) {
    CIniForm form = {name,
                     800,
                     600,
                     {
                         {u"State", 0, 0, 800, 64, u"LRT"},
                         {u"StateTitle", 200, 70, 400, 32, u"T"},
                         {u"StateCancel", 24, 552, 120, 28, u"LB"},
                         {u"StatePrev", 24, 552, 120, 28, u"LB"},
                         {u"StateNext", 656, 552, 120, 28, u"RB"},
                         {u"StateCreate", 656, 552, 120, 28, u"RB"},
                         {u"Chapter", 0, 100, 800, 440, u"LRTB"},
                         {u"Profession", 0, 100, 800, 440, u"LRTB"},
                         {u"Sex", 0, 100, 800, 440, u"LRTB"},
                         {u"Appearance", 16, 110, 330, 420, u"LT"},
                         {u"ItemColor", 16, 110, 330, 420, u"LT"},
                         {u"Doll", 560, 110, 224, 420, u"RT"},
                         {u"BodyScale", 400, 0, 400, 600, u"RTB"},
                         // The name page holds the name's rules under its field: it takes the
                         // right-hand column, clear of the character in the middle.
                         {u"Name", 520, 110, 264, 430, u"RTB"},
                         {u"CameraHelp", 16, 400, 300, 140, u"LB"},
                     }};
    if (dollBetweenColumns) {
        for (CIniFormControl& control : form.controls) {
            if (std::u16string_view(control.name) == u"Appearance")
                control = {u"Appearance", 0, 100, 800, 440, u"LRTB"};
            else if (std::u16string_view(control.name) == u"Doll")
                control = {u"Doll", 300, 110, 200, 420, u"TB"};
        }
    }
    return form;
}

// Character creation's equipment colour group: per slot a label and, under it, the slot's picker.
CIniForm IniItemColorGroupForm(const char16_t* name) {
    static const char16_t* const s_slots[][2] = {{u"HeadLabel", u"Head"},
                                                 {u"TorsoLabel", u"Torso"},
                                                 {u"LegsLabel", u"Legs"},
                                                 {u"HandsLabel", u"Hands"},
                                                 {u"FeetLabel", u"Feet"}};
    CIniForm form = {name, 330, 420, {}};
    int32_t y = 0;
    for (const auto& slot : s_slots) {
        form.controls.push_back({slot[0], 8, y, 314, 18, u"LRT"});
        form.controls.push_back({slot[1], 8, y + 18, 314, 66, u"LRT"});
        y += 84;
    }
    return form;
}

const std::vector<CIniForm>& IniForms() {
    static const std::vector<CIniForm> s_forms = {
        // The screen holds the root frame, the root every screen.
        {u"SCREEN", 800, 600, {{u"Root", 0, 0, 800, 600, u"SLRTB"}}},
        {u"UiRoot",
         800,
         600,
         {
             {u"Game", 0, 0, 800, 600, u"LRTB"},
             {u"BtnMin", 731, 2, 21, 21, u"RT"},
             {u"BtnRestore", 754, 2, 21, 21, u"RT"},
             {u"BtnExit", 777, 2, 21, 21, u"RT"},
             {u"RatingKorea", 272, 236, 256, 128, u""},   // the rating notice
         }},
        // The reconnect dialog.
        {u"DlgReconnect",
         400,
         170,
         {
             {u"ImgIcon", 16, 16, 64, 64, u"LT"},
             {u"TxtMessage", 96, 16, 288, 90, u"LRT"},
             {u"TxtTimer", 96, 110, 288, 16, u"LRB"},
             {u"BtnYes", 104, 134, 90, 24, u"B"},
             {u"BtnNo", 206, 134, 90, 24, u"B"},
         }},
        // The PvP/PvM choice page; its card carousel fills the page.
        {u"CharCreate-PvpPvm",
         800,
         600,
         {
             {u"Title", 200, 72, 400, 32, u"T"},
             {u"Back", 24, 552, 120, 28, u"LB"},
             {u"Next", 656, 552, 120, 28, u"RB"},
         }},
        IniCreationStateForm(u"CharCreate-StateChapterSelection"),
        IniCreationStateForm(u"CharCreate-StateProfession"),
        IniCreationStateForm(u"CharCreate-StateSex"),
        IniCreationStateForm(u"CharCreate-StateAppearance", true),
        IniCreationStateForm(u"CharCreate-StateBody"),
        IniCreationStateForm(u"CharCreate-StateName"),
        {u"CharCreate-Profession", 800, 440, {{u"Name", 200, 0, 400, 28, u"T"}}},
        {u"CharCreate-AppearanceBodyScale",
         400,
         600,
         {
             {u"Label", 256, 300, 128, 20, u""},
             {u"ScaleSlider", 0, 200, 400, 200, u""},
             {u"SliderMarker", 368, 200, 32, 200, u""},
         }},
        {u"CharCreate-CameraHelp",
         300,
         140,
         {
             {u"ImgHelp", 8, 6, 64, 128, u"LT"},
             {u"TxtHelp", 80, 8, 212, 124, u"LRT"},
         }},
        // The login screen, its login dialog and control, and the re-authentication dialog.
        {u"ActFrLogin",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"HideUi", 764, 574, 28, 20, u"RB"},
             {u"OptionsBtn", 650, 570, 100, 24, u"RB"},
             {u"Motd", 4, 150, 344, 400, u"LT"},
             {u"RatingKorea", 690, 10, 100, 50, u"RT"},
             {u"RatingKoreaReason", 580, 10, 100, 50, u"RT"},
             {u"RatingKoreaTxt", 20, 10, 540, 20, u"LT"},
             {u"Login", 240, 180, 320, 280, u""},
             {u"Eula", 150, 60, 500, 460, u""},
             {u"MatrixCard", 225, 130, 350, 330, u""},
             {u"Rename", 225, 180, 350, 240, u""},
             {u"ValidationError", 225, 180, 350, 240, u""},
             {u"ChooseAccount", 250, 150, 300, 300, u""},
         }},
        {u"ActDlgLogin",
         320,
         280,
         {
             {u"Login", 16, 16, 288, 140, u"LRT"},
             {u"BtnLogin", 100, 160, 120, 28, u"T"},
             {u"TxtTerritory", 16, 198, 130, 20, u"LT"},
             {u"DrpTerritory", 150, 196, 154, 22, u"LRT"},
             {u"BtnCreate", 16, 228, 140, 18, u"LB"},
             {u"BtnForgot", 164, 228, 140, 18, u"RB"},
             {u"UrlSupport", 16, 252, 140, 18, u"LB"},
             {u"BtnNetDiag", 164, 252, 140, 18, u"RB"},
         }},
        {u"ActCtlLogin",
         288,
         140,
         {
             {u"TxtAccount", 0, 0, 288, 18, u"LRT"},
             {u"EditAccount", 0, 20, 288, 24, u"LRT"},
             {u"TxtPassword", 0, 50, 288, 18, u"LRT"},
             {u"EditPassword", 0, 70, 288, 24, u"LRT"},
             {u"BtnRemember", 0, 104, 288, 20, u"LT"},
         }},
        {u"ActDlgAuth",
         320,
         240,
         {
             {u"TxtTitle", 16, 12, 288, 20, u"LRT"},
             {u"CtlLogin", 16, 40, 288, 140, u"LRT"},
             {u"BtnLogin", 40, 196, 110, 28, u"LB"},
             {u"BtnCancel", 170, 196, 110, 28, u"RB"},
         }},
        // The stack split prompt: the count, its spinner and Max in a row under the prompt.
        {u"GmItemSplit",
         280,
         144,
         {
             {u"TxtPrompt", 16, 12, 248, 40, u"LRT"},
             {u"EditValue", 16, 60, 112, 24, u"LT"},
             {u"Spinner", 132, 60, 16, 24, u"LT"},
             {u"BtnMax", 156, 58, 108, 28, u"RT"},
             {u"BtnOk", 16, 104, 118, 28, u"LB"},
             {u"BtnCancel", 146, 104, 118, 28, u"RB"},
         }},
        // Character select: the cards across the bottom, the info panel at the left, the buttons
        // at the right and the bottom.
        {u"UiCharSelect",
         800,
         600,
         {
             {u"Selector", 0, 300, 800, 300, u"LRB"},
             {u"Info", 16, 80, 256, 140, u"LT"},
             {u"Sort", 560, 72, 224, 24, u"RT"},
             // A skinned text keeps 8 units clear above and below its line.
             {u"SlotCount", 560, 100, 224, 32, u"RT"},
             {u"StatusOverride", 560, 136, 224, 24, u"RT"},
             {u"Purchase", 16, 280, 256, 96, u"LT"},
             {u"Play", 640, 556, 144, 32, u"RB"},
             {u"PlayNoChar", 640, 556, 144, 32, u"RB"},
             {u"CharCreate", 488, 556, 144, 32, u"RB"},
             {u"CharCreateNoChar", 488, 556, 144, 32, u"RB"},
             {u"CharDelete", 336, 556, 144, 32, u"RB"},
             {u"CharRename", 184, 556, 144, 32, u"RB"},
             {u"EditAcct", 16, 556, 144, 32, u"LB"},
             {u"Logout", 16, 16, 144, 32, u"LT"},
         }},
        // The loading screen: the map's name on its banner, the game server's address below it
        // (the progress and its texts place themselves).
        {u"Loading",
         800,
         600,
         {
             {u"Mission", 100, 24, 600, 48, u"LRT"},
             {u"ServerIp", 560, 132, 232, 20, u"RT"},
         }},
        // The options window, placed in the middle of the root; its pages lay themselves out.
        {u"UiOptions", 800, 600, {{u"Options", 170, 60, 460, 480, u""}}},
        // The product's group header: its expand button and its title.
        {u"UiCtlGroupHeader",
         200,
         20,
         {
             {u"CheckOpen", 0, 2, 16, 16, u"LT"},
             {u"TxtName", 20, 0, 180, 20, u"LRT"},
         }},
        // The friends dialog's own line: the player's name, and the status to choose below it.
        {u"FriendsListStatus",
         300,
         46,
         {
             {u"CharName", 4, 2, 292, 20, u"LRT"},
             {u"StatusLabel", 4, 26, 90, 18, u"LT"},
             {u"StatusList", 98, 24, 140, 20, u"LT"},
         }},
        // The pregame frame: its sub-screens fill it; the download status icon sits in a corner.
        {u"UiPregame", 800, 600, {{u"DnStat", 778, 578, 16, 16, u"RB"}}},
        // The dialogs after a login and the message of the day. The grid card and the account
        // choice lay out their unnamed children themselves: their forms give the size.
        {u"MatrixCard", 520, 440, {}},
        {u"ChooseAccount", 360, 320, {}},
        {u"ActDlgEula",
         600,
         500,
         {
             {u"TxtTitle", 10, 10, 580, 30, u"LRT"},
             {u"TxtEula", 10, 50, 580, 390, u"LRTB"},
             {u"BtnAccept", 330, 455, 120, 30, u"RB"},
             {u"BtnDecline", 460, 455, 120, 30, u"RB"},
         }},
        {u"Motd",
         344,
         400,
         {
             {u"Announce", 8, 16, 328, 24, u"LRT"},
             {u"List", 8, 48, 328, 336, u"LRTB"},
         }},
        // The game view: its HUD around the edges, the world behind.
        {u"GmView",
         800,
         600,
         {
             {u"Perf", 600, 30, 196, 60, u"RT"},
             {u"Bundle", 370, 470, 60, 40, u"B"},
             {u"Chat", 4, 384, 340, 160, u"LB"},
             {u"Compass", 620, 4, 176, 176, u"RT"},
             {u"DamageMonitor", 4, 200, 180, 120, u"L"},
             {u"StClock", 700, 182, 96, 18, u"RT"},
             {u"Effects", 560, 200, 236, 32, u"RT"},
             {u"District", 4, 4, 180, 22, u"LT"},
             {u"DnStat", 778, 578, 16, 16, u"RB"},
             {u"LevelProgress", 200, 586, 400, 10, u"B"},
             {u"MissionProgress", 4, 30, 240, 80, u"LT"},
             {u"MissionStatus", 4, 114, 240, 60, u"LT"},
             {u"ObserveAuto", 300, 40, 200, 24, u"T"},
             {u"ObservedPartiesHud", 4, 180, 200, 200, u"LT"},
             {u"NpcDialogue1", 560, 240, 236, 120, u"R"},
             {u"NpcDialogue2", 250, 80, 300, 60, u"T"},
             {u"Blurb", 250, 150, 300, 60, u"T"},
             {u"Hint", 560, 364, 236, 60, u"R"},
             {u"NotifyText", 200, 216, 400, 40, u"T"},
             {u"SkillBar", 240, 538, 320, 40, u"B"},
             {u"SkillMonitor", 4, 330, 180, 40, u"L"},
             {u"SkillUpkeep", 250, 40, 300, 32, u"T"},
             {u"SkillWarmup", 300, 500, 200, 10, u"B"},
             {u"StatEnergy", 300, 524, 200, 10, u"B"},
             {u"StatHealth", 300, 512, 200, 10, u"B"},
             {u"StartMenuBar", 4, 576, 100, 20, u"LB"},
             {u"Target", 300, 4, 200, 30, u"T"},
             {u"BtnTrade", 510, 4, 90, 24, u"T"},
             {u"WeaponBar", 180, 538, 56, 40, u"B"},
             {u"TxtError", 200, 260, 400, 24, u""},
             {u"UnlockBlurb", 250, 110, 300, 40, u"T"},
             {u"Party", 600, 200, 196, 200, u"RT"},
             {u"DlgRedirect", 250, 220, 300, 160, u""},
         }},
        // The chat window: the filters over the log, the tabs under it, and the state button
        // beside the message row, which the two row forms lay out (the whisper row adds the name).
        {u"GmChat",
         340,
         160,
         {
             {u"Filters", 28, 0, 312, 18, u"LRT"},
             {u"Log", 0, 18, 340, 96, u"LRTB"},
             {u"Tabs", 28, 114, 312, 20, u"LRB"},
             {u"BtnStateSwitch", 0, 136, 24, 24, u"LB"},
         }},
        {u"GmChat-MessageOnly", 340, 160, {{u"EditMessage", 28, 136, 312, 22, u"LRB"}}},
        {u"GmChat-NameAndMessage",
         340,
         160,
         {
             {u"EditName", 28, 136, 110, 22, u"LB"},
             {u"EditMessage", 142, 136, 198, 22, u"LRB"},
         }},
        // The floating dialogs, each at its default place; a window preference moves it.
        {u"GmView-Dialog",
         800,
         600,
         {
             {u"AgentCommander0", 8, 240, 160, 120, u"LT"},
             {u"AgentCommander1", 176, 240, 160, 120, u"LT"},
             {u"AgentCommander2", 344, 240, 160, 120, u"LT"},
             {u"AgentCommander3", 512, 240, 160, 120, u"LT"},
             {u"AgentCommander4", 8, 368, 160, 120, u"LT"},
             {u"AgentCommander5", 176, 368, 160, 120, u"LT"},
             {u"AgentCommander6", 344, 368, 160, 120, u"LT"},
             {u"Announcement", 190, 170, 420, 260, u""},
             {u"Attributes", 250, 120, 300, 360, u""},
             {u"AutoTourn", 240, 160, 320, 280, u""},
             {u"DeckBuilder", 120, 100, 560, 400, u""},
             {u"Dye", 240, 160, 320, 280, u""},
             {u"FeatBoard", 240, 160, 320, 280, u""},
             {u"Friends", 250, 120, 300, 360, u""},
             {u"Guild", 190, 120, 420, 360, u""},
             {u"HairStyle", 240, 160, 320, 280, u""},
             {u"HelpGuide", 190, 110, 420, 380, u""},
             {u"Inventory", 250, 120, 300, 360, u""},
             {u"InvAccount", 240, 160, 320, 280, u""},
             {u"InvAggregate", 190, 120, 420, 360, u""},
             {u"InvAuxiliary", 240, 160, 320, 280, u""},
             {u"InvEquipSet", 240, 160, 320, 280, u""},
             {u"InvUpgrade", 240, 160, 320, 280, u""},
             {u"MapWindow", 120, 90, 560, 420, u""},
             {u"MercenaryRoster", 240, 160, 320, 280, u""},
             {u"NPCInteract", 240, 160, 320, 280, u""},
             {u"ObserveSelect", 240, 160, 320, 280, u""},
             {u"PartyBattle", 240, 160, 320, 280, u""},
             {u"PartyMinions", 240, 160, 320, 280, u""},
             {u"PartySearch", 240, 160, 320, 280, u""},
             {u"PetCommanderPlayer", 512, 368, 160, 120, u"LT"},
             {u"PetCommanderHero0", 8, 496, 160, 120, u"LT"},
             {u"PetCommanderHero1", 176, 496, 160, 120, u"LT"},
             {u"PetCommanderHero2", 344, 496, 160, 120, u"LT"},
             {u"PetCommanderHero3", 512, 496, 160, 120, u"LT"},
             {u"PetCommanderHero4", 8, 624, 160, 120, u"LT"},
             {u"PetCommanderHero5", 176, 624, 160, 120, u"LT"},
             {u"PetCommanderHero6", 344, 624, 160, 120, u"LT"},
             {u"PvpItemCreate", 240, 160, 320, 280, u""},
             {u"Quest", 190, 120, 420, 360, u""},
             {u"Salvage", 240, 160, 320, 280, u""},
             {u"ScoreChart", 170, 150, 460, 300, u""},
             {u"SelectMission", 240, 160, 320, 280, u""},
             {u"DlgSkillCapture", 240, 160, 320, 280, u""},
             {u"DlgSkillPlace", 240, 160, 320, 280, u""},
             {u"SkillTome", 240, 160, 320, 280, u""},
             {u"TempltCodeEquip", 240, 160, 320, 280, u""},
             {u"TempltCodeSkill", 240, 160, 320, 280, u""},
             {u"TempltLoadEquip", 240, 160, 320, 280, u""},
             {u"TempltLoadSkill", 240, 160, 320, 280, u""},
             {u"TempltManage", 240, 160, 320, 280, u""},
             {u"TempltSaveEquip", 240, 160, 320, 280, u""},
             {u"TempltSaveSkill", 240, 160, 320, 280, u""},
             {u"DlgTrade", 230, 150, 340, 300, u""},
             {u"Vendor", 220, 110, 360, 380, u""},
             {u"Vote", 250, 230, 300, 140, u""},
         }},
        // The view's layouts by device mode and by the dialogs it opens side by side.
        {u"GmView-Windowed", 800, 600, {{u"DnStat", 778, 578, 16, 16, u"RB"}}},
        {u"GmView-FullScreen", 800, 600, {{u"DnStat", 778, 4, 16, 16, u"RT"}}},
        {u"GmView-Popup", 800, 600, {{u"DevText", 200, 150, 400, 300, u""}}},
        {u"GmView-Trade",
         800,
         600,
         {
             {u"DlgTrade", 60, 120, 340, 300, u""},
             {u"Inventory", 420, 120, 300, 360, u""},
         }},
        {u"GmView-Trade-Prompt", 800, 600, {{u"DlgTrade", 230, 150, 340, 300, u""}}},
        {u"GmView-Party", 800, 600, {{u"Party", 600, 200, 196, 200, u"RT"}}},
        {u"GmView-Vendor",
         800,
         600,
         {
             {u"Vendor", 40, 110, 360, 380, u""},
             {u"Inventory", 420, 110, 300, 360, u""},
         }},
        {u"GmView-Vendor-Big",
         800,
         600,
         {
             {u"Vendor", 20, 60, 460, 480, u""},
             {u"Inventory", 490, 110, 300, 360, u""},
         }},
        // The account creation wizard: its screen, the start page and the e-mail page.
        {u"ActCreate-Base",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"TopBarText", 200, 24, 400, 32, u"T"},
             {u"Login", 200, 130, 400, 300, u""},
             {u"Email", 150, 80, 500, 430, u""},
             {u"BtnCancel", 24, 552, 120, 28, u"LB"},
             {u"BtnPrev", 24, 552, 120, 28, u"LB"},
             {u"BtnNext", 656, 552, 120, 28, u"RB"},
             {u"BtnCreate", 656, 552, 120, 28, u"RB"},
         }},
        {u"ActCreate-CreateLogin",
         400,
         300,
         {
             {u"BorderCreate", 0, 0, 400, 300, u"LRTB"},
             {u"Header", 24, 24, 352, 48, u"LRT"},
             {u"ImgBanner", 24, 84, 352, 64, u"LRT"},
             {u"BtnCreate", 80, 200, 240, 36, u"B"},
         }},
        {u"ActCrEmail",
         500,
         430,
         {
             {u"Border", 0, 0, 500, 430, u"LRTB"},
             {u"EmailExplain", 24, 20, 452, 40, u"LRT"},
             {u"EmailPolicyText", 24, 62, 452, 18, u"LRT"},
             {u"EmailAgeText", 24, 82, 452, 18, u"LRT"},
             {u"EmailText", 24, 116, 280, 18, u"LT"},
             {u"EmailEdit", 24, 136, 280, 24, u"LT"},
             {u"ErrorEmailImg", 312, 132, 32, 32, u"LT"},
             {u"ErrorEmail", 348, 136, 128, 24, u"LRT"},
             {u"EmailVerifyText", 24, 172, 280, 18, u"LT"},
             {u"EmailVerifyEdit", 24, 192, 280, 24, u"LT"},
             {u"ErrorEmailVerifyImg", 312, 188, 32, 32, u"LT"},
             {u"ErrorEmailVerify", 348, 192, 128, 24, u"LRT"},
             {u"PasswordText", 24, 228, 280, 18, u"LT"},
             {u"PasswordEdit", 24, 248, 280, 24, u"LT"},
             {u"ErrorPasswordImg", 312, 244, 32, 32, u"LT"},
             {u"ErrorPassword", 348, 248, 128, 24, u"LRT"},
             {u"PasswordVerifyText", 24, 284, 280, 18, u"LT"},
             {u"PasswordVerifyEdit", 24, 304, 280, 24, u"LT"},
             {u"ErrorPasswordVerifyImg", 312, 300, 32, 32, u"LT"},
             {u"ErrorPasswordVerify", 348, 304, 128, 24, u"LRT"},
         }},
        // The account edit: its screen with the pages of the site's changes and of a reset, the
        // choice pages of the default accounts (with the account name) and of the two limited
        // categories (without), the site notice and the address form.
        {u"ActEdit-Base",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"TopBarText", 200, 24, 400, 32, u"T"},
             {u"AccountEditWeb", 200, 140, 400, 260, u""},
             {u"Email", 200, 140, 400, 260, u""},
             {u"Password", 200, 140, 400, 260, u""},
             {u"PasswordReset", 200, 140, 400, 260, u""},
             {u"Address", 150, 80, 500, 430, u""},
             {u"BtnChange", 656, 552, 120, 28, u"RB"},
             {u"BtnReset", 656, 552, 120, 28, u"RB"},
             {u"BtnNext", 656, 552, 120, 28, u"RB"},
         }},
        {u"ActEdit-TypeDefault",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"TopBarText", 200, 24, 400, 32, u"T"},
             {u"TypeExplainText", 150, 80, 500, 80, u""},
             {u"TypeAccountNameBtn", 250, 184, 300, 34, u""},
             {u"TypePasswordBtn", 250, 228, 300, 34, u""},
             {u"TypeAddressBtn", 250, 272, 300, 34, u""},
             {u"TypeExplanation", 150, 330, 500, 120, u""},
             {u"BtnNext", 656, 552, 120, 28, u"RB"},
         }},
        {u"ActEdit-TypeLimited",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"TopBarText", 200, 24, 400, 32, u"T"},
             {u"TypeExplainText", 150, 80, 500, 80, u""},
             {u"TypePasswordBtn", 250, 184, 300, 34, u""},
             {u"TypeAddressBtn", 250, 228, 300, 34, u""},
             {u"TypeExplanation", 150, 286, 500, 120, u""},
             {u"BtnNext", 656, 552, 120, 28, u"RB"},
         }},
        {u"ActEdit-TypeTrial",
         800,
         600,
         {
             {u"BottomBar", 0, 536, 800, 64, u"LRB"},
             {u"TopBarText", 200, 24, 400, 32, u"T"},
             {u"TypeExplainText", 150, 80, 500, 80, u""},
             {u"TypeAddressBtn", 250, 184, 300, 34, u""},
             {u"TypePasswordBtn", 250, 228, 300, 34, u""},
             {u"TypeExplanation", 150, 286, 500, 120, u""},
             {u"BtnNext", 656, 552, 120, 28, u"RB"},
         }},
        {u"ActEditWeb",
         400,
         260,
         {
             {u"Title", 24, 24, 352, 140, u"LRT"},
             {u"BtnClose", 140, 208, 120, 28, u"B"},
         }},
        {u"ActCrAddress",
         500,
         430,
         {
             {u"Border", 0, 0, 500, 430, u"LRTB"},
             {u"AddressExplainText", 24, 20, 452, 40, u"LRT"},
             {u"NameFirstText", 24, 72, 140, 20, u"LT"},
             {u"NameFirstEdit", 170, 70, 220, 24, u"LT"},
             {u"NameLastText", 24, 104, 140, 20, u"LT"},
             {u"NameLastEdit", 170, 102, 220, 24, u"LT"},
             {u"Address1Text", 24, 136, 140, 20, u"LT"},
             {u"Address1Edit", 170, 134, 220, 24, u"LT"},
             {u"Address2Text", 24, 168, 140, 20, u"LT"},
             {u"Address2Edit", 170, 166, 220, 24, u"LT"},
             {u"CityText", 24, 200, 140, 20, u"LT"},
             {u"CityEdit", 170, 198, 220, 24, u"LT"},
             {u"PostalText", 24, 232, 140, 20, u"LT"},
             {u"PostalEdit", 170, 230, 220, 24, u"LT"},
             {u"CountryText", 24, 264, 140, 20, u"LT"},
             {u"CountryDroplist", 170, 262, 220, 24, u"LT"},
             {u"ErrorAddressImg", 400, 66, 32, 32, u"LT"},
             {u"ErrorAddress", 24, 310, 452, 40, u"LRT"},
         }},
        {u"ActCtlChangeEmail",
         440,
         300,
         {
             {u"TxtTitle", 10, 10, 420, 40, u"LRT"},
             {u"TxtEmail1", 10, 64, 160, 24, u"LT"},
             {u"EditEmail1", 180, 64, 250, 24, u"LRT"},
             {u"TxtEmail2", 10, 100, 160, 24, u"LT"},
             {u"EditEmail2", 180, 100, 250, 24, u"LRT"},
             {u"TxtPass", 10, 136, 160, 24, u"LT"},
             {u"EditPass", 180, 136, 250, 24, u"LRT"},
             {u"BtnSubmit", 190, 255, 115, 30, u"RB"},
             {u"BtnCancel", 315, 255, 115, 30, u"RB"},
         }},
        // Character creation's look pages. The appearance group places its pickers itself; a
        // picker's cells and selection follow its choices, its backdrop and label the form.
        {u"CharCreate-AppearanceGroup", 680, 420, {}},
        {u"CharCreate-AppearancePick",
         308,
         319,
         {
             {u"Background", 0, 0, 308, 319, u"LRTB"},
             {u"Label", 13, 4, 282, 18, u"LRT"},
         }},
        // The equipment colours: a label over each slot's picker, the head's first.
        IniItemColorGroupForm(u"CharCreate-ItemColorGroup"),
        IniItemColorGroupForm(u"CharCreate-ItemColorGroupNoHelmColor"),
        // A slot picker's room inside its border: the item's icon, the colour grid of two rows of
        // four and, for the head, the box that shows the helm.
        {u"CharCreate-ItemColorPick",
         300,
         48,
         {
             {u"ItemIcon", 0, 0, 48, 48, u"LT"},
             {u"Colors", 56, 0, 96, 48, u"LT"},
         }},
        {u"CharCreate-ItemColorPickHead",
         300,
         48,
         {
             {u"ItemIcon", 0, 0, 48, 48, u"LT"},
             {u"Colors", 56, 0, 96, 48, u"LT"},
             {u"ShowHead", 160, 14, 140, 20, u"LRT"},
         }},
        {u"CharCreate-ItemColorNoHelmColor",
         300,
         48,
         {
             {u"ItemIcon", 0, 0, 48, 48, u"LT"},
             {u"ShowHead", 56, 14, 140, 20, u"LRT"},
         }},
        // The preview doll draws nothing; its download row runs along its foot.
        {u"CharCreate-Doll", 224, 420, {{u"Download", 0, 396, 224, 24, u"LRB"}}},
    };
    return s_forms;
}

// {phrase, action, option}
struct CIniPhrase {
    const char16_t* phrase;
    const char16_t* action;
    const char16_t* option;
};
const CIniPhrase s_phrases[] = {
    {u"gold for sale", u"Suppress", u""},
    {u"cheap gold", u"Suppress", u""},
    {u"darn", u"Censor", u"Word"},
    {u"blasted", u"Censor", u""},
};

// The message of the day's announcements, one section each: {section, exact, partial, header,
// text}; the flags are the announcement file's tokens.
struct CIniAnnouncement {
    const char16_t* section;
    const char16_t* exact;
    const char16_t* partial;
    const char16_t* header;
    const char16_t* text;
};
const CIniAnnouncement s_announcements[] = {
    {u"Welcome", u"", u"", u"Welcome to Lantern Moss",
     u"The development realm is open. Its news appears here."},
    {u"RealmHours", u"LangEnglish LocAmerica", u"", u"Realm hours",
     u"The realm restarts every day at 09:00 UTC and is back within minutes."},
    {u"EuropeOrKorea", u"", u"LocEurope LocKorea", u"Other regions",
     u"Players outside America share the same realm for now."},
};

}   // namespace

// Adds each form's design size and controls as a section of the form file.
static void IniAddForms(CIniWriter& file, const std::vector<CIniForm>& forms) {
    auto number = [](int32_t value) {
        std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    };
    for (const CIniForm& form : forms) {
        bool added = file.Add(form.name, u"DefSize", {number(form.defW), number(form.defH)});
        for (const CIniFormControl& control : form.controls)
            added = file.Add(form.name, control.name,
                             {number(control.x), number(control.y), number(control.w),
                              number(control.h), control.anchors}) &&
                    added;
        ASSERT(added);   // the table's names are plain and unique
    }
}

std::vector<uint8_t> IniFormsFile() {
    CIniWriter file;
    IniAddForms(file, IniForms());
    IniAddForms(file, IniStoreForms());
    IniAddForms(file, IniSkillForms());
    return file.Bytes();
}

std::vector<uint8_t> IniPhraseListFile() {
    CIniWriter file;
    for (const CIniPhrase& phrase : s_phrases) {
        std::vector<std::u16string> values = {phrase.action};
        if (phrase.option[0])
            values.push_back(phrase.option);
        bool added = file.Add(u"ChatFilter", phrase.phrase, values);
        ASSERT(added);
    }
    for (const CIniAnnouncement& announcement : s_announcements) {
        bool added = true;
        if (announcement.exact[0])
            added = file.Add(announcement.section, u"exact", {announcement.exact}) && added;
        if (announcement.partial[0])
            added = file.Add(announcement.section, u"partial", {announcement.partial}) && added;
        added = file.Add(announcement.section, u"header", {announcement.header}) && added;
        added = file.Add(announcement.section, u"text", {announcement.text}) && added;
        ASSERT(added);
    }
    return file.Bytes();
}
