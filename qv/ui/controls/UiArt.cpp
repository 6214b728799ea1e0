/*
 * Draws the interface's own art: selection frames, logo, banner, border, marker and two kinds of
 * image buttons. The drawing helpers either add a piece to a frame's content layer or build a
 * model or geoset that the caller then owns. The border and marker procedures add their art when
 * their layer is rebuilt and pass the message on. The buttons sit on the engine's button control
 * but replace its look: creation acquires an image list shared by buttons of that kind, content
 * building picks an image from the button's state, and destruction releases the list.
 */
#include "qv/ui/controls/UiArt.h"

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/frame/FrameImgList.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrTrans.h"

// What the frame system gives its own art: blend op 7 over the texture's colour and alpha.
static constexpr uint32_t UI_ART_TEX_OP = 7;
static constexpr uint32_t UI_ART_TEX_ARGS = 18;
static constexpr uint32_t UI_ART_MATERIAL_FLAGS = 992;
static constexpr uint32_t UI_ART_FVF_POSITION = 0x1;

// Fills the path in place, so a temporary is enough for a call that uses the path only until it
// returns.
UiArtPath::UiArtPath(uint32_t fileId) {
    BuildArchiveFilePath(fileId, path);
}

// With neither state set nothing is added and out is left untouched, so the caller should set it
// beforehand.
void UiArtDrawSelection(FrameId frameId, const RectF* rect, uint32_t selected, uint32_t highlighted,
                        uint32_t layer, HGrModel* out) {
    if (!selected && !highlighted)
        return;
    uint32_t art = UI_ART_SELECTION_BOTH;
    if (!selected)
        art = UI_ART_SELECTION_HIGHLIGHTED;
    else if (!highlighted)
        art = UI_ART_SELECTION_SELECTED;
    // Two units larger on all sides, so the frame surrounds the rect rather than covering its
    // edge.
    const RectF grown = {rect->x0 - 2, rect->y0 - 2, rect->x1 + 2, rect->y1 + 2};
    const uint32_t dims[2] = {16, 16};
    FrameContentAddArtFrame(frameId, &grown, UiArtPath(art).path, dims, UI_ART_TEX_OP,
                            UI_ART_TEX_ARGS, layer, out);
}

// The whole 256 x 64 image is used and stretched to the rect, so the rect decides the proportions.
void UiArtDrawLogo(FrameId frameId, const RectF* rect, uint32_t layer) {
    const uint32_t dims[2] = {256, 64}, pos[2] = {0, 0};
    FrameContentAddArt(frameId, rect, UiArtPath(UI_ART_LOGO).path, dims, pos, dims, UI_ART_TEX_OP,
                       UI_ART_TEX_ARGS, layer, nullptr);
}

// Builds a strip of three quads: a left cap, a middle that stretches one column of the art, and
// the right cap as the left one mirrored. The caller owns the returned model.
HGrModel UiArtBuildBanner(const Vector2* size) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(UI_ART_BANNER).path, 32);
    ASSERT(texture);
    const uint32_t op = UI_ART_TEX_OP, args = UI_ART_TEX_ARGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &args, nullptr, nullptr, UI_ART_MATERIAL_FLAGS, 0);
    HandleRelease(texture);
    ASSERT(material);

    // The caps keep the art's scale (384 units show three quarters of the 512-texel cap) until
    // the frame is too narrow for both, then each takes half.
    const float w = size->x, h = size->y;
    float cap = 384, m = 0.75f, x3 = w - 384;
    // At width 1024 the caps end at 384 and 640 with 256 units between them. At 600 only 216 would
    // remain for the right cap, so both meet at 300 and the middle has no width.
    if (w - 384 < 384) {
        cap = w / 2;
        m = (w / 2) / 384;
        x3 = w / 2;
    }
    // The strip is 128 units high and hangs from the edge at the frame's full height; y grows
    // upward here, so y0 carries the top of the art.
    const float y0 = FramePixelCeil(h), y1 = FramePixelCeil(h - 128);
    const float left = FramePixelCeil(0), right = FramePixelCeil(w);
    struct Vertex {
        float x, y, z, u, v;
    };
    const float top = 1.0f / 256, bottom = 255.0f / 256;
    Vertex vertices[8] = {
        {left, y0, 0, 1.0f / 1024, top},
        {left, y1, 0, 1.0f / 1024, bottom},
        {cap, y0, 0, m, top},
        {cap, y1, 0, m, bottom},
        {x3, y0, 0, m, top},
        {x3, y1, 0, m, bottom},
        {right, y0, 0, 0, top},
        {right, y1, 0, 0, bottom},
    };
    // Two triangles for each of the three quads; neighbours share their vertex pair, so eight
    // vertices are enough.
    uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset =
        GrGeosetCreate(8, UI_ART_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 18, indices, 0);
    ASSERT(geoset);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The model holds on to its geoset and material, so the local references end here.
    HandleRelease(geoset);
    HandleRelease(material);
    ASSERT(model);
    // The vertices are already in the frame's units, so no further transform is wanted. This
    // leaves the world transform at identity for whatever draws next.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// One quad with a set of texture coordinates for each layer; spans and origins must hold as many
