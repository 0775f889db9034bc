/*
 * Builds the real backend: every makeSource call yields a new QtCaptureSource, while all backends
 * made here share one process-wide CaptureSourceChanges object.
 */
#include "audio/CaptureBackend.h"

#include "audio/MicrophoneCapture.h"
#include "audio/QtCaptureSource.h"

namespace lark {

CaptureBackend CaptureBackend::system()
{
    CaptureBackend backend;
    backend.makeSource = [] { return std::make_unique<QtCaptureSource>(); };
    backend.changes = &CaptureSourceChanges::shared();
    backend.clock = RestartLimiter::monotonicSeconds;
    backend.requestPermission = &MicrophoneCapture::requestPermission;
    return backend;
}

} // namespace lark
