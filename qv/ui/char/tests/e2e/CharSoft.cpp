/*
 * Sets up a software-rendered scene of character models and reads its frames back as pixels. SetUp
 * stores the composite pieces in an archive and in the test files, and MakeSelector then fills a
 * selector with dressed models. RenderFrames drives Frame, which steps the models and then the
 * frame cycle; a listener frame clears the device when rendering starts and captures and ends the
 * frame when it finishes. Teardown runs from the users to what they use: selector, models and
 * light, then the remaining frames, the composite data and at last the archive.
 */
#include "qv/ui/char/tests/e2e/CharSoft.h"

#include <string>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrLight.h"
#include "engine/model/Model.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsData.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/char/CharModel.h"
#include "qv/ui/char/CharSelector.h"
#include "qv/ui/char/CharSummary.h"
#include "qv/ui/controls/UiCardSelect.h"
#include "tools/composite/CompositeTool.h"
#include "tools/realm/RealmAccounts.h"

void CharSoftTest::SetUp() {
    m_archive = std::make_unique<CTestDefaultArchive>();   // before the property context
    // Set ahead of the base SetUp, like the archive.
    m_propFlags = PROP_CREATE_INTERACTIVE;
    UiArtSoftTest::SetUp();
    EvtHandlerHdr hdr = {};
    const uint32_t size[2] = {kScreenW, kScreenH};
    hdr.bytes = sizeof(size);
    FrameOnWindowSize(&hdr, size);
    // Static, so the table is still there after SetUp returns; TearDown takes it out again.
    static const CpsOuterProcs cps = {
        [](uint32_t, CpsSlotItemData*) { return false; },
        [] { return 2u; },
        [](const char*, uint32_t value) { return value; },
    };
    CpsSetOuterProcs(&cps);
    // The realm's pieces as a client stores them when they arrive.
    const std::vector<uint8_t> data = CompositeToolDataFile();
    // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
    for (uint32_t fileId : CompositeToolFileIds()) {
        const std::vector<uint8_t> content = CompositeToolFileContent(fileId);
        HFile file = FileOpenIdEx(m_archive->Get(), fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(FileWrite(file, content.data(), uint32_t(content.size())));
        HandleRelease(file);
        // The textures are read by their path, which the test files serve.
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        TestFilesAdd(path, content);
    }
}

void CharSoftTest::TearDown() {
    // This destroys the listener too, as it is a child of the root, so its id is only zeroed. A
    // later Listen would then make a new one.
    FrameDestroyChildren(FRAME_ID_ROOT);
    m_listener = 0;
    CpsReleaseAll();
    CpsSetOuterProcs(nullptr);
    CpsDataFree();
    UiArtSoftTest::TearDown();
    m_archive.reset();
}

void CharSoftTest::Listen() {
    // Frame calls this every time; only the first call makes the listener and its handlers.
    if (m_listener)
        return;
    m_listener = Make(FRAME_ID_ROOT, PROC_A, 999);
    FrameMsgRegister(m_listener, FRAME_MSG_RENDER_UPDATE);
    FrameMsgRegister(m_listener, FRAME_MSG_RENDER_END);
    On(PROC_A, FRAME_MSG_RENDER_UPDATE, [this](const FrameMsgHdr*, void*, void*) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, kClear);
        return 0u;
    });
    On(PROC_A, FRAME_MSG_RENDER_END, [this](const FrameMsgHdr*, void*, void*) {
        // The size is zero outside RenderFrames, so plain Frame calls skip the costly read back.
        // The flush and the capture have to come before the frame is ended.
        if (m_captureSize.x) {
            GrDeviceFlush(m_device);
            EXPECT_EQ(
                GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, m_captureSize, m_pixels.data()),
                1u);
        }
        GrDeviceEndFrame(m_device);
        return 0u;
    });
}

void CharSoftTest::Frame(uint32_t ms) {
    Listen();
    // The models move before the frame is drawn, so it shows their new state. 16 ms becomes 0.016
    // s.
    StepModels(float(ms) / 1000.0f);
    Step(ms);
}

std::vector<uint32_t> CharSoftTest::RenderFrames(Coord2u capture, uint32_t frames) {
    // The fill value makes pixels that no capture wrote stand out. Each frame captures over the
    // one before, so the result is the last frame; with zero frames the fill comes back.
    m_pixels.assign(size_t(capture.x) * capture.y, 0xDEADDEAD);
    m_captureSize = capture;
    for (uint32_t frame = 0; frame < frames; ++frame)
        Frame(16);
    // Stops the capturing before the buffer is moved out, since later frames would otherwise write
    // into an empty one.
    m_captureSize = {0, 0};
    return std::move(m_pixels);
}

