// The amplitude-envelope filter: one smoothed level per millisecond window of 16-bit values, in a
// ring that the decode thread writes and the game thread reads at playback pace. The indices and
// the level are atomic words; a reader may see a window's value a pass late, never a torn one.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/sound/SndInt.h"

namespace {

constexpr uint32_t FILTER_READ_START = 200;
constexpr float FILTER_DELTA_MIN = -0.00004f;
constexpr float FILTER_DELTA_MAX = 0.00009f;
constexpr float FILTER_LEVEL_MAX = 0.4f;

}   // namespace

SndFilter::~SndFilter() {
    delete[] m_ring;
}

void SndFilter::SndFilterInit(const SndWaveFormat* wfx, uint32_t ringSize) {
    ASSERT_TEXT(wfx, "wfx");
    std::memcpy(&m_format, wfx, sizeof(m_format));
    m_ringSize = ringSize;
    m_step = SndGetNow();
    SndFilterReset();
    delete[] m_ring;
    m_ring = new float[ringSize]();
    m_window = wfx->samplesPerSec / 1000;
}

float SndFilter::SndFilterGetValue() {
    if (!m_step.load() || !m_hasData.load())
        return m_level.load();
    uint32_t read = m_readIndex.load();
    uint32_t write = m_writeIndex.load();
    if (read == write || !m_ringSize)
        return 0;
    read %= m_ringSize;   // a ring shorter than the reader's head start
    float value = m_ring[read];
    for (uint32_t i = m_step.load(); i && read != write; --i)
        read = (read + 1) % m_ringSize;
    m_readIndex = read;
    return value;
}

// Whole 16-bit values only: an odd last byte belongs to a value still to come.
void SndFilter::SndFilterProcess(const void* samples, uint32_t bytes) {
    const auto* values = static_cast<const int16_t*>(samples);
    uint32_t count = bytes / 2;
    float level = m_level.load();
    uint32_t write = m_writeIndex.load();
    for (uint32_t i = 0; i < count; ++i) {
        if (m_windowFill == m_window) {
            float target = m_peak / 32768.0f * 0.9f;
            float delta =
                std::clamp(target - level - m_velocity, FILTER_DELTA_MIN, FILTER_DELTA_MAX);
            m_velocity += delta;
            level += m_velocity;
            if (level < 0) {
                level = 0;
                m_velocity = 0;
            } else if (level > FILTER_LEVEL_MAX) {
                level = FILTER_LEVEL_MAX;
                m_velocity = 0;
            }
            if (m_ringSize) {
                m_ring[write] = level;
                write = (write + 1) % m_ringSize;
                m_writeIndex = write;
            }
            m_windowFill = 0;
            m_peak = 0;
        }
        m_windowFill += 1;
        m_peak = std::max(m_peak, std::fabs(float(values[i])));
    }
    m_level = level;
    m_hasData = 1;
}

void SndFilter::SndFilterReset() {
    m_readIndex = FILTER_READ_START;
}

SndFilter* SndFilterCreate(uint32_t type) {
    ASSERT_TEXT(type == 0, "0");
    return new SndFilter;
}

void SndFilterSetStep(SndFilter* filter, uint32_t step) {
    for (; filter; filter = filter->m_next)
        filter->m_step = step;
}

void SndFilterChainProcess(SndFilter* filter, const void* samples, uint32_t bytes) {
    for (; filter; filter = filter->m_next)
        filter->SndFilterProcess(samples, bytes);
}

void SndFilterChainReset(SndFilter* filter) {
    for (; filter; filter = filter->m_next)
        filter->SndFilterReset();
}

static SndFilter* SndFilterChainLast(SndFilter* filter) {
    while (filter && filter->m_next)
        filter = filter->m_next;
    return filter;
}

void SndFilterChainAddRef(SndFilter* filter) {
    if (SndFilter* last = SndFilterChainLast(filter))
        last->m_count.fetch_add(1);
}

void SndFilterChainRelease(SndFilter* filter) {
    SndFilter* last = SndFilterChainLast(filter);
    if (last && last->m_count.fetch_sub(1) == 1)
        delete last;
}
