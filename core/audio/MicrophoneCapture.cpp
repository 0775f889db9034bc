/*
 * Runs a capture source on a serial engine thread and turns its buffers into resampled chunks on
 * the audio thread. Public calls go through the queue to Core, which makes, starts, tears down and
 * replaces the source; the tap keeps the first channel, resamples it, updates the counters and
 * calls the handler. The two threads meet in a few fields behind one mutex, which is never held
 * during a source call. Device changes and digital silence are noticed on other threads, but the
 * restart they cause is always posted to the engine thread. A restart must tear down the old
 * source before replacing it, then start the new one.
 */
#include "audio/MicrophoneCapture.h"

#include "audio/AudioFrontEndError.h"
#include "audio/AudioLevel.h"
#include "audio/AudioLog.h"
#include "audio/AudioResampler.h"
#include "util/SerialQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>
#include <mutex>
#include <optional>

namespace lark {

namespace {

// Tells engine instances apart in the log.
std::atomic<long> s_nextEngineId{1};

QString describe(const std::exception_ptr &error)
{
    // Rethrowing is the only way to get at the exception's type. The pointer must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const LarkError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

// The first channel of a float buffer as its own mono buffer of the same
// length; nullopt for buffers without float samples.
std::optional<AudioBuffer> firstChannel(const AudioBuffer &buffer, const AudioFormat &mono)
{
    const AudioFormat &format = buffer.format();
    // Reading plane 0 as floats is valid only for this sample type, so other buffers are refused
    // here and the tap drops them.
    if (format.sampleType != SampleType::float32 || format.channels < 1 || buffer.frameLength() <= 0)
        return std::nullopt;
    AudioBuffer out(mono, buffer.frameLength());
    std::uint8_t *dst = out.plane(0);
    const std::uint8_t *src = buffer.plane(0);
    if (!dst || !src)
        return std::nullopt;
    const std::size_t frames = static_cast<std::size_t>(buffer.frameLength());
    // In a planar buffer plane 0 holds the first channel alone, so one block copy is enough.
    if (!format.interleaved || format.channels == 1) {
        std::memcpy(dst, src, frames * sizeof(float));
    } else {
        // Interleaved stereo has a stride of 8 bytes: frame 3 is read from byte 24 and written to
        // byte 12.
        const std::size_t stride = static_cast<std::size_t>(format.channels) * sizeof(float);
        for (std::size_t i = 0; i < frames; ++i)
            std::memcpy(dst + i * sizeof(float), src + i * stride, sizeof(float));
    }
    return out;
}

} // namespace

// Held by shared_ptr so that the tap, the observer and queued tasks can carry weak pointers: one
// that fires after the capture is gone finds nothing and returns.
struct MicrophoneCapture::Core : std::enable_shared_from_this<Core> {
    Core(bool voiceProcessing, CaptureBackend b, SerialQueue *queue)
        : backend(std::move(b)), engineQueue(queue), voiceProcessing(voiceProcessing), restarts(backend.clock)
    {}

    // Must stay declared before restarts, which is built from backend.clock; the constructor
    // parameter has been moved from by then.
    CaptureBackend backend;
    // Owned by the capture, which stops this core (removing the observer and
    // the tap, the only other posters) before it destroys the queue.
    SerialQueue *engineQueue;
    // Written on the engine thread only; the tap reads it.
    std::atomic<bool> voiceProcessing;
    std::function<void()> onFallback; // GUI thread only

    // Guards handler, resampler, engine, engineId, chunkCount and peak. Never
    // held while calling into the engine: stopping the engine waits for the
    // audio thread, whose tap takes this lock.
    mutable std::mutex lock;
    // Null means stopped, see running(). The tap copies the pointer under the lock, so a handler
    // in use survives a concurrent stop.
    std::shared_ptr<const Handler> handler;
    std::shared_ptr<AudioResampler> resampler;
    std::unique_ptr<CaptureSource> engine;
    // Used for logging only.
    long engineId = 0;
    std::int64_t chunkCount = 0;
    float peak = 0;

    // Engine thread only.
    std::optional<CaptureSourceChanges::Token> observer;
    // Lives as long as the core, so a new start() does not clear the restarts already counted.
    RestartLimiter restarts;

    CaptureSource *currentEngine() const
    {
        // The pointer outlives the lock. The engine thread may use it because only that thread
        // replaces the engine once the capture is built; the change observer just compares it.
        std::lock_guard guard(lock);
        return engine.get();
    }

    void replaceEngine()
    {
        // Made before the lock is taken, so the audio thread does not wait for it, and a throw
        // here leaves the old engine in place.
        std::unique_ptr<CaptureSource> fresh = backend.makeSource();
        std::unique_ptr<CaptureSource> old;
        {
            std::lock_guard guard(lock);
            old = std::move(engine);
            engine = std::move(fresh);
            engineId = s_nextEngineId++;
        }
        // Torn down already; released outside the lock.
        old.reset();
    }

