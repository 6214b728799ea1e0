// Four small tables of the item client's context: the timers that run an item's assignment for
// the time the server gives, the six market lists the server fills, the file table that fetches
// the archive files of item models and tells the windows when they are present, and the book
// texts. Transitions of an assignment (the item's assigned flag with its timer):
// 1. s2c 308 starts it (ItemCliAssignStart): a running timer is dropped without expiring, so the
//    item's world view keeps its state; a duration of 0 expires at once.
// 2. The timer's due event expires it (CAssignTimer::EventDue): the view is told state 0.
// 3. s2c 344, a re-created or deleted item cancel it (ItemCliAssignCancel): the view too.
// A timer exists exactly while its item is assigned; a reset drops every timer.
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "engine/agent/Agent.h"
#include "qv/download/DownloadScreens.h"
#include "qv/item/ItemCliInt.h"
#include "qv/item/ItemCliViews.h"

using ItemClient::CItem;

namespace {

constexpr uint32_t MARKET_LISTS = 6;
// The server's word sizes these tables: past the caps a message is logged and dropped.
constexpr uint32_t MARKET_PENDING_MAX = 4096;
// The timer clock compares times by signed difference: no delay may reach half its range.
constexpr uint32_t ASSIGN_DELAY_MAX = 0x7FFFFFFF;
constexpr uint32_t FILE_REQUEST_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPENDENCIES;

// An item's world view, when it lies in the world, learns its assignment state.
void ViewSetState(const CItem& item, uint32_t state) {
    if (item.agentId)
        ItemCliGetViews().AvItemSetOwner(item.agentId, state);
}

// The event list of a timer: events ordered by due time on the agent clock, the timer queued at
// the first one's.
class CItemTimer : public AgentTimer {
public:
    CItemTimer() = default;
    ~CItemTimer() override {
        ASSERT_TEXT(m_list.empty(), "!m_list.Head()");
        AgentTimerUnschedule(this);
    }

    // Delay 0 is due at once. Among equal due times the newer event comes first.
    void Add(const void* object, uint32_t delay, uint32_t value) {
        if (!delay) {
            EventDue(object, value);
            return;
        }
        const uint32_t due = AgentGetTime() + delay;
        auto at = m_list.begin();
        while (at != m_list.end() && int32_t(at->due - due) < 0)
            ++at;
        const bool first = at == m_list.begin();
        m_list.insert(at, {due, object, value});
        if (first)
            AgentTimerSchedule(this, due);
    }

    // The event leaves before it is due, so its handler may destroy the timer.
    void Fire() override {
        ASSERT(!m_list.empty());
        const CEvent event = m_list.front();
        m_list.pop_front();
        Requeue();
        EventDue(event.object, event.value);
    }

    void Drop(const void* object) {
        for (auto at = m_list.begin(); at != m_list.end(); ++at) {
            if (at->object != object)
                continue;
            const CEvent event = *at;
            const bool first = at == m_list.begin();
            m_list.erase(at);
            if (first)
                Requeue();
            EventDropped(event.object, event.value);
            return;
        }
    }

protected:
    virtual void EventDue(const void* object, uint32_t value) = 0;
    virtual void EventDropped(const void*, uint32_t) {}

    // Each remaining event is dropped in order, then the timer destroys itself.
    void DropAll() {
        while (!m_list.empty()) {
            const CEvent event = m_list.front();
            EventDropped(event.object, event.value);
            m_list.pop_front();
        }
    }

private:
    struct CEvent {
        uint32_t due;
        const void* object;
        uint32_t value;
    };

    void Requeue() {
        if (m_list.empty())
            AgentTimerUnschedule(this);
        else
            AgentTimerSchedule(this, m_list.front().due);
    }

    std::list<CEvent> m_list;
};

}   // namespace

namespace ItemClient {

class CAssignTimer final : public CItemTimer {
public:
    explicit CAssignTimer(uint32_t itemId) : itemId(itemId) {}
    // Drops the events and leaves the timer table, which destroys it.
    void DropAllAndDestroy();

    const uint32_t itemId;
    uint32_t state = 0;   // the timer flags of s2c 308, shown by the item's world view

private:
    void EventDue(const void*, uint32_t) override;
};

// Per page the four texts of s2c 311.
using CBookPage = std::array<std::u16string, 4>;

struct CFileTable {
    std::map<uint32_t, uint32_t> files;   // file id -> ready (the downloader went idle since)
    std::vector<uint32_t> readyQueue;     // items told of when the downloader goes idle
    uint32_t waiting = 0;                 // an idle callback is registered
    uint32_t enabled = 0;
};

struct CMarketEntry {
    uint32_t value1, value2, value3;
    uint32_t time;   // TimeGetSeconds when the entry was made
};

struct CMarketList {
    std::vector<CMarketEntry> entries;
    uint32_t value = 0;
};

}   // namespace ItemClient

