/*
 * Keeps fixed-size items sorted in a B-tree whose nodes hold only pointers, while the item bytes
 * sit in a block pool. An insertion descends to a leaf and hands splits back up; a removal
 * descends the same way and repairs underfull nodes as the recursion returns, so all leaves stay
 * at one depth. Items are copied once and only their pointers move between nodes, so a stored item
 * keeps its address until it is removed or the tree is cleared. The backward iterator keeps raw
 * node pointers on its own stack, and its attachment count makes Insert, Remove and Clear assert.
 */
#include "base/rtl/BTree.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

namespace {

constexpr const char* BTREE_SPARE = "BTreeSpare";

// Each block starts with a pointer to the previous block; elements hold the free-list link in
// their first bytes, so they are at least a pointer wide.
constexpr size_t POOL_HEADER = sizeof(void*);

size_t PoolStride(uint32_t elementSize) {
    return elementSize < sizeof(void*) ? sizeof(void*) : elementSize;
}

// Goes through memcpy because an element need not be pointer-aligned: with a 12-byte element size
// the second one starts 12 bytes after the first.
void* PoolNext(const void* element) {
    void* next;
    memcpy(&next, element, sizeof(next));
    return next;
}

void PoolSetNext(void* element, void* next) {
    memcpy(element, &next, sizeof(next));
}

}   // namespace

void* CBlockPool::Alloc(uint32_t elementSize, const char* name) {
    ASSERT(elementSize);
    if (!m_freeList) {
        // Blocks double in element count between two limits set by the element size: 8-byte
        // elements come 32, 64, 128 and so on up to 4096 to a block, 100-byte ones 2, 4, 8 up to
        // 512.
        uint32_t low = 256 / elementSize ? 256 / elementSize : 1;
        uint32_t high = 32768 / elementSize > 512 ? 32768 / elementSize : 512;
        uint64_t count = uint64_t(m_perBlock) * 2;
        if (count < low)
            count = low;
        if (count > high)
            count = high;
        size_t stride = PoolStride(elementSize);
        uint8_t* block =
            static_cast<uint8_t*>(MemAlloc(size_t(count) * stride + POOL_HEADER, 0, name, 0));
        memcpy(block, &m_blocks, sizeof(m_blocks));
        m_blocks = block;
        m_perBlock = uint32_t(count);
        // Pushed from first to last, so the last element is handed out first.
        uint8_t* element = block + POOL_HEADER;
        for (uint64_t i = 0; i < count; ++i, element += stride) {
            PoolSetNext(element, m_freeList);
            m_freeList = element;
        }
    }
    void* element = m_freeList;
    m_freeList = PoolNext(element);
    return element;
}

// The link overwrites the element's first bytes at once, and the next Alloc hands this element out
// again. Memory goes back to the allocator only in FreeAll.
void CBlockPool::Free(void* element, uint32_t elementSize) {
    ASSERT(element);
    (void)elementSize;
    PoolSetNext(element, m_freeList);
    m_freeList = element;
}

void CBlockPool::FreeAll(const char* name) {
    (void)name;
    while (m_blocks) {
        void* previous;
        memcpy(&previous, m_blocks, sizeof(previous));
        MemFree(m_blocks);
        m_blocks = previous;
    }
    m_freeList = nullptr;
    // The next block starts again at the smallest count.
    m_perBlock = 0;
}

void CBTree::Init(FBTreeCompare compare, uint32_t itemSize, uintptr_t user) {
    ASSERT(compare);
    ASSERT(itemSize);
    // Must come before the new comparison and size are set: the old items were ordered and sized
    // by the previous ones, and are dropped here.
    Clear();
    m_compare = compare;
    m_itemSize = itemSize;
    m_user = user;
}

BTreeNode* CBTree::NewNode() {
    // Zeroed memory makes the node a valid leaf, since a null child[0] is how the code tells a
    // leaf from an inner node.
    auto* node =
        static_cast<BTreeNode*>(MemAlloc(sizeof(BTreeNode), MEM_FLAG_ZERO, "base/rtl/btree", 0));
    return node;
}

void CBTree::FreeNode(BTreeNode* node) {
    MemFree(node);
}

uint32_t CBTree::Depth() const {
    uint32_t depth = 0;
    // Following the leftmost children is enough because the leaves are all equally deep; an empty
    // tree gives 0.
    for (const BTreeNode* node = m_root; node; node = node->child[0])
        ++depth;
    return depth;
}

