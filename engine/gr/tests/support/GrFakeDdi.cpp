// The recording back end. It walks the records as the real one does (by size; a draw batch by its
// total) and returns the last record's result, lost-device answers turned into success.
#include "engine/gr/tests/support/GrFakeDdi.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/img/Img.h"

namespace {

// The whole state of the fake, one instance shared by every function here. GrFakeDdiInstall resets
// it except for the saved execute function, the installed flag and the callbacks, which stay as
// the last create-device record left them.
struct CGrFakeDdi {
    FGrExecute m_previous = nullptr;
    bool m_installed = false;
    std::vector<GrFakeDdiCall> m_calls;
    // Opcode to the result it is made to return; an entry of DDI_OK is the same as no entry.
    std::map<uint32_t, uint32_t> m_failures;
    uint32_t m_adapterFlags = 0;
    uint32_t m_adapterValue = 0;
    std::u16string m_description;
    std::vector<GrFakeDdiDisplayMode> m_modes;
    uintptr_t m_window = 0;
    // GR_MODES stands for no start mode: validation then leaves a device without a mode as it is.
    uint32_t m_startMode = GR_MODES;
    std::map<uint32_t, uint32_t> m_metrics;           // reported when a device enters a mode
    std::map<uint32_t, uint32_t> m_metricsReported;   // device -> the mode they went to last
    FGrFakeDdiValidate m_validate;
    FGrFakeDdiHook m_hook;
    DdiCallbacks m_callbacks = {};
    std::vector<uint32_t> m_textureFormats;
    // Entries keep their address while others come and go, so the pointers handed out stay good
    // until the object is destroyed or the fake is installed again.
    std::map<std::pair<uint32_t, uint32_t>, GrFakeTexture> m_textures;   // (device, id)
    std::map<std::pair<uint32_t, uint32_t>, GrFakeGeoset> m_geosets;
    std::vector<GrFakeDrawnItem> m_drawn;
    uint32_t m_textureCountA = 0;
    uint32_t m_textureCountB = 0;
    bool m_textureFull = false;
    // Stops the recording of calls and drawn items; records are still handled and items still
    // counted.
    bool m_quiet = false;
    uint32_t m_items = 0;
};

// The order here has no effect, since a pull goes through the formats the texture offers and looks
// each one up in this list.
const std::vector<uint32_t> s_defaultTextureFormats = {
    GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_1555,
    GR_FORMAT_RGB_888,   GR_FORMAT_RGB_565,   GR_FORMAT_RGB_555,   GR_FORMAT_R_32F,
    GR_FORMAT_AL_88,     GR_FORMAT_AL_44,     GR_FORMAT_L_8,       GR_FORMAT_A_8,
    GR_FORMAT_VU_88,     GR_FORMAT_DXT1,      GR_FORMAT_DXT2,      GR_FORMAT_DXT3,
    GR_FORMAT_DXT4,      GR_FORMAT_DXT5};

}   // namespace

static CGrFakeDdi& GrFake() {
    static CGrFakeDdi* s_fake = new CGrFakeDdi;   // never freed: tests end with the process
    return *s_fake;
}

// The vertex size a back end computes from the format word.
static uint32_t GrFakeFvfSize(uint32_t fvf) {
    // Each set bit of the low 16 adds its entry of the table: bits 0, 2 and 8 give 12 + 12 + 8 =
    // 32 bytes. Higher bits add nothing.
    uint32_t size = 0;
    const uint32_t bytes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    for (uint32_t bit = 0; bit < 16; ++bit)
        size += (fvf >> bit & 1) ? bytes[bit] : 0;
    return size;
}

// Copies the record out instead of casting, so the stream needs no particular alignment. At least
// sizeof(T) bytes must be readable at record.
template <typename T>
static T GrFakeRead(const uint8_t* record) {
    T value;
    memcpy(&value, record, sizeof(T));
    return value;
}

