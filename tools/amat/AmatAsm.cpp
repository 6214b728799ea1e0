// The 1.x token assembler. Token layout: an instruction token is the opcode (bit 30 co-issue);
// a parameter token carries bit 31, the register number in bits 0-10 and its type in bits 28-30
// and 11-12; a destination adds its write mask (16-19), saturate (20) and shift (24-27); a source
// its swizzle (16-23) and modifier (24-27).
#include "tools/amat/AmatAsm.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>

namespace {

// One row per mnemonic that fits the general form: a destination, then sources operands. The count
// leaves the destination out, so mad with 3 sources is written with four operands.
struct CAmatOp {
    const char* name;
    uint32_t opcode;
    uint32_t sources;
};

const CAmatOp s_amatOps[] = {
    {"nop", 0, 0},         {"mov", 1, 1},           {"add", 2, 2},      {"sub", 3, 2},
    {"mad", 4, 3},         {"mul", 5, 2},           {"rcp", 6, 1},      {"rsq", 7, 1},
    {"dp3", 8, 2},         {"dp4", 9, 2},           {"min", 10, 2},     {"max", 11, 2},
    {"slt", 12, 2},        {"sge", 13, 2},          {"exp", 14, 1},     {"log", 15, 1},
    {"lit", 16, 1},        {"dst", 17, 2},          {"lrp", 18, 3},     {"frc", 19, 1},
    {"m4x4", 20, 2},       {"m4x3", 21, 2},         {"m3x4", 22, 2},    {"m3x3", 23, 2},
    {"m3x2", 24, 2},       {"texcoord", 64, 0},     {"texkill", 65, 0}, {"tex", 66, 0},
    {"expp", 78, 1},       {"logp", 79, 1},         {"cnd", 80, 3},     {"texbem", 67, 1},
    {"texm3x3pad", 73, 1}, {"texm3x3vspec", 77, 1},
};

// The position of a name is the usage code written into the dcl token, so texcoord must stay at 5
// and color at 10. Reordering or inserting entries changes the assembled output.
const char* const s_amatUsages[] = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample"};

// dcl and def are missing from the opcode table because their tokens after the opcode do not
// follow the destination and sources pattern; AmatStatement builds them by hand.
constexpr uint32_t AMAT_OP_DCL = 31;
constexpr uint32_t AMAT_OP_DEF = 81;
constexpr uint32_t AMAT_COISSUE = 0x40000000;
constexpr uint32_t AMAT_PARAMETER = 0x80000000;

enum : uint32_t {
    AMAT_REG_TEMP = 0,
    AMAT_REG_INPUT = 1,
    AMAT_REG_CONST = 2,
    AMAT_REG_TEXTURE = 3,   // also the address register of vertex shaders
    AMAT_REG_RASTOUT = 4,
    AMAT_REG_ATTROUT = 5,
    AMAT_REG_TEXCRDOUT = 6,
};

std::string AmatTrim(const std::string& text) {
    size_t first = 0, last = text.size();
    // The cast keeps a char above 127 from reaching isspace as a negative int, which is undefined.
    while (first < last && std::isspace(uint8_t(text[first])))
        ++first;
    while (last > first && std::isspace(uint8_t(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Reads decimal digits from *at and moves *at past them. It answers false if there was no digit.
// At most four are taken, so the value cannot overflow; a fifth stays in the text, and the callers
// reject it as something they did not expect there.
bool AmatNumber(const std::string& text, size_t* at, uint32_t* value) {
    size_t start = *at;
    uint32_t v = 0;
    while (*at < text.size() && std::isdigit(uint8_t(text[*at])) && *at - start < 4)
        v = v * 10 + uint32_t(text[(*at)++] - '0');
    *value = v;
    return *at > start;
}

// The register at the start of text; *at moves past it.
bool AmatRegister(const std::string& text, size_t* at, uint32_t* token) {
    struct Named {
        const char* prefix;
        uint32_t type;
        int32_t index;   // -1: a number follows
    };
    // No prefix here is the beginning of another, so the first match settles the register and the
    // loop can give up on a bad number without trying later rows. Keep that true when adding one.
    // Both t and a map to type 3, so t0 and a0 give the same token, and only the kind of shader
    // tells them apart.
    static const Named s_named[] = {
        {"oPos", AMAT_REG_RASTOUT, 0},  {"oFog", AMAT_REG_RASTOUT, 1},
        {"oPts", AMAT_REG_RASTOUT, 2},  {"oD", AMAT_REG_ATTROUT, -1},
        {"oT", AMAT_REG_TEXCRDOUT, -1}, {"r", AMAT_REG_TEMP, -1},
        {"v", AMAT_REG_INPUT, -1},      {"c", AMAT_REG_CONST, -1},
        {"t", AMAT_REG_TEXTURE, -1},    {"a", AMAT_REG_TEXTURE, -1},
    };
    for (const Named& named : s_named) {
        size_t length = strlen(named.prefix);
        if (text.compare(*at, length, named.prefix))
            continue;
        size_t cursor = *at + length;
        // For numbered registers this is briefly 0xFFFFFFFF; AmatNumber replaces it before the
        // range test below.
        uint32_t index = uint32_t(named.index);
        if (named.index < 0 && !AmatNumber(text, &cursor, &index))
            return false;
        // The index has 11 bits in the token, and a larger one would spill into the type bits
        // above it. For c12 the token becomes 0x80000000 | 2 << 28 | 12 = 0xA000000C.
        if (index > 0x7FF)
            return false;
        *at = cursor;
        *token = AMAT_PARAMETER | (named.type & 7) << 28 | (named.type & 0x18) << 8 | index;
        return true;
    }
    return false;
}

// strchr also finds the terminating zero of its string, so the letter itself is tested too;
// otherwise a zero character would pass as a component.
bool AmatComponent(char letter, uint32_t* component) {
    const char* xyzw = strchr("xyzw", letter);
    const char* rgba = strchr("rgba", letter);
    if (letter && xyzw)
        *component = uint32_t(xyzw - "xyzw");
    else if (letter && rgba)
        *component = uint32_t(rgba - "rgba");
    else
        return false;
    return true;
}

// Register plus optional mask, with the instruction's saturate and shift bits merged in by the
// caller's modifiers. Without a mask all four components are written. For r2.xz with x2 the mask
// is 1 | 4 = 5 and the token is 0x81050002. A lone dot at the end is refused.
bool AmatDest(const std::string& text, uint32_t modifiers, uint32_t* token) {
    size_t at = 0;
    if (!AmatRegister(text, &at, token))
        return false;
    uint32_t mask = 0xF;
    if (at < text.size()) {
        if (text[at++] != '.' || at == text.size())
            return false;
        mask = 0;
        int32_t previous = -1;
        for (; at < text.size(); ++at) {
            uint32_t component;
            if (!AmatComponent(text[at], &component) || int32_t(component) <= previous)
                return false;   // a mask names its components once, in order
            previous = int32_t(component);
            mask |= 1u << component;
        }
    }
    *token |= mask << 16 | modifiers;
    return true;
}

// Parses an optional "1-" or "-", the register, then at most one swizzle and one suffix such as
// _bx2, in either order: r0_bx2.a and r0.a_bx2 give the same token.
bool AmatSource(const std::string& text, uint32_t* token) {
    size_t at = 0;
    uint32_t modifier = 0;
    bool negate = false;
    // "1-" is tested as a modifier of its own, and since it fills the single modifier field, a
    // later suffix is refused.
    if (!text.compare(0, 2, "1-")) {
        modifier = 6;
        at = 2;
    } else if (!text.empty() && text[0] == '-') {
        negate = true;
        at = 1;
    }
    if (!AmatRegister(text, &at, token))
        return false;
    // The identity swizzle, two bits per component with x lowest: 0, 1, 2, 3 packs to 0xE4.
    uint32_t swizzle = 0xE4;
    bool swizzled = false;
    while (at < text.size()) {
        if (text[at] == '.' && !swizzled) {
            uint32_t components[4] = {};
            uint32_t count = 0;
            // The count runs to 5 so that a fifth letter enters the body and fails there, rather
            // than being left over for the outer loop.
            for (++at; at < text.size() && text[at] != '_' && count < 5; ++at, ++count) {
                if (count == 4 || !AmatComponent(text[at], &components[count]))
                    return false;
            }
            if (!count)
                return false;
            swizzle = 0;
            // A short swizzle repeats its last component: .xy becomes x, y, y, y, which is 0x54,
            // and .w becomes 0xFF.
            for (uint32_t c = 0; c < 4; ++c)
                swizzle |= components[c < count ? c : count - 1] << (2 * c);
            swizzled = true;
        } else if (text[at] == '_' && !modifier) {
            size_t end = text.find('.', at);
            // The suffix name ends at a following dot or at the end of the text, so a second
            // suffix becomes part of the name and matches nothing.
            std::string name = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            modifier = name == "bias" ? 2 : name == "bx2" ? 4 : name == "x2" ? 7 : 0;
            if (!modifier)
                return false;
            at += 1 + name.size();
        } else {
            return false;
        }
    }
    // Applied last because the suffix comes after the register. For -r1_bx2 the modifier goes from
    // 4 to 5 and the token is 0x85E40001.
    if (negate) {
        // Negation of a modified source has its own code.
        modifier = modifier == 0 ? 1 : modifier == 2 ? 3 : modifier == 4 ? 5 : 8;
    }
    *token |= swizzle << 16 | modifier << 24;
    return true;
}

bool AmatFloat(const std::string& text, uint32_t* bits) {
    // With empty text strtof would stop at the terminator and look like a full parse, so this case
    // is refused first. Any characters left after the number are refused below.
    if (text.empty())
        return false;
    char* end = nullptr;
    float value = strtof(text.c_str(), &end);
    if (*end)
        return false;
    memcpy(bits, &value, 4);
    return true;
}

std::vector<std::string> AmatOperands(const std::string& text) {
    std::vector<std::string> operands;
    std::string rest = AmatTrim(text);
    if (rest.empty())
        return operands;
    size_t start = 0;
    for (;;) {
        size_t comma = rest.find(',', start);
        // At the last operand comma is npos, and the huge count that results is cut by substr to
        // the rest of the text. Doubled or trailing commas produce empty operands, which
        // AmatStatement reports.
        operands.push_back(AmatTrim(rest.substr(start, comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return operands;
}

// One statement after the version; empty error on success.
std::string AmatStatement(const std::string& statement, bool vertex,
                          std::vector<uint32_t>* tokens) {
    std::string text = statement;
    uint32_t coissue = 0;
    // The caller passes trimmed text that is not empty. Tokens are appended as operands are
    // parsed, so an error can leave half an instruction behind, which AmatAssemble clears.
    if (text[0] == '+') {
        if (vertex)
            return "co-issue in a vertex shader";
        coissue = AMAT_COISSUE;
        text = AmatTrim(text.substr(1));
    }
    size_t space = text.find_first_of(" \t");
    std::string head = text.substr(0, space);
    std::vector<std::string> operands =
        AmatOperands(space == std::string::npos ? "" : text.substr(space));
    for (const std::string& operand : operands) {
        if (operand.empty())
            return "an empty operand";
    }
    // Tested before the general path, which would take the part after the underscore for a
    // modifier.
    if (!head.compare(0, 4, "dcl_")) {
        if (!vertex || coissue)
            return "dcl outside a vertex shader";
        std::string usage = head.substr(4);
        uint32_t index = 0;
        // The usage is split at its first digit: texcoord1 becomes texcoord with index 1, and the
        // token is 0x80010005. No digits mean index 0.
        size_t digits = usage.find_first_of("0123456789");
        if (digits != std::string::npos) {
            size_t at = digits;
            if (!AmatNumber(usage, &at, &index) || at != usage.size() || index > 15)
                return "a bad usage index";
            usage.resize(digits);
        }
        uint32_t code = 0;
        while (code < std::size(s_amatUsages) && usage != s_amatUsages[code])
            ++code;
        if (code == std::size(s_amatUsages))
            return "an unknown usage '" + usage + "'";
        uint32_t dest = 0;
        if (operands.size() != 1 || !AmatDest(operands[0], 0, &dest))
            return "dcl takes one register";
        tokens->insert(tokens->end(), {AMAT_OP_DCL, AMAT_PARAMETER | code | index << 16, dest});
        return "";
    }
    if (head == "def") {
        uint32_t dest = 0;
        // The operand count is tested first, so operands[0] exists when it is read. The mask must
        // be full because def always carries four values, written below as raw float bits.
        if (coissue || operands.size() != 5 || !AmatDest(operands[0], 0, &dest) ||
            (dest >> 28 & 7) != AMAT_REG_CONST || (dest >> 16 & 0xF) != 0xF)
            return "def takes a constant register and four numbers";
        tokens->insert(tokens->end(), {AMAT_OP_DEF, dest});
        for (uint32_t i = 1; i < 5; ++i) {
            uint32_t bits = 0;
            if (!AmatFloat(operands[i], &bits))
                return "'" + operands[i] + "' is not a number";
            tokens->push_back(bits);
        }
        return "";
    }
    std::string name = head.substr(0, head.find('_'));
    const CAmatOp* op = nullptr;
    for (const CAmatOp& candidate : s_amatOps) {
        if (name == candidate.name)
            op = &candidate;
    }
    if (!op)
        return "an unknown instruction '" + name + "'";
    uint32_t modifiers = 0;
    // Here at rests on the underscore before each modifier. In mul_x2_sat it is 3, then 6, and the
    // collected bits are 1 << 24 | 1 << 20 = 0x01100000.
    for (size_t at = name.size(); at < head.size();) {
        size_t next = head.find('_', at + 1);
        std::string modifier =
            head.substr(at + 1, next == std::string::npos ? next : next - at - 1);
        static const std::pair<const char*, uint32_t> s_modifiers[] = {
            {"sat", 1u << 20}, {"x2", 1u << 24},  {"x4", 2u << 24}, {"x8", 3u << 24},
            {"d2", 15u << 24}, {"d4", 14u << 24}, {"d8", 13u << 24}};
        uint32_t bits = 0;
        for (const auto& [text, value] : s_modifiers) {
            if (modifier == text)
                bits = value;
        }
        // Refuses unknown names, a second sat, and a second shift: all shifts share one four-bit
        // field, so or-ing two would yield a different one.
        if (!bits || (modifiers & bits & 1u << 20) ||
            ((bits & 0x0F000000) && (modifiers & 0x0F000000)))
            return "a bad modifier '" + modifier + "'";
        modifiers |= bits;
        at = next == std::string::npos ? head.size() : next;
    }
    // Only nop has opcode 0 and no destination. tex and texkill have 0 sources in the table
    // because their one register goes in the destination token.
    bool hasDest = op->opcode != 0;
    if (operands.size() != op->sources + (hasDest ? 1 : 0))
        return name + " takes " + std::to_string(op->sources + (hasDest ? 1 : 0)) + " operands";
    tokens->push_back(op->opcode | coissue);
    if (hasDest) {
        uint32_t dest = 0;
        if (!AmatDest(operands[0], modifiers, &dest))
            return "a bad destination '" + operands[0] + "'";
        tokens->push_back(dest);
    } else if (modifiers) {
        return "nop takes no modifier";
    }
    for (uint32_t s = 0; s < op->sources; ++s) {
        uint32_t source = 0;
        if (!AmatSource(operands[1 + s], &source))
            return "a bad source '" + operands[1 + s] + "'";
        tokens->push_back(source);
    }
    return "";
}

}   // namespace

// Turns source text into a token stream: version, statements, end token. Each line holds at most
// one statement; blank and comment lines are skipped but still counted for the message. The first
// problem stops the work and leaves tokens empty, so a caller gets a full shader or nothing. error
// is written only on failure.
bool AmatAssemble(const std::string& source, std::vector<uint32_t>* tokens, std::string* error) {
    tokens->clear();
    std::istringstream lines(source);
    std::string line;
    uint32_t number = 0;
    bool vertex = false;
    while (std::getline(lines, line)) {
        ++number;
        // npos is the largest value, so min picks the earlier comment mark, and with neither
        // present substr keeps the whole line.
        size_t comment = std::min(line.find(';'), line.find("//"));
        std::string statement = AmatTrim(line.substr(0, comment));
        if (statement.empty())
            continue;
        std::string problem;
        // An empty stream means the version is still to come. Later statements only append, so
        // this branch is not taken again once a version is accepted.
        if (tokens->empty()) {
            static const std::pair<const char*, uint32_t> s_versions[] = {
                {"vs_1_0", 0xFFFE0100}, {"vs_1_1", 0xFFFE0101}, {"ps_1_0", 0xFFFF0100},
                {"ps_1_1", 0xFFFF0101}, {"ps_1_2", 0xFFFF0102}, {"ps_1_3", 0xFFFF0103}};
            for (const auto& [name, token] : s_versions) {
                if (statement == name)
                    tokens->push_back(token);
            }
            if (tokens->empty())
                problem = "the first statement is not a version of the 1.x models";
            // The high half of the version token tells the kinds apart: 0xFFFE for vs, 0xFFFF for
            // ps. AmatStatement needs it to allow dcl or co-issue.
            vertex = !tokens->empty() && (tokens->front() >> 16) == 0xFFFE;
        } else {
            problem = AmatStatement(statement, vertex, tokens);
        }
        if (!problem.empty()) {
            *error = "line " + std::to_string(number) + ": " + problem;
            tokens->clear();
            return false;
        }
    }
    // Reached when the source has nothing but blank lines and comments.
    if (tokens->empty()) {
        *error = "no version";
        return false;
    }
    // The end token that closes the stream.
    tokens->push_back(0xFFFF);
    return true;
}
