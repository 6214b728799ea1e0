// The realm's side of trade between two players (tools/realm/RealmItems.h). The realm's choices
// where the protocol leaves them open: a session opens without the asked player's consent (its
// client answers s2c 0 at once); an offer holds at most REALM_TRADE_OFFER_ITEMS items and only
// items in the side's bags, each once; an acceptance needs the partner's offer submitted;
// retracting it also takes back the side's own submitted offer, as the client clears both; the
// items go into the taker's first free slots, and an exchange that finds no room for them, or an
// offer no longer held, cancels the session (s2c 9). The acceptance that completes a trade is
// answered on both sides with result 3 (the trade is being completed) before anything moves.
#include <algorithm>

#include "base/rtl/Log.h"
#include "net/game/GcGameChannel.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmItems.h"

namespace {

constexpr uint32_t REALM_TRADE_OFFER_ITEMS = 7;
constexpr uint32_t REALM_TRADE_DONE = 0;
constexpr uint32_t REALM_TRADE_REFUSED = 1;
constexpr uint32_t REALM_TRADE_CLOSED = 2;
constexpr uint32_t REALM_TRADE_FINALIZING = 3;

}   // namespace

CRealmItems::Session* CRealmItems::SessionOf(uint32_t character, uint32_t* side) {
    for (Session& session : m_sessions)
        for (uint32_t i = 0; i < 2; ++i)
            if (session.characters[i] == character) {
                *side = i;
                return &session;
            }
    return nullptr;
}

void CRealmItems::TradeReply(CGcChannelConn& conn, uint32_t result) {
    CGcRecord(TRADE_MSG_REPLY).U32(result).SendOn(conn);
}

void CRealmItems::OnTradeRequest(CGcChannelConn& conn, uint32_t character,
                                 const GcClientMessage& msg) {
    const uint32_t agent = GcRecordWord(msg, 4);
    uint32_t side = 0;
    if (SessionOf(character, &side))
        return Refuse("a trade request", "a character already trading");
    const auto partner = std::find_if(m_copies.begin(), m_copies.end(), [&](const auto& entry) {
        return entry.first != character && entry.second.conn && entry.second.agent == agent;
    });
    if (!agent || partner == m_copies.end())
        return Refuse("a trade request", "an agent that is no other player in the world");
    if (SessionOf(partner->first, &side))
        return Refuse("a trade request", "a partner already trading");
    Session session;
    session.characters[0] = character;
    session.characters[1] = partner->first;
    m_sessions.push_back(session);
    CGcRecord(TRADE_MSG_OPENED).U32(agent).SendOn(conn);
    CGcRecord(TRADE_MSG_ASKED).U32(m_copies.at(character).agent).SendOn(*partner->second.conn);
}

void CRealmItems::ShowOffer(uint32_t partner, const Offer& offer) {
    CGcChannelConn* conn = m_copies.at(partner).conn;
    if (!conn)
        return;
    CGcRecord(TRADE_MSG_PARTNER_CLEARED).SendOn(*conn);
    for (const auto& [item, quantity] : offer.items)
        CGcRecord(TRADE_MSG_PARTNER_ITEM).U32(item).U32(quantity).SendOn(*conn);
}

void CRealmItems::CloseTrade(Session& session, uint32_t messageId, uint32_t result) {
    const Session closed = session;
    m_sessions.erase(m_sessions.begin() + (&session - m_sessions.data()));
    for (uint32_t character : closed.characters)
        if (CGcChannelConn* conn = m_copies.at(character).conn; conn && !conn->Closed()) {
            CGcRecord record(messageId);
            if (messageId == TRADE_MSG_REPLY)
                record.U32(result);
            record.SendOn(*conn);
        }
}

void CRealmItems::CancelTrade(uint32_t character) {
    uint32_t side = 0;
    if (Session* session = SessionOf(character, &side))
        CloseTrade(*session, TRADE_MSG_CANCELLED, 0);
}

