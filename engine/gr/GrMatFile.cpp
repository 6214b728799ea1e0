// Material data blocks ("AMAT", version 4) and material files: the chunk lookup, the header chunk,
// the file codes of the stage chunk, and the file table that shares one file between all the
// materials naming it, read over the frames as its data arrives.
//
// A block is untrusted: every chunk that is looked at lies wholly inside its block, and the
// stage chunk's arrays wholly inside their chunk (GrMatDevice.cpp); anything else counts as a
// missing chunk.
//
// A file record's life (each step names the function that performs it):
//   1. created with its source, linked in the table and at the tail of the pending list
//      (IGrMaterialFileCreate);
//   2. opened, then read once its data is ready, or given up when it cannot be opened; either way
//      it leaves the pending list for good (IGrMaterialFileLoad);
//   3. destroyed with its source, which owns it (~CIGrMaterialSource), or at once when the first
//      open fails (GrMaterialCreateFromFile).
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrMaterial.h"

struct CIGrMaterialFile {
    ~CIGrMaterialFile();
    uint32_t Hash() const { return StrHash(m_name); }
    bool operator==(const CIGrMaterialFile& other) const { return !StrCmp(m_name, other.m_name); }

    char16_t* m_name = nullptr;
    HFile m_file = nullptr;
    CIGrMaterialSource* m_source = nullptr;   // not counted: the source owns the record
    THashLink m_hashLink;
    TLink m_pendingLink;
};

namespace {

// The file table and the pending list live for the whole process.
struct CGrMaterialFiles {
    THashTable<CIGrMaterialFile, CIGrMaterialFile> m_table{
        HASH_LINK_OFFSET(CIGrMaterialFile, m_hashLink), 64};
    TList<CIGrMaterialFile> m_pending{LIST_LINK_OFFSET(CIGrMaterialFile, m_pendingLink)};
    THashTable<CIGrMaterialSource, CIGrMaterialSource> m_blocks{
        HASH_LINK_OFFSET(CIGrMaterialSource, m_hashLink), 64};
};

}   // namespace

static CGrMaterialFiles& IGrMaterialFiles() {
    static CGrMaterialFiles* s_files = new CGrMaterialFiles;
    return *s_files;
}

// ---- Blocks and chunks ----

const uint8_t* GrMaterialBlockFindChunk(const uint8_t* block, uint32_t bytes, uint32_t tag,
                                        uint32_t* dataBytes) {
    if (!block || bytes <= 15)
        return nullptr;
    uint64_t pos = 8;
    // A chunk whose size runs past the block ends the walk: nothing past it can be trusted.
    while (bytes - pos >= 8) {
        uint32_t size = BytesGetLe32(block + pos + 4);
        if (size > bytes - pos - 8)
            return nullptr;
        if (BytesGetLe32(block + pos) == tag) {
            if (dataBytes)
                *dataBytes = size;
            return block + pos;
        }
        pos += 8 + uint64_t(size);
    }
    return nullptr;
}

CIGrMaterialSource::~CIGrMaterialSource() {
    delete m_file;
    if (m_data)
        m_data->DecRef();
}

bool CIGrMaterialSource::operator==(const CIGrMaterialSource& other) const {
    return m_data && other.m_data && m_data->m_bytes == other.m_data->m_bytes;
}

const uint8_t* CIGrMaterialSource::FindChunk(uint32_t tag, uint32_t* chunkBytes) {
    if (m_file && !IGrMaterialFileLoad(m_file, 1) && !m_data) {
        m_data = new CIGrShaderData(CIGrShaderData::KIND_BLOCK);
        m_data->AddRef();
    }
    if (!m_data)
        return nullptr;
    return GrMaterialBlockFindChunk(m_data->m_bytes.data(), uint32_t(m_data->m_bytes.size()), tag,
                                    chunkBytes);
}

