// The store's transactions. The purchase keeps its payment pair in clear only inside the
// transaction and encrypts it when the command is sent, so a purchase queued behind another
// request still uses a fresh padding seed.
#include "qv/net/cli/GcStore.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "net/services/VrqEncrypt.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"

// Turns store calls into transactions with the authentication server. A request function copies
// its arguments into a new transaction, whose base constructor puts it on the shared list, and
// then runs the pump. The pump calls Send once the transaction is at the head and the connection
// is ready, and Send packs command, transaction id and payload into an array of machine words. The
// reply lands in m_result, which Complete posts under the class's code. Because a request can wait
// behind others, no pointer from the caller may be kept.
static const uint32_t s_billingSlots[GC_STORE_BILLING_TEXTS] = {64, 16, 256, 32, 28, 28, 32, 32,
                                                                28, 4,  32,  4,  28, 12, 20, 64};
// Slot sizes in characters, terminator included, in the order of the caller's texts: a slot of 4
// holds three characters. A change here must be repeated in PURCHASE_TEXT_CHARS.
static const uint32_t s_purchaseSlots[GC_STORE_PURCHASE_TEXTS] = {64, 64, 28, 4,  4,  32, 12,
                                                                  8,  32, 28, 64, 64, 10, 6};
// The sum of s_billingSlots, 680 characters. It sizes the buffer at compile time, and Fill asserts
// that table and sum agree.
constexpr uint32_t BILLING_TEXT_CHARS =
    64 + 16 + 256 + 32 + 28 + 28 + 32 + 32 + 28 + 4 + 32 + 4 + 28 + 12 + 20 + 64;
constexpr uint32_t PURCHASE_TEXT_CHARS =
    64 + 64 + 28 + 4 + 4 + 32 + 12 + 8 + 32 + 28 + 64 + 64 + 10 + 6;
constexpr uint32_t PURCHASE_TAIL_CHARS = 32;
constexpr uint32_t PURCHASE_TAIL_KEEP = 4;
constexpr uint32_t PURCHASE_DATE_TEXT = 7;      // index of the eighth text
constexpr uint32_t PURCHASE_PAIR_FIRST = 5;     // the sixth text
constexpr uint32_t PURCHASE_PAIR_SECOND = 13;   // the fourteenth
constexpr uint32_t STORE_LOGIN_FIRST_CHARS = 64;
constexpr uint32_t STORE_LOGIN_SECOND_CHARS = 16;
constexpr uint32_t PHONE_TEXT_CHARS = 18;

