// The last pass of a decode: the joined literal text becomes display text. Control words and
// escapes go, digit separators are written, and the bracketed markers of the string files and of
// template expansion resolve into articles, endings and particles that agree with their
// neighbours. The text is cut into spans first, so every rule can look both ways.
#include <cstring>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/TextFixupTable.h"
#include "engine/text/TextInt.h"

namespace {

constexpr char16_t QUOTE = u'"';

// The two speaker-gender tags: the first forces the feminine variants of [f:"..."], the second
// forbids them, whatever the request's gender flag says.
constexpr uint32_t FIXUP_TAG_SPEAKER_FEMININE = 0x0477E01A;
constexpr uint32_t FIXUP_TAG_SPEAKER_NOT_FEMININE = 0x7E23DCAA;

// The markers the rules tell apart, by the hash of their names.
enum EName : uint32_t {
    // The order of these enumerators is the order of s_names below: NameHash uses the value as an
    // index into hashes computed from that array, so a name has to be added to both at the same
    // place.
    NAME_M,
    NAME_F,
    NAME_N,
    NAME_PM,
    NAME_PF,
    NAME_PN,
    NAME_P,
    NAME_PLUR,
    NAME_SING,
    NAME_PROPER,
    NAME_U,
    NAME_NOSEP,
    NAME_SEP,
    NAME_LBRACKET,
    NAME_RBRACKET,
    NAME_NULL,
    NAME_QUOTE,
    NAME_PL_QUOTE,
    NAME_AN,
    NAME_THE,
    NAME_S,
    NAME_UN,
    NAME_LE,
    NAME_AL,
    NAME_X,
    NAME_DER,
    NAME_DEN,
    NAME_DEM,
    NAME_DES,
    NAME_EIN,
    NAME_EINEN,
    NAME_EINEM,
    NAME_EINES,
    NAME_E,
    NAME_EN,
    NAME_ER,
    NAME_IL,
    NAME_A,
    NAME_HI,
    NAME_I,
    NAME_UNDERSCORE,
    NAME_EL,
    NAME_ES,
    NAME_KO_IGA,
    NAME_KO_EUNNEUN,
    NAME_KO_EULREUL,
    NAME_KO_GWAWA,
    NAME_KO_EURORO,
    NAME_COUNT,
};

// Sized by NAME_COUNT, so an entry left out at the end would compile as a null pointer and be
// handed to StrHashI.
const char16_t* const s_names[NAME_COUNT] = {
    u"m",
    u"f",
    u"n",
    u"pm",
    u"pf",
    u"pn",
    u"p",
    u"plur",
    u"sing",
    u"proper",
    u"u",
    u"nosep",
    u"sep",
    u"lbracket",
    u"rbracket",
    u"null",
    u"\"",
    u"pl:\"",
    u"an",
    u"the",
    u"s",
    u"un",
    u"le",
    u"al",
    u"x",
    u"der",
    u"den",
    u"dem",
    u"des",
    u"ein",
    u"einen",
    u"einem",
    u"eines",
    u"e",
    u"en",
    u"er",
    u"il",
    u"a",
    u"hi",
    u"i",
    u"_",
    u"el",
    u"es",
    u"\uC774\uAC00",
    u"\uC740\uB294",
    u"\uC744\uB97C",
    u"\uACFC\uC640",
    u"\uC73C\uB85C\uB85C",
};

struct CNameHashes {
    uint32_t hash[NAME_COUNT];
    CNameHashes() {
        for (uint32_t i = 0; i < NAME_COUNT; ++i)
            hash[i] = StrHashI(s_names[i]);
    }
};

// The hashes are computed on the first call, when the local static is built; from then on a call
// costs one array read, which matters because the rules ask for names inside their scans.
uint32_t NameHash(EName name) {
    static const CNameHashes s_hashes;
    return s_hashes.hash[name];
}

// The order carries meaning. A plural class is its singular plus CLASS_PM (3), NounClass returns
// an index into its tag list as a class, and the article tables are indexed by these values.
enum ENounClass : uint32_t { CLASS_M, CLASS_F, CLASS_N, CLASS_PM, CLASS_PF, CLASS_PN };

// From 0xC0 up everything counts as part of a word, which takes in accented Latin letters and
// Hangul syllables. The test serves the source text in Split and the text already written in
// RemovePreviousWord, so both must agree on where a word begins.
bool IsWordChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
           ch >= 0xC0;
}

// The words that end and start literal segments: no characters of the text.
bool IsControlWord(char16_t ch) {
    return ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL;
}