uint32_t GrMaterialSortFromCode(uint32_t code) {
    static const uint8_t s_sort[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    return code < 12 ? s_sort[code] : 2;
}

uint32_t GrTexOpFromFile(uint32_t code) {
    static const uint8_t s_ops[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    return code < 16 ? uint32_t(s_ops[code]) : uint32_t(GR_TEXOP_LOAD);
}

uint32_t GrTexFlagsFromFile(uint32_t fileFlags) {
    fileFlags &= 0xFFFFFF;
    uint32_t flags = fileFlags & 0x3;
    if (fileFlags & 0x200000)
        flags |= GR_TEXFLAG_MODULATE_2X_ARG;
    flags |= (fileFlags & 0x7FFC) << 1;
    if (fileFlags & 0x10000)
        flags |= 0x20000;
    if (fileFlags & 0x20000)
        flags |= GR_TEXFLAG_OPAQUE_ALPHA;
    if (fileFlags & 0x100000)
        flags |= GR_TEXFLAG_TEXTURE_IDENTITY;

    uint32_t opArg = flags & GR_TEXFLAG_OP_ARG_MASK;
    if (opArg & (opArg - 1))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        flags &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        flags &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    if ((flags & GR_TEXFLAG_OP_ARG_MASK) &&
        !(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK)))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~0x7Fu;
    // An argument-only layer needs an argument op; without one the planner has nothing to emit
    // for it, so the layer keeps its texture.
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~GR_TEXFLAG_TEXTURE_IDENTITY;
    return flags;
}

uint32_t GrShaderFlagsFromHeader(uint32_t headerFlags) {
    uint32_t flags = 0;
    if (headerFlags & 0x1)
        flags |= 0x4000;
    if (headerFlags & (0x2 | 0x4))
        flags |= GR_SHADER_LIT;
    if (headerFlags & 0x8)
        flags |= 0x300000;
    if (headerFlags & 0x10)
        flags |= GR_SHADER_NEW_PASS;
    if (headerFlags & 0x20)
        flags |= 0x20000;
    if (headerFlags & 0x40)
        flags |= 0x100000;
    if (headerFlags & 0x80)
        flags |= GR_SHADER_TRANSLUCENT;
    if (headerFlags & 0x100)
        flags |= GR_SHADER_ORDER_DEPENDENT;
    return flags;
}

bool IGrShaderBinaryReadHeader(CIGrShaderBlock* shader, GrMaterialHeader* out) {
    uint32_t dataBytes = 0;
    const uint8_t* chunk = shader->Source()->FindChunk(GR_TAG_GRMT, &dataBytes);
    if (!chunk || dataBytes < 24)
        return false;   // a short header is no header
    uint32_t texArrayRange = chunk[8];
    uint32_t texTransformRange = chunk[10];
    if (texArrayRange > 8) {
        LogMsg(0, "Material texArrayRange %u invalid.", texArrayRange);
        return false;
    }
    if (texTransformRange > 8) {
        LogMsg(0, "Material texTransformRange %u invalid.", texTransformRange);
        return false;
    }
    out->texArrayRange = texArrayRange;
    out->textureCount = chunk[9];
    out->texTransformRange = texTransformRange;
    out->sortOrder = GrMaterialSortFromCode(chunk[11]);
    out->shaderFlags = GrShaderFlagsFromHeader(BytesGetLe16(chunk + 12));
    out->textureTypeMask = BytesGetLe16(chunk + 14);
    for (uint32_t usage = 0; usage < 4; ++usage) {
        out->textureMask[usage] = BytesGetLe32(chunk + 16 + 4 * usage);
        shader->Source()->m_textureMask[usage] = out->textureMask[usage];
    }
    return true;
}

// ---- Files ----

CIGrMaterialFile::~CIGrMaterialFile() {
    if (m_file)
        HandleRelease(m_file);
    MemFree(m_name);
}

void IGrMaterialFileDisplayName(const CIGrMaterialFile* file, char16_t* out, uint32_t chars) {
    FileDisplayName display;
    FileDisplayNameInit(&display, file->m_name);
    StrCopy(out, display.text ? display.text : u"", chars);
}

CIGrMaterialFile* IGrMaterialFileFind(const char16_t* path) {
    CIGrMaterialFile key;
    key.m_name = const_cast<char16_t*>(path);
    CIGrMaterialFile* found = IGrMaterialFiles().m_table.Find(key, key.Hash());
    key.m_name = nullptr;
    return found;
}

CIGrMaterialFile* IGrMaterialFileCreate(const char16_t* path, CIGrMaterialSource* source) {
    auto* file = new CIGrMaterialFile;
    file->m_name = StrDup(path);
    file->m_source = source;
    IGrMaterialFiles().m_table.Add(file, file->Hash());
    IGrMaterialFiles().m_pending.LinkTail(file);
    return file;
}

void IGrMaterialFileDestroy(CIGrMaterialFile* file) {
    delete file;   // the links unlink themselves
}

uint32_t IGrMaterialFileLoad(CIGrMaterialFile* file, uint32_t wait) {
    CGrMaterialFiles& files = IGrMaterialFiles();
    if (!file->m_pendingLink.IsLinked())
        return 1;
    if (!file->m_file) {
        file->m_file = FileOpen(file->m_name, FILE_OPEN_READ, nullptr);
        if (!file->m_file) {
            file->m_pendingLink.Unlink();
            if (ExtractArchiveFileId(file->m_name, nullptr))
                return 1;
            FileDisplayName display;
            FileDisplayNameInit(&display, file->m_name);
            LogMsgW(2, u"Material '%s' file not found", display.text);
            return 0;
        }
        file->m_pendingLink.Unlink();
        files.m_pending.LinkTail(file);
    }
    if (!wait && !FileIsReady(file->m_file))
        return 1;

    uint32_t bytes = 0;
    void* content = FileLock(file->m_file, &bytes);
    const auto* data = static_cast<const uint8_t*>(content);
    const char* reason = nullptr;
    if (!data || bytes < 8)
        reason = "No or insufficient data";
    else if (memcmp(data, "AMAT", 4))
        reason = "Incorrect signature";
    else if (BytesGetLe32(data + 4) != 4)
        reason = "Incorrect version";
    if (reason) {
        FileDisplayName display;
        FileDisplayNameInit(&display, file->m_name);
        LogMsg(2, "Failed to load material from '%S': %s", display.text, reason);
    } else {
        CIGrMaterialSource* source = file->m_source;
        auto* block = new CIGrShaderData(CIGrShaderData::KIND_BLOCK);
        block->m_bytes.assign(data, data + bytes);
        block->AddRef();
        if (source->m_data)
            source->m_data->DecRef();
        source->m_data = block;
    }
    FileUnlock(file->m_file, content);
    HandleRelease(file->m_file);
    file->m_file = nullptr;
    file->m_pendingLink.Unlink();
    return 1;
}

void GrMaterialProcessPendingLoads() {
    // A load may move its record to the tail; walk a copy of the list as it stood.
    CGrMaterialFiles& files = IGrMaterialFiles();
    std::vector<CIGrMaterialFile*> pending;
    for (CIGrMaterialFile* file = files.m_pending.Head(); file; file = files.m_pending.Next(file))
        pending.push_back(file);
    for (CIGrMaterialFile* file : pending)
        (void)IGrMaterialFileLoad(file, 0);
}

// ---- Creation ----

static bool IGrMaterialTexturesResolve(uint32_t textureCount, const HGrTexture texture[]) {
    for (uint32_t index = 0; index < textureCount; ++index) {
        if (!ASSERT_CHECK_TEXT(HandleGet(texture[index], HandleKey("grtx")), "texturePtr[index]"))
            return false;
    }
    return true;
}

HGrMaterial GrMaterialCreateBinary(uint32_t bytes, const void* data, uint32_t textureCount,
                                   const HGrTexture texture[], uint32_t texTransformCount,
                                   const uint32_t texTransform[], uint32_t flags) {
    if (!ASSERT_CHECK(bytes && data) || !ASSERT_CHECK(!textureCount || texture) ||
        !ASSERT_CHECK(!texTransformCount || texTransform) || !IGrMaterialCheckBlockFlags(flags) ||
        !IGrMaterialTexturesResolve(textureCount, texture))
        return nullptr;
    auto* block = new CIGrShaderData(CIGrShaderData::KIND_BLOCK);
    const auto* first = static_cast<const uint8_t*>(data);
    block->m_bytes.assign(first, first + bytes);
    block->AddRef();
    auto* source = new CIGrMaterialSource;
    source->m_data = block;
    source->m_hash = HashData(first, bytes);
    CGrMaterialFiles& files = IGrMaterialFiles();
    if (CIGrMaterialSource* found = files.m_blocks.Find(*source, source->m_hash)) {
        delete source;
        source = found;
    } else {
        files.m_blocks.Add(source, source->m_hash);
        source->m_inTable = true;
    }
    return IGrMaterialCreateOnSource(source, textureCount, texture, texTransformCount, texTransform,
                                     flags, true);
}

HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, uint32_t textureCount,
                                     const HGrTexture texture[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags) {
    if (!ASSERT_CHECK(filename) || !ASSERT_CHECK(!textureCount || texture) ||
        !ASSERT_CHECK(!texTransformCount || texTransform) || !IGrMaterialCheckBlockFlags(flags) ||
        !IGrMaterialTexturesResolve(textureCount, texture))
        return nullptr;
    CIGrMaterialFile* file = IGrMaterialFileFind(filename);
    CIGrMaterialSource* source = file ? file->m_source : nullptr;
    CIGrMaterialFile* created = nullptr;
    if (!source) {
        source = new CIGrMaterialSource;
        created = IGrMaterialFileCreate(filename, source);
    }
    HGrMaterial material = IGrMaterialCreateOnSource(source, textureCount, texture,
                                                     texTransformCount, texTransform, flags, false);
    if (created) {
        if (!IGrMaterialFileLoad(created, 0)) {
            IGrMaterialFileDestroy(created);
        } else {
            ASSERT_TEXT(!source->m_file, "!m_file");
            source->m_file = created;
        }
    }
    return material;
}