// entries as there are layers. A set runs from its origin at corner 0 to origin plus span at
// corner 3. The caller owns the geoset.
HGrGeoset UiArtBuildQuad(const Vector2* size, uint32_t layers, const Vector2* spans,
                         const Vector2* origins) {
    ASSERT(layers >= 1 && layers <= 8);   // the vertex format holds at most eight sets
    constexpr uint32_t MAX_FLOATS = 3 + 2 * 8;
    const float corners[4][2] = {{0, size->y}, {size->x, size->y}, {0, 0}, {size->x, 0}};
    // Vertices are packed to the layers in use: two layers make 3 + 4 = 7 floats, so corner 2
    // starts at float 14. The array is sized for the largest case, eight layers.
    const uint32_t stride = 3 + 2 * layers;
    float vertices[4 * MAX_FLOATS];
    for (uint32_t corner = 0; corner < 4; ++corner) {
        float* vertex = vertices + corner * stride;
        vertex[0] = corners[corner][0];
        vertex[1] = corners[corner][1];
        vertex[2] = 0;
        for (uint32_t layer = 0; layer < layers; ++layer) {
            // Corners 1 and 3 take the span across, 2 and 3 the span down.
            vertex[3 + 2 * layer] = origins[layer].x + ((corner & 1) ? spans[layer].x : 0);
            vertex[4 + 2 * layer] = origins[layer].y + ((corner & 2) ? spans[layer].y : 0);
        }
    }
    // Corners 1 and 2 are the shared diagonal; both triangles wind the same way.
    uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    HGrGeoset geoset =
        GrGeosetCreate(4, UI_ART_FVF_POSITION | GR_FVF_TEXCOORDS(layers), vertices, 6, indices, 0);
    ASSERT(geoset);
    return geoset;
}

// Bordered panel

