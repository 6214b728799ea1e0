// The dependency table: one record per base id in a hash table whose full list keeps file order,
// the dependency base ids of all records back to back in one shared array.
//
// Expansion is a depth-first walk with an explicit stack of tagged record pointers:
//  1. An untagged entry asks for the record to be expanded: it goes back on the stack tagged,
//     with its dependencies above it in array order (the last dependency is handled first).
//  2. A tagged entry is emitted: all it needs has been emitted before it.
//  3. A record being expanded (tagged entry still on the stack) that is met again closes a cycle
//     in the table: that visit is skipped, so a bad table cannot make the walk endless.
//  4. A record emitted earlier in the call is skipped whole: its dependencies were emitted too.
#include "net/filecli/FcDep.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Hash.h"
#include "base/rtl/Log.h"

using unsigned_ptr = uintptr_t;
constexpr unsigned_ptr PTRFLAGBIT = 1;   // on a stack entry: emit the record, do not expand it

namespace {

struct LookupFileDepend : THashKeyVal<uint32_t> {
    THashLink link;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depIndex;    // first dependency in the shared array
    uint32_t expanding;   // a tagged entry of this record is on an expansion stack
};

struct SortFileDepend : THashKeyVal<uint32_t> {
    THashLink link;
    uint32_t fileId;
};

using CDepTable = THashTable<LookupFileDepend, THashKeyVal<uint32_t>>;
using CSortTable = THashTable<SortFileDepend, THashKeyVal<uint32_t>>;

struct CDepState {
    std::recursive_mutex lock;   // guards everything below
    // The pool holds the table's records: declared first, it is destroyed after the table.
    CBlockPool pool;
    CDepTable fileDeps{HASH_LINK_OFFSET(LookupFileDepend, link), 0};
    TArray<uint32_t> deps;
};

CDepState& DepState() {
    static CDepState s_state;   // first use, after the static initialisers of every unit
    return s_state;
}

}   // namespace

constexpr uint32_t WORKSET_SLOTS = 65536;

struct FcDepWorkSet {
    TArray<unsigned_ptr> stack;
    CBlockPool pool;
    CSortTable emitted{HASH_LINK_OFFSET(SortFileDepend, link), WORKSET_SLOTS};
};

static uint32_t FcDepWord(const uint8_t* data, uint32_t index) {
    return BytesGetLe32(data + size_t(index) * 4);
}

// Walks an image; visit(fileId, baseId, first dependency word, count) for each good record.
// Returns FCDEP_OK or the error of the first bad record.
template <typename FVisit>
static uint32_t FcDepWalk(uint32_t bytes, const void* data, FVisit visit) {
    const uint8_t* words = static_cast<const uint8_t*>(data);
    if (bytes < 4 || bytes % 4)
        return FCDEP_ERROR_SHORT;
    if (FcDepWord(words, 0))
        return FCDEP_ERROR_HEADER;
    uint32_t count = bytes / 4;
    uint32_t pos = 1;
    while (pos < count) {
        if (count - pos < 2)
            return FCDEP_ERROR_SHORT;
        uint32_t fileId = FcDepWord(words, pos);
        uint32_t baseId = FcDepWord(words, pos + 1);
        if (!fileId)
            return FCDEP_ERROR_FILE_ID;
        if (!baseId)
            return FCDEP_ERROR_BASE_ID;
        uint32_t first = pos + 2;
        uint32_t end = first;
        while (end < count && FcDepWord(words, end))
            ++end;
        if (end == count)
            return FCDEP_ERROR_TERMINATOR;
        visit(fileId, baseId, words + size_t(first) * 4, end - first);
        pos = end + 1;
    }
    return FCDEP_OK;
}