    CaptureSource::Tap tapBlock(const AudioFormat &mono)
    {
        // The tap is stored inside the source, which the core owns; a strong pointer would form a
        // cycle and keep both alive.
        return [weak = weak_from_this(), mono](const AudioBuffer &buffer) {
            if (std::shared_ptr<Core> core = weak.lock())
                core->onTap(buffer, mono);
        };
    }

    // The audio thread, once per buffer.
    void onTap(const AudioBuffer &buffer, const AudioFormat &mono)
    {
        std::shared_ptr<const Handler> consumer;
        std::shared_ptr<AudioResampler> converter;
        {
            // Both pointers are copied together, so conversion and the handler run without the
            // lock.
            std::lock_guard guard(lock);
            consumer = handler;
            converter = resampler;
        }
        if (!consumer || !converter)
            return;
        const std::optional<AudioBuffer> channel = firstChannel(buffer, mono);
        if (!channel)
            return;
        // The channel carries exactly the format the converter was built with; convert returns
        // nothing for any other.
        std::vector<float> samples = converter->convert(*channel);
        if (samples.empty())
            return;
        const float chunkPeak = AudioLevel::peak(samples);
        std::int64_t n = 0;
        {
            std::lock_guard guard(lock);
            n = ++chunkCount;
            peak = std::max(peak, chunkPeak);
        }
        // Logs chunks 1, 50, 100 and so on.
        if (n == 1 || n % chunkLogInterval == 0)
            qCInfo(audioLog, "chunk #%lld frames=%lld → %lld samples, peak=%f", static_cast<long long>(n),
                   static_cast<long long>(buffer.frameLength()), static_cast<long long>(samples.size()),
                   static_cast<double>(chunkPeak));
        // Equality makes this check run once per engine start, at about 1.5 s with 100 ms chunks.
        // The peak covers every chunk since that start, so a single non-zero sample is enough to
        // pass.
        if (voiceProcessing && n == silenceCheckChunk) {
            float soFar = 0;
            {
                std::lock_guard guard(lock);
                soFar = peak;
            }
            if (soFar == 0.0f) {
                qCCritical(audioLog, "voice processing produced digital silence, falling back to raw input");
                // Posted, not called: the teardown waits for the running tap call to end, and
                // would wait forever from inside it.
                engineQueue->post([weak = weak_from_this()] {
                    if (std::shared_ptr<Core> core = weak.lock())
                        core->fallBackToRawInput();
                });
            }
        }
        // Taken before the samples are moved into the chunk, which leaves the vector without them.
        const float level = AudioLevel::normalized(samples);
        (*consumer)(Chunk{std::move(samples), level});
    }

    void startEngine()
    {
        // Expects an engine with no tap running. On a throw it cleans nothing up; the caller or a
        // later stop does.
        CaptureSource *source = nullptr;
        long id = 0;
        {
            std::lock_guard guard(lock);
            source = engine.get();
            id = engineId;
        }
        const bool processing = voiceProcessing;
        // Other audio is not ducked while voice processing runs: the desktop
        // sound servers have no such control for a capture stream.
        if (source->voiceProcessingEnabled() != processing)
            source->setVoiceProcessingEnabled(processing);

        // Read after the voice processing switch, so that the format is that of the input as it
        // will run.
        const AudioFormat format = source->outputFormat();
        qCInfo(audioLog, "input format: %s, voiceProcessing=%s, engine=%ld", qUtf8Printable(format.description()),
               processing ? "true" : "false", id);
        // Written as a negation so that a NaN rate is refused too.
        if (!(format.sampleRate > 0) || format.channels <= 0)
            throw AudioFrontEndError::noInputDevice();

        const AudioFormat mono{format.sampleRate, 1, SampleType::float32, false};
        // A new converter for each start, so no filter history crosses a restart. It throws for
        // rates outside 1000 to 768000 Hz or with a fraction.
        auto converter = std::make_shared<AudioResampler>(mono);
        {
            // Must happen before the source starts, because the tap drops buffers while there is
            // no converter.
            std::lock_guard guard(lock);
            resampler = converter;
            chunkCount = 0;
            peak = 0;
        }
        // A tenth of a second: 4800 frames at 48 kHz, which become 1600 samples.
        source->installTap(static_cast<std::int64_t>(format.sampleRate / 10), tapBlock(mono));
        try {
            source->start();
        } catch (...) {
            qCCritical(audioLog, "engine start failed: %s", qUtf8Printable(describe(std::current_exception())));
            throw;
        }
        qCInfo(audioLog, "engine started");
    }

    void teardownEngine()
    {
        // The tap goes first, so that no buffer is being handled when the source stops and the
        // converter is released. The lock is taken only afterwards, since a tap call still under
        // way needs it.
        if (CaptureSource *source = currentEngine()) {
            source->removeTap();
            source->stop();
        }
        std::lock_guard guard(lock);
        resampler.reset();
    }

    void postFallbackNotice()
    {
        // Queued to the application object's thread, so the engine thread never waits for the
        // callback.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak = weak_from_this()] {
                std::shared_ptr<Core> core = weak.lock();
                if (!core || !core->onFallback)
                    return;
                // Called through a copy, so that the callback may itself set a new one.
                const std::function<void()> callback = core->onFallback;
                callback();
            },
            Qt::QueuedConnection);
    }

