// Decode requests: a coded string is copied into the request, its leaf segments are asked of the
// cache, each answer replaces the segments of one string by its expanded template, and when no
// answer is awaited the fix-up pass makes the display text.
//
// Request states: free (m_freeRequests) -> live (TextDecode; m_pendingCount > 0) -> finished
// (TextDecodeFinishStep, result function called) -> free. TextDecodeCancel takes a live request
// out of the table; one that still waits runs on and is freed silently at its end.
#include <cstdio>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/text/TextFile.h"
#include "engine/text/TextInt.h"

static uintptr_t TextRequestHash(FTextDecodeResult resultFunc, uintptr_t param) {
    return reinterpret_cast<uintptr_t>(resultFunc) ^ param;
}

static void TextRequestUnlink(TextContext* context, TextDecodeRequest* request) {
    if (!request->inTable)
        return;
    auto range =
        context->m_liveRequests.equal_range(TextRequestHash(request->resultFunc, request->param));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == request) {
            context->m_liveRequests.erase(it);
            break;
        }
    }
    request->inTable = false;
}

static void TextRequestFree(TextContext* context, TextDecodeRequest* request) {
    TextRequestUnlink(context, request);
    request->resultFunc = nullptr;
    request->param = 0;
    context->m_freeRequests.push_back(request);
}

static void TextLogWords(const char16_t* words, uint32_t count) {
    char line[8 * 5 + 1];
    uint32_t inLine = 0;
    for (uint32_t i = 0; i < count; ++i) {
        snprintf(line + inLine * 5, sizeof line - inLine * 5, "%04x ", unsigned(words[i]));
        if (++inLine == 8) {
            LogMsg(2, "%s", line);
            inLine = 0;
        }
    }
    if (inLine)
        LogMsg(2, "%s", line);
}

// Asks the cache for every id the parser collected, on behalf of the request.
static void TextRequestAsk(TextContext* context, TextDecodeRequest* request) {
    for (uint32_t stringId : context->decodeIdArray) {
        ++request->m_pendingCount;
        TextCacheRequest(context, request->language, stringId, request);
    }
    context->decodeIdArray.SetCountLower(0);
}

static void TextDecodeFinishStep(TextContext* context, TextDecodeRequest* request) {
    ASSERT_TEXT(request->m_pendingCount, "m_pendingCount");
    if (--request->m_pendingCount)
        return;
    TextBuffer* source = &request->m_buffer[request->current];
    request->current ^= 1;
    TextBuffer* dest = &request->m_buffer[request->current];
    dest->SetCountLower(0);
    TextFixUp(dest, source->Ptr(), request->language, request->gender);
    ASSERT(dest->Count());
    ASSERT_TEXT(!dest->Top(), "!*dest->Top()");
    uint32_t chars = dest->Count() - 1;
    bool invalid = request->invalid;
    for (uint32_t i = 0; i < chars && !invalid; ++i) {
        char16_t ch = (*dest)[i];
        invalid = ch < 32 && ch != u'\n';
    }
    if (invalid && !request->invalid) {
        LogMsgW(2, u"Invalid string:");
        TextLogWords(dest->Ptr(), chars);
    }
    if (invalid) {
        dest->SetCountLower(0);
        dest->Add(0);
    }
    // Out of the table before the call: a result function that cancels its own pair, or starts
    // new decodes, meets a request that is already finished.
    FTextDecodeResult resultFunc = request->resultFunc;
    uintptr_t param = request->param;
    TextRequestUnlink(context, request);
    request->resultFunc = nullptr;
    if (resultFunc)
        resultFunc(param, dest->Ptr());
    TextRequestFree(context, request);
}

// A template that would break the coded string's grammar (a damaged entry, or a keyed one read
// under the wrong key) is refused whole: its request ends with "".
static bool TextTemplateIsSound(const TextBuffer& templ) {
    for (uint32_t i = 0; i + 1 < templ.Count(); ++i)
        if (templ[i] < STRING_CHAR_FIRST)
            return false;
    return true;
}