// Commands are passed as arrays of uintptr_t in which numbers and pointers share one element type.
static uintptr_t StoreArg(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

// The list's array lives only until the call's full expression ends, so it must be used at once
// and never stored.
static void GcStoreSend(std::initializer_list<uintptr_t> args) {
    (void)GcAuthSendArgs(args.begin(), uint32_t(args.size()));
}

// Texts cut to their slots, stored back to back.
template <uint32_t N, uint32_t CHARS>
struct TGcTextSlots {
    // The pointers in text lead into this same object's buffer. A copied object would still point
    // into the old one, so fill it where it will stay.
    char16_t buffer[CHARS] = {};
    char16_t* text[N] = {};
    // Walks the table with a running offset. For the purchase, text 0 starts at 0, text 1 at 64,
    // text 2 at 128 and text 3 at 156. No text may be null; an empty one still takes its full
    // slot.
    void Fill(const uint32_t (&slots)[N], const char16_t* const* texts) {
        uint32_t offset = 0;
        for (uint32_t i = 0; i < N; ++i) {
            text[i] = buffer + offset;
            ASSERT(texts[i]);
            StrCopy(text[i], texts[i], slots[i]);
            offset += slots[i];
        }
        ASSERT(offset == CHARS);
    }
};

// "1/2025" becomes "01/2025", which with its terminator fills the 8 characters exactly; "12/2025"
// is copied as it is. Testing text[0] first keeps an empty text from being read past its
// terminator.
void GcStorePurchaseFixDate(const char16_t* text, char16_t out[8]) {
    ASSERT(text && out);
    if (text[0] && text[1] == u'/') {
        out[0] = u'0';
        StrCopy(out + 1, text, 7);   // the slot still holds its terminator
    } else {
        StrCopy(out, text, 8);
    }
}

// "abcdef" has length 6, so the copy starts at 2 and gives "cdef". For "abc" the start stays 0,
// which also keeps the unsigned subtraction from wrapping.
void GcStorePurchaseTail(const char16_t* text, char16_t out[PURCHASE_TAIL_CHARS]) {
    ASSERT(text && out);
    const uint32_t length = StrLen(text);
    const uint32_t start = length > PURCHASE_TAIL_KEEP ? length - PURCHASE_TAIL_KEEP : 0;
    StrCopy(out, text + start, PURCHASE_TAIL_CHARS);
}

namespace {

// Shared base of the store requests: it owns the result record and points the transaction's reply
// at it. The record therefore lives exactly as long as the transaction, and a derived class adds
// only its arguments and Send.
template <typename T>
class TGcStoreTrans : public GcTransaction {
public:
    TGcStoreTrans(uint32_t kind, uint32_t code, uint32_t bytes = sizeof(T))
        : GcTransaction(kind, GC_PROTOCOL_AUTH), m_code(code) {
        m_reply = &m_result;
        // Length of the posted event. Classes that pass 4 post just the error word at the start of
        // the record.
        m_replyBytes = bytes;
    }
    void Complete() override { PostResult(m_code); }
    T m_result = {};
    uint32_t m_code;
};

class CGcStoreOpenTrans final : public TGcStoreTrans<GcStoreValueResult> {
public:
    explicit CGcStoreOpenTrans(uint32_t value)
        : TGcStoreTrans(GC_KIND_STORE_OPEN, GC_CODE_STORE, 4), m_value(value) {}
    void Send() override { GcStoreSend({GC_AUTH_CMD_STORE_OPEN, m_transId, m_value}); }
    uint32_t m_value;
};

// For requests that carry nothing but command and transaction id, with kind, result code and
// command chosen by the creator.
class CGcStoreIdTrans final : public TGcStoreTrans<GcStoreValueResult> {
public:
    CGcStoreIdTrans(uint32_t kind, uint32_t code, uint32_t command)
        : TGcStoreTrans(kind, code, 4), m_command(command) {}
    void Send() override { GcStoreSend({m_command, m_transId}); }
    uint32_t m_command;
};

// Serves both catalog requests. They differ in the command only, so kind and result code are the
// same and the receiver can't tell them apart by code.
class CGcCatalogTrans final : public TGcStoreTrans<GcCatalogResult> {
public:
    explicit CGcCatalogTrans(uint32_t command)
        : TGcStoreTrans(GC_KIND_STORE_CATALOG, GC_CODE_STORE_CATALOG), m_command(command) {}
    void Send() override { GcStoreSend({m_command, m_transId}); }
    uint32_t m_command;
};

class CGcBillingTrans final : public TGcStoreTrans<GcStoreValueResult> {
public:
    CGcBillingTrans() : TGcStoreTrans(GC_KIND_STORE_BILLING, GC_CODE_STORE) {}
    void Send() override {
        // Sized exactly: 2 leading words, 5 values and 16 texts make 23. An added argument needs a
        // larger array.
        uintptr_t args[2 + GC_STORE_VALUES + GC_STORE_BILLING_TEXTS];
        uint32_t n = 0;
        args[n++] = GC_AUTH_CMD_STORE_BILLING;
        args[n++] = m_transId;
        for (uint32_t value : m_values)
            args[n++] = value;
        for (const char16_t* text : m_texts.text)
            args[n++] = StoreArg(text);
        (void)GcAuthSendArgs(args, n);
    }
    uint32_t m_values[GC_STORE_VALUES] = {};
    TGcTextSlots<GC_STORE_BILLING_TEXTS, BILLING_TEXT_CHARS> m_texts;
};

class CGcStoreLoginTrans final : public TGcStoreTrans<GcStoreValueResult> {
public:
    CGcStoreLoginTrans() : TGcStoreTrans(GC_KIND_STORE_LOGIN, GC_CODE_STORE) {}
    void Send() override {
        GcStoreSend({GC_AUTH_CMD_STORE_LOGIN, m_transId, StoreArg(m_first), StoreArg(m_second)});
    }
    char16_t m_first[STORE_LOGIN_FIRST_CHARS] = {};
    char16_t m_second[STORE_LOGIN_SECOND_CHARS] = {};
};

// Holds the payment texts in clear while it waits in the list. Send derives the encrypted pair,
// the tail and the date from them, leaving the stored texts unchanged.
class CGcPurchaseTrans final : public TGcStoreTrans<GcPurchaseResult> {
public:
    CGcPurchaseTrans() : TGcStoreTrans(GC_KIND_STORE_PURCHASE, GC_CODE_STORE_PURCHASE) {}
    ~CGcPurchaseTrans() override { memset(m_texts.buffer, 0, sizeof(m_texts.buffer)); }
    void Send() override {
        m_result = {};
        // The pair, tail and date buffers are locals of Send, so their pointers in args are valid
        // only until it returns.
        uint8_t pair[VRQ_BLOCK_BYTES];
        VrqEncrypt(sizeof(pair), pair, m_texts.text[PURCHASE_PAIR_FIRST],
                   m_texts.text[PURCHASE_PAIR_SECOND]);
        char16_t tail[PURCHASE_TAIL_CHARS];
        // The sixth text travels whole only inside the pair; its last four characters also go
        // along separately.
        GcStorePurchaseTail(m_texts.text[PURCHASE_PAIR_FIRST], tail);
        char16_t date[8];
        GcStorePurchaseFixDate(m_texts.text[PURCHASE_DATE_TEXT], date);

        // Filled with 25 words: 2 leading, 5 values, pair and tail, 6 texts, the date, 5 texts,
        // and 4 for the two counted arrays.
        uintptr_t args[40];
        uint32_t n = 0;
        args[n++] = GC_AUTH_CMD_STORE_PURCHASE;
        args[n++] = m_transId;
        for (uint32_t value : m_values)
            args[n++] = value;
        args[n++] = StoreArg(pair);
        args[n++] = StoreArg(tail);
        // Index 5 is left out because the pair and the tail stand for it. The order of these
        // pushes is the order of the command's arguments.
        for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 6u})
            args[n++] = StoreArg(m_texts.text[i]);
        // Takes the place of text 7, between texts 6 and 8, in its corrected form.
        args[n++] = StoreArg(date);
        // Stops at 12: text 13 goes out only inside the encrypted pair.
        for (uint32_t i : {8u, 9u, 10u, 11u, 12u})
            args[n++] = StoreArg(m_texts.text[i]);
        // Each array is preceded by its own count, so the same number is pushed twice.
        args[n++] = m_count;
        args[n++] = StoreArg(m_arrayA);
        args[n++] = m_count;
        args[n++] = StoreArg(m_arrayB);
        ASSERT(n <= std::size(args));
        (void)GcAuthSendArgs(args, n);
    }
    uint32_t m_count = 0;
    uint32_t m_arrayA[GC_STORE_ARRAY_MAX] = {};
    uint32_t m_arrayB[GC_STORE_ARRAY_MAX] = {};
    uint32_t m_values[GC_STORE_VALUES] = {};
    TGcTextSlots<GC_STORE_PURCHASE_TEXTS, PURCHASE_TEXT_CHARS> m_texts;
};