static uint32_t GrFakeHandle(uint32_t device, uint32_t opcode, const uint8_t* record) {
    CGrFakeDdi& fake = GrFake();
    // A scripted failure is answered before the switch, so the record has none of its usual
    // effects: a failed create, for example, does not store the callbacks.
    auto failure = fake.m_failures.find(opcode);
    if (failure != fake.m_failures.end() && failure->second != DDI_OK)
        return failure->second;
    switch (opcode) {
        case DDI_CMD_CREATE_DEVICE: {
            auto create = GrFakeRead<DdiCmdCreateDevice>(record);
            // Every later pull goes through this copy of the table, so a device has to be created
            // before anything can be pulled.
            fake.m_callbacks = *create.callbacks;
            // A device made again under the same number must hear the metrics again, even if it
            // enters the same mode.
            fake.m_metricsReported.erase(device);
            return DDI_OK;
        }
        case DDI_CMD_ADAPTER_INFO: {
            auto query = GrFakeRead<DdiCmdAdapterInfo>(record);
            if (query.adapter != 0)
                return DDI_NO_DEVICE;
            if (query.text && query.chars) {
                // Leaves room for the terminator: a buffer of 8 characters and a description of 12
                // give 7 characters and the zero.
                size_t n = std::min<size_t>(query.chars - 1, fake.m_description.size());
                memcpy(query.text, fake.m_description.data(), n * sizeof(char16_t));
                query.text[n] = 0;
            }
            *query.flags = fake.m_adapterFlags;
            if (query.value)
                *query.value = fake.m_adapterValue;
            return DDI_OK;
        }
        case DDI_CMD_DISPLAY_MODE: {
            auto query = GrFakeRead<DdiCmdDisplayMode>(record);
            if (query.adapter != 0)
                return DDI_NO_DEVICE;
            // An index past the end gets its own error, which lets a caller counting upwards find
            // where the list stops.
            if (query.modeIndex >= fake.m_modes.size())
                return DDI_BAD_MODE_INDEX;
            const GrFakeDdiDisplayMode& mode = fake.m_modes[query.modeIndex];
            *query.width = mode.width;
            *query.height = mode.height;
            *query.colorBits = mode.colorBits;
            *query.refreshRate = mode.refreshRate;
            return DDI_OK;
        }
        case DDI_CMD_GET_WINDOW:
            *GrFakeRead<DdiCmdGetWindow>(record).window = fake.m_window;
            return DDI_OK;
        case DDI_CMD_DESTROY_OBJECT: {
            auto destroy = GrFakeRead<DdiCmdDestroyObject>(record);
            // Dropping the held copy makes the next pull fetch the object afresh. Other kinds of
            // object are not held, so destroying them just succeeds.
            if (destroy.idType == DDI_ID_TEXTURE)
                fake.m_textures.erase({device, destroy.id});
            if (destroy.idType == DDI_ID_GEOSET)
                fake.m_geosets.erase({device, destroy.id});
            return DDI_OK;
        }
        case DDI_CMD_TEXTURE_DIRTY: {
            auto dirty = GrFakeRead<DdiCmdTextureDirty>(record);
            auto found = fake.m_textures.find({device, dirty.textureId});
            // A texture that was not pulled has no copy to update; its first pull will fetch all
            // levels.
            if (found == fake.m_textures.end())
                return DDI_OK;
            GrFakeTexture& texture = found->second;
            std::vector<void*> levels;
            // The callback gets pointers to the held levels themselves, so the update lands in the
            // copy that tests look at.
            for (std::vector<uint8_t>& level : texture.bits)
                levels.push_back(level.data());
            fake.m_callbacks.DdiCbTextureBltRect(
                dirty.textureId, levels.data(), texture.format, texture.pitches.data(),
                texture.size, {dirty.x0, dirty.y0, dirty.x1, dirty.y1}, texture.levels);
            ++texture.dirtyUpdates;
            return DDI_OK;
        }
        case DDI_CMD_VALIDATE: {
            uint32_t mode;
            // The start mode is applied just to a device that has no mode yet; one chosen earlier
            // is kept.
            if (fake.m_startMode < GR_MODES && !fake.m_callbacks.DdiCbGetMode(device, &mode))
                fake.m_callbacks.DdiCbSetMode(device, fake.m_startMode, 0);
            // Runs after the start mode is set and before metrics are reported. A refusal returns
            // early, so the metrics are still due at the next validation that succeeds.
            if (fake.m_validate && !fake.m_validate(device))
                return DDI_MODE_FAILED;
            auto reported = fake.m_metricsReported.find(device);
            // Metrics go out once on entering a mode, not at each validation. Only the last mode
            // is remembered, so going from mode 0 to 1 and back to 0 reports them three times.
            if (fake.m_callbacks.DdiCbGetMode(device, &mode) &&
                (reported == fake.m_metricsReported.end() || reported->second != mode)) {
                fake.m_metricsReported[device] = mode;
                for (const auto& [metric, value] : fake.m_metrics)
                    fake.m_callbacks.DdiCbSetMetric(device, mode, metric, value, 0);
            }
            return DDI_OK;
        }
        default:
            return DDI_OK;
    }
}

