// qv/ui/char/CharSummary.h: the unpacked character summary through which every screen reads a
// character's versioned summary bytes. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

constexpr uint32_t NET_CHARACTER_SUMMARY_MAX = 64;
constexpr uint32_t CHAR_SUMMARY_DEFAULT_TAG = 0x6E657762;

class CharSummary {
public:
    struct Item {
        uint32_t compositeId;
        uint32_t color;
        uint32_t flags;
    };

    CharSummary() { Init(); }

    // Every field to its default.
    void Init();
    // Fills the record from summary bytes of version 3 to 6 (8 bytes: the appearance only; one 0
    // byte: no appearance). outOfDate, when given, becomes 1 for a record converted from
    // version 3. False (and the place fields reset) for bytes it cannot read.
    bool Decode(uint32_t bytes, const uint8_t* data, uint32_t* outOfDate = nullptr);
    // Appends the version-6 bytes of the record.
    void Encode(TArray<uint8_t>* out) const;
    // Stores the live values of the character in play; false when nothing changed.
    bool Update(uint32_t isPvp, uint32_t locationValid, uint32_t mapId, uint32_t tag,
                const uint32_t location[4], uint32_t appearance, uint32_t chapter,
                uint32_t itemCount, const uint32_t* compositeIds, const uint32_t* colors,
                const uint32_t* itemFlags, uint32_t secondary, uint32_t level, uint32_t statsFlag);
    // The index-th item; past the end all three become 0 (flags may be null) and the result is
    // false.
    bool GetItem(uint32_t index, uint32_t* compositeId, uint32_t* color, uint32_t* flags) const;
    // Appearance slot 3.
    uint32_t GetPrimaryProfession() const;
    // Any location word nonzero.
    bool HasLocation() const;

    uint32_t appearance;
    uint32_t chapter;
    uint32_t location[4];
    TArray<Item> items;
    uint32_t level;
    uint32_t mapId;
    uint32_t tag;
    uint32_t isPvp;
    uint32_t secondary;
    uint32_t statsFlag;
};

// Decodes summary bytes into summary; true when they are usable for display and sorting: they
// decode and are not of an out-of-date version.
bool CharSummaryDecodeValid(CharSummary* summary, uint32_t bytes, const uint8_t* data);

// Where CharSummary::Update reads a map's mission-table flags; null restores the table. For tests
// that need a map the shipped table does not have.
using FCharSummaryMapFlags = uint32_t (*)(uint32_t mapId);
void CharSummarySetMapFlagsReader(FCharSummaryMapFlags reader);
