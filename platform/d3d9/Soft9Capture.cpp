// The software device's frame recorder: the draws of a frame with what they read, written as a
// frame file (Soft9Capture.h) that the benchmarks replay.
#include <cstdio>

#include "platform/d3d9/Soft9Int.h"

namespace {

// Grows the list by the rounded-up word count, zero-filled, then copies the bytes over the front
// of the new words. Six bytes take (6 + 3) / 4 = 2 words, and the last two bytes stay zero as
// padding.
void Soft9PutBytes(std::vector<uint32_t>& out, const void* bytes, size_t count) {
    if (!count)   // an empty list's data may be null
        return;
    size_t at = out.size();
    out.resize(at + (count + 3) / 4, 0);
    memcpy(out.data() + at, bytes, count);
}

// A surface's rows packed, after their byte count: rows of blocks for block formats.
void Soft9PutRows(std::vector<uint32_t>& out, const CSoft9Surface& surface) {
    uint32_t rowBytes = Soft9RowBytes(surface.m_format, surface.m_width);
    uint32_t rows = Soft9Rows(surface.m_format, surface.m_height);
    // The surface's pitch may exceed a row's bytes, so the rows are gathered without gaps first.
    // The count written ahead of them is the size before padding; a reader has to round it up to a
    // word to find the next record.
    std::vector<uint8_t> packed((size_t)rowBytes * rows);
    for (uint32_t y = 0; y < rows; ++y)
        memcpy(&packed[(size_t)y * rowBytes], &surface.m_bits[(size_t)y * surface.m_pitch],
               rowBytes);
    out.push_back((uint32_t)packed.size());
    Soft9PutBytes(out, packed.data(), packed.size());
}

uint32_t Soft9FloatWord(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

}   // namespace

// Hashes just the bytes that hold pixels in each row, so whatever lies between a row's end and the
// pitch has no effect on the value.
uint64_t Soft9HashSurface(IDirect3DSurface9* surface) {
    Soft9SurfaceView view = Soft9ViewSurface(surface);
    CSoft9Hash hash;
    uint32_t rowBytes = Soft9RowBytes(view.format, view.width);
    for (uint32_t y = 0; y < Soft9Rows(view.format, view.height); ++y)
        hash.Bytes(view.bits + (size_t)y * view.pitch, rowBytes);
    return hash.Value();
}

// Zeroed state and an empty constant list match what a reader of the file starts from, so a
// frame's first STATE record lists the words that are not zero. Ids restart at 1 because 0 stands
// for none.
void CSoft9Recorder::StartFrame() {
    m_frame.clear();
    m_drawn = false;
    m_state = {};
    m_constants.clear();
    m_ids.clear();
    m_nextId = 1;
}

// Looks the key up among the ids given out in this frame and sets fresh when it had to add one,
// which tells the caller to write the record. Textures, shaders and declarations share one
// counter, so an id belongs to one record whatever its kind.
uint32_t CSoft9Recorder::Id(uint64_t key, bool* fresh) {
    *fresh = false;
    for (const auto& [known, id] : m_ids)
        if (known == key)
            return id;
    *fresh = true;
    m_ids.push_back({key, m_nextId});
    return m_nextId++;
}

// Textures are named by what their texels are, so that one changed within the frame is written
// again as it was for the draws after the change.
uint32_t CSoft9Recorder::TextureId(IDirect3DBaseTexture9* texture) {
    const std::vector<CSoft9Surface*>* surfaces = nullptr;
    uint32_t faces = 1, levels = 0;
    if (auto* flat = dynamic_cast<CSoft9Texture*>(texture)) {
        surfaces = &flat->m_surfaces;
        levels = flat->m_levelCount;
    } else if (auto* cube = dynamic_cast<CSoft9CubeTexture*>(texture)) {
        surfaces = &cube->m_surfaces;
        faces = 6;
        levels = cube->m_levelCount;
    } else {
        return 0;
    }
    // The hash is taken at each draw that binds the texture. Unchanged texels give the known id
    // and write nothing; changed ones give a new key, a new id and a second TEXTURE record.
    CSoft9Hash hash;
    Soft9HashTexture(texture, hash);
    bool fresh;
    uint32_t id = Id(hash.Value(), &fresh);
    if (!fresh)
        return id;
    const CSoft9Surface& top = *(*surfaces)[0];
    m_frame.insert(m_frame.end(), {SOFT9_CAPTURE_TEXTURE, id, faces, top.m_format, top.m_width,
                                   top.m_height, levels, texture->GetLOD()});
    for (const CSoft9Surface* level : *surfaces)
        Soft9PutRows(m_frame, *level);
    return id;
}

template <class TShader>
uint32_t CSoft9Recorder::ShaderId(const TShader* shader, uint32_t kind) {
    if (!shader)
        return 0;
    bool fresh;
    // Shaders are keyed by object, not by tokens: two shaders made from the same tokens get two
    // records.
    uint32_t id = Id(shader->m_uid | 1ull << 63, &fresh);   // apart from the textures' hashes
    if (!fresh)
        return id;
    m_frame.insert(m_frame.end(),
                   {SOFT9_CAPTURE_SHADER, id, kind, (uint32_t)shader->m_tokens.size()});
    m_frame.insert(m_frame.end(), shader->m_tokens.begin(), shader->m_tokens.end());
    return id;
}

// A frame's pixels depend on those it starts from where it does not cover them opaquely.
void CSoft9Recorder::Start(const CSoft9Surface& backBuffer) {
    if (!m_frame.empty())
        return;
    // Draws still queued from before must reach the back buffer first, or the PIXELS record would
    // miss them.
    Soft9RasterFlushAll();
    m_frame.push_back(SOFT9_CAPTURE_PIXELS);
    Soft9PutRows(m_frame, backBuffer);
}

// Works out which vertices the call reads, has the textures, shaders and declaration written where
// they are new, then the changed state, then the draw itself. The refusals come before Start, so a
// refused call leaves the frame as it was.
void CSoft9Recorder::Draw(const Soft9DrawInput& input, const Soft9DrawCall& call,
                          const CSoft9VertexShader* vertexShader,
                          const std::array<float, 4>* vsConstants, uint32_t vsConstantCount) {
    uint32_t count = Soft9VertexCount(call.type, call.primitiveCount);
    if (!count)
        return;
    // The vertices the call reads; a call past its buffers is refused by the device anyway.
    uint64_t lowest = call.first, highest = (uint64_t)call.first + count - 1;
    std::vector<uint16_t> indices;
    if (call.indexed) {
        if (!input.indices || (uint64_t)call.first + count > input.indexCount)
            return;
        lowest = UINT32_MAX;
        highest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // A negative sum turns into a huge unsigned value, which makes the range too wide for
            // the test below and drops the draw. With base vertex 10 and indices 3, 5, 4 the range
            // is 13 to 15 and the stored indices are 0, 2, 1.
            uint64_t vertex = (uint64_t)((int64_t)call.baseVertex + input.indices[call.first + i]);
            lowest = std::min(lowest, vertex);
            highest = std::max(highest, vertex);
        }
        for (uint32_t i = 0; i < count; ++i)
            indices.push_back(
                (uint16_t)((int64_t)call.baseVertex + input.indices[call.first + i] - lowest));
    }
    uint64_t bytes = (highest - lowest + 1) * input.stride;
    // At most 65536 vertices are kept, so that an index counted from the lowest one fits 16 bits.
    // This holds for draws without indices too.
    if (highest - lowest > 0xFFFF || lowest * input.stride + bytes > input.vertexBytes)
        return;
    Start(*input.target);

