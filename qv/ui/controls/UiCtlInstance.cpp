/*
 * Turns frame messages into virtual calls on a UiCtlInstance. A table built at compile time and
 * indexed by message id holds one small function per handled message, which casts the payload or
 * the out pointer and calls the matching operation. UiCtlInstanceDispatch runs that function if
 * there is one and then passes the message to the class below in any case. UiCtlInstanceGet
 * fetches the object behind a header for code that wants to call it directly.
 */
#include "qv/ui/controls/UiCtlInstance.h"

#include <array>

// One entry per frame message below FRAME_MSG_EX; a null entry goes straight to the class below.
using FUiCtlOp = void (*)(UiCtlInstance& object, void* payload, void* out);

// A plain cast with no check: each table entry must name the type its message really carries.
template <typename T>
static T* UiCtlArg(void* pointer) {
    return static_cast<T*>(pointer);
}

static constexpr std::array<FUiCtlOp, FRAME_MSG_EX> UiCtlBuildOps() {
    // Starts with all entries null, which is how a message without an operation is recognised. The
    // lambdas capture nothing, so they convert to plain function pointers.
    std::array<FUiCtlOp, FRAME_MSG_EX> ops = {};
    ops[FRAME_MSG_RENDER_BEGIN] = [](UiCtlInstance& o, void* p, void*) {
        o.OnFrameUpdate(UiCtlArg<const FrameMsgRenderBegin>(p));
    };
    ops[FRAME_MSG_TICK] = [](UiCtlInstance& o, void* p, void*) {
        o.OnTick(UiCtlArg<const FrameMsgTick>(p));
    };
    ops[FRAME_MSG_CONTENT_BUILD] = [](UiCtlInstance& o, void* p, void*) {
        o.OnBuildContent(UiCtlArg<FrameContentBuildParams>(p));
    };
    ops[FRAME_MSG_CHAR] = [](UiCtlInstance& o, void* p, void*) {
        o.OnChar(UiCtlArg<const FrameMsgChar>(p));
    };
    // A query: the operation gets the out pointer instead of the payload and writes its answer
    // there. The class below receives the same pointer afterwards.
    ops[FRAME_MSG_CLOSE_QUERY] = [](UiCtlInstance& o, void*, void* out) {
        o.OnCloseQuery(UiCtlArg<uint32_t>(out));
    };
    ops[FRAME_MSG_CONTENT_REBUILD] = [](UiCtlInstance& o, void* p, void*) {
        o.OnBuildLayers(UiCtlArg<const FrameContentLayersParams>(p));
    };
    // The payload points at the create parameter.
    ops[FRAME_MSG_CREATE] = [](UiCtlInstance& o, void* p, void*) {
        // A missing payload becomes a null create parameter, so OnCreate has to allow for null.
        o.OnCreate(p ? *static_cast<void**>(p) : nullptr);
    };
    ops[FRAME_MSG_DESTROY] = [](UiCtlInstance& o, void*, void*) { o.OnDestroy(); };
    ops[FRAME_MSG_ENABLE] = [](UiCtlInstance& o, void* p, void*) { o.OnEnable(FrameMsgValue(p)); };
    ops[FRAME_MSG_INSETS] = [](UiCtlInstance& o, void*, void* out) {
        o.OnGetInsets(UiCtlArg<RectF>(out));
    };
    ops[FRAME_MSG_KEY_DOWN] = [](UiCtlInstance& o, void* p, void*) {
        o.OnKeyDown(UiCtlArg<const FrameMsgKey>(p));
    };
    ops[FRAME_MSG_KEY_REMAP] = [](UiCtlInstance& o, void*, void*) { o.OnKeyMapChanged(); };
    ops[FRAME_MSG_FONT_SET] = [](UiCtlInstance& o, void* p, void*) {
        o.OnLanguageChanged(UiCtlArg<const FrameMsgFontSet>(p));
    };
    ops[FRAME_MSG_MOUSE_DOWN] = [](UiCtlInstance& o, void* p, void*) {
        o.OnMouseDown(UiCtlArg<const FrameMouseMsg>(p));
    };
    ops[FRAME_MSG_MOUSE_OVER] = [](UiCtlInstance& o, void* p, void*) {
        o.OnMouseHover(FrameMsgValue(p));
    };
    ops[FRAME_MSG_MOUSE_MOVE] = [](UiCtlInstance& o, void* p, void*) {
        o.OnMouseDrag(UiCtlArg<const FrameMouseMsg>(p));
    };
    ops[FRAME_MSG_MOUSE_UP] = [](UiCtlInstance& o, void* p, void*) {
        o.OnMouseUp(UiCtlArg<const FrameMouseMsg>(p));
    };
    ops[FRAME_MSG_APP_EVENT] = [](UiCtlInstance& o, void* p, void*) {
        o.OnServerReply(UiCtlArg<const FrameMsgAppEvent>(p));
    };
    ops[FRAME_MSG_CHILD_NOTIFY] = [](UiCtlInstance& o, void* p, void*) {
        o.OnChildNotify(UiCtlArg<const FrameNotify>(p));
    };
    ops[FRAME_MSG_NOTIFY] = [](UiCtlInstance& o, void* p, void* out) {
        o.OnNotify(UiCtlArg<const FrameNotify>(p), UiCtlArg<uint32_t>(out));
    };
    ops[FRAME_MSG_MOVED] = [](UiCtlInstance& o, void* p, void*) {
        o.OnMove(UiCtlArg<const FrameMsgMoved>(p));
    };
    ops[FRAME_MSG_RENDER_UPDATE] = [](UiCtlInstance& o, void* p, void*) {
        o.OnPreDraw(UiCtlArg<const FrameMsgRenderUpdate>(p));
    };
    ops[FRAME_MSG_CACHE_VIEWPORT] = [](UiCtlInstance& o, void* p, void*) {
        o.OnCacheViewport(UiCtlArg<const FrameCacheDrawParams>(p));
    };
    ops[FRAME_MSG_SHOW] = [](UiCtlInstance& o, void* p, void*) { o.OnShow(FrameMsgValue(p)); };
    ops[FRAME_MSG_LAYOUT] = [](UiCtlInstance& o, void* p, void*) {
        o.OnResize(UiCtlArg<FrameMsgLayout>(p));
    };
    ops[FRAME_MSG_IDEAL_SIZE] = [](UiCtlInstance& o, void* p, void*) {
        o.OnGetContentSize(UiCtlArg<const FrameMsgIdealSize>(p));
    };
    ops[FRAME_MSG_TEXT_DECODED] = [](UiCtlInstance& o, void* p, void*) {
        o.OnDecodedText(UiCtlArg<const FrameMsgTextDecoded>(p));
    };
    ops[FRAME_MSG_TIMER] = [](UiCtlInstance& o, void* p, void*) {
        o.OnTimer(UiCtlArg<const FrameMsgTimer>(p));
    };
    return ops;
}

