// Profiles keep sections and keys in hash tables that remember creation order, so a saved file
// lists them as they were first met. Files are parsed lazily: ProfileAddFile only opens them.
//
// File text, after the U+FEFF mark (blanks are space, tab, CR, LF):
//   [section]            text after ']' counts as a new line
//   key = v0, v1 , "a,b" ; comment
// A ';' starts a comment only right after the mark or a blank. Quotes switch a mode in which
// ',', ';', blanks and LF are text (CR is dropped); the quotes themselves are never stored.
// Saving quotes exactly the values that would not read back unchanged otherwise.
#include "base/services/Profile.h"

#include <new>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"

namespace {

// Loads, queries, edits and saves text profiles held as a profile of sections, sections of keys,
// and keys of indexed values. Added files wait as open handles. ProfileGet parses them before the
// calls that read, change, save or start listing a profile, so later files overwrite earlier ones
// value by value. Parse is a character-by-character state machine that feeds GetSection, GetKey
// and SetValue, the same helpers ProfileSetString uses. The number readers convert a found string
// on every call. Enumerators hold a reference to the profile, because they point straight at its
// sections and keys.
struct CProfKey : THashKeyStrOwned {
    explicit CProfKey(const char16_t* name) : THashKeyStrOwned(name) {}
    ~CProfKey() override {
        for (char16_t* value : m_values)
            MemFree(value);
    }
    // The section's key table chains keys through this member, which it finds by the offset given
    // to its constructor, so the table itself doesn't own or free a key.
    THashLink m_link;
    TArray<char16_t*> m_values{64};   // null: never set
};
using CProfKeyTable = THashTable<CProfKey, THashKeyStr>;

struct CProfSection : THashKeyStrOwned {
    explicit CProfSection(const char16_t* name)
        : THashKeyStrOwned(name), m_keys(HASH_LINK_OFFSET(CProfKey, m_link), 8) {}
    // Takes the head again each round, because a deleted key can't be asked for its successor.
    // Each key is unlinked while it is still alive, since its link is part of the object.
    ~CProfSection() override {
        while (CProfKey* key = m_keys.Head()) {
            m_keys.Unlink(key);
            delete key;
        }
    }
    THashLink m_link;
    CProfKeyTable m_keys;
};
using CProfSectionTable = THashTable<CProfSection, THashKeyStr>;

class CProfile : public CRefObject {
public:
    CProfile() : m_sections(HASH_LINK_OFFSET(CProfSection, m_link), 8) {}
    ~CProfile() override {
        // Handles still here belong to files that were added but not read before the profile went
        // away. ParsePending releases the others and empties the list.
        for (HFile file : m_pending)
            HandleRelease(file);
        while (CProfSection* section = m_sections.Head()) {
            m_sections.Unlink(section);
            delete section;
        }
    }

    CProfSection* FindSection(const char16_t* name) const {
        return m_sections.Find(THashKeyStr(name));
    }
    // Finds or creates, so a section header repeated in one file or in several adds to the same
    // section. Lookups that must not create anything use FindSection.
    CProfSection* GetSection(const char16_t* name) {
        CProfSection* section = FindSection(name);
        if (!section) {
            section = new CProfSection(name);
            m_sections.Add(section);
        }
        return section;
    }
    // Returns the existing key with its values intact. A repeated key therefore replaces only the
    // indexes it sets: "k=1,2,3" followed by "k=9" leaves 9, 2, 3.
    static CProfKey* GetKey(CProfSection* section, const char16_t* name) {
        CProfKey* key = section->m_keys.Find(THashKeyStr(name));
        if (!key) {
            key = new CProfKey(name);
            section->m_keys.Add(key);
        }
        return key;
    }
    static void SetValue(CProfKey* key, const char16_t* value, uint32_t index) {
        // The largest index would make index + 1 wrap to 0 and shrink the list instead of growing
        // it.
        ASSERT(index < UINT32_MAX);
        if (index >= key->m_values.Count()) {
            uint32_t first = key->m_values.Count();
            key->m_values.SetCount(index + 1);
            // New slots must be null before use, as the line below frees whatever the slot holds
            // and readers take null for never set. With one value present and index 3, first is 1,
            // the count becomes 4, and slots 1 to 3 are zeroed.
            key->m_values.Zero(first, index + 1 - first);
        }
        MemFree(key->m_values[index]);
        key->m_values[index] = StrDup(value);
    }