// Asks the callbacks, at the moment of drawing, for what a back end needs to draw the item, and
// copies the answers into a record that outlives the call.
static void GrFakePullItem(uint32_t device, uint32_t opcode, const uint8_t* record) {
    CGrFakeDdi& fake = GrFake();
    const DdiCallbacks& cb = fake.m_callbacks;
    GrFakeDrawnItem drawn = {};
    drawn.device = device;
    drawn.opcode = opcode;
    drawn.item = GrFakeRead<DdiCmdDrawItem>(record);
    const DdiCmdDrawItem& item = drawn.item;
    // The record holds just a pointer to the constants, so the values are copied while the stream
    // is being executed.
    drawn.constants.assign(item.constants, item.constants + item.constantCount);
    drawn.ownerId = cb.DdiCbModelIdentity(item.modelId);
    drawn.view.resize(16);
    drawn.projection.resize(16);
    // The callback needs somewhere to put this; it is not kept.
    float eye[4];
    cb.DdiCbNodeTransforms(item.nodeId, drawn.view.data(), drawn.projection.data(), eye);
    // Set by the next callback, this count also sizes the matrices and depth planes read below, so
    // that call has to come first.
    uint32_t count = 0;
    const float* device4x4 = nullptr;
    cb.DdiCbModelTransforms4x4(item.modelId, item.submodel, &count, &device4x4);
    drawn.transforms4x4.assign(device4x4, device4x4 + count * 16);
    const void* matrices = nullptr;
    cb.DdiCbSubmodelMatrices(item.modelId, item.submodel, &matrices);
    for (uint32_t t = 0; t < count; ++t) {
        // Entries lie 12 floats and 4 further bytes apart, 52 bytes in all: entry 2 starts at byte
        // 104. Only the 12 floats are kept.
        const float* m = reinterpret_cast<const float*>(static_cast<const uint8_t*>(matrices) +
                                                        t * (12 * sizeof(float) + 4));
        drawn.transforms.insert(drawn.transforms.end(), m, m + 12);
    }
    const float* planes = nullptr;
    cb.DdiCbGroupMatrices(item.nodeId, item.modelId, item.submodel, &planes);
    drawn.depthPlanes.assign(planes, planes + count * 4);
    if (opcode == DDI_CMD_DRAW_STATIC) {
        // The first draw of a geoset fetches it and later draws reuse the held copy. The pull does
        // not return null.
        const GrFakeGeoset* geoset = GrFakeDdiPullGeoset(device, item.geometryId);
        drawn.indexCount = uint32_t(geoset->indices.size());
        drawn.vertexCount = geoset->vertexCountInUse;
    } else {
        uint32_t fvf = cb.DdiCbDynasetFormat(item.geometryId);
        drawn.indexCount = cb.DdiCbDynasetIndexCount(item.geometryId);
        drawn.vertexCount = cb.DdiCbDynasetVertexCount(item.geometryId);
        // The extra element gives both vectors a real address even when a count is zero; the spare
        // vertex byte is removed after the fill. The indices are filled in but not kept, only
        // their count.
        std::vector<uint8_t> vertices(size_t(drawn.vertexCount) * GrFakeFvfSize(fvf) + 1);
        std::vector<uint16_t> indices(drawn.indexCount + 1);
        uint32_t transformed = 0;
        cb.DdiCbDynasetFill(drawn.vertexCount, vertices.data(), fvf, drawn.indexCount,
                            indices.data(), item.geometryId, item.nodeId, matrices, &transformed,
                            0);
        vertices.pop_back();
        drawn.fvf = fvf;
        drawn.vertices = std::move(vertices);
    }
    // Asks for the first countA and countB entries in order, 0, 1, 2 and so on, with one shared
    // answer for the full flag. Each A entry yields 4 floats and each B entry 16; a count of zero
    // skips its callback.
    std::vector<int32_t> indicesA(fake.m_textureCountA), indicesB(fake.m_textureCountB);
    std::vector<int32_t> full(fake.m_textureCountB, fake.m_textureFull ? 1 : 0);
    for (uint32_t i = 0; i < indicesA.size(); ++i)
        indicesA[i] = int32_t(i);
    for (uint32_t i = 0; i < indicesB.size(); ++i)
        indicesB[i] = int32_t(i);
    drawn.textureMatrices2x2.resize(indicesA.size() * 4);
    drawn.textureMatrices.resize(indicesB.size() * 16);
    if (!indicesA.empty())
        cb.DdiCbPerturbation(item.modelId, uint32_t(indicesA.size()), indicesA.data(),
                             drawn.textureMatrices2x2.data());
    if (!indicesB.empty())
        cb.DdiCbTexCoordMatrices(item.modelId, uint32_t(indicesB.size()), indicesB.data(),
                                 full.data(), drawn.textureMatrices.data());
    fake.m_drawn.push_back(std::move(drawn));
}