// Knows lower-case letters alone; callers pass their characters through CharToLowerLatin1 first.
bool IsItalianVowel(char16_t ch) {
    switch (ch) {
        case u'a':
        case u'e':
        case u'i':
        case u'o':
        case u'u':
        case 0xE0:
        case 0xE4:
        case 0xE8:
        case 0xEB:
        case 0xEC:
        case 0xEF:
        case 0xF2:
        case 0xF6:
        case 0xF9:
        case 0xFC:
            return true;
        default:
            return false;
    }
}

// Works in three stages over one span list: Split cuts the source, Match gives the markers their
// table entries, and the loop in Run writes the result from left to right. Rules look ahead and
// back in the spans, while those that change a word already written edit the end of m_dest.
class CFixUp {
public:
    CFixUp(std::vector<TextSpan>* spans, const char16_t* source, uint32_t language, uint32_t gender,
           TextBuffer* dest)
        : m_spans(*spans), m_src(source), m_language(language), m_gender(gender), m_dest(dest) {}

    void Run() {
        Split();
        // Must be done for the whole text before the first Resolve: a rule reads the fixupData of
        // spans after its own, and IsTag follows that pointer for any span still typed as a
        // marker.
        Match();
        // The order matters: DropSpace shortens the span after the current one, which works
        // because that span has not been copied yet.
        for (uint32_t i = 0; i < m_spans.size(); ++i) {
            if (m_spans[i].spanType == SPAN_TYPE_FIXUP)
                Resolve(i);
            else
                Copy(m_spans[i].start, m_spans[i].last);
        }
        // The caller counts this terminator, taking Count() - 1 as the number of characters.
        m_dest->Add(0);
        // The list belongs to the context and TextFixUp asserts that it is empty on entry, so it
        // is emptied here for the next text.
        m_spans.clear();
    }

private:
    // Spans

    void AddChar(uint32_t index, uint32_t type) {
        // Words and separators grow while their characters are adjacent in the source; other types
        // start a new span here. "ab, c" becomes the word "ab", the separator ", " and the word
        // "c".
        if (!m_spans.empty()) {
            TextSpan& top = m_spans.back();
            if (top.spanType == type && top.last + 1 == index &&
                (type == SPAN_TYPE_WORD || type == SPAN_TYPE_SEPARATOR)) {
                top.last = index;
                return;
            }
        }
        m_spans.push_back({index, index, type, nullptr});
    }

    void Split() {
        uint32_t length = 0;
        while (m_src[length])
            ++length;
        bool inMarkup = false;
        for (uint32_t i = 0; i < length;) {
            char16_t ch = m_src[i];
            // Tested before the bracket and markup cases, so an escaped '[' opens no marker and an
            // escaped '>' does not end markup. Both characters stay in the span, because Copy is
            // what removes the backslash.
            if (ch == u'\\') {
                AddChar(i, SPAN_TYPE_SEPARATOR);
                if (i + 1 < length)
                    AddChar(i + 1, SPAN_TYPE_SEPARATOR);
                // For a lone backslash at the end this steps one past length, which the loop
                // condition accepts as the end.
                i += 2;
                continue;
            }
            if (ch == u'[') {
                // A marker runs to the next ']', or to the end of the text when none follows.
                uint32_t close = i + 1;
                while (close < length && m_src[close] != u']')
                    ++close;
                // The closing bracket belongs to the span; without one the span ends on the last
                // character. BodyEnd tells the two cases apart later.
                uint32_t last = close < length ? close : length - 1;
                m_spans.push_back({i, last, SPAN_TYPE_FIXUP, nullptr});
                i = last + 1;
                continue;
            }
            // Markup is kept out of the word spans so that a tag name is not taken for the next or
            // previous word by the article and particle rules.
            if (inMarkup || ch == u'<') {
                // A marker inside the markup still stands on its own; the markup goes on after it.
                if (!inMarkup || m_spans.empty() || m_spans.back().spanType != SPAN_TYPE_MARKUP ||
                    m_spans.back().last + 1 != i)
                    m_spans.push_back({i, i, SPAN_TYPE_MARKUP, nullptr});
                else
                    m_spans.back().last = i;
                // The '>' is still part of the markup span. If none follows, the rest of the text
                // stays markup, apart from escapes and markers.
                inMarkup = ch != u'>';
                ++i;
                continue;
            }
            AddChar(i, IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_SEPARATOR);
            ++i;
        }
    }

