// base/rtl/List.h: intrusive doubly linked lists. The link lives inside the element, so linking
// never allocates and an element leaves its list without knowing which list holds it. No locks:
// the owner of a list serialises access. Elements are never owned or freed by the list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/Assert.h"

using unsigned_ptr = uintptr_t;

constexpr int32_t LINK_OFFSET_UNINIT = int32_t(0xddddddddu);

enum : uint32_t {
    LIST_LINK_AFTER = 1,    // after the existing node; no node means at the head
    LIST_LINK_BEFORE = 2,   // before the existing node; no node means at the tail
};

// Byte offset of a link member inside its element, for TList's constructor.
#define LIST_LINK_OFFSET(Type, member)                                               \
    ([]() -> int32_t {                                                               \
        _Pragma("GCC diagnostic push")                                               \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return int32_t( \
                offsetof(Type, member));                                             \
        _Pragma("GCC diagnostic pop")                                                \
    }())

// prev points at the previous link; next holds the next *node* address, with bit 0 set when
// the next position is the list's terminator. An unlinked link points prev at itself.
class TLink {
public:
    TLink* m_prev;
    uintptr_t m_next;

    TLink() { Reset(); }
    // A copied element starts outside every list; assigning keeps the target's own place.
    TLink(const TLink&) { Reset(); }
    TLink& operator=(const TLink&) { return *this; }
    // A moved element takes the source's place in its list (arrays relocate elements this way).
    TLink(TLink&& other) noexcept {
        Reset();
        TakePlace(other);
    }
    TLink& operator=(TLink&& other) noexcept {
        if (this != &other) {
            Unlink();
            TakePlace(other);
        }
        return *this;
    }
    ~TLink() { Unlink(); }

    static bool TermCheck(uintptr_t ptr) { return ptr & 1; }

    bool IsLinked() const { return m_prev != this; }

    // The list's link offset, derived from the neighbours alone.
    intptr_t CalcLinkOffset() const {
        return intptr_t(uintptr_t(this) - (m_prev->m_next & ~uintptr_t(1)));
    }
    void CheckLinkOffset(intptr_t linkOffset) const { ASSERT(linkOffset == CalcLinkOffset()); }

    TLink* NextLink() const {
        uintptr_t nextNode = m_next & ~uintptr_t(1);
        uintptr_t ownNode = m_prev->m_next & ~uintptr_t(1);
        return reinterpret_cast<TLink*>(uintptr_t(this) + (nextNode - ownNode));
    }

    void Unlink() {
        if (!IsLinked())
            return;
        TLink* nextLink = NextLink();
        nextLink->m_prev = m_prev;
        m_prev->m_next = m_next;
        Reset();
    }

    // Unlinked, with next holding the given node address tagged.
    void ResetTo(uintptr_t node) {
        m_prev = this;
        m_next = node | 1;
    }

private:
    void Reset() {
        ASSERT(!((unsigned_ptr)this & 3));
        uintptr_t ptr = uintptr_t(this);
        ASSERT(!TermCheck(ptr));
        ResetTo(ptr);
    }
    void TakePlace(TLink& other) {
        if (!other.IsLinked())
            return;
        intptr_t offset = other.CalcLinkOffset();
        TLink* nextLink = other.NextLink();
        m_prev = other.m_prev;
        m_next = other.m_next;
        nextLink->m_prev = this;
        m_prev->m_next = uintptr_t(this) - uintptr_t(offset);
        other.Reset();
    }
};

// A list fixed to one link position (m_linkOffset) inside its elements of type T.
template <typename T>
class TList {
public:
    TList() { m_terminator.ResetTo(uintptr_t(&m_terminator)); }
    explicit TList(int32_t linkOffset) : TList() { SetLinkOffset(linkOffset); }
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() {
        if (Head())
            UnlinkAll();
    }

    void SetLinkOffset(int32_t offset) {
        ASSERT(!Head());
        ASSERT(!(offset & 3));
        m_linkOffset = offset;
        m_terminator.ResetTo(TermNode());
    }
    int32_t LinkOffset() const { return m_linkOffset; }

    T* Head() const { return NodeOrNull(m_terminator.m_next); }
    T* Tail() const { return NodeOrNull(m_terminator.m_prev->m_prev->m_next); }
    T* Next(const T* node) const {
        ASSERT(node);
        return NodeOrNull(LinkOf(node)->m_next);
    }
    T* Prev(const T* node) const {
        ASSERT(node);
        return NodeOrNull(LinkOf(node)->m_prev->m_prev->m_next);
    }
    bool IsLinked(const T* node) const { return LinkOf(node)->IsLinked(); }

