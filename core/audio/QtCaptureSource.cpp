/*
 * Records from the default audio input and hands the sound to a tap in buffers of a fixed number
 * of frames. The public calls are passed as closures to a worker on one shared audio thread and
 * block until they have run there, so the worker's fields need no lock. format() picks the device
 * and format, start() opens a stream with them, and pull() cuts what arrives into tap buffers, by
 * way of VoiceProcessor when that is enabled. A timer checks the devices meanwhile, and both it
 * and a failing stream post to CaptureSourceChanges.
 */
#include "audio/QtCaptureSource.h"

#include "audio/AudioFrontEndError.h"
#include "audio/VoiceProcessor.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace lark {

namespace {

QThread *s_audioThread = nullptr;

void stopAudioThread()
{
    if (!s_audioThread)
        return;
    s_audioThread->quit();
    s_audioThread->wait();
}

// One thread for every source, alive until the application ends: Qt's
// PulseAudio engine belongs to the thread that first opens a stream and
// needs that thread's event loop for as long as the process records.
QThread *audioThread()
{
    // The initialiser of a local static runs once, even if two threads make their first sources at
    // the same moment.
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("lark.audio-in"));
        t->start(QThread::HighPriority);
        s_audioThread = t;
        // Runs when the application object is destroyed: quit() ends the event loop and wait()
        // holds the exit until the thread is done. From then on onAudioThread() calls straight
        // through.
        qAddPostRoutine(stopAudioThread);
        return t;
    }();
    return thread;
}

// The text without a cause also serves NoError, which start() can pass when the stream returned no
// device to read from.
QString startError(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError: return QStringLiteral("麦克风无法开始录音：无法打开输入设备");
    case QAudio::FatalError: return QStringLiteral("麦克风无法开始录音：无法连接声音服务");
    case QAudio::IOError: return QStringLiteral("麦克风无法开始录音：输入设备读写出错");
    default: return QStringLiteral("麦克风无法开始录音");
    }
}

} // namespace

// Everything here runs on the audio thread.
class QtCaptureSource::Worker : public QObject {
public:
    Worker(const QtCaptureSource *owner, CaptureSourceChanges &changes)
        : m_owner(owner), m_changes(changes), m_watch(new QTimer(this))
    {
        // The timer is a child of the worker, so moveToThread() takes it along and its timeouts
        // fire on the audio thread.
        m_watch->setInterval(deviceCheckMilliseconds);
        QObject::connect(m_watch, &QTimer::timeout, this, [this] { checkDevices(); });
    }

    bool processing = false;

    // Without echo cancellation: Qt offers no monitor sources as inputs, so
    // there is no loudspeaker signal to cancel against, and the practice
    // pages play nothing while a take records.
    void setProcessing(bool enabled)
    {
        // Enabling twice keeps the existing processor and its state. m_format stays as it was:
        // format() has to run again before start() asks for the processing rate.
        if (enabled && !m_processor)
            m_processor = std::make_unique<VoiceProcessor>(voiceProcessingRate);
        if (!enabled)
            m_processor.reset();
        processing = enabled;
    }

    AudioFormat format()
    {
        m_device = QMediaDevices::defaultAudioInput();
        // From the first look at the devices on, changes are watched, also
        // while the input is down: a microphone that comes back is news too.
        m_lastDefault = m_device.id();
        m_devicePresent = !m_device.isNull();
        m_watch->start();
        if (m_device.isNull()) {
            m_format = AudioFormat{0, 0, SampleType::float32, true};
        } else if (processing) {
            m_format = AudioFormat{double(voiceProcessingRate), 1, SampleType::float32, false};
        } else {
            const QAudioFormat preferred = m_device.preferredFormat();
            m_format = AudioFormat{double(preferred.sampleRate()), preferred.channelCount(), SampleType::float32, true};
        }
        return m_format;
    }

    void installTap(std::int64_t frames, Tap tap)
    {
        // At least one frame: with zero, the loops in pull() would find a full buffer every time
        // and never end.
        m_tapFrames = std::max<std::int64_t>(frames, 1);
        m_tap = std::move(tap);
        // Sound left over from an earlier tap must not open the new one's first buffer.
        m_pending.clear();
        m_processed.clear();
    }

