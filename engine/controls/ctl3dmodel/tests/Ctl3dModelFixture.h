// engine/controls/ctl3dmodel/tests/Ctl3dModelFixture.h: a frame test (Base: on the recording back
// end or on the software device) with the models' context clock and caches, and the model view
// made by the test destroyed before the models are let go. Test thread only.
#pragma once
#include "base/rtl/Time.h"
#include "base/testing/Testing.h"
#include "engine/model/MdlModel.h"

template <typename Base>
class TCtl3dModelTest : public Base {
protected:
    TCtl3dModelTest() { this->m_propFlags = PROP_CREATE_INTERACTIVE; }

    void SetUp() override {
        Base::SetUp();
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
        MdlSetKeepUnused(0);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        if (this->m_device)
            GrDeviceFlush(this->m_device);
        ModelMtlSetFlush();
        MdlDeleteUnused();
        MdlTexShutdown();
        TimeUseSystemClock();
        Base::TearDown();
    }

    CTestScratch m_dir;
    FrameId m_view = 0;
};