    // Afterwards a span still typed SPAN_TYPE_FIXUP has a fixupData that is not null; the helpers
    // below rely on this and do not test the pointer.
    void Match() {
        // The same name can mean different things after a word and elsewhere, so the lookup takes
        // the position too. The start of the text counts as a word start.
        uint32_t position = FIXUP_POSITION_WORD_START;
        for (TextSpan& span : m_spans) {
            if (span.spanType != SPAN_TYPE_FIXUP) {
                // Set by the last span that is no marker; a matched marker leaves it alone. In
                // "Wolf[m][s]" both markers are therefore looked up at the word's end.
                position = span.spanType == SPAN_TYPE_WORD ? FIXUP_POSITION_WORD_END
                                                           : FIXUP_POSITION_WORD_START;
                continue;
            }
            // The name leaves out the control words between literal segments, as the copy does.
            m_name.clear();
            for (uint32_t i = span.start + 1; i < BodyEnd(span); ++i)
                if (!IsControlWord(m_src[i]))
                    m_name += m_src[i];
            uint32_t chars = uint32_t(m_name.size());
            // A quoted marker is looked up by its part up to and including the first quote, since
            // the text inside varies. For f:"xyz" the quote is at index 2, so 3 characters are
            // hashed, which gives the table name f:" for any replacement text.
            if (chars >= 2 && m_name.back() == QUOTE)
                chars = uint32_t(m_name.find(QUOTE)) + 1;
            uint32_t hash = StrHashI(m_name.c_str(), chars);
            const FixupData* data = FixupDataFind(hash, m_language, position);
            // Markers the language does not define itself fall back to the entries of language 0.
            // The entry found keeps its own language, and the plural and article rules go by that
            // one.
            if (!data && m_language)
                data = FixupDataFind(hash, 0, position);
            if (data) {
                span.fixupData = data;
                continue;
            }
            // Filled with zeros and given at most 15 characters, so it stays terminated however
            // long the marker is.
            char16_t shown[16] = {};
            uint32_t count = 0;
            for (uint32_t i = span.start; count < 15 && i <= span.last; ++i)
                if (!IsControlWord(m_src[i]))
                    shown[count++] = m_src[i];
            LogMsgW(2, u"Invalid text fixup %s hash %u language %u position %u", shown, hash,
                    m_language, position);
            LogMsgW(2, u"in text string \"%s\"", m_src);
            // As a separator the unknown marker is copied to the output with its brackets, and no
            // rule will follow its null fixupData. It also ends the word before it, hence the
            // reset of the position.
            span.spanType = SPAN_TYPE_SEPARATOR;
            position = FIXUP_POSITION_WORD_START;
        }
    }

    // Writing

    void Copy(uint32_t start, uint32_t last) {
        // A start past last writes nothing. DropSpace leaves such a span when it takes a lone
        // space, and an empty pair of quotes gives such a range in WriteQuoted.
        for (uint32_t i = start; i <= last; ++i) {
            char16_t ch = m_src[i];
            if (ch == u'\\') {
                // A backslash that ends the range has nothing to escape and is dropped, rather
                // than reaching into the next span.
                if (i + 1 > last)
                    break;
                // The escaped character is taken as it is, so a backslash followed by '[' writes a
                // plain '['.
                ch = m_src[++i];
                // A text that ends in a backslash escapes the word that ends its segment. It is
                // written as it stands, and the finished text fails its check and shows nothing.
                if (IsControlWord(ch)) {
                    m_dest->Add(ch);
                    continue;
                }
            } else if (IsControlWord(ch)) {
                continue;
            }
            ASSERT(ch >= STRING_CHAR_FIRST);
            m_dest->Add(ch);
        }
    }

    // Writes finished text without looking at escapes or control words, which is why ResolveEscape
    // can write a bare bracket with it.
    void Write(const char16_t* text) {
        while (*text)
            m_dest->Add(*text++);
    }

    // The separator after the marker loses its leading space.
    void DropSpace(uint32_t index) {
        // For an article that writes nothing, or one that ends in an apostrophe. One space is
        // taken by moving the start of the next span, so it has to run before that span is copied.
        // If a marker follows directly instead, nothing changes.
        if (index + 1 >= m_spans.size())
            return;
        TextSpan& next = m_spans[index + 1];
        if (next.spanType == SPAN_TYPE_SEPARATOR && next.start <= next.last &&
            m_src[next.start] == u' ')
            ++next.start;
    }

    // Works on the output, not on the spans, so endings that earlier markers added to the word go
    // with it. It stops at the first character that is no word character, or at the start of the
    // output.
    void RemovePreviousWord() {
        while (m_dest->Count() && IsWordChar(m_dest->Top()))
            m_dest->SetCountLower(m_dest->Count() - 1);
    }

