/*
 * Censors chat text against a small built-in word list. The words are laid out once as a flat
 * trie, and each call folds its text character for character, so that an index in the folded copy
 * is also an index in the original. A ring of slots then follows the trie from every non-space
 * position at once, skipping spaces, and remembers the longest match of each start. When a slot
 * can go no further, its match is overwritten in the caller's text, while matching goes on reading
 * the untouched folded copy.
 */
#include "net/services/ConstFilterChat.h"

#include "base/rtl/Assert.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

enum : uint8_t {
    FILTER_NONE,       // an inner letter
    FILTER_UNSPACED,   // a match if the matched letters hold no space
    FILTER_MATCH,
    FILTER_WORD_START,   // a match if it begins a word
    FILTER_WORD_END,     // a match if it ends a word
};

struct FilterRec {
    uint16_t ch;
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t action[CHAT_FILTER_LEVELS];
};

struct FilterWord {
    const char16_t* folded;   // as the fold below leaves it
    uint8_t action[CHAT_FILTER_LEVELS];
};

// Each word must be written as FilterFold leaves text, in lower case and hiragana; a capital or a
// space here could never match. The three actions belong to levels 1 to 3, so "damn" passes at
// level 3. A word that continues another, such as "idiots", needs its own entry for its last
// letter to be covered.
const FilterWord s_filterWords[] = {
    {u"damn", {FILTER_MATCH, FILTER_MATCH, FILTER_NONE}},
    {u"idiot", {FILTER_MATCH, FILTER_MATCH, FILTER_MATCH}},
    {u"idiots", {FILTER_MATCH, FILTER_MATCH, FILTER_MATCH}},
    {u"crap", {FILTER_UNSPACED, FILTER_UNSPACED, FILTER_NONE}},
    {u"ass", {FILTER_WORD_START, FILTER_WORD_START, FILTER_WORD_START}},
    {u"dumb", {FILTER_WORD_END, FILTER_WORD_END, FILTER_NONE}},
    {u"\u3070\u304B", {FILTER_MATCH, FILTER_MATCH, FILTER_MATCH}},   // fool, in kana
};

struct FilterTrie {
    std::vector<FilterRec> nodes;
    uint16_t rootCount = 0;
};

struct BuildNode {
    uint8_t action[CHAT_FILTER_LEVELS] = {};
    std::map<char16_t, BuildNode> children;
};

// Lays the words out breadth first, so each node's children are contiguous and sorted.
FilterTrie FilterBuild() {
    // The root is not stored: its children are nodes 0 to rootCount - 1. With the present words
    // these are a, c, d, i and one kana, so the children of d, which are a and u, land at nodes 7
    // and 8.
    BuildNode root;
    for (const FilterWord& word : s_filterWords) {
        BuildNode* node = &root;
        for (const char16_t* ch = word.folded; *ch; ++ch)
            node = &node->children[*ch];
        for (unsigned level = 0; level < CHAT_FILTER_LEVELS; ++level)
            node->action[level] = word.action[level];
    }
    FilterTrie trie;
    std::vector<const BuildNode*> order;
    for (const auto& [ch, child] : root.children) {
        // Lists exactly three actions, here and in the loop below, so a change of
        // CHAT_FILTER_LEVELS needs both places changed.
        trie.nodes.push_back({ch, 0, 0, {child.action[0], child.action[1], child.action[2]}});
        order.push_back(&child);
    }
    trie.rootCount = uint16_t(trie.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // order[i] is the source of nodes[i], because both vectors grow together. The node is
        // reached by index each time, since push_back may move the storage.
        trie.nodes[i].firstChild = uint16_t(trie.nodes.size());
        trie.nodes[i].childCount = uint16_t(order[i]->children.size());
        for (const auto& [ch, child] : order[i]->children) {
            trie.nodes.push_back({ch, 0, 0, {child.action[0], child.action[1], child.action[2]}});
            order.push_back(&child);
        }
    }
    return trie;
}

const FilterTrie& FilterGet() {
    static const FilterTrie s_trie = FilterBuild();
    return s_trie;
}