struct ItemCliTables {
    std::map<uint32_t, std::unique_ptr<ItemClient::CAssignTimer>> timers;
    std::vector<std::vector<ItemClient::CBookPage>> books;
    ItemClient::CFileTable files;
    std::vector<ItemClient::CMarketEntry> marketPending;
    std::unique_ptr<ItemClient::CMarketList> market[MARKET_LISTS];
};

void ItemCliTablesDelete::operator()(ItemCliTables* tables) const {
    delete tables;
}

namespace {

ItemCliTables& Tables() {
    ItemCliTables* tables = ItemCliCtx().tables.get();
    ASSERT(tables);   // made with the context
    return *tables;
}

int FilesIdle();

}   // namespace

void ItemClient::CAssignTimer::DropAllAndDestroy() {
    DropAll();
    Tables().timers.erase(itemId);
}

void ItemClient::CAssignTimer::EventDue(const void*, uint32_t) {
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    ASSERT_TEXT(item->IsAssigned(), "item->IsAssigned()");
    ViewSetState(*item, 0);
    item->internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED);
    DropAllAndDestroy();
}

// ---- Assignments ----
void ItemCliAssignStart(uint32_t itemId, uint32_t state, uint32_t durationMs) {
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    auto& timers = Tables().timers;
    if (auto found = timers.find(itemId); found != timers.end())
        found->second->DropAllAndDestroy();
    item->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED;
    auto& timer = timers[itemId];
    timer = std::make_unique<ItemClient::CAssignTimer>(itemId);
    // Stored first: a duration of 0 expires, and destroys the timer, within Add.
    timer->state = state;
    timer->Add(nullptr, durationMs, 0);
}

void ItemCliAssignCancel(uint32_t itemId) {
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    if (!item->IsAssigned())
        return;
    auto& timers = Tables().timers;
    if (auto found = timers.find(itemId); found != timers.end())
        found->second->DropAllAndDestroy();
    ViewSetState(*item, 0);
    item->internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED);
}

uint32_t ItemCliAssignGetState(const CItem& item) {
    auto& timers = Tables().timers;
    auto found = timers.find(item.itemId);
    return found != timers.end() ? found->second->state : 0;
}

// ---- Market ----
void ItemCliMarketRemove(uint32_t itemId) {
    ItemCliTables& tables = Tables();
    for (uint32_t list = 0; list < MARKET_LISTS; ++list) {
        if (!tables.market[list])
            continue;
        auto& entries = tables.market[list]->entries;
        for (auto& entry : entries) {
            if (entry.value1 != itemId)
                continue;
            entry = entries.back();
            entries.pop_back();
            ItemCliUi::Send<ITEM_UI_MSG_MARKET>(list);
            break;
        }
    }
}

// ---- Files ----
void ItemCliRequestFiles(uint32_t itemId, uint32_t count, const uint32_t* fileIds) {
    ItemClient::CFileTable& table = Tables().files;
    bool added = false;
    for (uint32_t i = 0; i < count; ++i)
        added |= table.files.emplace(fileIds[i], 0).second;
    if (!added)
        return;
    DownloadGetScreens().DownloadRequest(count, fileIds, FILE_REQUEST_FLAGS);
    if (!table.enabled)
        return;
    // Queued first: with nothing left to fetch the downloader calls back at once.
    table.readyQueue.push_back(itemId);
    if (!table.waiting) {
        table.waiting = 1;
        DownloadGetScreens().DownloadWhenDone(FilesIdle, 1);
    }
}

void ItemCliRequestCompositeFiles(const ItemClient::CItem& item) {
    TArray<uint32_t> files;
    const uint32_t compositeId = item.data.fileId;
    ItemCliGetViews().CpsGetManifestFiles(&compositeId, 1, &files);
    if (files.Count())
        DownloadGetScreens().DownloadRequest(files.Count(), files.Ptr(),
                                             DOWNLOAD_FLAG_HIGH_PRIORITY);
}

// Like the reset, the mission client's map messages may reach a property context made before the
// item client registered its slot: such a context has no file table to enable.
void ItemCliEnableFileRequests() {
    if (auto* ctx = static_cast<ItemClientContext*>(PropGet(PROP_SLOT_ITEM)))
        ctx->tables->files.enabled = 1;
}

namespace {

// The downloader went idle: what was requested is in the archive.
int FilesIdle() {
    ItemClient::CFileTable& table = Tables().files;
    if (table.enabled)
        for (uint32_t item : std::exchange(table.readyQueue, {}))
            ItemCliUi::Send<ITEM_UI_MSG_ITEM_ICON_B>(item);
    for (auto& [fileId, ready] : table.files)
        ready = 1;
    table.waiting = 0;
    table.readyQueue.clear();
    return 1;
}

}   // namespace

