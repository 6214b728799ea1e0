// File objects (base/rtl/File.h). They live with the file manager because every one of them is a
// thin owner of its objects: an archive entry, an open archive or a disk file.
// An archive entry keeps the file object of its archive alive, so releasing the archive's handle
// first never leaves an entry pointing at a closed archive.
#include "base/rtl/File.h"

#include <atomic>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/exe/ExeFile.h"

// The message is passed apart from the condition because the two often differ:
// object->m_standalone is reported as "m_standalone". The macro is one expression, evaluates the
// condition once and has no build switch here.
#define FILE_ASSERT_TEXT(cond, text) ((cond) ? (void)0 : ErrAssertFailed(text, __FILE__, __LINE__))

// Capacity in characters of the stack buffers for full paths. When OsPathGetFull cannot fill one,
// the call ends with EXE_ERROR_BAD_PATH.
constexpr uint32_t FILE_FULL_PATH_CHARS = 260;
// Archives and files share this key, so a handle lookup alone does not tell an HArchive from an
// HFile. The functions that need one kind test the object's fields.
constexpr uint32_t FILE_HANDLE_KEY = HandleKey("file");

namespace {
// One class serves four shapes, told apart by fields: m_double set is a double's file; m_archive
// with a nonzero m_fileId is an entry; m_archive with m_fileId 0 is the archive itself;
// m_standalone is a disk file. This is why every entry must have a nonzero id.
class CFileObject final : public CRefObject {
public:
    ~CFileObject() override;

    // An entry only copies this pointer from its archive object; ExeArchiveRelease is called for
    // the archive object alone.
    ExeArchive* m_archive = nullptr;
    ExeDiskFile* m_standalone = nullptr;
    FileDouble* m_double = nullptr;   // a test double's file, m_doubleFile
    void* m_doubleFile = nullptr;
    CFileObject* m_archiveOwner = nullptr;   // an entry's archive object, referenced
    uint32_t m_fileId = 0;
    uint8_t stream = 0;
    // The flags given at open. They gate later calls: locking needs FILE_OPEN_READ, writing
    // FILE_OPEN_WRITE, and an archive's flags bound those of its entries.
    uint32_t m_flags = 0;
    // Open state kept for the archive stream calls. Open, write and close of one entry must all
    // see the same variable.
    uint32_t opened = 0;
    // Locks taken through this object and not yet returned. It holds nothing alive and serves only
    // the checks in FileUnlock and the destructor.
    std::atomic<uint32_t> m_lockCount{0};
};

// The process-wide default archive; holds no reference (the object clears it when destroyed).
std::atomic<CFileObject*> s_defaultArchive{nullptr};
// Looked at only when a file is opened. Each object keeps its own m_double, so a swap leaves open
// files with their old double, which must outlive them.
std::atomic<FileDouble*> s_double{nullptr};
}   // namespace

// The order of the tests matters: an entry also has m_archive set, so it must be recognised before
// the plain archive case, or it would release an archive it does not own.
CFileObject::~CFileObject() {
    FILE_ASSERT_TEXT(!m_lockCount.load(), "!m_lockCount");
    if (m_double) {
        m_double->Close(m_doubleFile);
    } else if (m_archive && m_fileId) {
        ExeArchiveStreamClose(m_archive, m_fileId, stream, &opened);
        // Must follow the stream close: this may drop the last reference to the archive object,
        // whose destructor releases m_archive.
        m_archiveOwner->DecRef();
    } else if (m_archive) {
        // compare_exchange_strong needs a variable for the expected value. It clears the default
        // only if it is still this object, so another archive stored in the meantime is kept.
        CFileObject* self = this;
        if (s_defaultArchive.load() == this) {
            FILE_ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
            s_defaultArchive.compare_exchange_strong(self, nullptr);
        }
        ExeArchiveRelease(m_archive);
    } else {
        FILE_ASSERT_TEXT(m_standalone, "m_standalone");
        ExeDiskFileRelease(m_standalone);
    }
}

static CFileObject* FileGetObject(HHandle handle) {
    auto* object = static_cast<CFileObject*>(HandleGet(handle, FILE_HANDLE_KEY));
    FILE_ASSERT_TEXT(object, "filePtr");
    // Outside doubles exactly one of the two pointers is set. Both set or both null trips the
    // check.
    FILE_ASSERT_TEXT(
        object->m_double || (object->m_archive != nullptr) != (object->m_standalone != nullptr),
        "(m_archive != NULL) != (m_standalone != NULL)");
    return object;
}