    bool IsTag(const TextSpan& span, EName name) const {
        // The span type is tested first because fixupData is null for text spans. The entry type
        // is tested too, so that an ending or article with the same name is not taken for a tag.
        return span.spanType == SPAN_TYPE_FIXUP && span.fixupData->type == FIXUP_TYPE_TAG &&
               span.fixupData->fixup == NameHash(name);
    }
    // Breaks and articles bound a noun phrase: the scans for gender and number stop here, so that
    // an article does not agree with the noun of the next one.
    bool IsBreakOrArticle(const TextSpan& span) const {
        return span.spanType == SPAN_TYPE_FIXUP && (span.fixupData->type == FIXUP_TYPE_BREAK ||
                                                    span.fixupData->type == FIXUP_TYPE_ARTICLE);
    }
    bool IsPluralTag(const TextSpan& span) const {
        return IsTag(span, NAME_PM) || IsTag(span, NAME_PF) || IsTag(span, NAME_PN) ||
               IsTag(span, NAME_P);
    }

    // Number for an article, read from the tags after it. The plural tags of a noun count wherever
    // they stand in the phrase, but [plur] counts only before the first word that is not a number.
    // So "[the] 3[plur] ..." is plural, while a [plur] behind the noun is not taken for this
    // article.
    bool ForwardPlural(uint32_t index) const {
        bool passedWord = false;
        for (uint32_t i = index + 1; i < m_spans.size(); ++i) {
            const TextSpan& span = m_spans[i];
            if (IsBreakOrArticle(span))
                return false;
            if (IsPluralTag(span))
                return true;
            if (IsTag(span, NAME_PLUR))
                return !passedWord;
            if (IsTag(span, NAME_SING))
                return false;
            // The first character decides, so "3" and "3rd" both pass as numbers and keep a later
            // [plur] valid.
            if (span.spanType == SPAN_TYPE_WORD &&
                !(m_src[span.start] >= u'0' && m_src[span.start] <= u'9'))
                passedWord = true;
        }
        return false;
    }

    // Number for an ending, read from the tags before it; the nearest one decides, and words in
    // between do not matter. In "5[plur] arrow[s]" the scan from [s] meets [plur] and the result
    // is "5 arrows"; with [sing] in its place it is "1 arrow" for a count of 1.
    bool BackwardPlural(uint32_t index) const {
        for (uint32_t i = index; i-- > 0;) {
            const TextSpan& span = m_spans[i];
            if (IsBreakOrArticle(span))
                return false;
            if (IsPluralTag(span) || IsTag(span, NAME_PLUR))
                return true;
            if (IsTag(span, NAME_SING))
                return false;
        }
        return false;
    }

    // Folds the plural tags into their singular gender, for callers that have settled the number
    // with ForwardPlural. The first gender tag of the phrase wins, and a phrase without one gets
    // CLASS_N, which French writes as a double form such as "un(e)".
    ENounClass Gender(uint32_t index) const {
        for (uint32_t i = index + 1; i < m_spans.size() && !IsBreakOrArticle(m_spans[i]); ++i) {
            const TextSpan& span = m_spans[i];
            if (IsTag(span, NAME_M) || IsTag(span, NAME_PM))
                return CLASS_M;
            if (IsTag(span, NAME_F) || IsTag(span, NAME_PF))
                return CLASS_F;
            if (IsTag(span, NAME_N) || IsTag(span, NAME_PN))
                return CLASS_N;
        }
        return CLASS_N;
    }

    // Gender and number in one value, for tables with plural forms. The first gender tag is kept,
    // while number tags can still change the result up to the end of the phrase.
    ENounClass NounClass(uint32_t index) const {
        static const EName s_classTags[] = {NAME_M, NAME_F, NAME_N, NAME_PM, NAME_PF, NAME_PN};
        int found = -1;
        bool plural = false;
        bool passedWord = false;
        for (uint32_t i = index + 1; i < m_spans.size() && !IsBreakOrArticle(m_spans[i]); ++i) {
            const TextSpan& span = m_spans[i];
            for (int c = 0; c < 6 && found < 0; ++c)
                if (IsTag(span, s_classTags[c]))
                    found = c;
            if (IsTag(span, NAME_PLUR) && !passedWord)
                plural = true;
            if (IsTag(span, NAME_P))
                plural = true;
            if (IsTag(span, NAME_SING))
                plural = false;
            if (span.spanType == SPAN_TYPE_WORD &&
                !(m_src[span.start] >= u'0' && m_src[span.start] <= u'9'))
                passedWord = true;
        }
        uint32_t nounClass = found < 0 ? CLASS_N : uint32_t(found);
        // A [m] with a [p] gives 0 + 3, CLASS_PM. A class found through a plural tag is already 3
        // or more and must not be shifted again, or it would run past CLASS_PN and the tables
        // indexed by it.
        if (plural && nounClass <= CLASS_N)
            nounClass += CLASS_PM;
        return ENounClass(nounClass);
    }