class CGcPhonePurchaseTrans final : public TGcStoreTrans<GcPurchaseResult> {
public:
    CGcPhonePurchaseTrans() : TGcStoreTrans(GC_KIND_STORE_PHONE_PURCHASE, GC_CODE_PHONE_PURCHASE) {}
    void Send() override {
        GcStoreSend({GC_AUTH_CMD_STORE_PHONE_PURCHASE, m_transId, m_a, m_b, m_c, StoreArg(m_text)});
    }
    uint32_t m_a = 0, m_b = 0, m_c = 0;
    char16_t m_text[PHONE_TEXT_CHARS] = {};
};

class CGcQuoteTrans final : public TGcStoreTrans<GcQuoteResult> {
public:
    CGcQuoteTrans(uint32_t a, uint32_t b)
        : TGcStoreTrans(GC_KIND_STORE_QUOTE, GC_CODE_STORE_QUOTE), m_a(a), m_b(b) {}
    void Send() override { GcStoreSend({GC_AUTH_CMD_STORE_QUOTE, m_transId, m_a, m_b}); }
    uint32_t m_a, m_b;
};

// Both arrays run in parallel under one m_count, which Send passes once before each of them.
class CGcCartTrans final : public TGcStoreTrans<GcCartResult> {
public:
    CGcCartTrans() : TGcStoreTrans(GC_KIND_STORE_CART, GC_CODE_STORE_CART) {}
    void Send() override {
        GcStoreSend({GC_AUTH_CMD_STORE_CART, m_transId, m_count, StoreArg(m_productIds), m_count,
                     StoreArg(m_values)});
    }
    uint32_t m_count = 0;
    uint32_t m_productIds[GC_STORE_ARRAY_MAX] = {};
    uint32_t m_values[GC_STORE_ARRAY_MAX] = {};
};

}   // namespace

