#pragma once
// What a microphone capture needs of the platform: a maker of capture
// sources (a new one per engine start), the announcements of their
// configuration changes, the clock of the restart limit, and the microphone
// permission. Tests swap in fakes; system() is the real audio stack.
#include "audio/CaptureSource.h"
#include "audio/CaptureSourceChanges.h"
#include "audio/RestartLimiter.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace lark {

struct CaptureBackend {
    // Required.
    std::function<std::unique_ptr<CaptureSource>()> makeSource;
    // Not owned; must outlive every capture made with this backend. Without
    // it no configuration change is acted on.
    CaptureSourceChanges *changes = nullptr;
    RestartLimiter::Clock clock = RestartLimiter::monotonicSeconds;
    // Without it, MicrophoneCapture::requestPermission.
    QCoro::Task<bool> (*requestPermission)() = nullptr;

    // QtCaptureSource, the shared change announcements, the monotonic clock
    // and the desktop's microphone permission.
    static CaptureBackend system();
};

} // namespace lark