    // NAME_PROPER, NAME_U, or NAME_COUNT when neither tag follows.
    EName ProperOrU(uint32_t index) const {
        // When both tags stand in the phrase, the first one decides.
        for (uint32_t i = index + 1; i < m_spans.size() && !IsBreakOrArticle(m_spans[i]); ++i) {
            if (IsTag(m_spans[i], NAME_PROPER))
                return NAME_PROPER;
            if (IsTag(m_spans[i], NAME_U))
                return NAME_U;
        }
        return NAME_COUNT;
    }

    // Unlike the tag scans this does not stop at a break or an article: it returns the next word
    // span anywhere later in the text.
    const TextSpan* NextWord(uint32_t index) const {
        for (uint32_t i = index + 1; i < m_spans.size(); ++i)
            if (m_spans[i].spanType == SPAN_TYPE_WORD)
                return &m_spans[i];
        return nullptr;
    }

    // The first characters of the next word, lower case (0 past its end or with no word).
    void NextWordStart(uint32_t index, char16_t* first, char16_t* second) const {
        *first = *second = 0;
        if (const TextSpan* word = NextWord(index)) {
            *first = CharToLowerLatin1(m_src[word->start]);
            // For a word of one letter the second character stays 0, which the sound tests treat
            // as neither vowel nor consonant.
            if (word->start + 1 <= word->last)
                *second = CharToLowerLatin1(m_src[word->start + 1]);
        }
    }

    // 0 consonant, 1 vowel, 2 s-impure and its likes, 3 no next word.
    uint32_t ItalianSound(uint32_t index) const {
        char16_t first, second;
        NextWordStart(index, &first, &second);
        if (!first)
            return 3;
        // An h or y at the start counts as a vowel here, so the elided forms are chosen before it.
        if (IsItalianVowel(first) || first == u'h' || first == u'y') {
            bool iGlide = first == u'i' || first == 0xEC || first == 0xEF;
            // An i before another vowel takes the forms of the third group, as "lo"; an i before a
            // consonant is a plain vowel.
            return iGlide && IsItalianVowel(second) ? 2 : 1;
        }
        // Needed for s alone: "studente" has a consonant after the s and gives 2, while "sole" has
        // a vowel there and gives 0.
        bool consonant = second >= u'a' && second <= u'z' && !IsItalianVowel(second);
        if ((first == u'g' && second == u'n') || (first == u'p' && second == u'n') ||
            (first == u'p' && second == u's') || (first == u's' && consonant) || first == u'z' ||
            first == u'x')
            return 2;
        return 0;
    }

    // 0 final consonant, 1 none, 3 neither (no Hangul syllable or digit).
    uint32_t KoreanClass(uint32_t index) const {
        // Takes the nearest word span before the marker, passing over separators, markup and other
        // markers, and judges it by its last character in the source.
        for (uint32_t i = index; i-- > 0;) {
            if (m_spans[i].spanType != SPAN_TYPE_WORD)
                continue;
            char16_t ch = m_src[m_spans[i].last];
            // Hangul syllables are laid out in runs of 28, one for each possible final with "no
            // final" first. U+AC00 leaves remainder 0 and gives 1; U+AC01 leaves 1 and gives 0.
            if (ch >= 0xAC00 && ch <= 0xD7A3)
                return (ch - 0xAC00) % 28 ? 0 : 1;
            // A digit goes by its Korean reading: those for 0, 1, 3, 6, 7 and 8 end in a
            // consonant, those for 2, 4, 5 and 9 in a vowel.
            if (ch >= u'0' && ch <= u'9')
                return strchr("013678", char(ch)) ? 0 : 1;
            return 3;
        }
        return 3;
    }

    // The end of a marker's name and text, past its last character: the ']', or the end of the
    // text for a marker that never closes.
    uint32_t BodyEnd(const TextSpan& span) const {
        // For "[s]" at 0 to 2 the result is 2, and for an unclosed "[s" at 0 to 1 it is 2 as well,
        // so the body is the same in both.
        return span.last > span.start && m_src[span.last] == u']' ? span.last : span.last + 1;
    }

    // The replacement text of a quoted marker: after its first quote, up to its last.
    void WriteQuoted(const TextSpan& span) {
        uint32_t end = BodyEnd(span);
        uint32_t first = span.start + 1;
        while (first < end && m_src[first] != QUOTE)
            ++first;
        uint32_t closing = end - 1;
        while (closing > first && m_src[closing] != QUOTE)
            --closing;
        // In [pl:"Mice"] the quotes are at offsets 4 and 9, so offsets 5 to 8 are copied. With a
        // single quote both searches end on it, and with none first stops at the end of the body;
        // nothing is written then.
        if (first < closing)
            Copy(first + 1, closing - 1);
    }

    // Resolving one marker