    Soft9CaptureState state = {};
    memcpy(state.renderStates, input.renderStates, sizeof(state.renderStates));
    memcpy(state.samplerStates, input.samplerStates, sizeof(state.samplerStates));
    memcpy(state.stageStates, input.stageStates, sizeof(state.stageStates));
    const D3DVIEWPORT9& vp = input.viewport;
    const uint32_t viewport[6] = {
        vp.X, vp.Y, vp.Width, vp.Height, Soft9FloatWord(vp.MinZ), Soft9FloatWord(vp.MaxZ)};
    memcpy(state.viewport, viewport, sizeof(viewport));
    memcpy(state.psConstants, input.psConstants, sizeof(state.psConstants));
    memcpy(state.clipPlanes, input.clipPlanes, sizeof(state.clipPlanes));
    // These calls may append records of their own. They run before the STATE record is written, so
    // a reader meets an id's record before the state that names it.
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
        state.textures[s] = input.textures[s] ? TextureId(input.textures[s]) : 0;
    state.vertexShader = ShaderId(vertexShader, 0);
    state.pixelShader = ShaderId(static_cast<const CSoft9PixelShader*>(input.pixelShader), 1);
    state.fvf = input.fvf;
    if (input.elements) {
        CSoft9Hash hash;
        hash.Bytes(input.elements, input.elementCount * sizeof(D3DVERTEXELEMENT9));
        bool fresh;
        state.declaration = Id(hash.Value() | 1ull << 62, &fresh);
        if (fresh) {
            m_frame.insert(m_frame.end(),
                           {SOFT9_CAPTURE_DECLARATION, state.declaration, input.elementCount});
            Soft9PutBytes(m_frame, input.elements, input.elementCount * sizeof(D3DVERTEXELEMENT9));
        }
    }
    state.depth = input.depth != nullptr;