// Position of `item` in `node`: 0 when it sorts before item 1, else the largest i whose item
// is not above it (so equal items are passed over and new ones land after them).
uint32_t CBTree::Search(const BTreeNode* node, const void* item, bool* found) const {
    // With items 10, 20, 30: searching 25 stops at position 2 without a match, 20 stops at 2 with
    // one, and 5 runs down to 0. The result is also the index of the child to descend into.
    uint32_t position = node->count;
    int order = 0;
    while (position > 0) {
        order = m_compare(item, node->item[position], m_user);
        if (order >= 0)
            break;
        --position;
    }
    *found = position > 0 && order == 0;
    return position;
}

// Inserts below `node`; when the node splits, returns true with the separator and the new
// right half for the parent.
bool CBTree::InsertInto(BTreeNode* node, void* copy, void** separator, BTreeNode** right) {
    bool found;
    // `found` is ignored here, since equal items are allowed.
    uint32_t position = Search(node, copy, &found);
    void* newItem = copy;
    BTreeNode* newChild = nullptr;
    // newItem and newChild change only if the child split; they then carry its separator and right
    // half, to be placed in this node. In a leaf newChild stays null.
    if (node->child[0]) {
        if (!InsertInto(node->child[position], copy, &newItem, &newChild))
            return false;
    }
    // The new item (and its right child) goes in at position + 1.
    uint32_t slot = position + 1;
    if (node->count < NODE_ITEMS) {
        // Runs from the top down so that no entry is overwritten before it is moved. The child at
        // `position` stays, as it kept the lower half of its split.
        for (uint32_t i = node->count; i >= slot; --i) {
            node->item[i + 1] = node->item[i];
            node->child[i + 1] = node->child[i];
        }
        node->item[slot] = newItem;
        node->child[slot] = newChild;
        ++node->count;
        return false;
    }
    // Full: lay out all 17 items in order, keep 8 on the left, raise the 9th, move 8 right.
    void* items[NODE_ITEMS + 2];
    BTreeNode* children[NODE_ITEMS + 2];
    children[0] = node->child[0];
    // `from` lags one behind `i` once the new item is placed. With slot 3, old items 1 and 2 keep
    // their places, old 3 becomes 4, and old 8 becomes the 9th, the one raised.
    for (uint32_t i = 1, from = 1; i <= NODE_ITEMS + 1; ++i) {
        if (i == slot) {
            items[i] = newItem;
            children[i] = newChild;
        } else {
            items[i] = node->item[from];
            children[i] = node->child[from];
            ++from;
        }
    }
    BTreeNode* half = NewNode();
    node->count = MIN_ITEMS;
    for (uint32_t i = 1; i <= MIN_ITEMS; ++i) {
        node->item[i] = items[i];
        node->child[i] = children[i];
    }
    for (uint32_t i = MIN_ITEMS + 1; i <= NODE_ITEMS; ++i) {
        node->item[i] = nullptr;
        node->child[i] = nullptr;
    }
    half->count = NODE_ITEMS - MIN_ITEMS;
    // The child right of the raised item holds what lies between it and the half's first item, so
    // it becomes the half's leftmost child.
    half->child[0] = children[MIN_ITEMS + 1];
    for (uint32_t i = 1; i <= half->count; ++i) {
        half->item[i] = items[MIN_ITEMS + 1 + i];
        half->child[i] = children[MIN_ITEMS + 1 + i];
    }
    *separator = items[MIN_ITEMS + 1];
    *right = half;
    return true;
}

void CBTree::Insert(const void* item) {
    // An attached iterator holds node pointers and positions that a shift or split would make
    // stale.
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    void* copy = m_spare.Alloc(m_itemSize, BTREE_SPARE);
    memcpy(copy, item, m_itemSize);
    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->item[1] = copy;
        return;
    }
    void* separator;
    BTreeNode* right;
    // Only a root split adds a level, which deepens every leaf by one. The new root starts with a
    // single item, so the root is exempt from MIN_ITEMS.
    if (InsertInto(m_root, copy, &separator, &right)) {
        BTreeNode* root = NewNode();
        root->count = 1;
        root->child[0] = m_root;
        root->item[1] = separator;
        root->child[1] = right;
        m_root = root;
    }
}