    void Resolve(uint32_t index) {
        const TextSpan& span = m_spans[index];
        ASSERT_TEXT(span.spanType == SPAN_TYPE_FIXUP, "currSpan->spanType == SPAN_TYPE_FIXUP");
        const FixupData& data = *span.fixupData;
        switch (data.type) {
            // These write nothing themselves; they are there for the scans of the neighbouring
            // markers.
            case FIXUP_TYPE_BREAK:
            case FIXUP_TYPE_TAG:
                return;
            case FIXUP_TYPE_ESCAPE:
                ResolveEscape(index);
                return;
            case FIXUP_TYPE_GENDER:
                ResolveGender(index);
                return;
            case FIXUP_TYPE_PLURAL:
                ResolvePlural(index);
                return;
            case FIXUP_TYPE_ARTICLE:
                ResolveArticle(index);
                return;
            case FIXUP_TYPE_PARTICLE:
                ResolveParticle(index);
                return;
            default:
                ASSERT_NO_CASE(data.type);
        }
    }

    void ResolveEscape(uint32_t index) {
        uint32_t fixup = m_spans[index].fixupData->fixup;
        if (fixup == NameHash(NAME_LBRACKET)) {
            Write(u"[");
            return;
        }
        if (fixup == NameHash(NAME_RBRACKET)) {
            Write(u"]");
            return;
        }
        // No output, but the marker has still separated the text on its two sides into different
        // spans.
        if (fixup == NameHash(NAME_NULL))
            return;
        ASSERT_TEXT(fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR,
                    "currSpan->fixupData->fixup == FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR");
        // Looks back through the current number for a [nosep] that turns its separators off. A
        // separator span or a break ends the number, so a tag in front of an earlier one has no
        // effect here.
        for (uint32_t i = index; i-- > 0;) {
            const TextSpan& span = m_spans[i];
            if (span.spanType == SPAN_TYPE_SEPARATOR ||
                (span.spanType == SPAN_TYPE_FIXUP && span.fixupData->type == FIXUP_TYPE_BREAK))
                break;
            if (IsTag(span, NAME_NOSEP))
                return;
        }
        // Languages 2 to 5, the French, German, Italian and Spanish of the article rules, write
        // 1.234 where the others write 1,234.
        Write(m_language >= 2 && m_language <= 5 ? u"." : u",");
    }

    void ResolveGender(uint32_t index) {
        // Searches the whole text, not just the phrase, and the first speaker tag found settles
        // the matter before the request's flag is looked at. IsTag cannot be used, as these two
        // tags have no EName.
        for (const TextSpan& span : m_spans) {
            if (span.spanType != SPAN_TYPE_FIXUP || span.fixupData->type != FIXUP_TYPE_TAG)
                continue;
            if (span.fixupData->fixup == FIXUP_TAG_SPEAKER_FEMININE) {
                RemovePreviousWord();
                WriteQuoted(m_spans[index]);
                return;
            }
            if (span.fixupData->fixup == FIXUP_TAG_SPEAKER_NOT_FEMININE)
                return;
        }
        // The unmarked word has already been written, so it is taken back and replaced:
        // Bienvenu[f:"Bienvenue"] becomes "Bienvenue". With another gender value the word stays
        // and the marker vanishes.
        if (m_gender == 1) {
            RemovePreviousWord();
            WriteQuoted(m_spans[index]);
        }
    }

    void ResolvePlural(uint32_t index) {
        const FixupData& data = *m_spans[index].fixupData;
        ASSERT_TEXT(data.type == FIXUP_TYPE_PLURAL,
                    "currSpan->fixupData->type == FIXUP_TYPE_PLURAL");
        // The singular is what the text already holds, so without a plural tag in reach there is
        // nothing to do.
        if (!BackwardPlural(index))
            return;
        uint32_t fixup = data.fixup;
        // A quoted plural replaces the whole word instead of extending it: Mouse[pl:"Mice"] gives
        // "Mice".
        if (fixup == NameHash(NAME_QUOTE) || fixup == NameHash(NAME_PL_QUOTE)) {
            RemovePreviousWord();
            WriteQuoted(m_spans[index]);
            return;
        }
        if (data.language == 2 && fixup == NameHash(NAME_AL)) {
            // cheval, chevaux: the final l gives way to the plural ending.
            if (m_dest->Count() && m_dest->Top() == u'l') {
                m_dest->SetCountLower(m_dest->Count() - 1);
                Write(u"ux");
            }
            return;
        }
        // Here the ending takes the place of the final vowel: "lupo[i]" loses the o and gains the
        // i. The underscore marker just removes the vowel, and a word that ends in another
        // character is left unchanged.
        if (data.language == 4) {
            if (!m_dest->Count() || !IsItalianVowel(CharToLowerLatin1(m_dest->Top())))
                return;
            m_dest->SetCountLower(m_dest->Count() - 1);
            if (fixup != NameHash(NAME_UNDERSCORE))
                WriteName(m_spans[index]);
            return;
        }
        // Every other ending writes its own name.
        WriteName(m_spans[index]);
    }