// The sub-records of a batch, which the walk of the stream steps over.
static void GrFakeDrawBatch(uint32_t device, const uint8_t* batch) {
    auto header = GrFakeRead<DdiCmdDrawBatch>(batch);
    ASSERT(header.batchBytes >= sizeof(DdiCmdDrawBatch));
    uint32_t offset = sizeof(DdiCmdDrawBatch);
    while (offset < header.batchBytes) {
        auto sub = GrFakeRead<DdiCmdHeader>(batch + offset);
        // The lower bound guarantees that the walk moves forward, the upper one that a sub-record
        // stays inside its batch.
        ASSERT(sub.size >= sizeof(DdiCmdHeader) && sub.size <= header.batchBytes - offset);
        if (sub.type == DDI_CMD_DRAW_STATIC || sub.type == DDI_CMD_DRAW_DYNAMIC) {
            // Counted before the quiet check, so the count is right even when nothing is recorded.
            ++GrFake().m_items;
            if (!GrFake().m_quiet)
                GrFakePullItem(device, sub.type, batch + offset);
        } else {
            // These two are accepted and stepped over; any other type inside a batch is an error
            // in the stream.
            ASSERT(sub.type == DDI_CMD_BATCH_COLLAGE || sub.type == DDI_CMD_BATCH_DEFINITION);
        }
        offset += sub.size;
    }
}

// Takes the place of the back end's execute function. Each record is handled and then shown to the
// hook, and an empty stream gives DDI_OK.
static uint32_t GrFakeExecute(uint32_t device, uint32_t bytes, const void* commands) {
    CGrFakeDdi& fake = GrFake();
    auto* stream = static_cast<const uint8_t*>(commands);
    // The bytes are copied before any record is handled. Pointers inside the records are copied as
    // they are, so what they point to is not preserved.
    if (!fake.m_quiet)
        fake.m_calls.push_back({device, std::vector<uint8_t>(stream, stream + bytes), commands});
    uint32_t result = DDI_OK;
    uint32_t offset = 0;
    while (offset < bytes) {
        ASSERT(bytes - offset >= sizeof(DdiCmdHeader));
        auto header = GrFakeRead<DdiCmdHeader>(stream + offset);
        ASSERT(header.size >= sizeof(DdiCmdHeader) && header.size <= bytes - offset);
        // A batch's own size covers just its header record. If that were 24 and batchBytes 200,
        // the walk must move on by 200, or it would take the sub-records for records of the
        // stream.
        uint32_t advance = header.size;
        if (header.type == DDI_CMD_DRAW_BATCH) {
            advance = GrFakeRead<DdiCmdDrawBatch>(stream + offset).batchBytes;
            ASSERT(advance <= bytes - offset);
            GrFakeDrawBatch(device, stream + offset);
        }
        // A batch arrives here after its items were pulled, so a failure scripted for
        // DDI_CMD_DRAW_BATCH does not stop them from being recorded. Sub-records do not pass
        // through here, nor do they reach the hook singly.
        result = GrFakeHandle(device, header.type, stream + offset);
        if (result == DDI_DEVICE_LOST || result == DDI_NEEDS_RESET)
            result = DDI_OK;
        if (fake.m_hook)
            fake.m_hook(device, header.type, stream + offset);
        offset += advance;
    }
    return result;
}