void CRealmItems::OnTrade(CGcChannelConn& conn, uint32_t character, const GcClientMessage& msg) {
    uint32_t side = 0;
    Session* session = SessionOf(character, &side);
    if (!session)
        return Refuse("a trade command", "no trade session");
    Offer& own = session->offers[side];
    Offer& other = session->offers[1 - side];
    const uint32_t partner = session->characters[1 - side];
    Copy& copy = m_copies.at(character);
    const uint32_t item = GcRecordWord(msg, 4), quantity = GcRecordWord(msg, 8);
    const auto entry = std::find_if(own.items.begin(), own.items.end(),
                                    [item](const auto& offered) { return offered.first == item; });
    const char* refusal = nullptr;
    switch (msg.id) {
        case TRADE_CMD_ANSWER:
            // The asked side's client answers the opening with the asking agent.
            if (side != 1 || session->answered || item != m_copies.at(partner).agent)
                return Refuse("a trade answer", "no opening to answer, or another agent");
            session->answered = true;
            return;
        case TRADE_CMD_CANCEL:
            return CloseTrade(*session, TRADE_MSG_CANCELLED, 0);
        case TRADE_CMD_ADD_ITEM: {
            const Item* held = Held(copy, item);
            if (own.submitted)
                refusal = "an item added to a submitted offer";
            else if (!held || held->bag == REALM_ITEMS_EQUIP_BAG)
                refusal = "an item the character does not hold in a bag";
            else if (!quantity || quantity > held->def.quantity)
                refusal = "more than the stack holds";
            else if (entry != own.items.end() || own.items.size() == REALM_TRADE_OFFER_ITEMS)
                refusal = "an item offered twice, or too many";
            if (!refusal)
                own.items.emplace_back(item, quantity);
            break;
        }
        case TRADE_CMD_REMOVE_ITEM:
            if (own.submitted || entry == own.items.end())
                refusal = "an item not in an open offer";
            else
                own.items.erase(entry);
            break;
        case TRADE_CMD_SUBMIT_OFFER:
            if (own.submitted)
                refusal = "a second submit";
            else if (item > copy.gold)
                refusal = "more gold than the character has";
            if (refusal)
                break;
            own.submitted = true;
            own.gold = item;
            TradeReply(conn, REALM_TRADE_DONE);
            return ShowOffer(partner, own);
        case TRADE_CMD_RETRACT_OFFER:
        case TRADE_CMD_RETRACT_ACCEPT:
            if (msg.id == TRADE_CMD_RETRACT_OFFER ? !own.submitted : !own.accepted) {
                refusal = "nothing to retract";
                break;
            }
            // The client takes back its own submitted offer with its acceptance: so does the
            // realm, and the partner's acceptance of it is void.
            own.accepted = false;
            own.submitted = false;
            own.gold = 0;
            other.accepted = false;
            TradeReply(conn, REALM_TRADE_DONE);
            if (CGcChannelConn* partnerConn = m_copies.at(partner).conn)
                CGcRecord(TRADE_MSG_PARTNER_CHANGED).SendOn(*partnerConn);
            return;
        case TRADE_CMD_ACCEPT:
            if (!other.submitted || own.accepted) {
                refusal = "an offer not submitted, or accepted already";
                break;
            }
            own.accepted = true;
            if (!other.accepted || !own.submitted)
                return TradeReply(conn, REALM_TRADE_DONE);
            // Both accepted: both sides hear that the trade is being completed, then it closes
            // with result 2 once the items and gold moved (or is cancelled by s2c 9).
            for (uint32_t character : session->characters)
                if (CGcChannelConn* side = m_copies.at(character).conn; side && !side->Closed())
                    TradeReply(*side, REALM_TRADE_FINALIZING);
            return Exchange(*session);
        default:
            return;
    }
    if (refusal) {
        Refuse("a trade command", refusal);
        return TradeReply(conn, REALM_TRADE_REFUSED);
    }
    TradeReply(conn, REALM_TRADE_DONE);
}

