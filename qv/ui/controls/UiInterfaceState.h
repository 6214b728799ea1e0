// qv/ui/controls/UiInterfaceState.h: the page navigation of multi-page windows: which state (page)
// is shown and, per state, the state "next" leads to and the state "back" returns to. It holds no
// page content. The window that owns it uses it on its own thread.
#pragma once
#include <cstdint>
#include <vector>

class UiInterfaceState {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    UiInterfaceState() = default;

    // stateCount states, none of them linked; current none, or state.
    void Construct(uint32_t stateCount);
    void ConstructAt(uint32_t stateCount, uint32_t state);

    uint32_t ValidateState(uint32_t state) const { return state < count ? 1 : 0; }
    uint32_t GetCurrent() const { return current; }
    void SetState(uint32_t state);

    // The links of the current state.
    uint32_t GetNext() const;
    uint32_t GetPrev() const;
    void SetNext(uint32_t to);
    void SetNextOf(uint32_t from, uint32_t to);
    void SetPrevOf(uint32_t from, uint32_t to);

    // Moves to the current state's next, which then leads back to the state left; returns it.
    uint32_t Forward();
    // Moves to the current state's prev; returns it.
    uint32_t Back();
    // Shows state in the current state's place of the chain: the state before leads to it and it
    // leads back there; the replaced state keeps its links. 0 when state is already current.
    uint32_t Replace(uint32_t state);

private:
    struct Entry {
        uint32_t next;
        uint32_t prev;
    };
    const Entry& At(uint32_t state) const;
    Entry& At(uint32_t state);

    uint32_t current = NONE;
    std::vector<Entry> m_states;
    uint32_t count = 0;   // the number of states
};