// The pointer from new is not kept: the constructor links the object into the transaction list,
// and the pump or the shutdown deletes it.
void GcStoreOpen(uint32_t value) {
    new CGcStoreOpenTrans(value);
    GcTransactionPump();
}

void GcStoreGetCatalog() {
    new CGcCatalogTrans(GC_AUTH_CMD_STORE_CATALOG);
    GcTransactionPump();
}

// Uses the same kind as GcStoreGetCatalog, so a cancellation by kind number hits both.
void GcStoreGetCatalogAlt() {
    new CGcCatalogTrans(GC_AUTH_CMD_STORE_CATALOG_ALT);
    GcTransactionPump();
}

void GcStoreSetBillingInfo(const uint32_t values[GC_STORE_VALUES],
                           const char16_t* const texts[GC_STORE_BILLING_TEXTS]) {
    ASSERT(values && texts);
    auto* trans = new CGcBillingTrans();
    memcpy(trans->m_values, values, sizeof(trans->m_values));
    // The fields must be complete before the pump, which may call Send at once when the list was
    // empty and the connection is ready.
    trans->m_texts.Fill(s_billingSlots, texts);
    GcTransactionPump();
}

void GcStoreLogin(const char16_t* first, const char16_t* second) {
    ASSERT(first && second);
    auto* trans = new CGcStoreLoginTrans();
    StrCopy(trans->m_first, first, STORE_LOGIN_FIRST_CHARS);
    StrCopy(trans->m_second, second, STORE_LOGIN_SECOND_CHARS);
    // After the pump the transaction may already be finished and deleted, so trans must not be
    // used below this call.
    GcTransactionPump();
}

void GcStorePurchase(uint32_t count, const uint32_t* arrayA, const uint32_t* arrayB,
                     const uint32_t values[GC_STORE_VALUES],
                     const char16_t* const texts[GC_STORE_PURCHASE_TEXTS]) {
    // The count bounds the memcpy calls into the fixed member arrays, so it has to hold before
    // they run.
    ASSERT(count <= GC_STORE_ARRAY_MAX);
    ASSERT((arrayA && arrayB) || count == 0);
    ASSERT(values && texts);
    auto* trans = new CGcPurchaseTrans();
    trans->m_count = count;
    // With no entries the array pointers may be null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (count) {
        memcpy(trans->m_arrayA, arrayA, count * sizeof(uint32_t));
        memcpy(trans->m_arrayB, arrayB, count * sizeof(uint32_t));
    }
    memcpy(trans->m_values, values, sizeof(trans->m_values));
    trans->m_texts.Fill(s_purchaseSlots, texts);
    GcTransactionPump();
}

void GcStorePhonePurchase(uint32_t a, uint32_t b, uint32_t c, const char16_t* text) {
    ASSERT(text);
    auto* trans = new CGcPhonePurchaseTrans();
    trans->m_a = a;
    trans->m_b = b;
    trans->m_c = c;
    // Cut to 17 characters and the terminator.
    StrCopy(trans->m_text, text, PHONE_TEXT_CHARS);
    GcTransactionPump();
}

void GcStoreGetQuote(uint32_t a, uint32_t b) {
    new CGcQuoteTrans(a, b);
    GcTransactionPump();
}

void GcStoreQueryCart(uint32_t count, const uint32_t* productIds, const uint32_t* values) {
    const uint32_t m_productIds = GC_STORE_ARRAY_MAX;   // the assertion names the array's size
    ASSERT(count <= m_productIds);
    ASSERT((productIds && values) || count == 0);
    auto* trans = new CGcCartTrans();
    // Only the first count entries are filled; the rest stay zero, and Send passes the count with
    // each array.
    trans->m_count = count;
    if (count) {
        memcpy(trans->m_productIds, productIds, count * sizeof(uint32_t));
        memcpy(trans->m_values, values, count * sizeof(uint32_t));
    }
    GcTransactionPump();
}

void GcStoreClose() {
    new CGcStoreIdTrans(GC_KIND_STORE_CLOSE, GC_CODE_STORE_CLOSE, GC_AUTH_CMD_STORE_CLOSE);
    GcTransactionPump();
}