static void FcDepAddLocked(CDepState& state, uint32_t baseId, uint32_t fileId, uint32_t count,
                           const uint8_t* depWords, const uint32_t* deps) {
    auto* dep = static_cast<LookupFileDepend*>(state.pool.Alloc(sizeof(LookupFileDepend), "FcDep"));
    ASSERT(((unsigned_ptr)dep & PTRFLAGBIT) == 0);
    new (dep) LookupFileDepend();
    dep->SetValue(baseId);
    dep->fileId = fileId;
    dep->depCount = count;
    dep->depIndex = state.deps.Count();
    dep->expanding = 0;
    uint32_t* out = state.deps.Grow(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = deps ? deps[i] : FcDepWord(depWords, i);
    state.fileDeps.Add(dep);
}

static void FcDepDelete(CDepState& state, LookupFileDepend* dep) {
    state.fileDeps.Unlink(dep);
    dep->~LookupFileDepend();
    state.pool.Free(dep, sizeof(LookupFileDepend));
}

uint32_t FcDepLoad(uint32_t bytes, const void* data) {
    CDepState& state = DepState();
    std::lock_guard guard(state.lock);
    return FcDepWalk(
        bytes, data,
        [&](uint32_t fileId, uint32_t baseId, const uint8_t* depWords, uint32_t count) {
            // A newer table read over the loaded one names the same base ids again: it wins. The
            // replaced record's dependencies stay unused in the shared array until FcDepFree.
            if (LookupFileDepend* old = state.fileDeps.Find(THashKeyVal<uint32_t>(baseId)))
                FcDepDelete(state, old);
            FcDepAddLocked(state, baseId, fileId, count, depWords, nullptr);
        });
}

void FcDepAdd(uint32_t baseId, uint32_t fileId, uint32_t count, const uint32_t* dependencies) {
    CDepState& state = DepState();
    std::lock_guard guard(state.lock);
    CDepTable& s_fileDeps = state.fileDeps;   // the name the assertion text gives the table
    ASSERT(!s_fileDeps.Find(THashKeyVal<unsigned>(baseId)));
    ASSERT(!count || dependencies);
    FcDepAddLocked(state, baseId, fileId, count, nullptr, dependencies);
}

static void FcDepEmit(FcDepWorkSet* work, const LookupFileDepend* dep) {
    uint32_t baseId = dep->GetValue();
    if (work->emitted.Find(THashKeyVal<uint32_t>(baseId)))
        return;
    auto* node =
        static_cast<SortFileDepend*>(work->pool.Alloc(sizeof(SortFileDepend), "FcDepSort"));
    new (node) SortFileDepend();
    node->SetValue(baseId);
    node->fileId = dep->fileId;
    work->emitted.Add(node);
}

void FcDepExpand(TArray<FcDepPair>* list, FcDepWorkSet** workSet, bool noDependencies) {
    ASSERT(list);
    ASSERT(workSet);
    CDepState& state = DepState();
    std::lock_guard guard(state.lock);
    if (!*workSet)
        *workSet = new FcDepWorkSet();
    FcDepWorkSet* work = *workSet;
    ASSERT(!work->emitted.Head());
    ASSERT(!work->stack.Count());

    for (uint32_t i = list->Count(); i-- > 0;) {
        LookupFileDepend* dep = state.fileDeps.Find(THashKeyVal<uint32_t>((*list)[i].baseId));
        if (dep)
            work->stack.Add(unsigned_ptr(dep) | (noDependencies ? PTRFLAGBIT : 0));
    }

    while (work->stack.Count()) {
        unsigned_ptr entry = work->stack.Pop();
        auto* dep = reinterpret_cast<LookupFileDepend*>(entry & ~PTRFLAGBIT);
        if (entry & PTRFLAGBIT) {
            if (!noDependencies)
                dep->expanding = 0;
            FcDepEmit(work, dep);
            continue;
        }
        if (dep->expanding)
            continue;   // a cycle in the table: this record is already being expanded
        if (work->emitted.Find(THashKeyVal<uint32_t>(dep->GetValue())))
            continue;
        if (!dep->depCount) {
            FcDepEmit(work, dep);
            continue;
        }
        dep->expanding = 1;
        work->stack.Add(entry | PTRFLAGBIT);
        for (uint32_t i = 0; i < dep->depCount; ++i) {
            uint32_t depBaseId = state.deps[dep->depIndex + i];
            LookupFileDepend* need = state.fileDeps.Find(THashKeyVal<uint32_t>(depBaseId));
            if (!need) {
                // The table comes from the servers: a dangling name is theirs to fix, and ending
                // the program here would end every later start the same way.
                LogMsg(2, "FcDep (%#x, %#x:%#x): dependency missing from the table", depBaseId,
                       dep->fileId, dep->GetValue());
                continue;
            }
            work->stack.Add(unsigned_ptr(need));
        }
    }

    list->SetCount(0);
    while (SortFileDepend* node = work->emitted.Head()) {
        list->Add(FcDepPair{node->fileId, node->GetValue()});
        work->emitted.Unlink(node);
        node->~SortFileDepend();
        work->pool.Free(node, sizeof(SortFileDepend));
    }
}

void FcDepFreeWorkSet(FcDepWorkSet* workSet) {
    if (!workSet)
        return;
    ASSERT(!workSet->emitted.Head());
    delete workSet;
}

void FcDepListAll(TArray<FcDepPair>* list) {
    ASSERT(list);
    CDepState& state = DepState();
    std::lock_guard guard(state.lock);
    for (LookupFileDepend* dep = state.fileDeps.Head(); dep; dep = state.fileDeps.Next(dep))
        list->Add(FcDepPair{dep->fileId, dep->GetValue()});
}

uint32_t FcDepListImage(uint32_t bytes, const void* data, TArray<FcDepPair>* list) {
    ASSERT(list);
    return FcDepWalk(bytes, data, [&](uint32_t fileId, uint32_t baseId, const uint8_t*, uint32_t) {
        list->Add(FcDepPair{fileId, baseId});
    });
}

void FcDepParse(uint32_t bytes, const void* data, TArray<FcDepPair>* list) {
    uint32_t error = FcDepListImage(bytes, data, list);
    // The stored table was checked when it arrived; a bad one here means the archive is damaged.
    // The line number slot carries which check failed.
    if (error)
        ErrAssertFailed("FcDep2", __FILE__, int(256 - error));
}

void FcDepFree() {
    CDepState& state = DepState();
    std::lock_guard guard(state.lock);
    while (LookupFileDepend* dep = state.fileDeps.Head())
        FcDepDelete(state, dep);
    state.deps.SetCount(0);
}