void TextDecodeAnswer(TextContext* context, TextDecodeRequest* request, uint32_t stringId,
                      const uint8_t* entry) {
    TextBuffer* source = &request->m_buffer[request->current];
    request->current ^= 1;
    TextBuffer* dest = &request->m_buffer[request->current];
    dest->SetCountLower(0);
    ASSERT_TEXT(CParser::Validate(source->Ptr(), source->Term(), true) == source->Term(),
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    uint64_t key = CParser::FindKey(source->Ptr(), source->Term(), stringId);
    TextEntryDecode(entry, key, &context->entryBytes, &context->templ);
    const char16_t* templ = context->templ.Ptr();
    if (!TextTemplateIsSound(context->templ)) {
        LogMsgW(2, u"Invalid string:");
        TextLogWords(context->templ.Ptr(), context->templ.Count() - 1);
        request->invalid = true;
        templ = u"";
    }
    CParser::Substitute(source->Ptr(), source->Term(), stringId, templ, dest,
                        &context->decodeIdArray);
    ASSERT_TEXT(CParser::Validate(dest->Ptr(), dest->Term(), true) == dest->Term(),
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    TextRequestAsk(context, request);
    TextDecodeFinishStep(context, request);
}

TextDecodeRequest* TextDecode(const char16_t* codedString, FTextDecodeResult resultFunc,
                              uintptr_t param) {
    TextContext* context = TextContextGet();
    ASSERT(codedString);
    ASSERT(resultFunc);
    ASSERT((codedString[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    TextDecodeRequest* request;
    if (context->m_freeRequests.size()) {
        request = context->m_freeRequests.back();
        context->m_freeRequests.pop_back();
    } else {
        context->m_requests.push_back(std::make_unique<TextDecodeRequest>());
        request = context->m_requests.back().get();
    }
    request->resultFunc = resultFunc;
    request->param = param;
    request->m_pendingCount = 1;
    request->inTable = true;
    context->m_liveRequests.emplace(TextRequestHash(resultFunc, param), request);

    const char16_t* term = codedString + TextCodedWords(codedString);
    request->current = 0;
    request->m_buffer[0].SetCountLower(0);
    request->m_buffer[0].Append(codedString, uint32_t(term - codedString));
    request->m_buffer[1].SetCountLower(0);
    request->language = context->language;
    request->gender = context->gender;
    request->invalid = false;
    TextBuffer* buffer = &request->m_buffer[0];
    ASSERT_TEXT(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
                "CParser::Validate(codedString, codedStringTerm, true ) == codedStringTerm");
    // Server text names ids the client may not have, in values wider than it reads: such a
    // reference decodes as string id 0 rather than ending the program in the cache.
    if (CParser::RefuseReferences(buffer->Ptr(), buffer->Term(),
                                  TextCacheStringCount(context, request->language),
                                  &request->m_buffer[1]))
        request->current = 1;
    else
        request->m_buffer[1].SetCountLower(0);
    buffer = &request->m_buffer[request->current];

    CParser::CollectLeafIds(buffer->Ptr(), buffer->Term(), &context->decodeIdArray);
    ASSERT(context->decodeIdArray.Count());
    TextRequestAsk(context, request);
    TextCacheUpdate(context, 0);
    TextDecodeFinishStep(context, request);
    return request;
}

void TextDecodeCancel(FTextDecodeResult resultFunc, uintptr_t param) {
    TextContext* context = TextContextGet();
    auto range = context->m_liveRequests.equal_range(TextRequestHash(resultFunc, param));
    std::vector<TextDecodeRequest*> matching;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->resultFunc == resultFunc && it->second->param == param)
            matching.push_back(it->second);
    // Every request in the table is between its steps: it runs on silently and is freed at
    // its end.
    for (TextDecodeRequest* request : matching) {
        TextRequestUnlink(context, request);
        request->resultFunc = nullptr;
        request->param = 0;
    }
}

bool TextValidateCoded(const char16_t* codedString) {
    if (!codedString || (codedString[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    const char16_t* term = codedString + TextCodedWords(codedString);
    return CParser::Validate(codedString, term, false) == term;
}

uint32_t TextGetLanguage() {
    return TextContextGet()->language;
}

void TextSetLanguage(uint32_t language) {
    TextContextGet()->language = language;
}

void TextSetGender(uint32_t gender) {
    TextContextGet()->gender = gender;
}
