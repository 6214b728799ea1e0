// tools/sndscript/SndScriptAsm.h: a small assembler of sound scripts: instructions go in one by
// one, labels are offsets, and File() gives the chunk file with the names it plays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/SndScript.h"

class CSndScriptAsm {
public:
    CSndScriptAsm& Op(uint8_t op);
    CSndScriptAsm& Push(int32_t value);
    CSndScriptAsm& PushReg(uint8_t reg);
    CSndScriptAsm& SetReg(uint8_t reg);
    // A jump (JUMP, JUMP_ZERO or JUMP_NONZERO) to an offset; forward jumps are patched with Land.
    CSndScriptAsm& Jump(uint8_t op, uint16_t target);
    uint16_t Here() const { return uint16_t(m_code.size()); }
    // The jump that starts at `at` goes to the current offset.
    void Land(uint16_t at);
    // Pushes the operands so that they pop in the order given, then the opcode.
    CSndScriptAsm& Call(uint8_t op, const std::vector<int32_t>& operands);
    CSndScriptAsm& Bytes(const std::vector<uint8_t>& raw);

    const std::vector<uint8_t>& Code() const { return m_code; }
    std::vector<uint8_t> File(const std::vector<std::u16string>& names) const;

private:
    std::vector<uint8_t> m_code;
};
