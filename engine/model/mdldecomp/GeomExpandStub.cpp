// Stand-in for the geometry chunk's expansion: the chunk is written through as it is, so a
// downloaded file whose geometry chunk already holds the expanded form loads.
#include "engine/model/mdldecomp/MdlDecompInt.h"

int IMdlDecompExpandGeometry(const uint8_t* begin, const uint8_t* end, TArray<uint8_t>* out,
                             uint32_t* classFlags) {
    *classFlags = 0;
    uint64_t bytes = begin ? uint64_t(end - begin) : 0;
    if (bytes <= 4)
        return 1;
    if (bytes < 48)
        return 0;
    *classFlags = BytesGetLe32(begin + 36);
    out->Append(begin, uint32_t(bytes));
    return 1;
}
