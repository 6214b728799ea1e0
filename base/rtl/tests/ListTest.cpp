/*
 * Checks an intrusive doubly linked list whose links are members of the nodes. A list knows its
 * link by byte offset, so a node can be in one list for each link it has, and two lists can
 * exchange nodes only if their offsets are equal. Nodes belong to the caller: unlinking leaves
 * them intact, and a destroyed node or list undoes its links by itself. Several tests read the ids
 * in both directions, since every insert or splice has to keep the next and previous pointers in
 * step. The last test covers the ring of records that share an owner.
 */
#include "base/rtl/List.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
    uint32_t id = 0;
    TLink byOrder;
    TLink byAge;   // a second link: the node sits in two lists at once
};

using NodeList = TList<Node>;

std::vector<uint32_t> Ids(const NodeList& list) {
    std::vector<uint32_t> ids;
    for (Node* node = list.Head(); node; node = list.Next(node))
        ids.push_back(node->id);
    return ids;
}

// Walks from the tail but inserts each id at the front, so the result is in forward order and can
// be compared directly with Ids.
std::vector<uint32_t> IdsBackward(const NodeList& list) {
    std::vector<uint32_t> ids;
    for (Node* node = list.Tail(); node; node = list.Prev(node))
        ids.insert(ids.begin(), node->id);
    return ids;
}

class ListFixture : public testing::Test {
protected:
    ListFixture() {
        for (uint32_t i = 0; i < 6; ++i)
            nodes[i].id = i;
    }
    // Members are destroyed in reverse order, so the two lists, declared after the nodes, go first
    // and unlink nodes that still exist.
    Node nodes[6];
    NodeList order{LIST_LINK_OFFSET(Node, byOrder)};
    NodeList age{LIST_LINK_OFFSET(Node, byAge)};
};

}   // namespace

TEST_F(ListFixture, EmptyListAndFreshLink) {
    EXPECT_EQ(order.Head(), nullptr);
    EXPECT_EQ(order.Tail(), nullptr);
    EXPECT_FALSE(nodes[0].byOrder.IsLinked());
    nodes[0].byOrder.Unlink();   // unlinking an unlinked link does nothing
    EXPECT_FALSE(order.IsLinked(&nodes[0]));
    order.Link(&nodes[0]);
    EXPECT_EQ(order.Next(&nodes[0]), nullptr);   // the tail has no next
    EXPECT_EQ(order.Prev(&nodes[0]), nullptr);   // the head has no prev
    EXPECT_EQ(order.Head(), order.Tail());
}

TEST_F(ListFixture, LinkPositionsAndMoves) {
    order.Link(&nodes[1], LIST_LINK_BEFORE, nullptr);
    order.Link(&nodes[2], LIST_LINK_BEFORE, nullptr);
    order.Link(&nodes[0], LIST_LINK_AFTER, nullptr);    // null after: the head
    order.Link(&nodes[3], LIST_LINK_BEFORE, nullptr);   // null before: the tail
    // The list is 0, 1, 2, 3 at this point; 4 goes right behind 1 and 5 right ahead of it.
    order.Link(&nodes[4], LIST_LINK_AFTER, &nodes[1]);
    order.Link(&nodes[5], LIST_LINK_BEFORE, &nodes[1]);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{0, 5, 1, 4, 2, 3}));
    EXPECT_EQ(IdsBackward(order), Ids(order));

    // Moving 0 to the tail gives 5, 1, 4, 2, 3, 0, and then moving 3 behind 5 gives 5, 3, 1, 4, 2,
    // 0.
    order.Link(&nodes[0], LIST_LINK_BEFORE, nullptr);   // a linked node moves, never doubles
    order.Link(&nodes[3], LIST_LINK_AFTER, &nodes[5]);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{5, 3, 1, 4, 2, 0}));
    EXPECT_EQ(IdsBackward(order), Ids(order));

    order.Unlink(&nodes[1]);
    nodes[2].byOrder.Unlink();   // a link leaves without its list
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{5, 3, 4, 0}));
    EXPECT_FALSE(order.IsLinked(&nodes[2]));
}

TEST_F(ListFixture, TwoLinksTwoLists) {
    for (uint32_t i = 0; i < 4; ++i) {
        order.LinkTail(&nodes[i]);
        age.LinkHead(&nodes[i]);
    }
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Ids(age), (std::vector<uint32_t>{3, 2, 1, 0}));
    age.Unlink(&nodes[2]);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Ids(age), (std::vector<uint32_t>{3, 1, 0}));
}

TEST_F(ListFixture, UnlinkAllLeavesRelinkableNodes) {
    for (Node& node : nodes)
        order.LinkTail(&node);
    // The nodes are only unlinked, not destroyed, so they can be linked again in any order.
    order.UnlinkAll();
    EXPECT_EQ(order.Head(), nullptr);
    for (Node& node : nodes)
        EXPECT_FALSE(node.byOrder.IsLinked());
    order.LinkTail(&nodes[4]);
    order.LinkTail(&nodes[1]);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{4, 1}));
}