    // Links `node` after or before `existingNode` (null: the terminator, so after means at the
    // head and before means at the tail). A linked node moves.
    void Link(T* node, uint32_t linkType = LIST_LINK_BEFORE, T* existingNode = nullptr) {
        ASSERT(node);
        ASSERT(node != existingNode);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
        ASSERT(!existingNode || IsLinked(existingNode));
        TLink* link = LinkOf(node);
        link->Unlink();
        if (linkType == LIST_LINK_AFTER) {
            TLink* after = existingNode ? LinkOf(existingNode) : &m_terminator;
            if (existingNode)
                after->CheckLinkOffset(m_linkOffset);
            TLink* nextLink = after->NextLink();
            link->m_prev = after;
            link->m_next = after->m_next;
            nextLink->m_prev = link;
            after->m_next = uintptr_t(node);
        } else {
            TLink* before = existingNode ? LinkOf(existingNode) : &m_terminator;
            link->m_prev = before->m_prev;
            link->m_next = before->m_prev->m_next;
            before->m_prev->m_next = uintptr_t(node);
            before->m_prev = link;
        }
    }
    void LinkHead(T* node) { Link(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T* node) { Link(node, LIST_LINK_BEFORE, nullptr); }

    void Unlink(T* node) {
        ASSERT(node);
        LinkOf(node)->Unlink();
    }

    // Resets every element's link, tail first; the elements themselves are untouched.
    void UnlinkAll() {
        TLink* link = m_terminator.m_prev;
        while (link != &m_terminator) {
            TLink* prev = link->m_prev;
            link->ResetTo(uintptr_t(link) - uintptr_t(intptr_t(m_linkOffset)));
            link = prev;
        }
        m_terminator.ResetTo(TermNode());
    }

    // Moves the nodes strictly between afterNode and endNode of `list` (null: its head, its
    // end) in their order to this list, after or before existingNode as Link does.
    void MoveRange(TList* list, T* afterNode, T* endNode, uint32_t linkType, T* existingNode) {
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        ASSERT(m_linkOffset == list->m_linkOffset);
        TLink* sourceTerminator = &list->m_terminator;
        ASSERT(sourceTerminator != &m_terminator);
        TLink* before = afterNode ? LinkOf(afterNode) : sourceTerminator;
        TLink* end = endNode ? LinkOf(endNode) : sourceTerminator;
        if (TLink::TermCheck(before->m_next) || before->NextLink() == end)
            return;   // nothing lies in between
        TLink* firstLink = before->NextLink();
        TLink* lastLink = end->m_prev;

        TLink* afterLink;
        TLink* beforeLink;
        switch (linkType) {
            case LIST_LINK_AFTER:
                afterLink = existingNode ? LinkOf(existingNode) : &m_terminator;
                beforeLink = afterLink->NextLink();
                break;
            case LIST_LINK_BEFORE:
                beforeLink = existingNode ? LinkOf(existingNode) : &m_terminator;
                afterLink = beforeLink->m_prev;
                break;
            default:
                ASSERT_NO_CASE(linkType);
        }
        ASSERT(firstLink != beforeLink);
        uintptr_t firstNode = before->m_next;
        ASSERT(firstNode);
        uintptr_t lastNextNode = lastLink->m_next;
        ASSERT(lastNextNode);

        firstLink->m_prev = afterLink;
        lastLink->m_next = afterLink->m_next;
        beforeLink->m_prev = lastLink;
        afterLink->m_next = firstNode;
        before->m_next = lastNextNode;
        end->m_prev = before;
    }
    // The one move the program makes: all of `list`, in order, to this list's tail.
    void MoveAll(TList* list) { MoveRange(list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr); }

private:
    TLink* LinkOf(const T* node) const {
        return reinterpret_cast<TLink*>(uintptr_t(node) + uintptr_t(intptr_t(m_linkOffset)));
    }
    uintptr_t TermNode() const {
        return uintptr_t(&m_terminator) - uintptr_t(intptr_t(m_linkOffset));
    }
    static T* NodeOrNull(uintptr_t next) {
        return TLink::TermCheck(next) ? nullptr : reinterpret_cast<T*>(next);
    }

    int32_t m_linkOffset = LINK_OFFSET_UNINIT;
    TLink m_terminator;   // closes the ring: prev is the tail's link, next the head node
};

// Records linked in a circle that all point to one owner.
template <typename TOwner>
class TOwnerRing {
public:
    TOwnerRing() = default;
    TOwnerRing(const TOwnerRing&) = delete;
    TOwnerRing& operator=(const TOwnerRing&) = delete;
    ~TOwnerRing() { Unlink(); }

    TOwner* Owner() const { return m_owner; }
    TOwnerRing* Next() const { return m_next; }

    // Leaves its ring and joins `ring` (taking that ring's owner) right after it.
    void Join(TOwnerRing* ring) {
        ASSERT(ring != this);
        Unlink();
        m_prev = ring;
        m_next = ring->m_next;
        ring->m_next->m_prev = this;
        ring->m_next = this;
        m_owner = ring->m_owner;
    }
    void Unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
    }
    void SetOwner(TOwner* owner) {
        TOwnerRing* record = this;
        do {
            record->m_owner = owner;
            record = record->m_next;
        } while (record != this);
    }
    void UnlinkAll() {
        TOwnerRing* record = this;
        do {
            TOwnerRing* next = record->m_next;
            record->m_prev = record->m_next = record;
            record->m_owner = nullptr;
            record = next;
        } while (record != this);
    }

private:
    TOwnerRing* m_prev = this;
    TOwnerRing* m_next = this;
    TOwner* m_owner = nullptr;
};