void CRealmItems::Exchange(Session& session) {
    // Checked again: the items may have moved, split or gone since they were offered.
    uint32_t room[2] = {};
    for (uint32_t side = 0; side < 2; ++side) {
        Copy& copy = m_copies.at(session.characters[side]);
        for (uint32_t bag : {REALM_ITEMS_BACKPACK_BAG, REALM_ITEMS_POUCH_BAG}) {
            const Bag* found = BagOf(copy, bag);
            for (uint32_t slot = 0; found && slot < found->size; ++slot)
                room[side] += ItemAt(copy, bag, slot) ? 0 : 1;
        }
        const Offer& offer = session.offers[side];
        bool held = offer.gold <= copy.gold;
        for (const auto& [item, quantity] : offer.items) {
            const Item* found = Held(copy, item);
            held = held && found && found->bag != REALM_ITEMS_EQUIP_BAG &&
                   quantity <= found->def.quantity;
            // A whole stack given from the backpack or pouch leaves its slot to the other's.
            if (found && quantity == found->def.quantity &&
                (found->bag == REALM_ITEMS_BACKPACK_BAG || found->bag == REALM_ITEMS_POUCH_BAG))
                ++room[side];
        }
        if (!held) {
            Refuse("a trade", "an offer the character no longer holds");
            return CloseTrade(session, TRADE_MSG_CANCELLED, 0);
        }
    }
    for (uint32_t side = 0; side < 2; ++side)
        if (room[1 - side] < session.offers[side].items.size()) {
            Refuse("a trade", "no room for the items in the taker's bags");
            return CloseTrade(session, TRADE_MSG_CANCELLED, 0);
        }
    for (uint32_t side = 0; side < 2; ++side)
        if (uint64_t(m_copies.at(session.characters[1 - side]).gold) + session.offers[side].gold >
            REALM_ITEMS_GOLD_MAX) {
            Refuse("a trade", "more gold than the taker may hold");
            return CloseTrade(session, TRADE_MSG_CANCELLED, 0);
        }
    // Both sides give first, so that the slots their items leave take the other's.
    std::vector<std::pair<uint32_t, Item>> given[2];
    for (uint32_t side = 0; side < 2; ++side) {
        Copy& giver = m_copies.at(session.characters[side]);
        const Offer& offer = session.offers[side];
        for (const auto& [id, quantity] : offer.items) {
            Item moved = giver.items.at(id);
            uint32_t takenId = id;
            if (quantity < moved.def.quantity) {
                // Part of a stack: the giver keeps the rest, the taker a stack of its own.
                Item& kept = giver.items.at(id);
                kept.def.quantity -= quantity;
                if (giver.conn)
                    CGcRecord(ITEM_MSG_QUANTITY).U32(id).U32(kept.def.quantity).SendOn(*giver.conn);
                moved.def.quantity = quantity;
                takenId = m_nextSplit++;
            } else {
                giver.items.erase(id);
                for (auto& set : giver.sets)
                    for (uint32_t& inSet : set)
                        if (inSet == id)
                            inSet = 0;
                if (giver.conn)
                    CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(0).U32(id).SendOn(*giver.conn);
            }
            given[side].emplace_back(takenId, moved);
        }
        if (offer.gold) {
            giver.gold -= offer.gold;
            if (giver.conn)
                CGcRecord(ITEM_MSG_GOLD_SUB)
                    .U32(REALM_ITEMS_INVENTORY)
                    .U32(offer.gold)
                    .SendOn(*giver.conn);
        }
    }
    for (uint32_t side = 0; side < 2; ++side) {
        Copy& taker = m_copies.at(session.characters[1 - side]);
        for (auto& [id, moved] : given[side]) {
            // The taker's first free slot; the room was counted above.
            FirstFree(taker, &moved.bag, &moved.slot);
            taker.items[id] = moved;
            if (taker.conn) {
                SendItem(*taker.conn, ITEM_MSG_ITEM_DETAILS, id, moved);
                SendPut(*taker.conn, id, moved.bag, moved.slot);
            }
        }
        const uint32_t gold = session.offers[side].gold;
        if (gold) {
            taker.gold += gold;
            if (taker.conn)
                CGcRecord(ITEM_MSG_GOLD_ADD)
                    .U32(REALM_ITEMS_INVENTORY)
                    .U32(gold)
                    .SendOn(*taker.conn);
        }
    }
    LogMsg(1, "RealmItems: a trade between characters %u and %u done", session.characters[0],
           session.characters[1]);
    CloseTrade(session, TRADE_MSG_REPLY, REALM_TRADE_CLOSED);
}
