// tools/amat/AmatAsm.h: a token assembler of the 1.x shader models (vs_1_0, vs_1_1, ps_1_0 to
// ps_1_3) for the shaders the build writes and the tests use. Any thread; no state.
//
// One statement a line; ';' and "//" start comments. The first statement is the version.
//   instruction: [+]op[_sat][_x2|_x4|_x8|_d2|_d4|_d8] dest[, source]...   ('+' co-issues, ps only)
//   dest:        r0 v0 c0 t0 a0 oPos oFog oPts oD0 oT0, then .mask (xyzw or rgba letters)
//   source:      [-|1-]register[_bias|_bx2|_x2][.swizzle]   (a short swizzle repeats its last)
//   def c0, 1.0, 0.5, 0, 0          dcl_texcoord1 v3   (dcl: vertex shaders only)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// false with a message naming the line when the text is not a shader of these models.
[[nodiscard]] bool AmatAssemble(const std::string& source, std::vector<uint32_t>* tokens,
                                std::string* error);