void CharSelectSoftTest::TearDown() {
    if (m_selector)
        FrameDestroy(m_selector);   // the cards release their references first
    m_selector = 0;
    for (CharSelectModel* model : m_models)
        model->Release();
    // The pointers are dropped with the references, so nothing here can step a released model.
    m_models.clear();
    if (m_light)
        HandleRelease(m_light);
    m_light = nullptr;
    CharSoftTest::TearDown();
}

FrameId CharSelectSoftTest::MakeSelector() {
    m_selector = FrameCreate(FRAME_ID_ROOT, 0, 21, CharSelectorProc, nullptr, u"Selector");
    if (!m_selector)
        return 0;
    const Vector2 pos = {0, 0}, size = {float(kScreenW), 300};   // from the bottom edge
    FrameSetRect(m_selector, &pos, &size);
    static const uint8_t s_colour[3] = {0xF0, 0xE8, 0xDC};
    static const float s_direction[3] = {-0.3f, -0.8f, 0.5f};   // toward the face, from above
    m_light = GrLightCreate(0, s_colour, 1.0f);
    GrLightSetDirection(m_light, s_direction, 1);
    GrLightEnable(m_light);
    const std::vector<uint8_t> summaries[2] = {RealmRoleSummary(), RealmPvpSummary()};
    for (uint32_t card = 0; card < kCards; ++card) {
        GcCharacterEntry entry = {};
        // Even cards take the role summary and odd ones the PvP summary, so neighbours differ.
        const std::vector<uint8_t>& bytes = summaries[card % 2];
        entry.summaryBytes = uint32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), entry.summary);
        entry.characterId[0] = uint8_t(card + 1);
        // One digit is appended, u'1' + card, which gives distinct names for up to nine cards.
        const std::u16string name = u"Realm Character " + std::u16string(1, char16_t(u'1' + card));
        StrCopy(entry.name, name.c_str(), GC_NAME_CHARS);
        // Dressed as the pregame scene dresses a listed character.
        CharSummary summary;
        EXPECT_TRUE(summary.Decode(entry.summaryBytes, entry.summary));
        auto* model = new CharSelectModel();
        // This reference belongs to m_models and is given back in TearDown, apart from what the
        // selector's cards hold.
        model->AddRef();
        model->SetAppearance(summary.appearance);
        model->SetPosition({0, 0, 0}, {0, 1, 0});
        // Ids that are not items are left out of the dressing.
        for (const CharSummary::Item& item : summary.items)
            if (CpsIdIsItem(item.compositeId))
                model->SetItem(item.compositeId, item.color, item.flags);
        m_models.push_back(model);
        const CharSelectorCard add = {&entry, model};
        FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_ADD_CARD, const_cast<CharSelectorCard*>(&add),
                     nullptr);
    }
    // Selection goes by name, so this text must match the name built for card 0; an unknown name
    // would select nothing.
    FrameMsgSend(m_selector, CHAR_SELECTOR_MSG_SELECT, const_cast<char16_t*>(u"Realm Character 1"),
                 nullptr);
    return m_selector;
}

uint32_t CharSelectSoftTest::VisibleCards() const {
    const FrameId carousel = FrameGetChild(m_selector, 0);
    uint32_t visible = 0;
    for (uint32_t card = 0; card < kCards; ++card) {
        // Starts at 0, so a card counts only if the carousel answers. The card's index travels in
        // the payload pointer itself and not behind it.
        uint32_t shown = 0;
        FrameMsgSend(carousel, UI_CARDSELECT_MSG_IS_VISIBLE, FrameMsgWord(card), &shown);
        visible += shown ? 1 : 0;
    }
    return visible;
}

// As the pregame scene steps its listed characters each frame.
void CharSelectSoftTest::StepModels(float seconds) {
    // Pending composite work is handled before the models are updated below.
    CpsProcessPending();
    ModelFrameStep(seconds);
    // The models choose their detail for a camera in front of them, as the scene's is.
    ModelViewPush();
    // The models stand at the origin turned toward {0, 1, 0}; this camera is 200 along that axis
    // and looks back along it.
    ModelViewSet({0, 200, -60}, {0, -1, 0});
    for (CharSelectModel* model : m_models) {
        model->ApplyHighlight();
        model->Update(seconds, nullptr);
    }
    // Restores the earlier view, so the camera used for choosing detail does not leak into the
    // drawing.
    ModelViewPop();
}
