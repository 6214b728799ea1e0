// The preview doll of character creation. It draws nothing: the pregame frame shows the creation
// character in its scene, and the doll tells it the packed appearance and the item of each equip
// slot. An item goes on only once every archive file it needs is present, so the character never
// shows half a piece; meanwhile the files are asked for ahead of the others and the "Download" row
// shows one icon per equip slot still waiting.
//
// Missing mask: bit b is set while equip slot b shows nothing because its item's files are not in;
// the frame step puts the item on as soon as they are, and the row loses the slot's icon.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameForm.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrTexture.h"
#include "engine/model/Model.h"
#include "engine/text/Text.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsData.h"
#include "qv/download/DownloadScreens.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/game/charcreate/CrLook.h"
#include "qv/ui/pregame/UiPregame.h"

namespace {

// Context broadcasts reach CrAppearanceDollProc, which asks CrDollUpdateSlot to resolve a creation
// slot to an equip slot and its item. If the item's files are in, CrDollSetSlotItem forwards it to
// the pregame frame; otherwise the slot is emptied, marked in the doll's missing mask and
// announced to the download row. DollStep polls the marked slots until they can be filled. File
// states live in a map shared by the dolls, so a file found ready is not opened again.
// CrDownloadProc runs the row as a child frame with its own entry list, driven by add and remove
// messages and sliding its icons on frame updates.
constexpr uint32_t ITEM_SLOTS = 9;   // item equip slots 0..8
constexpr uint32_t SLOT_WEAPON = 0, SLOT_OFFHAND = 1, SLOT_HELM = 4;
constexpr uint32_t STATE_EQUIPMENT = 4;
constexpr uint32_t NO_ICON = ~0u;
// Indexed by equip slot; slots 2, 7 and 8 share image 2. Weapon and offhand have no icon, so
// CrDownloadAdd ignores them although their missing bits are set and polled like the others.
constexpr uint32_t s_slotIcon[ITEM_SLOTS] = {NO_ICON, NO_ICON, 2, 3, 4, 5, 6, 2, 2};
constexpr uint32_t ART_DOWNLOAD_ICONS = 122641;
constexpr uint32_t TEXT_DOWNLOADING = 684;
constexpr float DOLL_FADE_SECONDS = 0.5f;
constexpr float ICON_SIZE = 24;
// The 24 units of an icon plus a gap of 4.
constexpr float ICON_STEP = 28;
constexpr float LABEL_GAP = 4;

enum : uint32_t {
    DOLL_CHILD_DOWNLOAD = 0,
    DOWNLOAD_CHILD_LABEL = 0,   // icon of equip slot b: child b + 1
};

// Values no character has, so the first change always counts as one.
constexpr uint32_t FIRST_PROFESSION = 0, FIRST_ROW = 3, FIRST_SEX = 2;

// Remembers the look and helm choice last applied, so that a broadcast can be compared with them
// and a full rebuild avoided. The context is borrowed, not freed with the doll.
struct CDoll {
    CrContext* context = nullptr;
    FrameId frame = 0;
    uint32_t profession = FIRST_PROFESSION;
    uint32_t row = FIRST_ROW;
    uint32_t sex = FIRST_SEX;
    uint32_t missing = 0;
    bool showHelm = false;
};

// A node exists from the first request on. The handle is held only between a successful open and
// the file being ready; ready then stays true until FreeFiles.
struct CFileNode {
    HHandle file = nullptr;
    bool ready = false;
};

// One icon's slide: its x is from + t * (to - from), with t running from 0 to 1. An entry with t =
// 1 rests at its target.
struct CEntry {
    float from = 0, to = 0, t = 1;
    uint32_t slot = 0;
};

struct CDownload {
    FrameId frame = 0;
    std::vector<CEntry> entries;   // display order
};

// Shared by every doll; freed when the class is released.
std::unordered_map<uint32_t, CFileNode>* s_files;
HFrameImageList s_imageList;

// Nodes already ready gave their handle back, so just the files still awaited are released here.
// Nulling the pointer lets CrDollFileReady build a new map later.
void FreeFiles() {
    if (!s_files)
        return;
    for (auto& [id, node] : *s_files)
        if (node.file)
            DownloadGetScreens().FileRelease(node.file);
    delete s_files;
    s_files = nullptr;
}

// The broadcast hands out the address of the local; if no frame writes to it, it stays 0 and
// counts as not waiting.
bool WaitingForPlay() {
    uint32_t waiting = 0;
    FrameBroadcastAsk<UI_MSG_GAME_CLOSE_QUERY>(&waiting);
    return waiting != 0;
}

// Polled until true: the first call requests the download, later ones open the file and test it.
// Once ready, the answer comes from the node alone.
bool CrDollFileReady(uint32_t fileId) {
    if (!s_files)
        s_files = new std::unordered_map<uint32_t, CFileNode>;
    auto [it, added] = s_files->try_emplace(fileId);
    // Polling repeats per frame, so the request is tied to the node's creation and sent once per
    // file id.
    if (added)
        DownloadGetScreens().DownloadRequestFirst(fileId);
    CFileNode& node = it->second;
    if (node.ready)
        return true;
    // A failed open leaves the handle null, so the next call tries again.
    if (!node.file && !(node.file = DownloadGetScreens().FileOpenId(fileId)))
        return false;
    if (!DownloadGetScreens().FileIsReady(node.file))
        return false;
    node.ready = true;
    DownloadGetScreens().FileRelease(node.file);
    node.file = nullptr;
    return true;
}

bool CrDollItemReady(uint32_t item) {
    // Reports even a present item as not ready, so CrDollUpdateSlot marks it missing and DollStep
    // picks it up once the wait is over.
    if (WaitingForPlay())
        return false;
    const ItemData* data = ItemCliGetScreens().ItemCliGetData(item);
    if (!data)
        return true;   // unknown: putting it on logs it and shows nothing
    std::vector<uint32_t> files;
    // A composite's file id names a manifest that expands to several files; another item needs
    // just the one file.
    if (data->flags & ITEM_DATA_FLAG_COMPOSITE) {
        TArray<uint32_t> parts;
        CpsGetManifestFiles(&data->fileId, 1, &parts);
        for (uint32_t i = 0; i < parts.Count(); ++i)
            files.push_back(parts[i]);
    } else {
        files.push_back(data->fileId);
    }
    // Stops at the first file that is not in, so files after it are not requested until a later
    // poll gets past it. Zero ids are skipped.
    for (const uint32_t fileId : files)
        if (fileId && !CrDollFileReady(fileId))
            return false;
    return true;
}

void SendPregame(const CDoll& doll, uint32_t msgId, void* payload) {
    if (const FrameId pregame = CrContextGetPregameFrame(doll.context))
        FrameMsgSend(pregame, msgId, payload, nullptr);
}

void SendAppearance(const CDoll& doll) {
    SendPregame(doll, UI_PREGAME_MSG_SET_APPEARANCE,
                FrameMsgWord(CrContextGetAppearance(doll.context)));
}

// Item 0 empties the slot.
void SendSlot(const CDoll& doll, uint32_t item, uint32_t slot) {
    UiPregameMsgItemSlot msg = {item, slot};
    SendPregame(doll, UI_PREGAME_MSG_SET_ITEM_SLOT, &msg);
}

void SendDownload(const CDoll& doll, uint32_t msgId, uint32_t slot) {
    if (const FrameId row = FrameGetChild(doll.frame, DOLL_CHILD_DOWNLOAD))
        FrameMsgSend(row, msgId, FrameMsgWord(slot), nullptr);
}

// Last step for a slot whose item is ready or gone: ends the wait, hides what the current state
// must not show, then sends the result, even when that is 0.
void CrDollSetSlotItem(CDoll& doll, uint32_t slot, uint32_t item) {
    const uint32_t bit = 1u << slot;
    // A slot that waited is done waiting even when its item went away meanwhile; else its icon
    // and the label would stay, and the frame step would put nothing on it every frame.
    if (item || (doll.missing & bit)) {
        // Done before the filters below, so a piece that is hidden in this state still stops
        // waiting. The row ignores a removal for a slot it does not list.
        doll.missing &= ~bit;
        SendDownload(doll, CR_DOWNLOAD_MSG_REMOVE, slot);
    }
    // Weapon and offhand are shown in the equipment state alone; the helm also needs the show-helm
    // choice.
    const uint32_t state = CrContextGetState(doll.context);
    if ((slot == SLOT_WEAPON || slot == SLOT_OFFHAND) && state != STATE_EQUIPMENT)
        item = 0;
    if (slot == SLOT_HELM && (state != STATE_EQUIPMENT || !doll.showHelm))
        item = 0;
    if (item && !ItemCliGetScreens().ItemCliValidate(item)) {
        LogMsg(2, "Invalid item id %u set on slot %u", item, slot);
        item = 0;
    }
    SendSlot(doll, item, slot);
}

// Takes a creation slot, whereas the pregame frame, the missing mask and the row use equip slots.
void CrDollUpdateSlot(CDoll& doll, uint32_t creationSlot) {
    // While a colour change is outstanding the slot keeps what it shows, and its missing bit stays
    // as it is.
    if (CrContextIsSlotBusy(doll.context, creationSlot))
        return;
    const uint32_t slot = CrContextGetEquipSlot(creationSlot);
    // Equip slot 9 means none; letting it through would set a mask bit that belongs to no slot.
    if (slot >= ITEM_SLOTS)
        return;
    const uint32_t item = CrContextGetSlotItem(doll.context, creationSlot);
    if (item && !CrDollItemReady(item)) {
        // Takes the old piece off at once, so it is not shown in place of the awaited one.
        // Repeated calls are harmless to the row, which drops duplicates.
        SendSlot(doll, 0, slot);
        doll.missing |= 1u << slot;
        SendDownload(doll, CR_DOWNLOAD_MSG_ADD, slot);
    } else {
        CrDollSetSlotItem(doll, slot, item);
    }
}

void UpdateAllSlots(CDoll& doll) {
    for (uint32_t i = 0; i < EQUIPMENT_SLOTS; ++i)
        CrDollUpdateSlot(doll, i);
}

// The flags broadcast does not say which bit changed, so the comparison skips updates that leave
// the helm choice alone.
void UpdateShowHelm(CDoll& doll) {
    const bool showHelm = CrContextTestFlags(doll.context, CR_FLAG_SHOW_HELM);
    if (showHelm == doll.showHelm)
        return;
    // Must be stored before the update, because CrDollSetSlotItem reads it to decide whether the
    // helm shows.
    doll.showHelm = showHelm;
    CrDollUpdateSlot(doll, 0);
}

// A face or hair change needs just the new appearance word. A new profession, sex or chapter row
// also strips the character and dresses it again.
void OnLookChanged(CDoll& doll) {
    const uint32_t profession = CrContextGetProfession(doll.context);
    const uint32_t sex = CrContextGetSex(doll.context);
    const uint32_t row = CrContextGetChapterRow(doll.context);
    const bool changed = profession != doll.profession || sex != doll.sex || row != doll.row;
    doll.profession = profession;
    doll.sex = sex;
    doll.row = row;
    if (!changed) {
        SendAppearance(doll);
        return;
    }
    // Emptied before the appearance is sent, so pieces of the old look are not carried onto the
    // new body.
    for (uint32_t slot = 0; slot < ITEM_SLOTS; ++slot)
        SendSlot(doll, 0, slot);
    SendAppearance(doll);
    UpdateAllSlots(doll);
}

// Does nothing while play is awaited; the missing bits survive, so polling resumes where it
// stopped.
void DollStep(CDoll& doll, float elapsed) {
    if (WaitingForPlay())
        return;
    for (uint32_t i = 0; i < EQUIPMENT_SLOTS; ++i) {
        const uint32_t slot = CrContextGetEquipSlot(i);
        if (slot >= ITEM_SLOTS || !(doll.missing & (1u << slot)))
            continue;
        const uint32_t item = CrContextGetSlotItem(doll.context, i);
        // A slot whose item has vanished goes through as well, which clears its bit and icon.
        if (!item || CrDollItemReady(item))
            CrDollSetSlotItem(doll, slot, item);
    }
    CpsProcessPending();
    ModelFrameStep(elapsed);
}

// The download row must exist before the slots are updated: SendDownload drops its message when
// the child is absent, and a waiting slot would get no icon.
void DollCreate(CDoll& doll) {
    GrTextureThrottleModifications(false);   // the preview's textures rebuild in one frame
    FrameCreate(doll.frame, 0, DOLL_CHILD_DOWNLOAD, CrDownloadProc, nullptr, u"Download");
    for (const uint32_t msg :
         {uint32_t(CR_MSG_APPEARANCE), uint32_t(CR_MSG_SEX), uint32_t(CR_MSG_SLOT_ITEM),
          uint32_t(CR_MSG_FLAGS), uint32_t(CR_MSG_STATE), uint32_t(FRAME_MSG_RENDER_UPDATE)})
        FrameMsgRegister(doll.frame, msg);
    SendAppearance(doll);
    // Comes before the full update so that the head slot is judged by the current helm choice.
    UpdateShowHelm(doll);
    UpdateAllSlots(doll);
    FrameApplyForm(doll.frame, u"CharCreate-Doll");
}

// ---- Download row ----

void PlaceIcon(const CDownload& row, const CEntry& entry) {
    if (const FrameId icon = FrameGetChild(row.frame, entry.slot + 1)) {
        const Vector2 pos = {entry.from + entry.t * (entry.to - entry.from), 0};
        const Vector2 size = {ICON_SIZE, ICON_SIZE};
        FrameSetRect(icon, &pos, &size);
    }
}

// Gives the entries new targets in display order. With a label 100 wide they are 104, 132 and 160.
void CrDownloadLayout(CDownload& row) {
    const FrameId label = FrameGetChild(row.frame, DOWNLOAD_CHILD_LABEL);
    float x = (label ? FrameGetIdealSizeUnbounded(label).x : 0) + LABEL_GAP;
    for (CEntry& entry : row.entries) {
        // Restarts from where the icon is now, so a slide interrupted by another add or remove
        // goes on without a jump.
        entry.from = entry.from + entry.t * (entry.to - entry.from);
        entry.to = x;
        entry.t = 0;
        x += ICON_STEP;
    }
}

void FadeLabel(const CDownload& row, float from, float to) {
    if (const FrameId label = FrameGetChild(row.frame, DOWNLOAD_CHILD_LABEL))
        FrameFade(label, from, to, DOLL_FADE_SECONDS, 0);
}

// Appends an icon at the end of the row; slots without an image or already listed are ignored.
void CrDownloadAdd(CDownload& row, uint32_t slot) {
    if (slot >= ITEM_SLOTS || s_slotIcon[slot] == NO_ICON)
        return;
    const auto has = [slot](const CEntry& entry) { return entry.slot == slot; };
    if (std::any_of(row.entries.begin(), row.entries.end(), has))
        return;
    // Tested before the push: the label fades in with the first icon and out again after the last
    // one leaves.
    if (row.entries.empty())
        FadeLabel(row, 0, 1);
    row.entries.push_back({0, 0, 1, slot});
    // An icon still fading out from an earlier removal holds the same child id and must go before
    // the new one is created.
    if (const FrameId old = FrameGetChild(row.frame, slot + 1))
        FrameDestroy(old);
    const FrameId icon = FrameCreate(row.frame, 0, slot + 1, CtlImgProc, nullptr, nullptr);
    const Vector2 pos = {0, 0}, size = {ICON_SIZE, ICON_SIZE};
    FrameSetRect(icon, &pos, &size);
    FrameFade(icon, 0, 1, DOLL_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
    if (s_imageList) {
        Vector2 extent, origin;
        HGrMaterial material =
            FrameImgListGetImage(s_imageList, s_slotIcon[slot], &extent, &origin);
        CtlImgImage image = {material, extent.x,  extent.y, origin.x,
                             origin.y, ICON_SIZE, ICON_SIZE};
        FrameMsgSend(icon, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        // Gives back the reference obtained from the image list once the control has been sent the
        // image.
        if (material)
            HandleRelease(material);
    }
    CrDownloadLayout(row);
    CEntry& entry = row.entries.back();
    // The layout made the new entry slide from 0; starting it at its target makes it appear in
    // place while the others move.
    entry.from = entry.to;
    PlaceIcon(row, entry);
}

// The entry goes at once so the remaining icons close the gap, while the frame lives on until its
// fade ends and destroys it.
void CrDownloadRemove(CDownload& row, uint32_t slot) {
    const auto has = [slot](const CEntry& entry) { return entry.slot == slot; };
    const auto it = std::find_if(row.entries.begin(), row.entries.end(), has);
    if (it == row.entries.end())
        return;   // the slot never waited, or its icon is already going
    if (const FrameId icon = FrameGetChild(row.frame, slot + 1))
        FrameFade(icon, 1, 0, DOLL_FADE_SECONDS, FRAME_FADE_DESTROY_AT_END);
    row.entries.erase(it);
    CrDownloadLayout(row);
    if (row.entries.empty())
        FadeLabel(row, 1, 0);
}

void DownloadCreate(CDownload& row) {
    const std::u16string label = TextEncode(TEXT_DOWNLOADING);
    const FrameId text = FrameCreate(row.frame, 0x22000, DOWNLOAD_CHILD_LABEL, CtlTextProc,
                                     const_cast<char16_t*>(label.c_str()), nullptr);
    // Invisible until CrDownloadAdd fades it in with the first icon.
    FrameSetOpacity(text, 0);
    FrameMsgRegister(row.frame, FRAME_MSG_RENDER_UPDATE);
}

}   // namespace

uint32_t CrAppearanceDollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* doll = static_cast<CDoll*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // draws nothing: the pregame frame shows the character
        case FRAME_MSG_PROC_RELEASE:
            FreeFiles();
            return 0;
        case FRAME_MSG_CREATE: {
            // The payload points to the creation argument, which is itself the context pointer,
            // hence the double indirection.
            auto* context = *static_cast<CrContext**>(payload);
            ASSERT_TEXT(context, "m_context");
            doll = new CDoll{context, hdr->frameId};
            *hdr->param = doll;
            DollCreate(*doll);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // Undoes the setting made in DollCreate, so the two must stay paired.
            GrTextureThrottleModifications(true);
            delete doll;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_SHOW:
            SendPregame(*doll, UI_PREGAME_MSG_SHOW_CREATION, FrameMsgWord(FrameMsgValue(payload)));
            return 0;
        case FRAME_MSG_RENDER_UPDATE:
            DollStep(*doll, static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed);
            return 0;
        case CR_MSG_APPEARANCE:
        case CR_MSG_SEX:
            OnLookChanged(*doll);
            return 0;
        case CR_MSG_SLOT_ITEM: {
            const uint32_t slot = FrameMsgValue(payload);
            if (slot < EQUIPMENT_SLOTS)
                CrDollUpdateSlot(*doll, slot);
            return 0;
        }
        case CR_MSG_FLAGS:
            UpdateShowHelm(*doll);
            return 0;
        case CR_MSG_STATE:
            // The state decides whether weapon, offhand and helm show, so the slots are sent
            // again.
            UpdateAllSlots(*doll);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}

uint32_t CrDownloadProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* row = static_cast<CDownload*>(hdr->param ? *hdr->param : nullptr);
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // the label and the icons alone
        case FRAME_MSG_PROC_FIRST_USE: {
            // Holds across repeated use because the release below resets the handle to null.
            ASSERT_TEXT(!s_imageList, "!s_imageList");
            // A sheet of 128 by 64 has room for 4 * 2 = 8 images of 32 by 32; the row draws them
            // at 24.
            const uint32_t imgDims[2] = {32, 32}, artDims[2] = {128, 64};
            s_imageList = FrameImgListCreate(17, 7, 18, imgDims, artDims,
                                             UiArtPath(ART_DOWNLOAD_ICONS).path, 8);
            return 0;
        }
        case FRAME_MSG_PROC_RELEASE:
            if (s_imageList)
                HandleRelease(s_imageList);
            s_imageList = nullptr;
            return 0;
        case FRAME_MSG_CREATE:
            row = new CDownload{hdr->frameId, {}};
            *hdr->param = row;
            DownloadCreate(*row);
            return 0;
        case FRAME_MSG_DESTROY:
            delete row;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_LAYOUT: {
            const auto* layout = static_cast<const FrameMsgLayout*>(payload);
            // Sizes just the label; the icons are placed by the frame update from their entries.
            if (const FrameId label = FrameGetChild(hdr->frameId, DOWNLOAD_CHILD_LABEL)) {
                const Vector2 pos = {0, 0};
                const Vector2 size = {FrameGetIdealSizeUnbounded(label).x, layout->clientH};
                FrameSetRect(label, &pos, &size);
            }
            return 0;
        }
        case FRAME_MSG_RENDER_UPDATE: {
            const float elapsed = static_cast<const FrameMsgRenderUpdate*>(payload)->elapsed;
            for (CEntry& entry : row->entries) {
                // Clamped so an icon cannot overshoot: 0.9 plus an elapsed 0.2 gives 1, not 1.1.
                entry.t = std::min(1.0f, entry.t + elapsed);
                PlaceIcon(*row, entry);
            }
            return 0;
        }
        case CR_DOWNLOAD_MSG_ADD:
            CrDownloadAdd(*row, FrameMsgValue(payload));
            return 0;
        case CR_DOWNLOAD_MSG_REMOVE:
            CrDownloadRemove(*row, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
