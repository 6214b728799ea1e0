/*
 * Stands in for the text system's decoder with two functions that share one static record of
 * queued decodes, mapped texts and the immediate flag. A decode either answers inside the call or
 * is queued with its text already looked up, so a Map made afterwards does not change it. Install
 * and Remove both reset the record, so nothing queued or mapped passes from one test to the next.
 */
#include "engine/frame/tests/FrameFakeDecoder.h"

#include "engine/frame/FrameTextInt.h"

namespace {
struct CFakeDecodes {
    std::vector<CFrameFakeDecoder::Pending> pending;
    std::map<std::u16string, std::u16string> texts;
    bool immediate = false;
};
CFakeDecodes& FakeDecodes() {
    static CFakeDecodes decodes;
    return decodes;
}
std::u16string FakeText(const char16_t* coded) {
    auto found = FakeDecodes().texts.find(coded);
    return found == FakeDecodes().texts.end() ? std::u16string(coded) : found->second;
}
void FakeDecode(const char16_t* coded, FFrameTextResult result, uintptr_t param) {
    if (FakeDecodes().immediate)
        return result(param, FakeText(coded).c_str());
    FakeDecodes().pending.push_back({result, param, FakeText(coded)});
}
void FakeCancel(FFrameTextResult result, uintptr_t param) {
    // The result function and parameter together identify a request; each queued decode with that
    // pair is dropped without a call.
    std::erase_if(FakeDecodes().pending, [&](const CFrameFakeDecoder::Pending& p) {
        return p.result == result && p.param == param;
    });
}
const FrameTextDecoder s_fakeDecoder = {FakeDecode, FakeCancel};
}   // namespace

void CFrameFakeDecoder::Install() {
    FakeDecodes() = CFakeDecodes{};
    FrameTextSetDecoder(&s_fakeDecoder);
}

void CFrameFakeDecoder::Remove() {
    FrameTextSetDecoder(nullptr);
    FakeDecodes() = CFakeDecodes{};
}

std::vector<CFrameFakeDecoder::Pending>& CFrameFakeDecoder::PendingDecodes() {
    return FakeDecodes().pending;
}

std::vector<std::u16string> CFrameFakeDecoder::TakeTexts() {
    std::vector<std::u16string> texts;
    for (const Pending& decode : PendingDecodes())
        texts.push_back(decode.text);
    PendingDecodes().clear();
    return texts;
}

void CFrameFakeDecoder::SetImmediate(bool immediate) {
    FakeDecodes().immediate = immediate;
}

void CFrameFakeDecoder::Map(const std::u16string& coded, const std::u16string& text) {
    FakeDecodes().texts[coded] = text;
}

void CFrameFakeDecoder::Deliver() {
    std::vector<Pending> pending;
    // The swap empties the queue before any result runs, so a result that starts a decode appends
    // to the new queue and leaves this loop's iterators valid.
    pending.swap(FakeDecodes().pending);
    for (const Pending& decode : pending)
        decode.result(decode.param, decode.text.c_str());
}