// Joins child `position` into child `position - 1` through separator item `position`.
void CBTree::Merge(BTreeNode* node, uint32_t position) {
    BTreeNode* left = node->child[position - 1];
    BTreeNode* right = node->child[position];
    // Holds when one side is just below the minimum: 7 + 1 + 8 = 16. `node` itself loses an item
    // and may become underfull, which its own caller repairs.
    ASSERT(left->count + 1 + right->count <= NODE_ITEMS);
    uint32_t at = left->count + 1;
    left->item[at] = node->item[position];
    left->child[at] = right->child[0];
    for (uint32_t i = 1; i <= right->count; ++i) {
        left->item[at + i] = right->item[i];
        left->child[at + i] = right->child[i];
    }
    left->count += 1 + right->count;
    for (uint32_t i = position; i < node->count; ++i) {
        node->item[i] = node->item[i + 1];
        node->child[i] = node->child[i + 1];
    }
    node->item[node->count] = nullptr;
    node->child[node->count] = nullptr;
    --node->count;
    FreeNode(right);
}

// Child `position` fell below MIN_ITEMS: merge it with a sibling or borrow one item.
void CBTree::Rebalance(BTreeNode* node, uint32_t position) {
    BTreeNode* child = node->child[position];
    if (child->count >= MIN_ITEMS)
        return;
    BTreeNode* left = position > 0 ? node->child[position - 1] : nullptr;
    BTreeNode* right = position < node->count ? node->child[position + 1] : nullptr;
    // The left sibling is used if it can lend an item, or if there is no right one. With 8 items
    // on the left and 9 on the right, the right one lends.
    bool useLeft = left && (!right || left->count > MIN_ITEMS);
    if (useLeft) {
        if (left->count <= MIN_ITEMS) {
            Merge(node, position);
            return;
        }
        // Borrow through the separator: left's last item up, the separator down.
        for (uint32_t i = child->count; i >= 1; --i) {
            child->item[i + 1] = child->item[i];
            child->child[i + 1] = child->child[i];
        }
        // The loop stops at index 1, so child 0 is moved by hand. Example: left 1..9, separator
        // 10, child 11..17 become left 1..8, separator 9, child 10..17.
        child->child[1] = child->child[0];
        child->item[1] = node->item[position];
        child->child[0] = left->child[left->count];
        node->item[position] = left->item[left->count];
        left->item[left->count] = nullptr;
        left->child[left->count] = nullptr;
        --left->count;
        ++child->count;
        return;
    }
    // An inner node has at least one item and so two children; without a left sibling there must
    // be a right one.
    ASSERT(right);
    if (right->count <= MIN_ITEMS) {
        if (left)
            Merge(node, position);   // the left sibling has room for the child
        else
            Merge(node, position + 1);   // the right sibling joins the child
        return;
    }
    // Mirror image of the borrow above: the separator goes to the child's end, and the right
    // sibling's leftmost subtree follows it.
    child->item[child->count + 1] = node->item[position + 1];
    child->child[child->count + 1] = right->child[0];
    ++child->count;
    node->item[position + 1] = right->item[1];
    right->child[0] = right->child[1];
    for (uint32_t i = 1; i < right->count; ++i) {
        right->item[i] = right->item[i + 1];
        right->child[i] = right->child[i + 1];
    }
    right->item[right->count] = nullptr;
    right->child[right->count] = nullptr;
    --right->count;
}

// Takes out the smallest item below `node` and returns it, rebalancing on the way back.
void* CBTree::RemoveFirst(BTreeNode* node) {
    if (!node->child[0]) {
        // The item is unlinked but not freed, since the caller puts it into another node. Only
        // items shift, as a leaf's children are all null.
        void* first = node->item[1];
        for (uint32_t i = 1; i < node->count; ++i)
            node->item[i] = node->item[i + 1];
        node->item[node->count] = nullptr;
        --node->count;
        return first;
    }
    void* first = RemoveFirst(node->child[0]);
    Rebalance(node, 0);
    return first;
}

bool CBTree::RemoveFrom(BTreeNode* node, const void* item) {
    bool found;
    uint32_t position = Search(node, item, &found);
    if (found) {
        // No comparison runs after this point, which matters when `item` is the stored copy
        // itself, whose first bytes are now overwritten. Among equal items, the one removed is the
        // last in the uppermost node that has a match.
        m_spare.Free(node->item[position], m_itemSize);
        if (!node->child[0]) {
            for (uint32_t i = position; i < node->count; ++i)
                node->item[i] = node->item[i + 1];
            node->item[node->count] = nullptr;
            --node->count;
            return true;
        }
        // An inner item is replaced by its successor, the first item right of it.
        node->item[position] = RemoveFirst(node->child[position]);
        // Comes after the slot is refilled, because rebalancing may move that very item down as a
        // separator.
        Rebalance(node, position);
        return true;
    }
    if (!node->child[0])
        return false;
    if (!RemoveFrom(node->child[position], item))
        return false;
    Rebalance(node, position);
    return true;
}

