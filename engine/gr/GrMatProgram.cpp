// Material programs (opaque device program code with the names of the constants it reads), shared
// by content, and the process-wide ids of named shader constants.
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrMaterial.h"

namespace {

// The names a program reads, in the caller's order; shared by content.
class CIGrConstantList : public CRefObject {
public:
    // The list owns its names as copies made with StrDupA, so the caller's strings are not needed
    // once the program has been created.
    ~CIGrConstantList() override {
        for (char* name : m_names)
            MemFree(name);
    }
    // Worked out once by GrMaterialProgramCreate from the names; changing m_names afterwards would
    // leave the list filed under a stale hash.
    uint32_t Hash() const { return m_hash; }
    // Order counts as well as content: the same names in another order make a different list.
    bool operator==(const CIGrConstantList& other) const {
        if (m_names.size() != other.m_names.size())
            return false;
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (StrCmpA(m_names[i], other.m_names[i]))
                return false;
        }
        return true;
    }

    std::vector<char*> m_names;
    uint32_t m_hash = 0;
    THashLink m_hashLink;
    bool m_inTable = false;
};

// One per distinct name, for the life of the process.
struct CIGrNamedConstant {
    uint32_t Hash() const { return StrHashA(m_name); }
    bool operator==(const CIGrNamedConstant& other) const { return !StrCmpA(m_name, other.m_name); }

    const char* m_name = nullptr;
    uint32_t m_id = 0;
    // The smallest register count given for this name so far.
    uint32_t m_registers = 0;
    THashLink m_hashLink;
};

struct CGrProgramTables {
    THashTable<CIGrConstantList, CIGrConstantList> m_lists{
        HASH_LINK_OFFSET(CIGrConstantList, m_hashLink), 64};
    THashTable<CIGrMaterialProgram, CIGrMaterialProgram> m_programs{
        HASH_LINK_OFFSET(CIGrMaterialProgram, m_hashLink), 64};
    THashTable<CIGrNamedConstant, CIGrNamedConstant> m_constants{
        HASH_LINK_OFFSET(CIGrNamedConstant, m_hashLink), 64};
    // Ids are dense and start at 0, in order of first registration.
    uint32_t m_nextConstantId = 0;
};

}   // namespace

// Created on the first call and never deleted, so the tables can be used during static
// construction and destruction too.
static CGrProgramTables& IGrProgramTables() {
    static CGrProgramTables* s_tables = new CGrProgramTables;
    return *s_tables;
}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    if (m_constants)
        m_constants->DecRef();
}

// The kind is folded in after the code bytes, because operator== treats equal code of two kinds as
// two programs.
uint32_t CIGrMaterialProgram::Hash() const {
    uint32_t h = HashData(m_code.data(), m_code.size());
    return GrHashStep(h, &m_kind, sizeof(m_kind));
}

// The constant names take no part: equal code of the same kind is one program, whatever names come
// with it.
bool CIGrMaterialProgram::operator==(const CIGrMaterialProgram& other) const {
    return m_kind == other.m_kind && m_code == other.m_code;
}

HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const constants[]) {
    // The names array may be null only when the count is 0.
    if (!ASSERT_CHECK(size) || !ASSERT_CHECK(data) || !ASSERT_CHECK(!constantCount || constants))
        return nullptr;
    ASSERT(PropIsInteractive());
    CGrProgramTables& tables = IGrProgramTables();

    CIGrConstantList* list = nullptr;
    if (constantCount) {
        list = new CIGrConstantList;
        uint32_t hash = HASH_SEED;
        for (uint32_t i = 0; i < constantCount; ++i) {
            list->m_names.push_back(StrDupA(constants[i]));
            // Names are hashed end to end without a separator, so "ab", "c" and "a", "bc" get the
            // same hash; the compare name by name in operator== keeps such lists apart.
            hash = GrHashStep(hash, constants[i], strlen(constants[i]));
        }
        list->m_hash = hash;
        if (CIGrConstantList* found = tables.m_lists.Find(*list, hash)) {
            delete list;
            list = found;
        } else {
            tables.m_lists.Add(list, hash);
            list->m_inTable = true;
        }
    }

    auto* program = new CIGrMaterialProgram;
    const auto* code = static_cast<const uint8_t*>(data);
    program->m_code.assign(code, code + size);
    program->m_kind = kind;
    program->m_constants = list;
    // This reference belongs to the program, whose destructor gives it back, also when the
    // candidate is dropped below.
    if (list)
        list->AddRef();
    uint32_t hash = program->Hash();
    if (CIGrMaterialProgram* found = tables.m_programs.Find(*program, hash)) {
        delete program;   // the first program's list stays
        program = found;
    } else {
        tables.m_programs.Add(program, hash);
        program->m_inTable = true;
        // Only a newly added program gets an id; a found one keeps its own. The id type chosen by
        // kind must match the TYPE with which GrProgramGetData resolves the id.
        program->Assign(kind == 0 ? DDI_ID_PROGRAM_DATA_8 : DDI_ID_PROGRAM_DATA_9);
    }
    return HandleCreate(program, "HGrMaterialProgram", GR_MATERIAL_PROGRAM_KEY);
}

