// qv/account/AccountCli.h: the account client: what the game server says about the player's
// account (feature amounts, account flags, the unlocked skills and PvP equipment entries) and the
// build templates kept as files in the user data folder, with their codes. Main event context
// thread, except AcctCliRegisterProps and AccountCliRegisterMessages (start-up). Texts returned
// stay owned by the client.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/frame/FrameBroadcast.h"

// ---- Features and unlocks ----

// An account feature's total amount; 0 when unknown.
uint32_t AccountCliGetFeatureCount(uint32_t feature);
// What is left of an account feature's amount (total - used, 0 when used up or unknown).
uint32_t AccountCliGetFeatureAvailable(uint32_t feature);
// The owned PvP unlock entries (bit n: entry n of the PvP unlock table) and the unlocked skills
// (bit n: skill n); both set *bits too.
const CBitArray* AccountCliGetUnlockBits(const CBitArray** bits);
const CBitArray* AccountCliGetSkillUnlockBits(const CBitArray** bits);
// Whether the list of unlock entries has arrived completely.
uint32_t AccountCliUnlocksComplete();
// The composed name of a PvP unlock entry with the code the account owns for it (or the table's
// when not owned); as ItemCliPvpUnlockGetName.
void AccountCliUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, const char16_t** name,
                             const char16_t** info);

// The mission client's leave sequence frees the features and the staging arrays; the owned
// unlocks, flags, skills and templates stay.
void AccountCliReset();
// Registers the create and destroy procedures of the account client's property slot
// (PROP_SLOT_ACCOUNT). Entry thread, before the entry point.
void AcctCliRegisterProps();
// Registers the server's messages on the game channel (it sends none). Entry thread.
void AccountCliRegisterMessages();

// Tests: where the UI broadcasts go (null: FrameMsgBroadcast).
using FAccountCliBroadcast = void (*)(uint32_t msgId, void* payload);
void AccountCliSetBroadcastProc(FAccountCliBroadcast proc);

// ---- Build templates ----

enum : uint32_t {
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES = 2,
    ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
    ACCOUNT_TEMPLATE_STORES = 1,
    // AccountCliTemplateGetCodeType: not a template code.
    ACCOUNT_TEMPLATE_CODE_INVALID = ACCOUNT_TEMPLATE_TYPES,
};

enum AccountTemplateError : uint32_t {
    TEMPLATE_ERROR_CODE = 0,   // the stored code is not a valid template
    TEMPLATE_ERROR_NAME = 1,   // the name is empty once cleaned
    TEMPLATE_ERROR_FILE = 2,   // a file could not be read, written or deleted, or already exists
    TEMPLATE_ERROR_NONE = 3,
};

constexpr uint32_t ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr uint32_t ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr uint32_t ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr uint32_t ACCOUNT_TEMPLATE_ITEM_UNLOCKS = 3;
// Paths and names of templates, terminator included.
constexpr uint32_t ACCOUNT_TEMPLATE_PATH_CHARS = 260;
// The longest code text a writer makes, terminator included.
constexpr uint32_t ACCOUNT_TEMPLATE_CODE_CHARS = 96;

struct AccountTemplateDataSkill {
    uint32_t profPrimary;
    uint32_t profSecondary;
    uint32_t attribCount;
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];   // 0: an empty slot
};
static_assert(sizeof(AccountTemplateDataSkill) == 35 * 4);

struct AccountTemplateDataEquip {
    uint32_t itemCount;   // 0 to 7
    struct Item {
        uint32_t slot;
        uint32_t pvpItemIndex;
        uint32_t unlockCount;   // 0 to 3
        uint32_t unlockId[ACCOUNT_TEMPLATE_ITEM_UNLOCKS];
        uint32_t color;
    } items[ACCOUNT_TEMPLATE_ITEMS];
};
static_assert(sizeof(AccountTemplateDataEquip) == 50 * 4);

