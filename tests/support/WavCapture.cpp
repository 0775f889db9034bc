/*
 * Plays samples into a capture from a thread per running source, paced by the test instead of a
 * clock. The backend's factory gives each source the samples loaded at that moment; its loop waits
 * until the limit set by playTo() allows another buffer, hands it to the tap, then publishes the
 * progress that waitPlayed() waits for. Limit, progress and stop flag share one mutex and
 * condition variable, held in a block that sources co-own, so they may outlive the WavCapture.
 */
#include "support/WavCapture.h"

#include "support/AudioFixtures.h"

#include <QDir>

#include <chrono>
#include <cmath>
#include <thread>

namespace lark::test {

namespace {

// For 2.5 seconds, 3.5 seconds of silence are appended and the first 40000 samples kept, so a
// source of any length is long enough. The trailing "s" makes sox count samples instead of
// seconds.
QString fixedLengthWav(const QString &source, const QString &out, double seconds)
{
    // Pad generously, then cut: the result is exactly `seconds` long.
    // The rate and channel effects come first, so that the cut counts
    // samples at 16 kHz.
    runTool(QStringLiteral("sox"),
            {source, QStringLiteral("-b"), QStringLiteral("16"), out, QStringLiteral("rate"), QStringLiteral("16000"),
             QStringLiteral("channels"), QStringLiteral("1"), QStringLiteral("pad"), QStringLiteral("0"),
             QString::number(seconds + 1.0), QStringLiteral("trim"), QStringLiteral("0"),
             QStringLiteral("%1s").arg(std::llround(seconds * 16000))});
    return out;
}

} // namespace

QString espeakWav(const QString &dir, const QString &name, const QString &text, double seconds)
{
    const QString voice = QDir(dir).filePath(name + QStringLiteral(".espeak.wav"));
    runTool(QStringLiteral("espeak-ng"),
            {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("-w"), voice, text});
    return fixedLengthWav(voice, QDir(dir).filePath(name), seconds);
}

QString silenceWav(const QString &dir, const QString &name, double seconds)
{
    const QString out = QDir(dir).filePath(name);
    // The null input gives silence without end, so the trim alone sets the length: 0.5 seconds is
    // 8000 samples.
    runTool(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
             QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out, QStringLiteral("trim"),
             QStringLiteral("0"), QStringLiteral("%1s").arg(std::llround(seconds * 16000))});
    return out;
}

struct WavCapture::Shared {
    mutable std::mutex mutex;
    // Both the playing threads and waitPlayed() wait here, each for a different condition, so
    // changes are announced with notify_all().
    std::condition_variable cv;
    std::shared_ptr<const std::vector<float>> samples = std::make_shared<std::vector<float>>();
    double limit = std::numeric_limits<double>::infinity();
    bool failStart = false;
    int sources = 0;
    // Of the latest source: frames handed to its tap so far.
    std::int64_t played = 0;
    quint64 latest = 0;
};

class WavCapture::Source : public CaptureSource {
public:
    Source(std::shared_ptr<Shared> shared, quint64 serial, std::shared_ptr<const std::vector<float>> samples,
           bool failStart)
        : m_shared(std::move(shared)), m_serial(serial), m_samples(std::move(samples)), m_failStart(failStart)
    {}
    ~Source() override { stop(); }