// Returns the id of the name, creating the record on first use. Later calls with the same name get
// the same id, even when their register count differs.
uint32_t GrMaterialConstantRegister(const char* name, uint32_t registers) {
    ASSERT(name);
    CGrProgramTables& tables = IGrProgramTables();
    CIGrNamedConstant key;
    // The lookup key only borrows the caller's string; a new record gets its own copy below.
    key.m_name = name;
    if (CIGrNamedConstant* found = tables.m_constants.Find(key, key.Hash())) {
        if (found->m_registers != registers) {
            LogMsg(2, "Constant %s already specified as %u registers not %u.", name,
                   found->m_registers, registers);
            // The smaller count wins: a name registered with 4 registers and then with 2 stays at
            // 2, and a later 3 logs again but changes nothing.
            found->m_registers = std::min(found->m_registers, registers);
        }
        return found->m_id;
    }
    // The record and its name are one allocation, as long-lived as the process.
    size_t chars = strlen(name) + 1;
    void* memory = ::operator new(sizeof(CIGrNamedConstant) + chars);
    auto* constant = new (memory) CIGrNamedConstant;
    // The name starts at the first byte past the record; chars includes the terminating zero, so
    // the copy is a complete string.
    char* copy = reinterpret_cast<char*>(constant + 1);
    memcpy(copy, name, chars);
    constant->m_name = copy;
    constant->m_id = tables.m_nextConstantId++;
    constant->m_registers = registers;
    tables.m_constants.Add(constant, constant->Hash());
    return constant->m_id;
}

// Looking up an unknown name registers it with one register, so this call can create an id.
uint32_t GrMaterialConstantGet(const char* name) {
    return GrMaterialConstantRegister(name, 1);
}

const char* GrMaterialConstantGetName(uint32_t id) {
    CGrProgramTables& tables = IGrProgramTables();
    // The table is keyed by name, so finding an id means walking every constant; an unknown id
    // yields an empty string, not null.
    for (CIGrNamedConstant* c = tables.m_constants.Head(); c; c = tables.m_constants.Next(c)) {
        if (c->m_id == id)
            return c->m_name;
    }
    return "";
}

// The returned pointers lead into the program and its list, so they hold only as long as the
// program does. A program without names reports a count of 0 and a null array.
template <uint32_t TYPE>
void GrProgramGetData(uint32_t programId, uint32_t* size, const void** code,
                      uint32_t* constantCount, const char* const** constantNames) {
    auto* program = static_cast<CIGrMaterialProgram*>(GrIdResolve(TYPE, programId));
    *size = uint32_t(program->m_code.size());
    *code = program->m_code.data();
    auto* list = static_cast<CIGrConstantList*>(program->m_constants);
    *constantCount = list ? uint32_t(list->m_names.size()) : 0;
    *constantNames = list ? list->m_names.data() : nullptr;
}

template void GrProgramGetData<DDI_ID_PROGRAM_DATA_8>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                      const char* const**);
template void GrProgramGetData<DDI_ID_PROGRAM_DATA_9>(uint32_t, uint32_t*, const void**, uint32_t*,
                                                      const char* const**);