    void removeTap()
    {
        m_tap = nullptr;
        m_pending.clear();
        m_processed.clear();
    }

    // m_source is set only once the stream runs, so a failed start leaves the worker stopped and
    // can be tried again, while a second start during recording does nothing.
    void start()
    {
        if (m_source)
            return;
        // The last look found no input; one may have been plugged in since.
        if (m_device.isNull())
            format();
        // Written as a negation so that a NaN rate is refused too.
        if (m_device.isNull() || !(m_format.sampleRate > 0) || m_format.channels <= 0)
            throw AudioFrontEndError::noInputDevice();
        QAudioFormat wanted;
        wanted.setSampleRate(int(m_format.sampleRate));
        wanted.setChannelCount(m_format.channels);
        wanted.setSampleFormat(QAudioFormat::Float);
        auto *source = new QAudioSource(m_device, wanted, this);
        QIODevice *io = source->isNull() ? nullptr : source->start();
        if (!io || source->error() != QAudio::NoError) {
            // Read before the source is given up; a null source counts as a failure to open.
            const QAudio::Error error = source->isNull() ? QAudio::OpenError : source->error();
            source->deleteLater();
            throw CaptureSourceError(startError(error));
        }
        m_source = source;
        m_io = io;
        QObject::connect(io, &QIODevice::readyRead, this, [this] { pull(); });
        QObject::connect(source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                announceOnce();
        });
        // Each successful start allows one announcement of a stream error.
        m_announced = false;
    }

    void stop()
    {
        // A stopped source is about to be replaced or released: its news
        // would reach nobody.
        m_watch->stop();
        if (!m_source)
            return;
        // Cut the connections before stopping, so that the state change caused by stop() itself
        // cannot be announced as an error.
        QObject::disconnect(m_source, nullptr, this, nullptr);
        if (m_io)
            QObject::disconnect(m_io, nullptr, this, nullptr);
        m_source->stop();
        // Qt's PulseAudio source runs the event loop in its destructor: not
        // from inside a call that another thread is waiting on.
        m_source->deleteLater();
        m_source = nullptr;
        m_io = nullptr;
        m_pending.clear();
        m_processed.clear();
    }