// The given archive or the default one.
static CFileObject* FileGetArchive(HArchive archive) {
    // The default is used without adding a reference, so its handle must stay open during the
    // call.
    CFileObject* object = archive ? static_cast<CFileObject*>(HandleGet(archive, FILE_HANDLE_KEY))
                                  : s_defaultArchive.load();
    FILE_ASSERT_TEXT(object, "archivePtr");
    // An entry has m_archive too; the zero id is what proves this is the archive object.
    FILE_ASSERT_TEXT(object->m_archive && !object->m_fileId, "m_archive");
    return object;
}

static void FileSetError(uint32_t* error, uint32_t code) {
    if (error)
        *error = code;
}

// Common end of FileOpen, FileOpenId and FileOpenIdEx for archive entries. The new object is built
// only after the stream open succeeds, so a failure leaves nothing to undo.
static HFile FileOpenEntry(CFileObject* source, uint32_t fileId, uint8_t stream, uint32_t flags,
                           uint32_t* error) {
    FILE_ASSERT_TEXT(source->m_archive, "source.m_archive");
    FILE_ASSERT_TEXT(fileId, "fileId");
    // An entry may not ask for more access than its archive has. With an archive opened for
    // reading only, asking for read and write leaves the write bit after the mask and trips the
    // check. Other flags are masked out and not compared.
    FILE_ASSERT_TEXT(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags),
                     "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    // Must start at 0, as ExeArchiveStreamOpen requires. The result moves into the object below,
    // which hands it back at close.
    uint32_t opened = 0;
    if (!ExeArchiveStreamOpen(source->m_archive, fileId, stream, flags, &opened)) {
        FileSetError(error, EXE_ERROR_NOT_FOUND);
        return nullptr;
    }
    auto* object = new CFileObject;
    object->m_archive = source->m_archive;
    object->m_archiveOwner = source;
    // Pairs with the DecRef in the destructor and keeps the archive open for as long as the entry
    // exists.
    source->AddRef();
    object->m_fileId = fileId;
    object->stream = stream;
    object->m_flags = flags;
    object->opened = opened;
    FileSetError(error, EXE_ERROR_NONE);
    return HandleCreate(object, "HFile", FILE_HANDLE_KEY);
}

// The double gets the path as the caller wrote it, not made full. The object is marked read-only,
// so FileWrite on it fails its check.
static HFile FileOpenDouble(FileDouble* fileDouble, const char16_t* path, uint32_t* error) {
    void* file = fileDouble->Open(path);
    if (!file) {
        FileSetError(error, EXE_ERROR_NOT_FOUND);
        return nullptr;
    }
    auto* object = new CFileObject;
    object->m_double = fileDouble;
    object->m_doubleFile = file;
    object->m_flags = FILE_OPEN_READ;
    FileSetError(error, EXE_ERROR_NONE);
    return HandleCreate(object, "HFile", FILE_HANDLE_KEY);
}

HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error) {
    FILE_ASSERT_TEXT(path, "path");
    // The flags must equal FILE_OPEN_READ exactly; any further flag goes to the real files. The
    // test comes before the path is examined, so a double also receives paths that name archive
    // entries. Opens by id never reach it.
    if (FileDouble* fileDouble = s_double.load(); fileDouble && flags == FILE_OPEN_READ)
        return FileOpenDouble(fileDouble, path, error);
    uint8_t stream = 0;
    // A nonzero id means the path names an archive entry, which is looked up in the default
    // archive, so one must be set by then.
    if (uint32_t fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenEntry(FileGetArchive(nullptr), fileId, stream, flags, error);
    char16_t fullPath[FILE_FULL_PATH_CHARS];
    // The file manager finds files already open by their full path, so the path is completed
    // before it is handed over.
    if (!OsPathGetFull(fullPath, path, FILE_FULL_PATH_CHARS)) {
        FileSetError(error, EXE_ERROR_BAD_PATH);
        return nullptr;
    }
    uint32_t openError = EXE_ERROR_NONE;
    ExeDiskFile* disk = ExeDiskFileOpen(fullPath, flags, &openError);
    FileSetError(error, openError);
    if (!disk)
        return nullptr;
    auto* object = new CFileObject;
    object->m_standalone = disk;
    object->m_flags = flags;
    return HandleCreate(object, "HFile", FILE_HANDLE_KEY);
}

HFile FileOpenId(uint32_t fileId, uint32_t flags, uint32_t* error) {
    return FileOpenEntry(FileGetArchive(nullptr), fileId, 0, flags, error);
}

HFile FileOpenIdEx(HArchive archive, uint32_t fileId, uint8_t stream, uint32_t flags,
                   uint32_t* error) {
    return FileOpenEntry(FileGetArchive(archive), fileId, stream, flags, error);
}

HArchive FileOpenArchive(const char16_t* path, uint32_t flags, uint32_t* error,
                         FFileArchiveProgress notifyProc) {
    FILE_ASSERT_TEXT(path, "path");
    // An archive must be a file on disk; a path that names an entry of another archive is refused.
    FILE_ASSERT_TEXT(!ExtractArchiveFileId(path, nullptr), "!ExtractArchiveFileId(path, 0)");
    char16_t fullPath[FILE_FULL_PATH_CHARS];
    if (!OsPathGetFull(fullPath, path, FILE_FULL_PATH_CHARS)) {
        FileSetError(error, EXE_ERROR_BAD_PATH);
        return nullptr;
    }
    uint32_t openError = EXE_ERROR_NONE;
    ExeArchive* archive = ExeArchiveOpen(fullPath, flags, &openError, notifyProc);
    FileSetError(error, openError);
    if (!archive)
        return nullptr;
    auto* object = new CFileObject;
    object->m_archive = archive;
    // m_fileId stays 0, which marks the object as an archive. The flags kept here limit what its
    // entries may be opened with.
    object->m_flags = flags;
    return HandleCreate(object, "HArchive", FILE_HANDLE_KEY);
}

int FileIsReady(HFile file) {
    CFileObject* object = FileGetObject(file);
    FILE_ASSERT_TEXT(object->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (object->m_double)
        return object->m_double->IsReady(object->m_doubleFile);
    if (object->m_standalone)
        return ExeDiskFileIsReady(object->m_standalone);
    FILE_ASSERT_TEXT(object->m_fileId, "m_fileId");
    return ExeArchiveStreamIsReady(object->m_archive, object->m_fileId, object->stream);
}

// May block until the running read is done. Each call needs one FileUnlock before the object is
// destroyed.
void* FileLock(HFile file, uint32_t* bytes) {
    CFileObject* object = FileGetObject(file);
    FILE_ASSERT_TEXT(bytes, "bytes");
    FILE_ASSERT_TEXT(object->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    void* data;
    if (object->m_double) {
        data = object->m_double->Lock(object->m_doubleFile, bytes);
    } else if (object->m_standalone) {
        data = ExeDiskFileLock(object->m_standalone, bytes);
    } else {
        FILE_ASSERT_TEXT(object->m_fileId, "m_fileId");
        data = ExeArchiveStreamLock(object->m_archive, object->m_fileId, object->stream, bytes);
    }
    ++object->m_lockCount;
    return data;
}

// Takes one lock and leaves one. When the conversion returns a new buffer it unlocks the source
// itself, so the caller passes only the returned text to FileUnlock and the count comes out even.
const char16_t* FileLockText(HFile file, uint32_t* bytes) {
    // The conversion takes over the file manager's buffer, which a double's file does not have.
    FILE_ASSERT_TEXT(!FileGetObject(file)->m_double, "!m_double");
    // FileLock insists on a place for the size, while the caller's bytes may be null here.
    uint32_t dataBytes = 0;
    void* data = FileLock(file, &dataBytes);
    return ExeDataToWideText(data, dataBytes, bytes);
}

void FileUnlock(HFile file, const void* data) {
    CFileObject* object = FileGetObject(file);
    FILE_ASSERT_TEXT(object->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    FILE_ASSERT_TEXT(object->m_lockCount.load(), "m_lockCount");
    // A double is told only which file is unlocked; otherwise the pointer itself identifies the
    // lock, so it must be the one the lock call returned.
    if (object->m_double)
        object->m_double->Unlock(object->m_doubleFile);
    else
        ExeDataUnlock(data);
    --object->m_lockCount;
}

bool FileWrite(HFile file, const void* data, uint32_t bytes) {
    CFileObject* object = FileGetObject(file);
    FILE_ASSERT_TEXT(data, "buffer");
    FILE_ASSERT_TEXT(object->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    if (object->m_standalone) {
        // ExeDiskFileWrite reports no result, so true here means only that the write was handed
        // over.
        ExeDiskFileWrite(object->m_standalone, data, bytes,
                         (object->m_flags & FILE_OPEN_SAFE_REWRITE) != 0);
        return true;
    }
    FILE_ASSERT_TEXT(object->m_fileId, "m_fileId");
    // An entry opened only for writing is not opened until its first write. Passing the object's
    // own variable records that, so the destructor can close it.
    return ExeArchiveStreamWrite(object->m_archive, object->m_fileId, object->stream, data, bytes,
                                 0, &object->opened);
}

uint64_t FileGetTime(HHandle fileOrArchive) {
    CFileObject* object = FileGetObject(fileOrArchive);
    if (object->m_double)
        return 0;   // a double's files have no time
    // An entry has no time of its own here: it gives the time of its archive.
    return object->m_standalone ? ExeDiskFileGetTime(object->m_standalone)
                                : ExeArchiveGetTime(object->m_archive);
}

void* FileGetConn(HHandle fileOrArchive) {
    auto* object = static_cast<CFileObject*>(HandleGet(fileOrArchive, FILE_HANDLE_KEY));
    FILE_ASSERT_TEXT(object, "archivePtr");
    // For an entry this is the archive's pointer, so all entries of one archive give the same
    // value. A double's file gives null. No reference is added.
    return object->m_archive ? static_cast<void*>(object->m_archive)
                             : static_cast<void*>(object->m_standalone);
}

int FileIdExists(HArchive archive, uint32_t fileId, uint8_t stream) {
    CFileObject* object = FileGetArchive(archive);
    FILE_ASSERT_TEXT(fileId, "fileId");
    return ExeArchiveFileExists(object->m_archive, fileId, stream);
}

// The path must name an archive entry; any other gives id 0, which FileIdExists refuses.
int FileIdExistsByPath(HArchive archive, const char16_t* path) {
    uint8_t stream = 0;
    uint32_t fileId = ExtractArchiveFileId(path, &stream);
    return FileIdExists(archive, fileId, stream);
}

int FileDeleteId(HArchive archive, uint32_t fileId) {
    CFileObject* object = FileGetArchive(archive);
    FILE_ASSERT_TEXT(fileId, "fileId");
    return ExeArchiveDeleteFile(object->m_archive, fileId);
}

int FileDelete(const char16_t* path, uint32_t* error) {
    FILE_ASSERT_TEXT(path, "path");
    // The stream part of the path is not asked for, since the delete goes by id alone. Any failure
    // in the archive is reported as EXE_ERROR_NOT_FOUND.
    if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
        if (FileDeleteId(nullptr, fileId)) {
            FileSetError(error, EXE_ERROR_NONE);
            return 1;
        }
        FileSetError(error, EXE_ERROR_NOT_FOUND);
        return 0;
    }
    char16_t fullPath[FILE_FULL_PATH_CHARS];
    if (!OsPathGetFull(fullPath, path, FILE_FULL_PATH_CHARS)) {
        FileSetError(error, EXE_ERROR_BAD_PATH);
        return 0;
    }
    uint32_t deleteError = EXE_ERROR_NONE;
    // Refused with error 5 while this program has the path open, so release the file's handles
    // first.
    int deleted = ExeDiskFileDelete(fullPath, &deleteError);
    FileSetError(error, deleteError);
    return deleted;
}

// Both results are cleared before the lookup, so they read 0 unless ExeArchiveGetIdRange fills
// them.
int FileGetIdRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId,
                   uint32_t* highestFileId) {
    FILE_ASSERT_TEXT(lowestFileId, "lowestFileId");
    FILE_ASSERT_TEXT(highestFileId, "highestFileId");
    *lowestFileId = 0;
    *highestFileId = 0;
    CFileObject* object = FileGetArchive(archive);
    FILE_ASSERT_TEXT(fileId, "fileId");
    return ExeArchiveGetIdRange(object->m_archive, fileId, lowestFileId, highestFileId);
}

// Switches automatic commits on or off for the archive; it is a lasting setting, not a single
// flush.
void FileArchiveFlush(HArchive archive, bool on) {
    ExeArchiveSetAutoCommit(FileGetArchive(archive)->m_archive, on);
}

void FileSetDefaultArchive(HArchive archive) {
    auto* object = static_cast<CFileObject*>(HandleGet(archive, FILE_HANDLE_KEY));
    FILE_ASSERT_TEXT(object, "archivePtr");
    FILE_ASSERT_TEXT(object->m_archive && !object->m_fileId, "m_archive");
    FILE_ASSERT_TEXT(PropIsDefault(), "PropIsDefault()");
    // Stored without a reference: the caller must keep the archive's handle, and once the object
    // is destroyed there is no default until another is set.
    s_defaultArchive.store(object);
}

// Returns the previous double so that a caller can put it back; null sends later opens to the real
// files again.
FileDouble* FileSetDouble(FileDouble* fileDouble) {
    return s_double.exchange(fileDouble);
}

void FileNoteAbnormalExit() {
    MemSetAbnormalExit();
}