    void ParsePending();
    void Parse(const char16_t* text, uint32_t chars);

    CProfSectionTable m_sections;
    // Open files in the order they were added, owned by the profile until they are parsed.
    TArray<HFile> m_pending{64};
};

class CProfSectionEnum : public CRefObject {
public:
    explicit CProfSectionEnum(CProfile* profile) : m_profile(profile) {
        m_profile->AddRef();
        // Always the section to hand out next, not the last one handed out. The pointer stays good
        // because sections are unlinked only when the profile is destroyed, and the reference
        // above prevents that.
        m_next = m_profile->m_sections.Head();
    }
    ~CProfSectionEnum() override { m_profile->DecRef(); }
    CProfile* m_profile;
    CProfSection* m_next;
};

class CProfKeyEnum : public CRefObject {
public:
    CProfKeyEnum(CProfile* profile, CProfSection* section)
        : m_profile(profile), m_section(section) {
        m_profile->AddRef();
        // An unknown section leaves m_next null, so the first call to ProfileKeyEnumNext already
        // reports the end and m_section is never followed.
        m_next = section ? section->m_keys.Head() : nullptr;
    }
    ~CProfKeyEnum() override { m_profile->DecRef(); }
    CProfile* m_profile;
    CProfSection* m_section;   // sections live as long as their profile
    CProfKey* m_next;
};

// A working string: characters without a terminator until Str() adds one.
class CProfText {
public:
    void Clear() { m_text.SetCountLower(0); }
    void Add(char16_t ch) { m_text.Add(ch); }
    uint32_t Count() const { return m_text.Count(); }
    // chars must not exceed the count, or the subtraction wraps. Parse keeps to this by counting
    // only blanks it has also added.
    void Cut(uint32_t chars) { m_text.SetCountLower(m_text.Count() - chars); }
    // The pointer serves only until the text is next changed, since adding a character may move
    // the array. Callers pass it straight to a function that finishes with it.
    const char16_t* Str() {
        m_text.Add(0);
        m_text.SetCountLower(m_text.Count() - 1);   // the NUL stays behind the count
        return m_text.Ptr();
    }

private:
    TArray<char16_t> m_text{64};
};

}   // namespace

static bool ProfileIsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Reads the files in the order they were added, so on a clash the last one wins. A file whose text
// can't be locked is skipped without stopping the rest, and its handle is released all the same.
void CProfile::ParsePending() {
    for (HFile file : m_pending) {
        uint32_t bytes = 0;
        const char16_t* text = FileLockText(file, &bytes);
        if (text) {
            // The size comes in bytes. The division drops an odd last byte, so Parse sees whole
            // characters only.
            Parse(text, bytes / sizeof(char16_t));
            FileUnlock(file, text);
        }
        HandleRelease(file);
    }
    // Emptying the list is what makes each file parse once. Left in place, the released handles
    // would be used again at the next access.
    m_pending.SetCountLower(0);
}