private:
    // Arriving chunks have any size, so bytes are collected and only full buffers of m_tapFrames
    // go to the tap; the rest waits for the next call.
    void pull()
    {
        if (!m_io)
            return;
        // Read even without a tap: the sound is thrown away and does not pile up for a later one.
        const QByteArray bytes = m_io->readAll();
        if (!m_tap)
            return;
        m_pending.append(bytes);
        if (processing && m_processor) {
            // A chunk may end inside a sample: of 4098 bytes, 1024 floats are processed and 2
            // bytes stay pending.
            const qsizetype count = m_pending.size() / qsizetype(sizeof(float));
            if (count == 0)
                return;
            std::vector<float> samples(static_cast<std::size_t>(count));
            std::memcpy(samples.data(), m_pending.constData(), std::size_t(count) * sizeof(float));
            m_pending.remove(0, count * qsizetype(sizeof(float)));
            const std::vector<float> processed = m_processor->process(samples);
            m_processed.insert(m_processed.end(), processed.begin(), processed.end());
            const std::size_t frames = std::size_t(m_tapFrames);
            // The tap may remove itself, as a call made on this thread runs at once, so m_tap is
            // tested before every buffer.
            while (m_tap && m_processed.size() >= frames) {
                const AudioBuffer buffer =
                    AudioBuffer::monoFloat(std::span<const float>(m_processed.data(), frames), voiceProcessingRate);
                // Taken out before the tap runs: removeTap() or installTap() called from inside it
                // clears m_processed, and erasing afterwards would reach past its end.
                m_processed.erase(m_processed.begin(), m_processed.begin() + std::ptrdiff_t(frames));
                m_tap(buffer);
            }
        } else {
            // With 1024 frames of 2 channels a buffer is 1024 * 2 * 4 = 8192 bytes; 20000 pending
            // bytes give two buffers and leave 3616.
            const qsizetype bytesPerBuffer = qsizetype(m_tapFrames) * m_format.channels * qsizetype(sizeof(float));
            while (m_tap && m_pending.size() >= bytesPerBuffer) {
                const AudioBuffer buffer = AudioBuffer::fromInterleaved(m_format, m_pending.left(bytesPerBuffer));
                m_pending.remove(0, bytesPerBuffer);
                m_tap(buffer);
            }
        }
    }

    void checkDevices()
    {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        const bool present =
            std::any_of(inputs.begin(), inputs.end(), [&](const QAudioDevice &d) { return d.id() == m_device.id(); });
        const QByteArray defaultId = QMediaDevices::defaultAudioInput().id();
        // Lost means present at the last look and gone now. Unplugging the default microphone can
        // make both conditions true but posts once, and the next look compares against the values
        // stored below.
        const bool lost = m_devicePresent && !present;
        const bool moved = defaultId != m_lastDefault;
        m_devicePresent = present;
        m_lastDefault = defaultId;
        if (lost || moved)
            m_changes.post(m_owner);
    }

    void announceOnce()
    {
        if (m_announced)
            return;
        m_announced = true;
        m_changes.post(m_owner);
    }

    const QtCaptureSource *m_owner;
    CaptureSourceChanges &m_changes;
    QTimer *m_watch;
    std::unique_ptr<VoiceProcessor> m_processor;
    QAudioDevice m_device;
    AudioFormat m_format;
    Tap m_tap;
    std::int64_t m_tapFrames = 1;
    QAudioSource *m_source = nullptr;
    // Belongs to m_source and is cleared together with it.
    QIODevice *m_io = nullptr;
    QByteArray m_pending;
    std::vector<float> m_processed;
    QByteArray m_lastDefault;
    bool m_devicePresent = false;
    bool m_announced = false;
};

QtCaptureSource::QtCaptureSource(CaptureSourceChanges &changes) : m_worker(new Worker(this, changes))
{
    // The worker is made without a parent because Qt refuses to move an object that has one.
    m_worker->moveToThread(audioThread());
}

QtCaptureSource::~QtCaptureSource()
{
    try {
        // The worker outlives this object until its event loop deletes it, so its timer and stream
        // must be silenced first: both post m_owner.
        onAudioThread([this] {
            m_worker->removeTap();
            m_worker->stop();
        });
    } catch (...) {
        // Stopping raises nothing; a destructor must not throw either way.
    }
    m_worker->deleteLater();
}

void QtCaptureSource::onAudioThread(const std::function<void()> &f) const
{
    QThread *thread = m_worker->thread();
    // Queuing to the current thread and waiting would deadlock, and a thread that has ended would
    // never run the call.
    if (QThread::currentThread() == thread || !thread->isRunning()) {
        f();
        return;
    }
    // An exception must not escape into Qt's event loop, so it is carried back to the caller.
    // Capturing locals by reference works because the caller blocks until the closure is done.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

bool QtCaptureSource::voiceProcessingEnabled() const
{
    bool enabled = false;
    onAudioThread([&] { enabled = m_worker->processing; });
    return enabled;
}

void QtCaptureSource::setVoiceProcessingEnabled(bool enabled)
{
    onAudioThread([&] { m_worker->setProcessing(enabled); });
}

AudioFormat QtCaptureSource::outputFormat()
{
    AudioFormat format;
    onAudioThread([&] { format = m_worker->format(); });
    return format;
}

void QtCaptureSource::installTap(std::int64_t frames, Tap tap)
{
    onAudioThread([&] { m_worker->installTap(frames, std::move(tap)); });
}

void QtCaptureSource::removeTap()
{
    onAudioThread([&] { m_worker->removeTap(); });
}

void QtCaptureSource::start()
{
    onAudioThread([&] { m_worker->start(); });
}

void QtCaptureSource::stop()
{
    onAudioThread([&] { m_worker->stop(); });
}

} // namespace lark