    void startOnEngineQueue(Handler consumer)
    {
        // A second start thus removes the earlier observer, handler and tap before installing its
        // own.
        stopOnEngineQueue();
        {
            std::lock_guard guard(lock);
            handler = std::make_shared<const Handler>(std::move(consumer));
        }
        std::exception_ptr failure;
        try {
            startEngine();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Without voice processing the handler stays until stop, and no
            // observer is registered.
            if (!voiceProcessing)
                std::rethrow_exception(failure);
            qCCritical(audioLog, "voice processing start failed (%s), falling back to raw input",
                       qUtf8Printable(describe(failure)));
            // The flag and the new engine must be in place before startEngine, which reads both.
            // If this second start throws, neither the notice nor the observer follows.
            teardownEngine();
            voiceProcessing = false;
            replaceEngine();
            startEngine();
            postFallbackNotice();
        }
        if (backend.changes) {
            // Runs on the posting thread, so it only compares and queues. The comparison drops
            // late announcements about a source that has already been replaced.
            observer = backend.changes->addObserver([weak = weak_from_this()](const CaptureSource *changed) {
                std::shared_ptr<Core> core = weak.lock();
                if (!core || core->currentEngine() != changed)
                    return;
                core->engineQueue->post([weak] {
                    if (std::shared_ptr<Core> c = weak.lock())
                        c->restartAfterChange();
                });
            });
        }
    }

    void stopOnEngineQueue()
    {
        // The observer goes first so that no further restart is queued; clearing the handler then
        // turns those already queued into no-ops.
        if (observer) {
            backend.changes->removeObserver(*observer);
            observer.reset();
        }
        {
            std::lock_guard guard(lock);
            handler.reset();
        }
        teardownEngine();
    }

    bool running() const
    {
        std::lock_guard guard(lock);
        return handler != nullptr;
    }

    void restartAfterChange()
    {
        // A stop may have run while this task was waiting in the queue.
        if (!running())
            return;
        // When refused, the current engine is left as it is, neither torn down nor replaced.
        if (!restarts.admit()) {
            qCCritical(audioLog, "engine configuration changed too often, not restarting");
            return;
        }
        qCInfo(audioLog, "engine configuration changed, restarting");
        teardownEngine();
        replaceEngine();
        try {
            startEngine();
        } catch (...) {
            // startEngine has logged it; the capture stays without input.
        }
    }

    void fallBackToRawInput()
    {
        // The flag may have been cleared by another fallback since this was queued; repeating it
        // would restart a raw input for nothing.
        if (!voiceProcessing || !running())
            return;
        voiceProcessing = false;
        teardownEngine();
        replaceEngine();
        try {
            startEngine();
        } catch (...) {
            qCCritical(audioLog, "restart without voice processing failed: %s",
                       qUtf8Printable(describe(std::current_exception())));
        }
        // Sent even if the restart failed, because voice processing is off either way.
        postFallbackNotice();
    }
};

MicrophoneCapture::MicrophoneCapture(bool voiceProcessing, CaptureBackend backend)
    : m_engineQueue(std::make_unique<SerialQueue>(QStringLiteral("lark.audio-engine")))
{
    // The first engine is made on the calling thread, which is fine while no other thread knows
    // the core.
    m_core = std::make_shared<Core>(voiceProcessing, std::move(backend), m_engineQueue.get());
    m_core->engine = m_core->backend.makeSource();
    m_core->engineId = s_nextEngineId++;
}

MicrophoneCapture::~MicrophoneCapture()
{
    // Through the engine thread, so that a restart under way there finishes
    // first; afterwards nothing posts to that thread any more.
    m_engineQueue->sync([core = m_core] { core->stopOnEngineQueue(); });
    m_engineQueue.reset();
    m_core.reset();
}

QCoro::Task<bool> MicrophoneCapture::requestPermission()
{
    co_return true;
}

void MicrophoneCapture::start(Handler handler)
{
    // Capturing by reference works because sync blocks until the task has run.
    m_engineQueue->sync([&] { m_core->startOnEngineQueue(std::move(handler)); });
}

void MicrophoneCapture::stop()
{
    m_engineQueue->sync([&] { m_core->stopOnEngineQueue(); });
}

bool MicrophoneCapture::voiceProcessing() const
{
    // Atomic, so no lock is needed. After a fallback it stays false, for later starts too.
    return m_core->voiceProcessing;
}

std::int64_t MicrophoneCapture::chunkCount() const
{
    // Reset by the next engine start, not by stop, so the total can still be read after a take.
    std::lock_guard guard(m_core->lock);
    return m_core->chunkCount;
}

float MicrophoneCapture::peak() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->peak;
}

void MicrophoneCapture::setOnVoiceProcessingFallback(std::function<void()> callback)
{
    m_core->onFallback = std::move(callback);
}

const std::function<void()> &MicrophoneCapture::onVoiceProcessingFallback() const
{
    return m_core->onFallback;
}

} // namespace lark