static constexpr std::array<FUiCtlOp, FRAME_MSG_EX> s_uiCtlOps = UiCtlBuildOps();

static constexpr uint32_t UiCtlCountOps() {
    uint32_t count = 0;
    for (FUiCtlOp op : s_uiCtlOps)
        count += op != nullptr;
    return count;
}
// Catches slips in the table: two entries with the same id would overwrite each other and give 27.
// Adding or removing an entry means changing this number too.
static_assert(UiCtlCountOps() == 28, "28 messages drive operations; three operations have none");

// The header holds a pointer to the slot that stores the object, not the object itself, hence the
// two steps and two asserts. Calls before the object is stored, or after the slot is cleared, stop
// here.
UiCtlInstance* UiCtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    auto* object = static_cast<UiCtlInstance*>(*hdr->param);
    ASSERT_TEXT(object, "ptr");
    return object;
}

uint32_t UiCtlInstanceDispatch(UiCtlInstance* object, const FrameMsgHdr* hdr, void* payload,
                               void* out) {
    ASSERT(object);
    // Ids from FRAME_MSG_EX upwards lie outside the table, so the bound is tested before indexing
    // and they go straight to the base.
    if (hdr->msgId < s_uiCtlOps.size()) {
        if (FUiCtlOp op = s_uiCtlOps[hdr->msgId])
            op(*object, payload, out);
    }
    // Operations return nothing, so they can neither stop a message nor set its result; the sender
    // gets what the class below returns. A control that must swallow a message has to do so in its
    // own procedure before calling this. The object is not touched after the operation has run.
    return FrameMsgCallBase(hdr, payload, out);
}
