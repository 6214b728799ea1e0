// base/rtl/InterfaceSlot.h: where a module keeps the interface its callers reach it (or a
// neighbour) through: the program's own implementation, or a replacement a test installs until
// it puts the program's back. Used from the thread the interface's calls belong to.
#pragma once

template <typename T>
class TInterfaceSlot {
public:
    explicit constexpr TInterfaceSlot(T& program) : m_program(&program), m_current(&program) {}

    T& Get() const { return *m_current; }
    // Null puts the program's implementation back.
    void Set(T* replacement) { m_current = replacement ? replacement : m_program; }

private:
    T* const m_program;
    T* m_current;
};
