/*
 * Script code grows in one byte vector: every emitter appends to it and returns the object, so
 * that calls chain. Labels are plain offsets read from the vector's size with Here(), which has 16
 * bits, so they hold only for code shorter than 65,536 bytes. File() copies the finished code into
 * a chunk file behind the names and leaves the object as it was.
 */
#include "tools/sndscript/SndScriptAsm.h"

#include "base/rtl/Assert.h"
#include "base/services/Chunk.h"

CSndScriptAsm& CSndScriptAsm::Op(uint8_t op) {
    m_code.push_back(op);
    return *this;
}

// The value follows its opcode as four bytes, low byte first: 300 (0x12C) gives 2C 01 00 00.
CSndScriptAsm& CSndScriptAsm::Push(int32_t value) {
    m_code.push_back(SND_OP_PUSH);
    for (int i = 0; i < 4; ++i)
        m_code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
}

CSndScriptAsm& CSndScriptAsm::PushReg(uint8_t reg) {
    m_code.insert(m_code.end(), {SND_OP_PUSH_REG, reg});
    return *this;
}

CSndScriptAsm& CSndScriptAsm::SetReg(uint8_t reg) {
    m_code.insert(m_code.end(), {SND_OP_SET_REG, reg});
    return *this;
}

CSndScriptAsm& CSndScriptAsm::Jump(uint8_t op, uint16_t target) {
    ASSERT(op == SND_OP_JUMP || op == SND_OP_JUMP_ZERO || op == SND_OP_JUMP_NONZERO);
    m_code.insert(m_code.end(), {op, uint8_t(target), uint8_t(target >> 8)});
    return *this;
}

// Only the two target bytes change; `at` must be what Here() gave just before the Jump().
void CSndScriptAsm::Land(uint16_t at) {
    ASSERT(size_t(at) + 3 <= m_code.size());
    m_code[at + 1] = uint8_t(Here());
    m_code[at + 2] = uint8_t(Here() >> 8);
}

// {-85, 85} pushes 85, then -85, which leaves -85 on top.
CSndScriptAsm& CSndScriptAsm::Call(uint8_t op, const std::vector<int32_t>& operands) {
    for (auto it = operands.rbegin(); it != operands.rend(); ++it)
        Push(*it);
    return Op(op);
}

CSndScriptAsm& CSndScriptAsm::Bytes(const std::vector<uint8_t>& raw) {
    m_code.insert(m_code.end(), raw.begin(), raw.end());
    return *this;
}

std::vector<uint8_t> CSndScriptAsm::File(const std::vector<std::u16string>& names) const {
    HRiff riff = RiffCreate(SND_SCRIPT_FILE_TYPE);
    TArray<uint8_t>* chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_NAMES);
    for (const std::u16string& name : names)
        for (size_t i = 0; i <= name.size(); ++i) {
            // The step past the last character writes the zero that ends the name.
            char16_t c = i < name.size() ? name[i] : 0;
            chunk->Add(uint8_t(c));
            chunk->Add(uint8_t(c >> 8));
        }
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_NAMES);
    chunk = RiffChunkBeginWrite(riff, SND_SCRIPT_CHUNK_CODE);
    for (uint8_t byte : m_code)
        chunk->Add(byte);
    RiffChunkEndWrite(riff, SND_SCRIPT_CHUNK_CODE);
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleRelease(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}