uint32_t UiArtBorderProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        // Room kept between the frame's edge and its client area for the border art: 8 and 16
        // across, 14 and 10 down.
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {8, 14, 16, 10};
            return 0;
        case FRAME_MSG_FRAME_HIT:
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // A rebuild names the layers it wants as bits, so the art is added only when its own
            // layer is among them.
            if (params->layers & (1u << UI_ART_LAYER_BORDER)) {
                const uint32_t dims[2] = {128, 128};
                FrameContentAddArtFrame(hdr->frameId, &params->frameRect,
                                        UiArtPath(UI_ART_BORDER).path, dims, UI_ART_TEX_OP,
                                        UI_ART_TEX_ARGS, UI_ART_LAYER_BORDER, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiArtMarkerProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & (1u << UI_ART_LAYER_MARKER)) {
            const float x = params->frameRect.x1, y = params->frameRect.y0;
            // A 16 x 16 square at the x1, y0 corner, with 12 units outside the y0 edge and 4
            // inside: for a corner at (100, 0) it spans 84 to 100 and -12 to 4.
            const RectF rect = {x - 16, y - 12, x, y + 4};
            const uint32_t dims[2] = {16, 16}, pos[2] = {0, 0};
            FrameContentAddArt(hdr->frameId, &rect, UiArtPath(UI_ART_MARKER).path, dims, pos, dims,
                               UI_ART_TEX_OP, UI_ART_TEX_ARGS, UI_ART_LAYER_MARKER, nullptr);
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Image-list buttons: the list is made with the first button of its kind and released with the
// last, so a frame tree without such buttons holds no art.

struct CUiArtSharedList {
    HFrameImageList list;
    uint32_t users;
};

// Only the first user creates the list, so callers sharing one must pass the same arguments; later
// ones are ignored.
static void UiArtListAcquire(CUiArtSharedList* shared, uint32_t format, uint32_t texArgs,
                             const uint32_t imgDims[2], const uint32_t artDims[2], uint32_t art,
                             uint32_t imageCount) {
    if (shared->users++ == 0) {
        shared->list = FrameImgListCreate(format, UI_ART_TEX_OP, texArgs, imgDims, artDims,
                                          UiArtPath(art).path, imageCount);
        ASSERT_TEXT(shared->list, "imgList");
    }
}

// Must match one acquire. The pointer is cleared with the last user, so the next acquire starts
// afresh.
static void UiArtListRelease(CUiArtSharedList* shared) {
    ASSERT(shared->users);
    if (--shared->users == 0) {
        HandleRelease(shared->list);
        shared->list = nullptr;
    }
}

// The button's image over the content piece's rect in place of the engine's look; the check
// piece (kind 1) is not drawn.
static uint32_t UiArtButtonProc(const FrameMsgHdr* hdr, void* payload, void* out,
                                CUiArtSharedList* shared, uint32_t image) {
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD) {
        auto* params = static_cast<FrameContentBuildParams*>(payload);
        // Both kinds return without calling the base, which keeps the engine's own look from being
        // drawn as well.
        if (params->kind == 0)
            FrameContentAddImage(hdr->frameId, &params->rect, shared->list, image, params->layer,
                                 params->out);
        return 0;
    }
    // The image depends on the mouse, so the content is marked for rebuilding before the base
    // handles the message.
    if (hdr->msgId == FRAME_MSG_MOUSE_OVER)
        FrameContentInvalidate(hdr->frameId);
    return FrameMsgCallBase(hdr, payload, out);
}

static CUiArtSharedList s_windowButtons;
static CUiArtSharedList s_toggleButtons;

// Names the engine's button as the base first, then passes the query on to it.
static uint32_t UiArtButtonLife(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlBtnProc;
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            return UiArtButtonLife(hdr, payload, out);
        case FRAME_MSG_CREATE: {
            const uint32_t imgDims[2] = {21, 21}, artDims[2] = {128, 32};
            // Acquired before the base handles creation, so the list is there by the time any
            // content is built. Six images of 21 units take 126 of the art's 128.
            UiArtListAcquire(&s_windowButtons, 17, 18, imgDims, artDims, UI_ART_WINDOW_BUTTONS, 6);
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY:
            UiArtListRelease(&s_windowButtons);
            return FrameMsgCallBase(hdr, payload, out);
        default:
            break;
    }
    // Images come in pairs, 0 and 1, 2 and 3, 4 and 5, and this starts from the odd one. Building
    // content steps down to the even one when the control's query gives 0: a restore button goes
    // from 3 to 2.
    uint32_t image = 1;
    if (hdr->styles & UI_WINDOW_BUTTON_STYLE_RESTORE)
        image = 3;
    else if (hdr->styles & UI_WINDOW_BUTTON_STYLE_MINIMIZE)
        image = 5;
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD && !CtlMsgQuery73(hdr->frameId))
        --image;
    return UiArtButtonProc(hdr, payload, out, &s_windowButtons, image);
}

uint32_t UiToggleButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            return UiArtButtonLife(hdr, payload, out);
        case FRAME_MSG_CREATE: {
            const uint32_t imgDims[2] = {32, 16}, artDims[2] = {64, 32};
            UiArtListAcquire(&s_toggleButtons, 19, 0, imgDims, artDims, UI_ART_TOGGLE, 3);
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY:
            UiArtListRelease(&s_toggleButtons);
            return FrameMsgCallBase(hdr, payload, out);
        // The same size as one image, so at its ideal size the button shows the art unscaled.
        case FRAME_MSG_IDEAL_SIZE:
            *static_cast<const FrameMsgIdealSize*>(payload)->size = {32, 16};
            return 0;
        case FRAME_MSG_INSETS:   // the image is the whole button
            *static_cast<RectF*>(out) = {0, 0, 0, 0};
            return 0;
        default:
            break;
    }
    uint32_t image = 0;
    if (hdr->msgId == FRAME_MSG_CONTENT_BUILD) {
        FrameId frameId = hdr->frameId;
        // Disabled is tested first, so a disabled button under the mouse still shows image 2.
        // Otherwise the mouse or either control query gives image 1, and image 0 is left for the
        // idle state.
        if (!FrameIsEnabled(frameId))
            image = 2;
        else if (FrameIsMouseOver(frameId) || CtlMsgQuery72(frameId) || CtlMsgQuery73(frameId))
            image = 1;
    }
    return UiArtButtonProc(hdr, payload, out, &s_toggleButtons, image);
}