    // The words that changed since the frame's last draw.
    auto changes = [&](const uint32_t* now, uint32_t* was, uint32_t words, uint32_t kind) {
        // Updates the old copy while it collects the pairs, so the next draw is compared with this
        // one. If words 3 and 7 changed, the record is the kind, the count 2, then 3, its value,
        // 7, its value.
        std::vector<uint32_t> pairs;
        for (uint32_t i = 0; i < words; ++i)
            if (now[i] != was[i]) {
                pairs.insert(pairs.end(), {i, now[i]});
                was[i] = now[i];
            }
        if (pairs.empty())
            return;
        m_frame.insert(m_frame.end(), {kind, (uint32_t)pairs.size() / 2});
        m_frame.insert(m_frame.end(), pairs.begin(), pairs.end());
    };
    changes(reinterpret_cast<const uint32_t*>(&state), reinterpret_cast<uint32_t*>(&m_state),
            SOFT9_CAPTURE_STATE_WORDS, SOFT9_CAPTURE_STATE);
    if (vertexShader) {
        std::vector<uint32_t> constants(vsConstantCount * 4);
        memcpy(constants.data(), vsConstants, constants.size() * 4);
        // New entries start at zero, as a reader's do. Draws without a vertex shader skip this
        // block, so the next draw with one is compared with the last that had one.
        m_constants.resize(constants.size(), 0);
        changes(constants.data(), m_constants.data(), (uint32_t)constants.size(),
                SOFT9_CAPTURE_CONSTANTS);
    }

    m_frame.insert(m_frame.end(),
                   {SOFT9_CAPTURE_DRAW, call.type, call.primitiveCount, call.indexed ? 1u : 0u,
                    input.stride, (uint32_t)(highest - lowest + 1), (uint32_t)indices.size()});
    Soft9PutBytes(m_frame, input.vertices + lowest * input.stride, bytes);
    Soft9PutBytes(m_frame, indices.data(), indices.size() * 2);
    m_drawn = true;
}

void CSoft9Recorder::Clear(const CSoft9Surface& backBuffer, uint32_t flags, uint32_t color, float z,
                           uint32_t stencil, const D3DVIEWPORT9& vp) {
    Start(backBuffer);
    m_frame.insert(m_frame.end(),
                   {SOFT9_CAPTURE_CLEAR, flags, color, Soft9FloatWord(z), stencil, vp.X, vp.Y,
                    vp.Width, vp.Height, Soft9FloatWord(vp.MinZ), Soft9FloatWord(vp.MaxZ)});
}

// A frame without draws, even one with clears, is thrown away and the last drawn frame stays
// available to Write.
void CSoft9Recorder::Present() {
    if (m_drawn) {
        m_last.swap(m_frame);
        m_lastDrawn = true;
    }
    StartFrame();
}

void CSoft9Recorder::Write(const CSoft9Surface& backBuffer) {
    // Takes the current frame if it has draws, else the kept one, else the current frame even
    // though it has no draw.
    const std::vector<uint32_t>& frame = m_drawn || !m_lastDrawn ? m_frame : m_last;
    uint64_t value = Soft9HashSurface(const_cast<CSoft9Surface*>(&backBuffer));
    const uint32_t header[7] = {SOFT9_CAPTURE_MAGIC,    SOFT9_CAPTURE_VERSION, backBuffer.m_width,
                                backBuffer.m_height,    backBuffer.m_format,   (uint32_t)value,
                                (uint32_t)(value >> 32)};
    // The number goes up before the file is opened, so a file that cannot be opened still uses one
    // up.
    std::string name = m_path + "-" + std::to_string(++m_written) + ".s9f";
    FILE* file = fopen(name.c_str(), "wb");
    if (!file)
        return;
    fwrite(header, 4, 7, file);
    fwrite(frame.data(), 4, frame.size(), file);
    fclose(file);
}
