// qv/ui/game/charcreate/CrContext.h: the choices of the character being created and the requests
// that the game server must confirm (profession, equipment colours). The creation frame owns the
// context and hands it to each page; UI thread of the frame system only. Changes are announced to
// the pages with the creation screen's own broadcasts (CR_MSG_*).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

struct CrContext;

enum : uint32_t {
    CREATE_STATES = 6,     // 0..5; a context is in state 6 until the creation frame starts
    EQUIPMENT_SLOTS = 9,   // creation slots; 0..4 head, torso, legs, hands, feet
    CR_PROFESSION_NONE = 11,
    CR_CHAPTER_MAX = 3,
};

// Context flag bits.
enum : uint32_t {
    CR_FLAG_SHOW_HELM = 1,
    CR_FLAG_PVP = 2,
};

// Broadcasts of the creation screen; a single value travels as the payload word (FrameMsgWord).
enum : uint32_t {
    CR_MSG_APPEARANCE = 0x20000000,   // appearance slot
    CR_MSG_SEX = 0x20000001,
    CR_MSG_CHAPTER = 0x20000002,   // chapter
    CR_MSG_READY = 0x20000003,
    CR_MSG_SLOT_ITEM = 0x20000004,   // creation slot
    CR_MSG_FLAGS = 0x20000005,
    CR_MSG_PROFESSION = 0x20000006,
    CR_MSG_STATE = 0x20000008,
};

CrContext* CrContextCreate();
void CrContextDestroy(CrContext* ctx);
// Draws the random look of every chapter row, sex and profession and one colour for all slots.
void CrContextInit(CrContext* ctx, FrameId pregameFrame);
void CrContextBeginNormal(CrContext* ctx);
void CrContextBeginPvp(CrContext* ctx);
// The frame step: sends what was held back once no request is pending.
void CrContextTick(CrContext* ctx);

uint32_t CrContextGetState(const CrContext* ctx);
void CrContextSetState(CrContext* ctx, uint32_t state);
// 0 none, 1..3.
int32_t CrContextGetChapter(const CrContext* ctx);
void CrContextSetChapter(CrContext* ctx, int32_t chapter);
uint32_t CrContextGetChapterRow(const CrContext* ctx);

// The server-confirmed profession; a request asks the server, which answers with the
// character's professions (CrContextSetProfession) and its new starter items.
uint32_t CrContextGetProfession(const CrContext* ctx);
void CrContextRequestProfession(CrContext* ctx, uint32_t profession);
void CrContextSetProfession(CrContext* ctx, uint32_t profession);
bool CrContextIsProfessionAllowed(const CrContext* ctx, uint32_t profession);

uint32_t CrContextGetSex(const CrContext* ctx);
void CrContextSetSex(CrContext* ctx, uint32_t sex);
bool CrContextIsSexAllowed(const CrContext* ctx, uint32_t sex);

// The packed appearance word of the current chapter row, sex and profession (or another sex).
uint32_t CrContextGetAppearance(const CrContext* ctx);
uint32_t CrContextGetAppearanceForSex(const CrContext* ctx, uint32_t sex);
uint32_t CrContextGetAppearanceValue(const CrContext* ctx, uint32_t slot);
// Face, hair colour, hair style and skin colour by choice index; the height by its value -8..7.
void CrContextSetAppearanceIndex(CrContext* ctx, uint32_t property, int32_t index);

// Ready to create: a valid name, no request pending and nothing held back.
void CrContextSetNameValid(CrContext* ctx, bool valid);
bool CrContextIsReady(const CrContext* ctx);
void CrContextSetSubmitted(CrContext* ctx);

// Creation slots (< EQUIPMENT_SLOTS): the item client's equip slot (9 none), the item in it and
// the colour chosen for it.
uint32_t CrContextGetEquipSlot(uint32_t slot);
uint32_t CrContextGetSlotItem(const CrContext* ctx, uint32_t slot);
uint32_t CrContextGetSlotColor(const CrContext* ctx, uint32_t slot);
void CrContextSetSlotColor(CrContext* ctx, uint32_t slot, uint32_t colour);
// A colour of the slot is held back or awaits its new item.
bool CrContextIsSlotBusy(const CrContext* ctx, uint32_t slot);
// The item client's news of an item (its broadcasts 0x100000f5, f6, f7, f9 and their payload).
void CrContextOnItemAdded(CrContext* ctx, uint32_t item);
void CrContextOnItemRemoved(CrContext* ctx, uint32_t item);
void CrContextOnItemMessage(CrContext* ctx, uint32_t msgId, const void* payload);

void CrContextSetFlags(CrContext* ctx, uint32_t bits);
void CrContextClearFlags(CrContext* ctx, uint32_t bits);
bool CrContextTestFlags(const CrContext* ctx, uint32_t bits);
bool CrContextIsPvp(const CrContext* ctx);
FrameId CrContextGetPregameFrame(const CrContext* ctx);

// The choices an appearance property offers a chapter row, sex and profession, and the stored
// value of a choice index (and back); properties without choices map to themselves.
uint32_t CrAppearanceValueCount(uint32_t property, uint32_t row, uint32_t sex, uint32_t profession);
uint32_t CrAppearanceIndexToValue(uint32_t property, uint32_t index, uint32_t row, uint32_t sex,
                                  uint32_t profession);
uint32_t CrAppearanceValueToIndex(uint32_t property, uint32_t value, uint32_t row, uint32_t sex,
                                  uint32_t profession);