// Halfwidth katakana U+FF66..U+FF9F as hiragana.
const char16_t s_halfwidthKana[] = {
    0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087, 0x3063, 0x309C, 0x3042,
    0x3044, 0x3046, 0x3048, 0x304A, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
    0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A, 0x306B, 0x306C, 0x306D, 0x306E,
    0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086,
    0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093, 0x309B, 0x309C,
};
static_assert(sizeof(s_halfwidthKana) / sizeof(s_halfwidthKana[0]) == 0xFF9F - 0xFF66 + 1);

// Full-width forms are narrowed first so that they pass through the case and punctuation steps:
// U+FF21 becomes 'A' and then 'a'. Punctuation turns into a space, which the matcher skips, and
// katakana moves down by 0x60 to hiragana, as U+30D0 to U+3070.
char16_t FilterFold(char16_t ch) {
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = char16_t(ch - 0xFEE0);
    if (ch >= u'A' && ch <= u'Z')
        return char16_t(ch + 0x20);
    if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
        (ch >= 0x7B && ch <= 0xBF) || (ch >= 0x2010 && ch <= 0x2670) ||
        (ch >= 0x3000 && ch <= 0x301F) || (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return char16_t(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return s_halfwidthKana[ch - 0xFF66];
    return ch;
}

// A slot starts at each non-space character and is reused 17 such characters later. It must have
// ended by then, which holds for words of up to 16 letters.
constexpr unsigned FILTER_SLOTS = 17;

struct FilterSlot {
    bool active;
    bool wordStart;
    bool spaced;   // a space was skipped since the slot began
    size_t start;
    size_t matchEnd;   // 0: no match yet
    uint16_t first;
    uint16_t count;
};

int FilterFind(const FilterTrie& trie, uint16_t first, uint16_t count, char16_t ch) {
    int lo = first;
    // A leaf has a count of 0, so hi starts below lo and the search fails at once; signed indexes
    // allow hi to be -1.
    int hi = first + count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        uint16_t have = trie.nodes[mid].ch;
        if (have == ch)
            return mid;
        if (have < ch)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

}   // namespace

void ConstFilterChat(char16_t* text, unsigned level) {
    if (level < 1 || level > CHAT_FILTER_LEVELS)
        return;
    ASSERT(text);
    const unsigned filterLevelIndex = level - 1;
    ASSERT(filterLevelIndex < CHAT_FILTER_LEVELS);
    const FilterTrie& trie = FilterGet();

    std::u16string folded;
    for (const char16_t* ch = text; *ch; ++ch)
        folded.push_back(FilterFold(*ch));

    FilterSlot slots[FILTER_SLOTS] = {};
    unsigned next = 0;
    bool wordStart = true;
    // The extra pass at the end, with ch 0, finds no child for any slot and so writes out the
    // matches still pending.
    for (size_t i = 0; i <= folded.size(); ++i) {
        char16_t ch = i < folded.size() ? folded[i] : 0;
        if (ch == u' ') {
            wordStart = true;
            // Open slots live on across spaces, so "d a m n" is still caught, while "c r a p" is
            // not because its action wants no space.
            for (FilterSlot& slot : slots)
                slot.spaced |= slot.active;
            continue;
        }
        slots[next] = {true, wordStart, false, i, 0, 0, trie.rootCount};
        next = (next + 1) % FILTER_SLOTS;
        wordStart = false;
        bool endsWord = i + 1 >= folded.size() || folded[i + 1] == u' ';
        for (FilterSlot& slot : slots) {
            if (!slot.active)
                continue;
            int found = ch ? FilterFind(trie, slot.first, slot.count, ch) : -1;
            if (found >= 0) {
                const FilterRec& node = trie.nodes[found];
                uint8_t action = node.action[filterLevelIndex];
                bool match = action == FILTER_MATCH ||
                             (action == FILTER_UNSPACED && !slot.spaced) ||
                             (action == FILTER_WORD_START && slot.wordStart) ||
                             (action == FILTER_WORD_END && endsWord);
                // Later matches replace earlier ones: "idiots" sets 5 and then 6. The slot goes on
                // until no child fits.
                if (match)
                    slot.matchEnd = i + 1;
                slot.first = node.firstChild;
                slot.count = node.childCount;
                continue;
            }
            for (size_t at = slot.start; at < slot.matchEnd; ++at) {
                // Skipped spaces and punctuation keep their original characters: "d.a.m.n" becomes
                // "-.-.-.-".
                if (folded[at] != u' ')
                    text[at] = u'-';
            }
            slot.active = false;
        }
    }
}
