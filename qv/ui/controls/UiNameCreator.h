// qv/ui/controls/UiNameCreator.h: the name entry of the character creation and rename screens and
// of the guild dialogs: a mode list of the character sets the account's territory allows, an edit
// whose refused characters are marked as they are typed, and one line per name rule with a pass
// or fail image. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Create parameter: the creator type in the parameter word (FrameMsgWord); null is a character
// name.
enum : uint32_t {
    UI_NAME_CREATOR_CHARACTER = 0,
    UI_NAME_CREATOR_GUILD = 1,
    UI_NAME_CREATOR_TAG = 2,
};

// Messages.
enum : uint32_t {
    UI_NAMECREATOR_MSG_GET_TEXT = 70,     // UiNameCreatorGetText: the edit's text as typed
    UI_NAMECREATOR_MSG_GET_LENGTH = 71,   // out u32: the edit's text length
    UI_NAMECREATOR_MSG_IS_VALID = 72,     // out u32: the result of the last check
};
struct UiNameCreatorGetText {
    uint32_t count;   // characters with the terminator
    char16_t* dest;
};

// Notification to the parent after every check that a mode change or typing caused.
constexpr uint32_t UI_NAMECREATOR_NOTIFY_CHANGED = 6;

// Children.
enum : uint32_t {
    UI_NAMECREATOR_CHILD_MODES = 0,
    UI_NAMECREATOR_CHILD_EDIT = 1,
    UI_NAMECREATOR_CHILD_MODE_TEXT = 2,
    UI_NAMECREATOR_CHILD_MODE_LABEL = 3,
    UI_NAMECREATOR_CHILD_EXPLAIN = 4,
    UI_NAMECREATOR_CHILD_RULES = 5,   // + rule check, below CHILD_RULES_CHECK_TERM
    CHILD_RULES_CHECK_TERM = 11,
};

// Rule lines: messages 70 {mode in the payload word} and 71 {passed in the payload word};
// children 0 the image (image 1 passed, 3 failed) and 1 the text.
enum : uint32_t {
    UI_NAMERULE_MSG_SET_MODE = 70,
    UI_NAMERULE_MSG_SET_PASSED = 71,
    UI_NAMERULE_IMAGE_PASSED = 1,
    UI_NAMERULE_IMAGE_FAILED = 3,
};
struct UiNameCreatorRuleParam {
    uint32_t ruleCheck;
    uint32_t creatorType;
};

// The pass and fail images: four 32 by 32 images on one 64 by 64 art.
constexpr uint32_t UI_ART_NAME_RULE_IMAGES = 157942;

uint32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiNameCreatorRuleProc(const FrameMsgHdr* hdr, void* payload, void* out);