// May be called again without a removal between, to start a test from a clean state.
void GrFakeDdiInstall() {
    CGrFakeDdi& fake = GrFake();
    FGrExecute previous = GrTestSetExecute(GR_INTERFACE_DX9, GrFakeExecute);
    // On a second install the function being replaced is the fake's own; saving it would leave
    // GrFakeDdiRemove nothing real to restore.
    if (!fake.m_installed)
        fake.m_previous = previous;
    fake.m_installed = true;
    fake.m_calls.clear();
    fake.m_failures.clear();
    fake.m_adapterFlags = 0;
    fake.m_adapterValue = 0;
    fake.m_description.clear();
    fake.m_modes.clear();
    fake.m_window = 0;
    fake.m_startMode = GR_MODES;
    fake.m_metrics.clear();
    fake.m_metricsReported.clear();
    fake.m_validate = nullptr;
    fake.m_hook = nullptr;
    fake.m_textureFormats = s_defaultTextureFormats;
    fake.m_textures.clear();
    fake.m_geosets.clear();
    fake.m_drawn.clear();
    fake.m_textureCountA = 0;
    fake.m_textureCountB = 0;
    fake.m_textureFull = false;
    fake.m_quiet = false;
    fake.m_items = 0;
    GrTestResetProbe();
}

// Swapping empties the store, so each call returns just the items drawn since the one before.
std::vector<GrFakeDrawnItem> GrFakeDdiTakeDrawn() {
    std::vector<GrFakeDrawnItem> drawn;
    drawn.swap(GrFake().m_drawn);
    return drawn;
}

void GrFakeDdiSetQuiet(bool quiet) {
    GrFake().m_quiet = quiet;
}

// Counts from the last install; taking the drawn items does not reset it.
uint32_t GrFakeDdiItemCount() {
    return GrFake().m_items;
}

void GrFakeDdiSetTexturePulls(uint32_t countA, uint32_t countB, bool full) {
    GrFake().m_textureCountA = countA;
    GrFake().m_textureCountB = countB;
    GrFake().m_textureFull = full;
}

// Does nothing when the fake is not installed. Recorded calls, drawn items and held objects stay
// readable until the next install.
void GrFakeDdiRemove() {
    CGrFakeDdi& fake = GrFake();
    if (!fake.m_installed)
        return;
    GrTestSetExecute(GR_INTERFACE_DX9, fake.m_previous);
    fake.m_installed = false;
    fake.m_hook = nullptr;
    GrTestResetProbe();
}

std::vector<GrFakeDdiCall> GrFakeDdiTakeCalls() {
    std::vector<GrFakeDdiCall> calls;
    calls.swap(GrFake().m_calls);
    return calls;
}

// Holds for each record of that opcode until it is set to DDI_OK or the fake is installed again.
void GrFakeDdiFailOpcode(uint32_t opcode, uint32_t result) {
    GrFake().m_failures[opcode] = result;
}

void GrFakeDdiSetAdapter(uint32_t flags, uint32_t value, const char16_t* description) {
    GrFake().m_adapterFlags = flags;
    GrFake().m_adapterValue = value;
    GrFake().m_description = description ? description : u"";
}

void GrFakeDdiSetDisplayModes(std::vector<GrFakeDdiDisplayMode> modes) {
    GrFake().m_modes = std::move(modes);
}

void GrFakeDdiSetWindow(uintptr_t window) {
    GrFake().m_window = window;
}

void GrFakeDdiSetStartMode(uint32_t mode) {
    GrFake().m_startMode = mode;
}

// Nothing is sent at once: a device already in a mode hears a new value when it next validates in
// a different mode.
void GrFakeDdiSetMetric(uint32_t metric, uint32_t value) {
    GrFake().m_metrics[metric] = value;
}

void GrFakeDdiSetValidate(FGrFakeDdiValidate validate) {
    GrFake().m_validate = std::move(validate);
}

void GrFakeDdiSetRecordHook(FGrFakeDdiHook hook) {
    GrFake().m_hook = std::move(hook);
}

// Refers to the live table, whose contents change when another device is created.
const DdiCallbacks& GrFakeDdiCallbacks() {
    return GrFake().m_callbacks;
}

// Steps through a recorded stream as the execute function does, so a batch yields one opcode and
// its sub-records none.
std::vector<uint32_t> GrFakeOpcodes(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> opcodes;
    size_t offset = 0;
    while (offset + sizeof(DdiCmdHeader) <= bytes.size()) {
        auto header = GrFakeRead<DdiCmdHeader>(bytes.data() + offset);
        opcodes.push_back(header.type);
        // The type is still listed, but a size too small to step by ends the walk, which could
        // otherwise stay in place for ever.
        if (header.size < sizeof(DdiCmdHeader))
            break;
        offset += header.type == DDI_CMD_DRAW_BATCH
                      ? GrFakeRead<DdiCmdDrawBatch>(bytes.data() + offset).batchBytes
                      : header.size;
    }
    return opcodes;
}

