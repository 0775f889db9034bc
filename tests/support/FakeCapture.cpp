/*
 * Plays the part of an audio system: the backend's makeSource builds sources, and push() runs the
 * newest live source's tap on the caller's thread. Each source shares a Record with the platform,
 * which keeps it after the source is gone, while m_live holds bare pointers that the source's
 * destructor takes out. One non-recursive mutex guards the records, the live list and the taps.
 * The permission answer and its gate are static, so they are shared by all platforms and outlast a
 * test unless reset.
 */
#include "support/FakeCapture.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>

#include <algorithm>

namespace lark::test {

bool FakeCapturePlatform::allowed = true;

namespace {

// While held, requests wait for this promise.
std::unique_ptr<QPromise<void>> s_gate;

QCoro::Task<bool> fakePermission()
{
    if (s_gate) {
        // The local future keeps the shared state alive, since releasePermission() destroys the
        // promise while this coroutine may still be suspended.
        QFuture<void> opened = s_gate->future();
        co_await opened;
    }
    // Read after the wait, so a test can still change the answer while the request is held.
    co_return FakeCapturePlatform::allowed;
}

} // namespace

void FakeCapturePlatform::holdPermission()
{
    s_gate = std::make_unique<QPromise<void>>();
    s_gate->start();
}

void FakeCapturePlatform::releasePermission()
{
    if (!s_gate)
        return;
    s_gate->finish();
    s_gate.reset();
}

class FakeCapturePlatform::Source : public CaptureSource {
public:
    Source(FakeCapturePlatform &platform, Behaviour behaviour, std::shared_ptr<Record> record)
        : m_platform(platform), m_behaviour(std::move(behaviour)), m_record(std::move(record))
    {
        // Takes no lock because makeSource constructs the source with the mutex already held;
        // locking here would deadlock.
        m_record->source = this;
    }
    ~Source() override
    {
        // Waits for a push() in progress, so the tap is not destroyed while it runs.
        std::lock_guard lock(m_platform.m_mutex);
        m_record->alive = false;
        m_record->running = false;
        std::erase(m_platform.m_live, this);
    }

    bool voiceProcessingEnabled() const override
    {
        std::lock_guard lock(m_platform.m_mutex);
        return m_record->voiceProcessing;
    }
    void setVoiceProcessingEnabled(bool enabled) override
    {
        // Only switching on can fail, and it does so before the record changes; switching off
        // still works.
        if (enabled && m_behaviour.failSwitchingOnVoiceProcessing)
            throw CaptureSourceError(QStringLiteral("语音处理无法打开"));
        std::lock_guard lock(m_platform.m_mutex);
        m_record->voiceProcessing = enabled;
    }
    AudioFormat outputFormat() override { return m_behaviour.format; }
    void installTap(std::int64_t frames, Tap tap) override
    {
        std::lock_guard lock(m_platform.m_mutex);
        m_record->tapFrames = frames;
        m_tap = std::move(tap);
    }
    void removeTap() override
    {
        std::lock_guard lock(m_platform.m_mutex);
        m_tap = nullptr;
    }
    void start() override
    {
        std::lock_guard lock(m_platform.m_mutex);
        // Counted before the failure check, so a refused start shows up in starts while running
        // stays as it was.
        ++m_record->starts;
        if (m_behaviour.failStart || (m_record->voiceProcessing && m_behaviour.failStartWithVoiceProcessing))
            throw CaptureSourceError(QStringLiteral("输入设备无法启动"));
        m_record->running = true;
    }
    void stop() override
    {
        std::lock_guard lock(m_platform.m_mutex);
        ++m_record->stops;
        m_record->running = false;
    }

    // Under the platform's lock.
    bool deliver(const AudioBuffer &buffer)
    {
        // The tap runs with the platform locked, so it must not call installTap, stop, records()
        // or anything else that takes the mutex.
        if (!m_record->running || !m_tap)
            return false;
        m_tap(buffer);
        return true;
    }
    const AudioFormat &format() const { return m_behaviour.format; }

private:
    FakeCapturePlatform &m_platform;
    Behaviour m_behaviour;
    std::shared_ptr<Record> m_record;
    Tap m_tap;
};

CaptureBackend FakeCapturePlatform::backend()
{
    CaptureBackend backend;
    // The lambdas keep a bare pointer to the platform, which must therefore outlive the backend
    // and its sources.
    backend.makeSource = [this]() -> std::unique_ptr<CaptureSource> {
        std::lock_guard lock(m_mutex);
        auto record = std::make_shared<Record>();
        m_records.push_back(record);
        // The behaviour is copied into the source, so a later setBehaviour() leaves existing
        // sources alone.
        auto source = std::make_unique<Source>(*this, m_behaviour, record);
        m_live.push_back(source.get());
        return source;
    };
    backend.changes = &m_changes;
    backend.clock = [this] {
        ++clockReads;
        return now.load();
    };
    backend.requestPermission = &fakePermission;
    return backend;
}

void FakeCapturePlatform::setBehaviour(const Behaviour &behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

std::vector<FakeCapturePlatform::Record> FakeCapturePlatform::records() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Record> out;
    for (const auto &r : m_records)
        out.push_back(*r);
    return out;
}

int FakeCapturePlatform::sourceCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_records.size());
}

FakeCapturePlatform::Record FakeCapturePlatform::latest() const
{
    std::lock_guard lock(m_mutex);
    // Before any source is made this is a default Record, whose alive is true; sourceCount() tells
    // the cases apart.
    return m_records.empty() ? Record{} : *m_records.back();
}

bool FakeCapturePlatform::push(const AudioBuffer &buffer)
{
    // Held while the tap runs, as a real source finishes its tap call before
    // removeTap returns.
    std::lock_guard lock(m_mutex);
    return !m_live.empty() && m_live.back()->deliver(buffer);
}

int FakeCapturePlatform::pushMono(const std::vector<float> &samples, std::int64_t frames)
{
    int taken = 0;
    // The last buffer may be short: 4000 samples at 1600 frames go out as 1600, 1600 and 800.
    // frames must be positive, as it is the loop's step.
    for (std::size_t at = 0; at < samples.size(); at += std::size_t(frames)) {
        const std::size_t n = std::min(samples.size() - at, std::size_t(frames));
        taken += push(AudioBuffer::monoFloat(std::span<const float>(samples.data() + at, n), 16000)) ? 1 : 0;
    }
    return taken;
}

void FakeCapturePlatform::announceChange(const CaptureSource *source)
{
    if (!source) {
        std::lock_guard lock(m_mutex);
        // The lock ends with this block, before post(), so a listener can call back into the
        // platform without deadlock.
        source = m_records.empty() ? nullptr : m_records.back()->source;
    }
    m_changes.post(source);
}

} // namespace lark::test
