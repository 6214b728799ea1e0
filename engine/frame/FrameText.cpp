// engine/frame/FrameText.cpp: decoding coded strings for frames, and text-draw requests. A decode
// is a record the frame context owns from FrameDecodeText until its text arrives or the frame goes;
// the text system names it by the record's address, and a finished record waits for reuse. At
// most one decode per (frame, param) is pending: a newer one cancels the older, so only the last
// text asked for arrives.
#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"
#include "engine/text/Text.h"

static void FrameTextDecodeCoded(const char16_t* codedString, FFrameTextResult result,
                                 uintptr_t param) {
    TextDecode(codedString, result, param);
}
static const FrameTextDecoder s_textDecoder = {FrameTextDecodeCoded, TextDecodeCancel};
static const FrameTextDecoder* s_decoder = &s_textDecoder;

void FrameTextSetDecoder(const FrameTextDecoder* decoder) {
    s_decoder = decoder ? decoder : &s_textDecoder;
}

static uint64_t FrameTextDecodeKey(FrameId frameId, uint32_t param) {
    return uint64_t(frameId) << 32 | param;
}

// At most this many finished decodes keep their nodes for the next ones.
constexpr size_t FRAME_TEXT_SPARE_DECODES = 1024;

static void FrameTextKeepSpare(CFrameTextState& state,
                               CFrameTextState::DecodeTable::node_type node) {
    if (state.m_spareDecodes.size() < FRAME_TEXT_SPARE_DECODES)
        state.m_spareDecodes.push_back(std::move(node));
}

static void FrameTextOnDecoded(uintptr_t request, const char16_t* text) {
    auto* decode = reinterpret_cast<FrameTextDecode*>(request);
    CFrameTextState& state = FrameCtx().m_text;
    auto found = state.m_decodes.find(FrameTextDecodeKey(decode->frameId, decode->param));
    ASSERT(found != state.m_decodes.end() && &found->second == decode);
    FrameMsgTextDecoded msg = {decode->param, text};
    Frame* frame = FrameGet(decode->frameId);   // its destruction cancels its decodes
    FrameTextKeepSpare(state, state.m_decodes.extract(found));
    if (FrameNcTakeText(frame, msg.param, text))
        return;
    FrameSend(frame, FRAME_MSG_TEXT_DECODED, &msg, nullptr);
}

static void FrameTextCancel(CFrameTextState& state, uint64_t key) {
    auto found = state.m_decodes.find(key);
    if (found == state.m_decodes.end())
        return;
    CFrameTextState::DecodeTable::node_type node = state.m_decodes.extract(found);
    s_decoder->cancel(FrameTextOnDecoded, reinterpret_cast<uintptr_t>(&node.mapped()));
    FrameTextKeepSpare(state, std::move(node));
}

void FrameDecodeText(FrameId frameId, const char16_t* codedString, uint32_t param) {
    ASSERT_TEXT(codedString, "string");
    FrameGet(frameId);
    CFrameTextState& state = FrameCtx().m_text;
    uint64_t key = FrameTextDecodeKey(frameId, param);
    FrameTextCancel(state, key);
    FrameTextDecode* decode;
    if (!state.m_spareDecodes.empty()) {
        CFrameTextState::DecodeTable::node_type node = std::move(state.m_spareDecodes.back());
        state.m_spareDecodes.pop_back();
        node.key() = key;
        node.mapped() = {frameId, param};
        decode = &state.m_decodes.insert(std::move(node)).position->second;
    } else {
        decode = &state.m_decodes.emplace(key, FrameTextDecode{frameId, param}).first->second;
    }
    // The text may arrive before this returns.
    s_decoder->decode(codedString, FrameTextOnDecoded, reinterpret_cast<uintptr_t>(decode));
}

void FrameTextOnDestroy(Frame* frame) {
    CFrameTextState& state = FrameCtx().m_text;
    std::vector<uint64_t> keys;
    for (const auto& [key, decode] : state.m_decodes)
        if (decode.frameId == frame->m_id)
            keys.push_back(key);
    for (uint64_t key : keys)
        FrameTextCancel(state, key);
}

// The text part keeps nothing that follows the frame's state.
void FrameTextOnState(Frame*, uint32_t, uint32_t) {}

uint32_t FrameMsgSendText(FrameId frameId, uint32_t msgId, const char16_t* text, uint32_t charCount,
                          const RectF& rect, uint32_t flags, int32_t style, uint32_t fontFlags,
                          uint32_t color, FrameTextParams* params, TArray<HGrModel>* models) {
    ASSERT(text);
    FrameMsgText msg = {text,  charCount, rect.x0,   rect.y0, rect.x1, rect.y1,
                        flags, style,     fontFlags, color,   params,  models};
    return FrameMsgSend(frameId, msgId, &msg, nullptr);
}
