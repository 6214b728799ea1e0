// The cinematic client's own implementation of what the screens reach: each call forwards.
#include "qv/cinematic/CineCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/cinematic/CineCli.h"

namespace {

// Keeps one replaceable slot for the interface through which screens reach the cinematic client,
// filled at first with a stateless object whose overrides call the global functions of the same
// names; the leading :: stops each override from calling itself.
class CCineCliProgram final : public CineCliScreens {
public:
    void CineCliUpdate(float elapsed, Vector3* position, Vector3* lookAt, float* fov,
                       uint32_t* flags) override {
        ::CineCliUpdate(elapsed, position, lookAt, fov, flags);
    }
    void CineCliRequestSkip() override { ::CineCliRequestSkip(); }
};

CCineCliProgram s_cineCliProgram;
TInterfaceSlot<CineCliScreens> s_cineCliScreens{s_cineCliProgram};

}   // namespace

CineCliScreens& CineCliGetScreens() {
    return s_cineCliScreens.Get();
}

void CineCliSetScreens(CineCliScreens* screens) {
    s_cineCliScreens.Set(screens);
}
