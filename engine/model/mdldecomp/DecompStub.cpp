// Stand-in for the model file expansion.
#include "engine/model/mdldecomp/MdlDecomp.h"

#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/services/Chunk.h"
#include "engine/model/MdlLoad.h"
#include "platform/stub/Stub.h"

// The least form: a stream-0 file that already holds expanded chunks is copied into the expanded
// and the collision stream.
void MdlBloatFile(uint32_t fileId, uint32_t bytes, const void* data) {
    StubRecordf("MdlBloatFile", "%u", fileId);
    uint8_t type = RiffGetType(bytes, data);
    if (type != 2 && type != 5)
        return;
    for (uint8_t stream : {MDL_STREAM_EXPANDED, MDL_STREAM_COLLISION}) {
        HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        if (!file)
            continue;
        (void)FileWrite(file, data, bytes);
        HandleRelease(file);
    }
}