bool CBTree::Remove(const void* item) {
    ASSERT(!m_iterators);
    if (!m_root)
        return false;
    bool removed = RemoveFrom(m_root, item);
    // Either the last item is gone, and child[0] is null so the tree becomes empty, or the root's
    // last two children were merged and the survivor becomes the root, one level less.
    if (!m_root->count) {
        BTreeNode* root = m_root;
        m_root = root->child[0];
        FreeNode(root);
    }
    return removed;
}

// The key may be of another type than the items, but `compare` must agree with the tree's order,
// because each node's result decides the only child searched.
const void* CBTree::Find(const void* key, FBTreeCompare compare, uintptr_t user) const {
    const BTreeNode* node = m_root;
    while (node) {
        uint32_t position = node->count;
        while (position > 0) {
            int order = compare(key, node->item[position], user);
            if (order == 0)
                return node->item[position];
            if (order > 0)
                break;
            --position;
        }
        node = node->child[position];
    }
    return nullptr;
}

// Each candidate is kept while the search goes on in the child just left of it, where a smaller
// match may lie. With items 10, 20, 30 and key 15, 20 is kept, and a 17 found below replaces it.
// Among equal items this gives the first.
const void* CBTree::FindAtLeast(const void* key, FBTreeCompare compare, uintptr_t user) const {
    const void* best = nullptr;
    const BTreeNode* node = m_root;
    while (node) {
        uint32_t position = 1;
        while (position <= node->count && compare(key, node->item[position], user) > 0)
            ++position;
        if (position <= node->count)
            best = node->item[position];
        node = node->child[position - 1];
    }
    return best;
}

// Frees nodes only; the item copies go with the pool's blocks in Clear.
void CBTree::FreeSubtree(BTreeNode* node) {
    if (!node)
        return;
    for (uint32_t i = 0; i <= node->count; ++i)
        FreeSubtree(node->child[i]);
    FreeNode(node);
}

void CBTree::Clear() {
    ASSERT(!m_iterators);
    FreeSubtree(m_root);
    m_root = nullptr;
    m_spare.FreeAll(BTREE_SPARE);
}

// `node` must not be null. In each frame above a leaf, `position` is both the child entered and
// the item to return once that child is used up.
const void* CBTreeIter::DescendLast(const BTreeNode* node) {
    while (node) {
        ASSERT(!m_top || m_top < m_stack + STACK_DEPTH - 1);
        m_top = m_top ? m_top + 1 : m_stack;
        m_top->node = node;
        m_top->position = node->count;
        node = node->child[node->count];
    }
    return m_top->node->item[m_top->position];
}

const void* CBTreeIter::IterLast(CBTree* tree) {
    ASSERT(!m_forward);
    // Gives back the count held on an earlier tree, which would otherwise stay frozen.
    Release();
    m_tree = tree;
    ++tree->m_iterators;
    m_top = nullptr;
    if (!tree->m_root) {
        Release();
        return nullptr;
    }
    return DescendLast(tree->m_root);
}

const void* CBTreeIter::Prev() {
    if (!m_tree || !m_top)
        return nullptr;
    // Left of the current item lies the subtree of child position - 1: its largest item.
    const BTreeNode* left = m_top->node->child[m_top->position - 1];
    // Moves to the child about to be entered, so that climbing back later finds the right item. In
    // a leaf this is simply the next smaller item, or 0 when the leaf is used up.
    --m_top->position;
    if (left)
        return DescendLast(left);
    // A leaf: step back within it, or climb to the first ancestor with an item to the left.
    while (m_top->position == 0) {
        // Even the root has nothing left of its position: the walk is over. Further calls return
        // null, and the tree stays frozen until Release.
        if (m_top == m_stack) {
            m_top = nullptr;
            return nullptr;
        }
        --m_top;
    }
    return m_top->node->item[m_top->position];
}

// May be called repeatedly. It writes to the tree, so the tree must outlive an attached iterator.
void CBTreeIter::Release() {
    if (m_tree) {
        ASSERT(m_tree->m_iterators);
        --m_tree->m_iterators;
        m_tree = nullptr;
    }
    m_top = nullptr;
}