void CProfile::Parse(const char16_t* text, uint32_t chars) {
    // A file without the mark adds nothing to the profile, and files parsed before and after it
    // still count.
    if (!chars || text[0] != 0xFEFF) {
        LogMsg(2, "Profile: Invalid unicode file");
        return;
    }
    enum { BETWEEN_LINES, COMMENT, SECTION, KEY, VALUE } state = BETWEEN_LINES;
    CProfText sectionName, keyName, value;
    uint32_t trailing = 0;   // blanks at the end of the key name or value being read
    uint32_t valueIndex = 0;
    // A value is left only while this is false, since line ends and comments are ignored inside
    // quotes. Each new value therefore starts unquoted.
    bool quoted = false;
    CProfSection* section = nullptr;   // created with the first key or header
    CProfKey* key = nullptr;

    // Drops the unquoted blanks after the value. For "k = v0, v1 ;c" the second value is read as
    // "v1 " with trailing 1 and stored as "v1" at index 1.
    auto storeValue = [&] {
        value.Cut(trailing);
        SetValue(key, value.Str(), valueIndex);
    };

    // The text may hold no terminator, or one before its end: both end the parse.
    uint32_t i = 1;
    for (; i < chars && text[i]; ++i) {
        char16_t ch = text[i];
        // Looks at the previous character, so "a;b" is one value while "a ;b" is the value "a" and
        // a comment. The test for i == 1 accepts a comment at the very start, where the previous
        // character is the mark.
        bool commentStart = ch == u';' && (i == 1 || ProfileIsBlank(text[i - 1]));
        bool lineEnd = ch == u'\r' || ch == u'\n';
        switch (state) {
            case BETWEEN_LINES:
                if (commentStart) {
                    state = COMMENT;
                } else if (ch == u'[') {
                    sectionName.Clear();
                    section = nullptr;
                    state = SECTION;
                } else if (!ProfileIsBlank(ch)) {
                    keyName.Clear();
                    // This character is already the first of the key name, so it must be kept
                    // here; the KEY state sees only those after it.
                    keyName.Add(ch);
                    trailing = 0;
                    state = KEY;
                }
                break;
            case COMMENT:
                if (lineEnd)
                    state = BETWEEN_LINES;
                break;
            case SECTION:
                // A header left open at the end of its line still names a section. Blanks and ';'
                // inside the brackets are part of the name, which is not trimmed.
                if (ch == u']' || lineEnd) {
                    section = GetSection(sectionName.Str());
                    state = BETWEEN_LINES;
                } else {
                    sectionName.Add(ch);
                }
                break;
            case KEY:
                if (commentStart || lineEnd || ch == u'=') {
                    keyName.Cut(trailing);
                    // Reached without a section only for keys above the first header. sectionName
                    // is still empty then, so they go into the section with the empty name, which
                    // is saved as "[]" and reads back the same.
                    if (!section)
                        section = GetSection(sectionName.Str());
                    // The key is created even when no '=' follows, so a bare name on a line
                    // becomes a key without values.
                    key = GetKey(section, keyName.Str());
                    if (ch == u'=') {
                        value.Clear();
                        trailing = 0;
                        valueIndex = 0;
                        state = VALUE;
                    } else {
                        state = commentStart ? COMMENT : BETWEEN_LINES;
                    }
                } else {
                    keyName.Add(ch);
                    // Counts the run of blanks at the end and starts over at other characters. "my
                    // key =" gives "my key": the inner blank is reset by 'k', the last one is cut.
                    trailing = ProfileIsBlank(ch) ? trailing + 1 : 0;
                }
                break;
            case VALUE:
                if (ch == u'"') {
                    quoted = !quoted;
                } else if (quoted) {
                    // Inside quotes a CR LF pair is stored as LF alone, so a value can span lines.
                    // Clearing trailing protects quoted blanks at the end from the cut in
                    // storeValue.
                    if (ch != u'\r') {
                        value.Add(ch);
                        trailing = 0;
                    }
                } else if (commentStart || lineEnd) {
                    // An empty last value isn't stored. "k=" leaves values from an earlier file
                    // untouched, and "k=a," sets index 0 only.
                    if (value.Count())
                        storeValue();
                    state = commentStart ? COMMENT : BETWEEN_LINES;
                } else if (ch == u',') {
                    // Before a comma even an empty value is stored, so that positions hold: "k=,b"
                    // puts an empty string at index 0 and "b" at index 1.
                    storeValue();
                    value.Clear();
                    trailing = 0;
                    ++valueIndex;
                } else if (ProfileIsBlank(ch)) {
                    // Blanks ahead of the value are skipped. Later ones are kept for now, because
                    // more text may follow and make them part of the value.
                    if (value.Count()) {
                        value.Add(ch);
                        ++trailing;
                    }
                } else {
                    value.Add(ch);
                    trailing = 0;
                }
                break;
        }
    }
    // The text's end keeps what was read as it stands, trailing blanks included.
    if (quoted)
        LogMsg(1, "Profile: quoted value runs to the end of the file");
    if (state == SECTION) {
        GetSection(sectionName.Str());
    } else if (state == KEY) {
        if (!section)
            section = GetSection(sectionName.Str());
        GetKey(section, keyName.Str());
    } else if (state == VALUE && value.Count()) {
        // Bypasses storeValue, so nothing is cut here. As at a line end, an empty value is not
        // stored.
        SetValue(key, value.Str(), valueIndex);
    }
}

// The common entry for access to the content: it parses waiting files first, so callers never see
// a profile that lags behind its added files. The cast makes a handle of another kind fail the
// assertion.
static CProfile* ProfileGet(HProfile handle) {
    ASSERT(handle);
    auto* profile = dynamic_cast<CProfile*>(HandleGet(handle, 0));
    ASSERT(profile);
    if (profile->m_pending.Count())
        profile->ParsePending();
    return profile;
}

HProfile ProfileCreate() {
    return HandleCreate(new CProfile, "HProfile", 0);
}