    bool voiceProcessingEnabled() const override { return m_voiceProcessing; }
    void setVoiceProcessingEnabled(bool enabled) override { m_voiceProcessing = enabled; }
    AudioFormat outputFormat() override { return AudioFormat{double(sampleRate), 1, SampleType::float32, false}; }
    void installTap(std::int64_t frames, Tap tap) override
    {
        std::lock_guard lock(m_tapMutex);
        // A step of zero would leave run() at the same position forever, so such a request gets
        // the default size.
        m_frames = frames > 0 ? frames : bufferFrames;
        m_tap = std::move(tap);
    }
    // Waits for a tap call in progress, and the old tap is not called after this returns. The tap
    // itself must not call it: run() holds m_tapMutex during the call.
    void removeTap() override
    {
        std::lock_guard lock(m_tapMutex);
        m_tap = nullptr;
    }
    void start() override
    {
        if (m_failStart)
            throw CaptureSourceError(QStringLiteral("输入设备无法启动"));
        if (m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_shared->mutex);
            m_stopping = false;
        }
        m_thread = std::thread([this] { run(); });
    }
    // May be called repeatedly, and before start(). It joins the playing thread, so it must not be
    // called from the tap. A later start() plays from the beginning again.
    void stop() override
    {
        {
            std::lock_guard lock(m_shared->mutex);
            m_stopping = true;
        }
        m_shared->cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::int64_t position = 0;
        const auto total = static_cast<std::int64_t>(m_samples->size());
        for (;;) {
            std::int64_t frames = 0;
            {
                std::unique_lock lock(m_shared->mutex);
                // The limit is tested at the start of a buffer, so playback ends on a whole one:
                // with 1600 frames, playTo(0.25) allows positions below 4000, and buffers at 0,
                // 1600 and 3200 go out, up to 4800. At the end of the samples the thread stays
                // here until stop().
                m_shared->cv.wait(lock, [&] {
                    return m_stopping || (position < total && double(position) < m_shared->limit * sampleRate);
                });
                if (m_stopping)
                    return;
                frames = std::min(m_frames, total - position);
            }
            {
                std::lock_guard tapLock(m_tapMutex);
                // Without a tap the position still advances and counts as played.
                if (m_tap) {
                    const std::span<const float> part(m_samples->data() + position, std::size_t(frames));
                    m_tap(AudioBuffer::monoFloat(part, sampleRate));
                }
            }
            position += frames;
            {
                std::lock_guard lock(m_shared->mutex);
                // An older source that is still running must not overwrite the progress of a newer
                // one. Publishing after the tap has returned means waitPlayed() vouches for
                // finished calls.
                if (m_shared->latest == m_serial)
                    m_shared->played = position;
            }
            m_shared->cv.notify_all();
        }
    }

    std::shared_ptr<Shared> m_shared;
    quint64 m_serial;
    std::shared_ptr<const std::vector<float>> m_samples;
    bool m_failStart;
    bool m_voiceProcessing = false;
    std::mutex m_tapMutex;
    std::int64_t m_frames = bufferFrames;
    Tap m_tap;
    bool m_stopping = false; // guarded by m_shared->mutex
    std::thread m_thread;
};

WavCapture::WavCapture() : m_shared(std::make_shared<Shared>()) {}

WavCapture::~WavCapture() = default;

void WavCapture::load(const QString &path)
{
    setSamples(speechSamples(path));
}

void WavCapture::setSamples(std::vector<float> samples)
{
    std::lock_guard lock(m_shared->mutex);
    // Replaces the vector instead of changing it, so sources already made keep playing theirs.
    m_shared->samples = std::make_shared<const std::vector<float>>(std::move(samples));
}

double WavCapture::length() const
{
    std::lock_guard lock(m_shared->mutex);
    return double(m_shared->samples->size()) / sampleRate;
}

CaptureBackend WavCapture::backend()
{
    CaptureBackend backend;
    backend.makeSource = [shared = m_shared]() -> std::unique_ptr<CaptureSource> {
        std::lock_guard lock(shared->mutex);
        ++shared->sources;
        shared->latest = quint64(shared->sources);
        // Starts the count afresh, so waitPlayed() cannot succeed on the progress of the previous
        // take.
        shared->played = 0;
        return std::make_unique<Source>(shared, shared->latest, shared->samples, shared->failStart);
    };
    backend.requestPermission = []() -> QCoro::Task<bool> { co_return true; };
    return backend;
}

void WavCapture::playTo(double seconds)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->limit = seconds;
    }
    m_shared->cv.notify_all();
}

// The target is rounded up to a whole frame and capped at the length of the samples loaded now;
// the cap also keeps an infinite value out of the integer cast. Zero or less succeeds at once. The
// limit must already allow the target, or another thread must raise it, else the wait runs into
// its timeout.
bool WavCapture::waitPlayed(double seconds, int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    const auto total = static_cast<std::int64_t>(m_shared->samples->size());
    const std::int64_t target = seconds * sampleRate >= double(total)
                                  ? total
                                  : static_cast<std::int64_t>(std::ceil(std::max(0.0, seconds) * sampleRate));
    return m_shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return m_shared->played >= target; });
}

double WavCapture::played() const
{
    std::lock_guard lock(m_shared->mutex);
    return double(m_shared->played) / sampleRate;
}

void WavCapture::setFailStart(bool fail)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->failStart = fail;
}

int WavCapture::sourceCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->sources;
}

} // namespace lark::test