// ---- Reset ----
void ItemCliTablesReset(ItemClientContext& ctx) {
    if (!ctx.tables) {
        ctx.tables.reset(new ItemCliTables);
        return;
    }
    ItemCliTables& tables = *ctx.tables;
    // The items are gone: their timers go without telling any view.
    while (!tables.timers.empty())
        tables.timers.begin()->second->DropAllAndDestroy();
    ItemClient::CFileTable& files = tables.files;
    if (files.waiting)
        DownloadGetScreens().DownloadWhenDoneCancel(FilesIdle);
    files = {};
    tables.marketPending.clear();
    for (uint32_t list = 0; list < MARKET_LISTS; ++list) {
        if (!tables.market[list])
            continue;
        tables.market[list].reset();
        ItemCliUi::Send<ITEM_UI_MSG_MARKET>(list);
    }
}

// ---- Messages ----
namespace {

// Seconds as a float, to whole milliseconds rounded to nearest; what cannot be a positive time
// (NaN, negative) is due at once, what is past the clock's horizon waits as long as it can.
uint32_t DurationMs(uint32_t word) {
    float seconds;
    memcpy(&seconds, &word, sizeof seconds);
    if (!(seconds > 0.0f))
        return 0;
    const double ms = std::nearbyint(double(seconds) * 1000.0);
    return ms >= double(ASSIGN_DELAY_MAX) ? ASSIGN_DELAY_MAX : uint32_t(ms);
}

}   // namespace

int ItemOnAssignStart(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t itemId = msg.U32(1);
    const CItem* item = ItemCliCheckItem(itemId, "ItemOnAssignStart");
    if (!item)
        return 1;
    if (!item->IsDetailHigh()) {
        LogMsg(2, "ItemOnAssignStart: item %u has no details", itemId);
        return 1;
    }
    ItemCliAssignStart(itemId, msg.U16(2), DurationMs(msg.U32(3)));
    return 1;
}

int ItemOnAssignEnd(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t itemId = msg.U32(1);
    CItem* item = ItemCliCheckItem(itemId, "ItemOnAssignEnd");
    if (!item)
        return 1;
    ItemCliAssignCancel(itemId);
    item->data.flags &= ~uint32_t(ITEM_DATA_FLAG_TIMED);
    // A ground item's view plays its effect toward the agent (the view stops it for an agent
    // without one).
    if (item->agentId)
        ItemCliGetViews().AvItemPlayEffect(item->agentId, msg.U16(2));
    return 1;
}

// {book, page, four texts of 8 characters}: the texts begin at word 3.
int ItemOnBookTexts(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t book = msg.U32(1);
    const uint32_t page = msg.U8(2);
    if (book >= ITEM_BOOKS || page >= ITEM_BOOK_PAGES) {
        LogMsg(2, "ItemOnBookTexts: book %u page %u refused", book, page);
        return 1;
    }
    auto& books = Tables().books;
    if (books.size() <= book)
        books.resize(book + 1);
    auto& row = books[book];
    if (row.size() <= page)
        row.resize(page + 1);
    const auto* texts = reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(record) + 12);
    for (uint32_t i = 0; i < 4; ++i) {
        const char16_t* text = texts + 8 * i;
        row[page][i].assign(text, std::char_traits<char16_t>::length(text));
    }
    return 1;
}

int ItemOnFile(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t itemId = msg.U32(1);
    const uint32_t fileId = msg.U32(2);
    if (!fileId) {
        LogMsg(2, "ItemOnFile: item %u names file 0", itemId);
        return 1;
    }
    ItemCliRequestFiles(itemId, 1, &fileId);
    return 1;
}

int ItemOnMarketEntry(const void* record, void*) {
    auto& pending = Tables().marketPending;
    if (pending.size() >= MARKET_PENDING_MAX) {
        LogMsg(2, "ItemOnMarketEntry: %u entries pending, entry dropped", uint32_t(pending.size()));
        return 1;
    }
    const CItemRecord msg(record);
    pending.push_back({msg.U32(1), msg.U32(2), msg.U32(3), TimeGetSeconds() - msg.U32(4)});
    return 1;
}

int ItemOnMarketCommit(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t list = msg.U8(1);
    if (list >= MARKET_LISTS) {
        LogMsg(2, "ItemOnMarketCommit: market list %u refused", list);
        return 1;
    }
    ItemCliTables& tables = Tables();
    auto& slot = tables.market[list];
    if (!slot)
        slot = std::make_unique<ItemClient::CMarketList>();
    slot->entries = std::exchange(tables.marketPending, {});
    slot->value = msg.U8(2);
    ItemCliUi::Send<ITEM_UI_MSG_MARKET>(list);
    return 1;
}

// ---- Book texts ----
uint32_t ItemCliGetBookPageTexts(uint32_t itemId, uint32_t page, const char16_t* texts[4]) {
    ASSERT(texts);
    const uint32_t book = ItemCliGetBookIndex(itemId);
    const auto& books = Tables().books;
    std::fill(texts, texts + 4, nullptr);
    if (book >= books.size() || page >= books[book].size())
        return 0;
    for (uint32_t i = 0; i < 4; ++i)
        texts[i] = books[book][page][i].c_str();
    return 1;
}