    // The ending is the marker's own body, so "[s]" adds an s. Going through Copy drops any
    // control words inside it, matching the name that Match looked up.
    void WriteName(const TextSpan& span) { Copy(span.start + 1, BodyEnd(span) - 1); }

    void ResolveArticle(uint32_t index) {
        const FixupData& data = *m_spans[index].fixupData;
        ASSERT_TEXT(data.type == FIXUP_TYPE_ARTICLE,
                    "currSpan->fixupData->type == FIXUP_TYPE_ARTICLE");
        uint32_t fixup = data.fixup;
        EName proper = ProperOrU(index);
        // Goes by the language of the table entry, which is 0 for an article found by the
        // fallback, even in a text of another language.
        switch (data.language) {
            case 0:
                // Either tag suppresses the English article. The space after the marker goes too,
                // or the noun would be left with a stray one before it.
                if (proper != NAME_COUNT) {
                    DropSpace(index);
                    return;
                }
                if (fixup == NameHash(NAME_THE)) {
                    Write(u"the");
                    return;
                }
                {
                    char16_t first, second;
                    NextWordStart(index, &first, &second);
                    // With no word to agree with, both forms are shown. A leading 8 takes "an"
                    // because it is read as "eight".
                    if (!first)
                        Write(u"a(n)");
                    else if (first == u'8' || first == u'a' || first == u'e' || first == u'i' ||
                             first == u'o' || first == u'u')
                        Write(u"an");
                    else
                        Write(u"a");
                }
                return;
            case 2:
                // The proper tag turns an indefinite marker into the definite article; the
                // Italian, Spanish and German rules do the same.
                ResolveFrench(index, fixup == NameHash(NAME_UN) && proper != NAME_PROPER, proper);
                return;
            case 3:
                ResolveGerman(index, fixup, proper);
                return;
            case 4:
                ResolveItalian(index, fixup == NameHash(NAME_UN) && proper != NAME_PROPER, proper);
                return;
            case 5: {
                if (proper == NAME_U) {
                    DropSpace(index);
                    return;
                }
                bool indefinite = fixup == NameHash(NAME_UN) && proper != NAME_PROPER;
                // Both tables follow the order of ENounClass, so the class is the index.
                static const char16_t* const s_un[] = {u"un",   u"una",  u"un",
                                                       u"unos", u"unas", u"un"};
                static const char16_t* const s_el[] = {u"el", u"la", u"el", u"los", u"las", u"el"};
                ENounClass nounClass = NounClass(index);
                Write(indefinite ? s_un[nounClass] : s_el[nounClass]);
                return;
            }
            default:
                ASSERT_NO_CASE(data.language);
        }
    }

    void ResolveFrench(uint32_t index, bool indefinite, EName proper) {
        if (proper == NAME_U) {
            DropSpace(index);
            return;
        }
        // Settled first, because "des" and "les" are the same for all genders and are not elided.
        bool plural = ForwardPlural(index);
        if (indefinite) {
            if (plural) {
                Write(u"des");
                return;
            }
            static const char16_t* const s_un[] = {u"un", u"une", u"un(e)"};
            Write(s_un[Gender(index)]);
            return;
        }
        if (plural) {
            Write(u"les");
            return;
        }
        char16_t first, second;
        NextWordStart(index, &first, &second);
        // The tests around strchr matter: it would find the terminator for a 0, and a wide
        // character cut down to char could pass for a vowel, as U+0161 becomes 0x61, an a.
        if (first && strchr("aeiouy", char(first)) && first < 0x80) {
            Write(u"l'");
            // Joins the article to its noun: "[le] arbre" becomes "l'arbre".
            DropSpace(index);
            return;
        }
        static const char16_t* const s_le[] = {u"le", u"la", u"le(la)"};
        Write(s_le[Gender(index)]);
    }

