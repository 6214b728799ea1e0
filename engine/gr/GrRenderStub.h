// engine/gr/GrRenderStub.h: test controls of the drawing stand-in.
#pragma once

// Validation succeeds, every mode metric is 0 (mode 0: 1024 by 768 pixels).
void GrRenderStubReset();
// What GrDeviceValidate returns from now on.
void GrRenderStubSetValidateResult(bool ok);