TEST_F(ListFixture, MoveRangeSplicesInOrder) {
    NodeList other(LIST_LINK_OFFSET(Node, byOrder));
    for (uint32_t i = 0; i < 3; ++i)
        order.LinkTail(&nodes[i]);
    for (uint32_t i = 3; i < 6; ++i)
        other.LinkTail(&nodes[i]);

    // MoveRange takes the nodes strictly between the two it is given. Nodes 3 and 4 are
    // neighbours, so nothing moves.
    order.MoveRange(&other, &nodes[3], &nodes[4], LIST_LINK_BEFORE, nullptr);   // nothing between
    EXPECT_EQ(Ids(other), (std::vector<uint32_t>{3, 4, 5}));

    // A null end means up to the end of the source, so 4 and 5 move and land behind 0 in their old
    // order, while 3 stays because the start is excluded.
    order.MoveRange(&other, &nodes[3], nullptr, LIST_LINK_AFTER, &nodes[0]);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{0, 4, 5, 1, 2}));
    EXPECT_EQ(IdsBackward(order), Ids(order));
    EXPECT_EQ(Ids(other), (std::vector<uint32_t>{3}));

    other.MoveAll(&order);   // the program's one use: all to the tail
    EXPECT_EQ(Ids(other), (std::vector<uint32_t>{3, 0, 4, 5, 1, 2}));
    EXPECT_EQ(IdsBackward(other), Ids(other));
    EXPECT_EQ(order.Head(), nullptr);
    order.MoveAll(&other);
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{3, 0, 4, 5, 1, 2}));
}

TEST_F(ListFixture, DestroyingElementsAndListsUnlinks) {
    {
        // Destroyed at the closing brace while it sits between nodes 0 and 1, which must then be
        // joined to each other.
        Node temporary;
        temporary.id = 9;
        order.LinkTail(&nodes[0]);
        order.LinkTail(&temporary);
        order.LinkTail(&nodes[1]);
    }
    EXPECT_EQ(Ids(order), (std::vector<uint32_t>{0, 1}));
    {
        NodeList scoped(LIST_LINK_OFFSET(Node, byAge));
        scoped.LinkTail(&nodes[2]);
    }
    EXPECT_FALSE(nodes[2].byAge.IsLinked());
}

TEST_F(ListFixture, AssertionTexts) {
    order.LinkTail(&nodes[0]);
    // The offset may change only while the list is empty, because the nodes already linked are
    // found through the old one.
    EXPECT_DEATH(order.SetLinkOffset(0), "!Head\\(\\)");
    EXPECT_DEATH(order.Link(&nodes[0], LIST_LINK_AFTER, &nodes[0]), "node != existingNode");
    EXPECT_DEATH(order.Link(&nodes[1], 3, nullptr),
                 "\\(linkType == LIST_LINK_AFTER\\) \\|\\| \\(linkType == LIST_LINK_BEFORE\\)");
    EXPECT_DEATH(order.Next(nullptr), "node");
    NodeList unset;
    EXPECT_DEATH(unset.Link(&nodes[1]), "m_linkOffset != LINK_OFFSET_UNINIT");
    NodeList other(LIST_LINK_OFFSET(Node, byAge));
    EXPECT_DEATH(other.MoveAll(&order), "m_linkOffset == list->m_linkOffset");
    // Moving a list into itself is refused, since the source and the target would share one
    // terminator.
    EXPECT_DEATH(order.MoveAll(&order), "sourceTerminator != &m_terminator");
    NodeList second(LIST_LINK_OFFSET(Node, byOrder));
    EXPECT_DEATH(second.MoveRange(&order, nullptr, nullptr, 7, nullptr),
                 "No valid case for switch variable 'linkType'");
    // Linking after a node whose link is held by a list of another offset is caught.
    TList<uint8_t> raw(0);
    // This list takes the address of the link itself as its node, so its offset is 0, while
    // byOrder lies behind id and has a larger one. Both reach the same TLink, and the mismatch
    // shows when order links next to node 3.
    raw.LinkTail(reinterpret_cast<uint8_t*>(&nodes[3].byOrder));
    EXPECT_DEATH(order.Link(&nodes[4], LIST_LINK_AFTER, &nodes[3]),
                 "linkOffset == CalcLinkOffset\\(\\)");
}

TEST(OwnerRing, SetOwnerAndUnlinkAll) {
    struct Owner {};
    Owner first, second;
    TOwnerRing<Owner> a, b, c;
    a.SetOwner(&first);
    // Joining takes over the owner of the ring, and c can join through b although b is not the
    // record on which the owner was set.
    b.Join(&a);
    c.Join(&b);
    EXPECT_EQ(c.Owner(), &first);
    c.SetOwner(&second);
    EXPECT_EQ(a.Owner(), &second);
    EXPECT_EQ(b.Owner(), &second);
    // Called on one member, this breaks up the whole ring and clears the owner of every record in
    // it.
    b.UnlinkAll();
    for (TOwnerRing<Owner>* record : {&a, &b, &c}) {
        EXPECT_EQ(record->Owner(), nullptr);
        EXPECT_EQ(record->Next(), record);   // each is a ring of one
    }
}
