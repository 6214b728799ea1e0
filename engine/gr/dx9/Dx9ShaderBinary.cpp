#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
CDxShader* ShaderBinaryCreate(DxContext* context, uint32_t shaderId) {
    return ShaderStageCreate(context, shaderId);
}
bool ShaderBinaryValid(const void*, uint32_t) {
    return false;
}