// The catalogue of a type: loaded once (broadcasts ACCOUNT_UI_MSG_TEMPLATES_LOADED), unloaded
// (each template's removal broadcast).
void AccountCliTemplateLoad(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
void AccountCliTemplateUnload(uint32_t type);
// Walks the templates (folders) of a type whose name lies directly in filterPath ("" the root,
// "Sub" a folder): start with *id = 0; 0 with *id = 0 at the end.
uint32_t AccountCliTemplateEnum(uint32_t type, const char16_t* filterPath, uint32_t* templateId);
uint32_t AccountCliTemplateDirEnum(uint32_t type, const char16_t* filterPath, uint32_t* dirId);
const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId);
// The name after the last backslash.
const char16_t* AccountCliTemplateGetName(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
// The type's root folder under the user data folder (ACCOUNT_TEMPLATE_PATH_CHARS units).
void AccountCliTemplateGetRootPath(uint32_t type, uint32_t unused, char16_t* path);
// A template's data, read from its file on first use. A null error is allowed everywhere.
[[nodiscard]] uint32_t AccountCliTemplateGetSkill(uint32_t templateId,
                                                  AccountTemplateDataSkill* data,
                                                  AccountTemplateError* error);
[[nodiscard]] uint32_t AccountCliTemplateGetEquip(uint32_t templateId,
                                                  AccountTemplateDataEquip* data,
                                                  AccountTemplateError* error);
// Saves (overwriting) under a cleaned name; a backslash in it makes a folder.
uint32_t AccountCliTemplateSaveSkill(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataSkill& data,
                                     AccountTemplateError* error);
uint32_t AccountCliTemplateSaveEquip(uint32_t store, const char16_t* name,
                                     const AccountTemplateDataEquip& data,
                                     AccountTemplateError* error);
uint32_t AccountCliTemplateRename(uint32_t templateId, const char16_t* newName,
                                  AccountTemplateError* error);
uint32_t AccountCliTemplateDelete(uint32_t templateId, AccountTemplateError* error);
// Cleans a template name into dest (ACCOUNT_TEMPLATE_PATH_CHARS units); false when empty.
bool AccountCliTemplateCleanName(const char16_t* name, char16_t* dest);

// Template codes as text (up to ACCOUNT_TEMPLATE_CODE_CHARS units).
uint32_t AccountCliTemplateGetCodeType(const char16_t* code);   // type, or ..._CODE_INVALID
void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill& data, char16_t* code);
void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip& data, char16_t* code);
bool AccountCliTemplateDecodeSkill(const char16_t* code, AccountTemplateDataSkill* skillData,
                                   AccountTemplateError* error);
bool AccountCliTemplateDecodeEquip(const char16_t* code, AccountTemplateDataEquip* equipData,
                                   AccountTemplateError* error);
// Whether an attribute or a skill of the data needs its secondary profession; the clear drops
// the secondary profession when none does.
bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill& data);
void AccountCliTemplateClearUnusedSecondary(AccountTemplateDataSkill* data);

// ---- UI broadcasts, with their declared payloads ----
enum : uint32_t {
    ACCOUNT_UI_MSG_FEATURE = 0x10000001,
    ACCOUNT_UI_MSG_TEMPLATE_ADDED = 0x10000002,
    ACCOUNT_UI_MSG_TEMPLATE_REMOVED = 0x10000003,
    ACCOUNT_UI_MSG_TEMPLATES_LOADED = 0x10000004,
    ACCOUNT_UI_MSG_TEMPLATE_SAVED = 0x10000005,
    ACCOUNT_UI_MSG_FLAG_CLEARED = 0x100000a5,
    ACCOUNT_UI_MSG_UNLOCK_REMOVED = 0x100000a6,
    ACCOUNT_UI_MSG_SKILL_CLEARED = 0x100000a7,
    ACCOUNT_UI_MSG_UNLOCK_HERO = 0x100000bc,
    ACCOUNT_UI_MSG_FLAGS = 0x100000bd,
    ACCOUNT_UI_MSG_UNLOCK_PVP = 0x100000be,
    ACCOUNT_UI_MSG_UNLOCK_SKILL = 0x100000c1,
    ACCOUNT_UI_MSG_SKILLS = 0x100000c2,
    ACCOUNT_UI_MSG_TEXT = 0x100000c4,
    ACCOUNT_UI_MSG_UNLOCKS = 0x100000fa,
};
// An account feature's amounts changed.
struct AccountMsgFeature {
    uint32_t feature, total, used;
};
static_assert(sizeof(AccountMsgFeature) == 12);
// An account flag set (s2c 23): its index and the server's three values (a hero's).
struct AccountMsgUnlockHero {
    uint32_t index, values[3];
};
static_assert(sizeof(AccountMsgUnlockHero) == 16);
// A PvP unlock entry owned: its name and description as composed, and the first column of its
// table row (the picture's file).
struct AccountMsgUnlockPvp {
    uint32_t index;
    const char16_t* name;
    const char16_t* description;
    uint32_t modelFileId;
};
struct AccountMsgUnlockSkill {
    uint32_t skill, zero;
};
static_assert(sizeof(AccountMsgUnlockSkill) == 8);

FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_FEATURE, AccountMsgFeature);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_TEMPLATE_ADDED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_TEMPLATE_REMOVED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_TEMPLATES_LOADED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_TEMPLATE_SAVED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_FLAG_CLEARED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_REMOVED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_SKILL_CLEARED, uint32_t);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_HERO, AccountMsgUnlockHero);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_FLAGS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_PVP, AccountMsgUnlockPvp);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCK_SKILL, AccountMsgUnlockSkill);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_SKILLS, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_TEXT, const char16_t*);
FRAME_BROADCAST_PAYLOAD(ACCOUNT_UI_MSG_UNLOCKS, FrameNoPayload);