void GrFakeDdiSetTextureFormats(std::vector<uint32_t> formats) {
    GrFake().m_textureFormats = std::move(formats);
}

// Looks without fetching: null means this device holds no copy now.
const GrFakeTexture* GrFakeDdiFindTexture(uint32_t device, uint32_t textureId) {
    auto found = GrFake().m_textures.find({device, textureId});
    return found == GrFake().m_textures.end() ? nullptr : &found->second;
}

// A held copy is returned without any callback. Otherwise the description, the format and then
// each level are fetched, in that order, as each step sizes the next.
const GrFakeTexture* GrFakeDdiPullTexture(uint32_t device, uint32_t textureId) {
    CGrFakeDdi& fake = GrFake();
    if (const GrFakeTexture* held = GrFakeDdiFindTexture(device, textureId))
        return held;
    const DdiCallbacks& cb = fake.m_callbacks;
    ASSERT(cb.DdiCbTextureType(textureId) == DDI_TEXTURE_2D);
    GrFakeTexture texture = {};
    cb.DdiCbTextureDesc(textureId, &texture.size, &texture.levels, &texture.flags);
    uint32_t format = GR_FORMATS;
    uint32_t bitCount = 0;
    // The texture's own order decides: if it offers DXT5 and then ARGB_8888 and the list has just
    // the second, index 1 is taken.
    for (uint32_t index = 0; cb.DdiCbTextureFormat(textureId, index, &format, &bitCount); ++index) {
        const std::vector<uint32_t>& accepted = fake.m_textureFormats;
        if (std::find(accepted.begin(), accepted.end(), format) != accepted.end())
            break;
    }
    if (format == GR_FORMATS)
        return nullptr;
    texture.format = format;
    texture.pitches.resize(texture.levels);
    ImgBltCalcPitches(format, texture.size.width, texture.levels, texture.pitches.data());
    Coord2u dims = {texture.size.width, texture.size.height};
    for (uint32_t level = 0; level < texture.levels; ++level) {
        // Each level gets a buffer of exactly its size in the chosen format before the callback
        // fills it.
        texture.bits.emplace_back(ImgCalcFormatLevelSize(format, dims, level));
        cb.DdiTextureBlt(textureId, texture.bits.back().data(), format, texture.pitches[level],
                         level);
    }
    // A fetch makes a new entry, so this is 1 again after the texture is destroyed and pulled once
    // more.
    texture.pulls = 1;
    cb.DdiCbMarkPresent(device, DDI_ID_TEXTURE, textureId);
    return &(fake.m_textures[{device, textureId}] = std::move(texture));
}

const GrFakeGeoset* GrFakeDdiFindGeoset(uint32_t device, uint32_t geosetId) {
    auto found = GrFake().m_geosets.find({device, geosetId});
    return found == GrFake().m_geosets.end() ? nullptr : &found->second;
}

// Copies the indices and all vertexCount vertices, not just those in use: 4 vertices of 32 bytes
// make 128 bytes. As with textures, the present mark is made on a fetch and not when a held copy
// is returned.
const GrFakeGeoset* GrFakeDdiPullGeoset(uint32_t device, uint32_t geosetId) {
    CGrFakeDdi& fake = GrFake();
    if (const GrFakeGeoset* held = GrFakeDdiFindGeoset(device, geosetId))
        return held;
    const DdiCallbacks& cb = fake.m_callbacks;
    GrFakeGeoset geoset = {};
    uint32_t indexCount;
    const uint16_t* indices;
    cb.DdiCbGeosetIndices(geosetId, &indexCount, &indices, &geoset.vertexCountInUse);
    geoset.indices.assign(indices, indices + indexCount);
    const void* vertices;
    cb.DdiCbGeosetVertices(geosetId, &geoset.vertexCount, &vertices, &geoset.fvf);
    auto* bytes = static_cast<const uint8_t*>(vertices);
    geoset.vertices.assign(bytes, bytes + size_t(geoset.vertexCount) * GrFakeFvfSize(geoset.fvf));
    cb.DdiCbMarkPresent(device, DDI_ID_GEOSET, geosetId);
    return &(fake.m_geosets[{device, geosetId}] = std::move(geoset));
}