// Fetches the profile without ProfileGet, which would parse the files already waiting. A return of
// 1 says nothing about the content: a missing mark shows up only as a log line at the next access.
int ProfileAddFile(HProfile handle, const char16_t* path) {
    ASSERT(handle);
    ASSERT(path);
    auto* profile = dynamic_cast<CProfile*>(HandleGet(handle, 0));
    ASSERT(profile);
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return 0;
    profile->m_pending.Add(file);
    return 1;
}

// The stored value, or null when it is missing or empty.
static const char16_t* ProfileFindValue(HProfile handle, const char16_t* sectionStr,
                                        const char16_t* keyStr, uint32_t index) {
    CProfile* profile = ProfileGet(handle);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    CProfSection* section = profile->FindSection(sectionStr);
    if (!section)
        return nullptr;
    // Searches without creating, so asking for an unknown key doesn't leave it behind in a later
    // save.
    CProfKey* key = section->m_keys.Find(THashKeyStr(keyStr));
    if (!key || index >= key->m_values.Count())
        return nullptr;
    const char16_t* value = key->m_values[index];
    return value && value[0] ? value : nullptr;
}

const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr,
                                 const char16_t* keyStr, const char16_t* defaultStr,
                                 uint32_t index) {
    const char16_t* value = ProfileFindValue(profile, sectionStr, keyStr, index);
    return value ? value : defaultStr;
}

// False (logged) when no number starts the value; a number followed by more text is logged too.
static bool ProfileCheckNumber(const char16_t* sectionStr, const char16_t* keyStr,
                               const char16_t* value, const char16_t* end,
                               const char16_t* typeWord) {
    if (end == value) {
        LogMsgW(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", sectionStr, keyStr, value,
                typeWord);
        return false;
    }
    // Whitespace after the number passes silently. Other text is reported once and the number
    // still counts: "12 abc" logs at 'a' and yields 12, while "abc" fails the test above and
    // yields the default.
    for (; *end; ++end) {
        if (!((*end >= 9 && *end <= 13) || *end == u' ')) {
            LogMsgW(1,
                    u"The profile string [%s]:%s:'%s' contains trailing non-whitespace "
                    u"characters.",
                    sectionStr, keyStr, value);
            break;
        }
    }
    return true;
}

int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, uint32_t index) {
    const char16_t* value = ProfileFindValue(profile, sectionStr, keyStr, index);
    if (!value)
        return defaultValue;
    const char16_t* end = nullptr;
    int32_t result = StrToInt(value, &end, 0);
    return ProfileCheckNumber(sectionStr, keyStr, value, end, u"integer") ? result : defaultValue;
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, uint32_t index) {
    const char16_t* value = ProfileFindValue(profile, sectionStr, keyStr, index);
    if (!value)
        return defaultValue;
    const char16_t* end = nullptr;
    uint32_t result = StrToUnsigned(value, &end, 0);
    return ProfileCheckNumber(sectionStr, keyStr, value, end, u"unsigned integer") ? result
                                                                                   : defaultValue;
}

float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, uint32_t index) {
    const char16_t* value = ProfileFindValue(profile, sectionStr, keyStr, index);
    if (!value)
        return defaultValue;
    // The number's characters are all ASCII: anything else stops the parse where it stands.
    uint32_t chars = StrLen(value);
    TArray<char> narrow;
    narrow.SetCount(chars + 1);
    // Replaces characters one for one, so an offset in the narrow copy is the same offset in the
    // value.
    for (uint32_t i = 0; i < chars; ++i)
        narrow[i] = value[i] < 0x80 ? char(value[i]) : '\x7F';
    narrow[chars] = 0;
    const char* end = nullptr;
    float result = StrToFloatA(narrow.Ptr(), &end);
    // Carries the stop position back to the wide string for the shared check. For "1.5x" the parse
    // stops at offset 3, and 'x' is logged as trailing text. A null end becomes offset 0, which
    // counts as no number.
    const char16_t* wideEnd = value + (end ? end - narrow.Ptr() : 0);
    return ProfileCheckNumber(sectionStr, keyStr, value, wideEnd, u"float") ? result : defaultValue;
}

void ProfileSetString(HProfile handle, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valueStr, uint32_t index) {
    // Waiting files are parsed before the value is set, so a file added earlier can't overwrite it
    // afterwards. A file added later still can.
    CProfile* profile = ProfileGet(handle);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valueStr);
    CProfKey* key = CProfile::GetKey(profile->GetSection(sectionStr), keyStr);
    CProfile::SetValue(key, valueStr, index);
}

