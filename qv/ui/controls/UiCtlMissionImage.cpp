// The mission thumbnail: the picture of a mission (child 0), framed unless styled without, with a
// caption (child 1) unless styled without. The picture is an archive file that the downloader
// fetches first when it is missing.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTexture.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"
#include "qv/download/Download.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"

namespace {

// Shows a mission's picture by turning a mission number into a file, the file into a texture and
// the texture into the material of an image child. CUiMissionImage builds the children once, at
// creation; UiCtlMissionImageSetMission then replaces just the material, both at creation and on
// UI_MISSIONIMAGE_MSG_SET_MISSION. The mission number itself is not kept, and a picture that
// cannot be found becomes one solid colour.
enum : uint32_t {
    THUMB_CHILD_IMAGE = 0,
    THUMB_CHILD_CAPTION = 1,
    THUMB_IMAGE_STYLES = FRAME_STYLE_FILL_PARENT,
    THUMB_CAPTION_STYLES = 0xa4080,
    THUMB_CAPTION_TEXT = 691,
    THUMB_CAPTION_TEXT_STYLE = 8,
    THUMB_CAPTION_COLOR = 0xffe6e6e6,
    THUMB_TEX_OP = 7,
    THUMB_LAYER_FLAGS = 402,
    THUMB_MATERIAL_FLAGS = 992,
    THUMB_MISSING_COLOR = 0xffff00ff,
    THUMB_TEXTURE_FLAGS = GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_NO_MIP_LEVELS,
};
constexpr float THUMB_TEXELS = 256;

// Returns a material that the caller must release. File number 0 and a texture that fails to load
// both end in the solid missing colour.
HGrMaterial ThumbMaterial(uint32_t missionId) {
    const uint32_t fileId = UiCtlMissionImageFileId(missionId);
    if (!fileId) {
        const uint32_t color = THUMB_MISSING_COLOR;
        return GrMaterialCreateSolid(&color);
    }
    // Requested before the load below, which needs the file in place. The result is not looked at:
    // a file that is still absent shows up as a null texture.
    DownloadRequest(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).path, THUMB_TEXTURE_FLAGS);
    if (!texture) {
        const uint32_t color = THUMB_MISSING_COLOR;
        return GrMaterialCreateSolid(&color);
    }
    const uint32_t op = THUMB_TEX_OP, flags = THUMB_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, THUMB_MATERIAL_FLAGS, 0);
    HandleRelease(texture);   // the material holds its own
    return material;
}

// Loads the thumbnail into the image child.
void UiCtlMissionImageSetMission(FrameId frameId, uint32_t missionId) {
    ASSERT_TEXT(missionId < MISSIONS, "missionId < MISSIONS");
    HGrMaterial material = ThumbMaterial(missionId);
    // The image child is found by its code, so the frame must have been through OnCreate first.
    CtlImgSetImage(FrameGetChild(frameId, THUMB_CHILD_IMAGE), material, 1, 1, 0, 0, THUMB_TEXELS,
                   THUMB_TEXELS);
    if (material)
        HandleRelease(material);   // the image keeps its own
}

class CUiMissionImage : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        const FrameId image =
            FrameCreate(self, THUMB_IMAGE_STYLES, THUMB_CHILD_IMAGE, CtlImgProc, nullptr, nullptr);
        FrameSetDepth(image, 1);
        if (!FrameTestStyles(self, UI_MISSIONIMAGE_STYLE_NO_FRAME))
            FramePushClass(image, UiCtlFrameArtProc, UI_FRAME_ART_NO_INSETS);
        if (!FrameTestStyles(self, UI_MISSIONIMAGE_STYLE_NO_CAPTION)) {
            // The caption is one fixed text and does not change with the mission.
            const FrameId caption =
                FrameCreate(self, THUMB_CAPTION_STYLES, THUMB_CHILD_CAPTION, CtlTextProc,
                            const_cast<char16_t*>(TextEncode(THUMB_CAPTION_TEXT)), nullptr);
            FrameSetTextStyle(caption, THUMB_CAPTION_TEXT_STYLE);
            const uint32_t color = THUMB_CAPTION_COLOR;
            FrameMsgSend(caption, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        }
        // The create parameter is the mission number itself. MISSIONS, one past the last valid
        // number, means no mission yet: no picture is set until a message names one. A null
        // parameter is mission 0 and gives the default picture.
        const auto missionId = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        if (missionId != MISSIONS)
            UiCtlMissionImageSetMission(self, missionId);
    }
};

}   // namespace

uint32_t UiCtlMissionImageFileId(uint32_t missionId) {
    ASSERT_TEXT(missionId < MISSIONS, "missionId < MISSIONS");
    // Mission 0 has a default picture and is not looked up. For the others a file number of 0 in
    // the client data is passed on, and ThumbMaterial takes it as no picture.
    return missionId == 0 ? UI_ART_MISSION_THUMB_DEFAULT
                          : ConstMissionGetClientData(missionId)->fileId;
}

uint32_t UiCtlMissionImageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_FRAME_HIT:
            *static_cast<FrameMsgHitTest*>(payload)->result = 0;
            return 0;
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* ideal = static_cast<const FrameMsgIdealSize*>(payload);
            // Square on the shorter side: 200 by 120 available gives 120 by 120. This is the whole
            // answer, as the class below is not asked.
            const float side = std::min(ideal->availW, ideal->availH);
            *ideal->size = {side, side};
            return 0;
        }
        case UI_MISSIONIMAGE_MSG_SET_MISSION:
            UiCtlMissionImageSetMission(hdr->frameId, FrameMsgValue(payload));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiMissionImage>(hdr, payload, out);
}