    void ResolveGerman(uint32_t index, uint32_t fixup, EName proper) {
        if (proper == NAME_U) {
            DropSpace(index);
            return;
        }
        // {marker, plural, m, f, n}; an indefinite article's plural is nothing.
        struct CGermanRow {
            EName name;
            const char16_t* forms[4];
        };
        // The four definite rows come first, and the indefinite ones repeat their case order. The
        // step back by 4 below depends on it.
        static const CGermanRow s_rows[] = {
            {NAME_DER, {u"die", u"der", u"die", u"das"}},
            {NAME_DEN, {u"die", u"den", u"die", u"das"}},
            {NAME_DEM, {u"den", u"dem", u"der", u"dem"}},
            {NAME_DES, {u"der", u"des", u"der", u"des"}},
            {NAME_EIN, {nullptr, u"ein", u"eine", u"ein"}},
            {NAME_EINEN, {nullptr, u"einen", u"eine", u"ein"}},
            {NAME_EINEM, {nullptr, u"einem", u"einer", u"einem"}},
            {NAME_EINES, {nullptr, u"eines", u"einer", u"eines"}},
        };
        uint32_t row = 0;
        while (row < std::size(s_rows) && NameHash(s_rows[row].name) != fixup)
            ++row;
        ASSERT(row < std::size(s_rows));   // the table's German articles are these eight
        // Row 4, "ein", becomes row 0, "der", so the case is kept while the article turns
        // definite.
        if (proper == NAME_PROPER && row >= 4)
            row -= 4;
        if (ForwardPlural(index)) {
            if (const char16_t* form = s_rows[row].forms[0])
                Write(form);
            else
                DropSpace(index);
            return;
        }
        ENounClass gender = Gender(index);
        switch (gender) {
            case CLASS_M:
            case CLASS_F:
            case CLASS_N:
                // Form 0 is the plural, hence the 1: "dem" with a feminine noun reads forms[2],
                // "der".
                Write(s_rows[row].forms[1 + gender]);
                return;
            default:
                ASSERT_NO_CASE(0);
        }
    }

    void ResolveItalian(uint32_t index, bool indefinite, EName proper) {
        if (proper == NAME_U) {
            DropSpace(index);
            return;
        }
        uint32_t sound = ItalianSound(index);
        // The form depends on the sound that follows, so without a next word no article is
        // written. This also keeps 3 from being used as a row below.
        if (sound == 3)
            return;
        // By sound, then m/n/pn, f, pm, pf; a form ending in an apostrophe joins the next word.
        static const char16_t* const s_un[3][4] = {{u"un", u"una", u"dei", u"delle"},
                                                   {u"un", u"un'", u"degli", u"delle"},
                                                   {u"uno", u"una", u"degli", u"delle"}};
        static const char16_t* const s_il[3][4] = {{u"il", u"la", u"i", u"le"},
                                                   {u"l'", u"l'", u"gli", u"le"},
                                                   {u"lo", u"la", u"gli", u"le"}};
        static const uint32_t s_column[] = {0, 1, 0, 2, 3, 0};   // by ENounClass
        if (sound > 2)
            ASSERT_NO_CASE(sound);
        // For "[il] studente" with a masculine tag the sound is 2 and the column 0, which gives
        // "lo"; as CLASS_PM the column is 2 and the form "gli".
        const char16_t* form = (indefinite ? s_un : s_il)[sound][s_column[NounClass(index)]];
        Write(form);
        if (form[StrLen(form) - 1] == u'\'')
            DropSpace(index);
    }

    void ResolveParticle(uint32_t index) {
        struct CParticle {
            EName name;
            const char16_t* forms[3];   // final consonant, none, neither
        };
        static const CParticle s_particles[] = {
            {NAME_KO_IGA, {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"}},
            {NAME_KO_EUNNEUN, {u"\uC740", u"\uB294", u"\uC740(\uB294)"}},
            {NAME_KO_EULREUL, {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"}},
            {NAME_KO_GWAWA, {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"}},
            {NAME_KO_EURORO, {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"}},
        };
        uint32_t fixup = m_spans[index].fixupData->fixup;
        for (const CParticle& particle : s_particles) {
            if (NameHash(particle.name) != fixup)
                continue;
            uint32_t koreanClass = KoreanClass(index);
            // KoreanClass has no result 2, so its 3 is moved to the last form, which shows both
            // variants.
            Write(particle.forms[koreanClass == 3 ? 2 : koreanClass]);
            return;
        }
    }

    // Refers to the context's list, not to a copy, so one fix-up must finish before another
    // begins.
    std::vector<TextSpan>& m_spans;
    std::u16string m_name;   // the marker being matched
    // The spans hold indexes into this text, and it is read until the last span is written. It
    // must therefore be a different buffer from m_dest, which grows meanwhile; the decoder passes
    // the two buffers of a request.
    const char16_t* m_src;
    uint32_t m_language;
    uint32_t m_gender;
    TextBuffer* m_dest;
};

}   // namespace

void TextFixUp(TextBuffer* dest, const char16_t* source, uint32_t language, uint32_t gender) {
    TextContext* context = TextContextGet();
    // Split appends without clearing first, so spans left from another text would be resolved
    // against this source.
    ASSERT_TEXT(context->m_spanArray.empty(), "!m_spanArray.Count()");
    CFixUp(&context->m_spanArray, source, language, gender, dest).Run();
}