void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                        uint32_t value, uint32_t index) {
    // The longest result, 4294967295, takes ten digits and a terminator.
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

HProfSectionEnum ProfileEnumSections(HProfile handle) {
    CProfile* profile = ProfileGet(handle);
    return HandleCreate(new CProfSectionEnum(profile), "HProfSectionEnum", 0);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    ASSERT(handle);
    auto* sectionEnum = dynamic_cast<CProfSectionEnum*>(HandleGet(handle, 0));
    ASSERT(sectionEnum);
    CProfSection* section = sectionEnum->m_next;
    if (!section)
        return nullptr;
    // Steps on before returning. Once the last section has been handed out m_next is null, and
    // sections added after that are not listed by this enumerator.
    sectionEnum->m_next = sectionEnum->m_profile->m_sections.Next(section);
    return section->GetString();
}

HProfKeyEnum ProfileEnumKeys(HProfile handle, const char16_t* sectionStr) {
    CProfile* profile = ProfileGet(handle);
    ASSERT(sectionStr);
    return HandleCreate(new CProfKeyEnum(profile, profile->FindSection(sectionStr)), "HProfKeyEnum",
                        0);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    ASSERT(handle);
    auto* keyEnum = dynamic_cast<CProfKeyEnum*>(HandleGet(handle, 0));
    ASSERT(keyEnum);
    CProfKey* key = keyEnum->m_next;
    if (!key)
        return nullptr;
    // m_section can't be null here, since m_next is set only when there is a section.
    keyEnum->m_next = keyEnum->m_section->m_keys.Next(key);
    return key->GetString();
}

static void ProfileAppend(TArray<char16_t>* text, const char16_t* str) {
    text->Append(str, StrLen(str));
}

// Quotes turn off commas, comments and blank trimming on reading, so a value with any of them
// is written inside quotes. Quotes inside a value cannot be written: the reader never stores
// them.
static bool ProfileNeedsQuotes(const char16_t* value) {
    if (!value[0])
        return false;
    // The empty string has returned already; its length minus one would wrap. Blanks matter only
    // at the two ends, so "a b" is written without quotes.
    uint32_t last = StrLen(value) - 1;
    if (ProfileIsBlank(value[0]) || ProfileIsBlank(value[last]))
        return true;
    for (const char16_t* ch = value; *ch; ++ch) {
        if (*ch == u',' || *ch == u';' || *ch == u'\r' || *ch == u'\n')
            return true;
    }
    return false;
}

int ProfileSave(HProfile handle, const char16_t* path) {
    // Must come before the file is opened for writing. A waiting file may be the very one at this
    // path, and its content has to be read before it is replaced.
    CProfile* profile = ProfileGet(handle);
    ASSERT(path);
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return 0;
    TArray<char16_t> text{65536};
    text.Reserve(65536);
    // Parse rejects a text that doesn't begin with this mark.
    text.Add(0xFEFF);
    for (CProfSection* section = profile->m_sections.Head(); section;
         section = profile->m_sections.Next(section)) {
        text.Add(u'[');
        ProfileAppend(&text, section->GetString());
        ProfileAppend(&text, u"]\r\n");
        for (CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            ProfileAppend(&text, key->GetString());
            text.Add(u'=');
            for (uint32_t index = 0; index < key->m_values.Count(); ++index) {
                if (index)
                    text.Add(u',');
                // Unset slots are written as empty so the later ones keep their index: a key with
                // only index 2 set to "x" becomes "key=,,x". Read back, the first two are empty
                // strings, which the getters also treat as missing.
                const char16_t* value = key->m_values[index] ? key->m_values[index] : u"";
                bool quote = ProfileNeedsQuotes(value);
                if (quote)
                    text.Add(u'"');
                ProfileAppend(&text, value);
                if (quote)
                    text.Add(u'"');
            }
            ProfileAppend(&text, u"\r\n");
        }
        ProfileAppend(&text, u"\r\n");
    }
    // Computed in 64 bits because 0x80000000 characters would come to 0 bytes in 32. A text too
    // large for one write makes the save return 0.
    uint64_t bytes = uint64_t(text.Count()) * sizeof(char16_t);
    bool written = bytes <= UINT32_MAX && FileWrite(file, text.Ptr(), uint32_t(bytes));
    HandleRelease(file);
    return written ? 1 : 0;
}