// The type picks which of the two callbacks is asked. The constants' count and names are received
// because the call demands them, and then dropped.
static std::vector<uint8_t> GrFakeProgramCode(const DdiCallbacks& cb, uint32_t type, int32_t id) {
    uint32_t size = 0;
    const void* code = nullptr;
    uint32_t constantCount = 0;
    const char* const* names = nullptr;
    (type == DDI_ID_PROGRAM_DATA_8 ? cb.DdiCbProgramData8 : cb.DdiCbProgramData9)(
        uint32_t(id), &size, &code, &constantCount, &names);
    auto* bytes = static_cast<const uint8_t*>(code);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// Joins the texture ids of the collage with the passes and programs of the definition. Nothing is
// held between calls, so each one asks the callbacks again and marks the program present again.
GrFakeMaterial GrFakeDdiPullMaterial(uint32_t device, uint32_t definitionId, uint32_t collageId,
                                     uint32_t stageLimit) {
    const DdiCallbacks& cb = GrFake().m_callbacks;
    GrFakeMaterial material = {};
    uint32_t layerCount = 0;
    const uint32_t* ids = nullptr;
    cb.DdiCbMaterialLayers(collageId, &layerCount, &ids);
    material.textureIds.assign(ids, ids + layerCount);
    material.binary = cb.DdiCbProgramIsBinary(definitionId);
    if (material.binary) {
        uint32_t flags = 0;
        uint32_t transformCount = 0;
        const uint32_t* transforms = nullptr;
        // The four letters are packed with the first in the lowest byte, which gives 0x53395844.
        const uint32_t dx9s = 'D' | 'X' << 8 | '9' << 16 | uint32_t('S') << 24;
        auto* chunk = static_cast<const uint8_t*>(
            cb.DdiCbProgramBinary(definitionId, dx9s, &flags, &transformCount, &transforms));
        if (chunk) {
            uint32_t size;
            memcpy(&size, chunk + 4, 4);
            // The size at byte 4 does not include the 8 bytes before the data: a size of 100 means
            // 108 bytes are copied. Without a chunk the vector stays empty.
            material.shaderChunk.assign(chunk, chunk + 8 + size);
        }
    }
    std::vector<uint32_t> stageCounts;
    for (uint32_t pass = 0; pass < 16; ++pass) {
        // The callback receives the counts of all passes so far, with this pass's entry holding
        // the limit on the way in and the number of stages on the way out. The array can move as
        // it grows, so its address is taken anew for each pass.
        stageCounts.push_back(stageLimit);
        // There is room for at least two stages even under a smaller limit; the resize below cuts
        // the vector to the reported count.
        std::vector<DdiStageDef> stages(std::max(stageLimit, 2u));
        uint32_t isLast = 0;
        uint32_t result = cb.DdiCbProgramPass(definitionId, pass, stageCounts.data(), stages.data(),
                                              &material.definitionFlags, &isLast);
        stages.resize(stageCounts[pass]);
        for (const DdiStageDef& stage : stages) {
            // Such a stage contributes the code of its programs and skips the texture checks
            // below; a negative program id means there is none.
            if (stage.alphaOp == 24) {
                if (stage.pixelProgram >= 0)
                    material.programCode.push_back(
                        GrFakeProgramCode(cb, DDI_ID_PROGRAM_DATA_8, stage.pixelProgram));
                if (stage.vertexProgram >= 0)
                    material.programCode.push_back(
                        GrFakeProgramCode(cb, DDI_ID_PROGRAM_DATA_9, stage.vertexProgram));
                continue;
            }
            // Counts a stage at most once. Flags of 0x1000 alone are an error, 0x1001000 with
            // texArray -1 is not, and a stage with layer 0 and texArray -4 is an error whatever
            // its flags.
            bool projected = (stage.texFlags & 0x1000) != 0;
            if ((projected && (!(stage.texFlags & 0x1000000) || stage.texArray >= 0)) ||
                (stage.layer >= 0 && stage.texArray < -3))
                ++material.stageErrors;
        }
        material.passes.push_back(std::move(stages));
        material.passResults.push_back(result);
        // The pass flagged as last is stored before the loop ends; without such a flag the loop
        // stops after 16.
        if (isLast)
            break;
    }
    cb.DdiCbMarkPresent(device, DDI_ID_PROGRAM, definitionId);
    return material;
}
