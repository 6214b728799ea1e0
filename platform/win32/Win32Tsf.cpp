// The text framework's ids. The ids of the framework's classes and interfaces are this stand-in's
// own (nothing outside the process reads them); the property, attribute and category ids that text
// services compare are the framework's.
#include "platform/win32/Win32Tsf.h"

// Each use makes one id from the same fixed tail and a first field of 0x51F70000 plus n, so n = 17
// gives 0x51F70011. Two ids made here differ just when their numbers do: a number used twice would
// make two ids compare equal, so a new id takes the next unused number. The header has to be
// included first, because its extern declarations give these constants external linkage; a const
// at namespace scope is otherwise private to its file.
#define WIN32_TSF_ID(name, n) \
    const Win32Guid name = {  \
        0x51F70000u + (n), 0x7E47, 0x4C51, {0x9A, 0x1E, 0x5C, 0x0D, 0x47, 0x33, 0x21, 0x0B}}

// Numbers 0 to 3 are class ids and 4 to 37 are interface ids.
WIN32_TSF_ID(CLSID_TF_ThreadMgr, 0);
WIN32_TSF_ID(CLSID_TF_CategoryMgr, 1);
WIN32_TSF_ID(CLSID_TF_DisplayAttributeMgr, 2);
WIN32_TSF_ID(CLSID_TF_InputProcessorProfiles, 3);
WIN32_TSF_ID(IID_ITfThreadMgr, 4);
WIN32_TSF_ID(IID_ITfThreadMgrEx, 5);
WIN32_TSF_ID(IID_ITfKeystrokeMgr, 6);
WIN32_TSF_ID(IID_ITfMessagePump, 7);
WIN32_TSF_ID(IID_ITfSource, 8);
WIN32_TSF_ID(IID_ITfCategoryMgr, 9);
WIN32_TSF_ID(IID_ITfDisplayAttributeMgr, 10);
WIN32_TSF_ID(IID_ITfDisplayAttributeInfo, 11);
WIN32_TSF_ID(IID_ITfDocumentMgr, 12);
WIN32_TSF_ID(IID_ITfContext, 13);
WIN32_TSF_ID(IID_ITfContextOwnerCompositionServices, 14);
WIN32_TSF_ID(IID_ITfContextOwnerCompositionSink, 15);
WIN32_TSF_ID(IID_ITfCompositionView, 16);
WIN32_TSF_ID(IID_ITfRange, 17);
WIN32_TSF_ID(IID_ITfRangeACP, 18);
WIN32_TSF_ID(IID_IEnumTfRanges, 19);
WIN32_TSF_ID(IID_ITfProperty, 20);
WIN32_TSF_ID(IID_ITfEditRecord, 21);
WIN32_TSF_ID(IID_ITfTextEditSink, 22);
WIN32_TSF_ID(IID_ITfUIElementMgr, 23);
WIN32_TSF_ID(IID_ITfUIElement, 24);
WIN32_TSF_ID(IID_ITfUIElementSink, 25);
WIN32_TSF_ID(IID_ITfCandidateListUIElement, 26);
WIN32_TSF_ID(IID_ITfCandidateListUIElementBehavior, 27);
WIN32_TSF_ID(IID_ITfReadingInformationUIElement, 28);
WIN32_TSF_ID(IID_ITfInputProcessorProfiles, 29);
WIN32_TSF_ID(IID_ITfInputProcessorProfileActivationSink, 30);
WIN32_TSF_ID(IID_ITfCompartmentMgr, 31);
WIN32_TSF_ID(IID_ITfCompartment, 32);
WIN32_TSF_ID(IID_ITfCompartmentEventSink, 33);
WIN32_TSF_ID(IID_ITextStoreACP, 34);
WIN32_TSF_ID(IID_ITextStoreACPSink, 35);
WIN32_TSF_ID(IID_ITextStoreACPServices, 36);
WIN32_TSF_ID(IID_IDataObject, 37);
WIN32_TSF_ID(GUID_PROP_ATTRIBUTE, 38);
WIN32_TSF_ID(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, 39);

// Written out in full, as its value has to match other code's byte for byte. The first three
// fields are integers and the last eight are bytes in written order.
const Win32Guid GUID_PROP_MODEBIAS = {
    0x372E0716, 0x974F, 0x40AC, {0xA0, 0x88, 0x08, 0xCD, 0xC9, 0x2E, 0xBF, 0xBC}};
const Win32Guid GUID_MODEBIAS_NONE = {};
const Win32Guid GUID_TFCAT_TIP_KEYBOARD = {
    0x34745C63, 0xB2F0, 0x4784, {0x8B, 0x67, 0x5E, 0x12, 0xC8, 0x70, 0x1A, 0x31}};
const Win32Guid TSATTRID_Text_Orientation = {
    0x6BAB707F, 0x8785, 0x4C39, {0x8B, 0x52, 0x96, 0xF8, 0x78, 0x30, 0x3F, 0xFB}};
const Win32Guid TSATTRID_Text_VerticalWriting = {
    0x6BBA8195, 0x046F, 0x4EA9, {0xB3, 0x11, 0x97, 0xFD, 0x66, 0xC4, 0x27, 0x4B}};
// A wrong digit in these ids would still build; the comparison would just stop matching.
const Win32Guid TSF_KOREAN_OPEN_COMPARTMENT = {
    0x91656349, 0x4BA9, 0x4143, {0xA1, 0xAE, 0x7F, 0xBC, 0x20, 0xB6, 0x31, 0xBC}};
const Win32Guid TSF_ROW_CANDIDATE_ELEMENT = {
    0x414AC301, 0x8D95, 0x43C8, {0x99, 0xD0, 0x3F, 0x25, 0xE4, 0x07, 0x69, 0x45}};
const Win32Guid TSF_ZERO_NUMBERED_PROFILE = {
    0x037B2C25, 0x480C, 0x4D7F, {0xB0, 0x27, 0xD6, 0xCA, 0x6B, 0x69, 0x78, 0x8A}};
