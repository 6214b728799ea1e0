// Stand-in for the cloth expansion: packed cloths are not expanded yet, so a geometry chunk that
// carries them fails as any chunk that cannot be expanded does.
#include "engine/model/mdldecomp/MdlDecomp.h"

#include "platform/stub/Stub.h"

int MdlClothExpand(uint32_t clothCount, const uint8_t* packed, const uint8_t* packedEnd,
                   TArray<uint8_t>* out) {
    (void)packed, (void)packedEnd, (void)out;
    StubRecordf("MdlClothExpand", "%u", clothCount);
    return 0;
}
