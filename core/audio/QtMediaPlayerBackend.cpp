#include "audio/QtMediaPlayerBackend.h"

#include <QAudioDevice>
#include <cmath>

namespace lark {

namespace {
constexpr int kSeekPollMs = 20;
}

QtMediaPlayerBackend::QtMediaPlayerBackend(const QUrl &url, QObject *parent) : MediaPlayerBackend(parent)
{
    m_player.setAudioOutput(&m_output);
    // Follow the system's default output when it changes (headphones
    // plugged in or out); QAudioOutput otherwise stays on the device it
    // started with.
    connect(&m_devices, &QMediaDevices::audioOutputsChanged, this,
            [this] { m_output.setDevice(QMediaDevices::defaultAudioOutput()); });

    m_reporter.setInterval(reportIntervalMs);
    connect(&m_reporter, &QTimer::timeout, this, [this] { emit timeReported(double(m_player.position()) / 1000.0); });
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            m_reporter.start();
        else
            m_reporter.stop();
    });
    connect(&m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0)
            emit durationLoaded(double(ms) / 1000.0);
    });
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit playedToEnd();
        else if (isLoaded())
            applyPendingSeek();
    });
    connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        finishSeek(false);
        emit failed(describe(error, text));
    });

    m_seekPoll.setInterval(kSeekPollMs);
    connect(&m_seekPoll, &QTimer::timeout, this, &QtMediaPlayerBackend::checkSeekArrival);

    // playbin buffers network streams before it starts playing, which is
    // what waiting to minimise stalling asks for.
    m_player.setSource(url);
}

QtMediaPlayerBackend::~QtMediaPlayerBackend()
{
    m_player.stop();
}

QString QtMediaPlayerBackend::describe(QMediaPlayer::Error error, const QString &qtText)
{
    QString text;
    switch (error) {
    case QMediaPlayer::ResourceError: text = QStringLiteral("无法读取音频"); break;
    case QMediaPlayer::FormatError: text = QStringLiteral("不支持的音频格式"); break;
    case QMediaPlayer::NetworkError: text = QStringLiteral("网络错误"); break;
    case QMediaPlayer::AccessDeniedError: text = QStringLiteral("没有访问权限"); break;
    case QMediaPlayer::NoError: break;
    }
    // The backend's own words (English) stay as the detail.
    if (text.isEmpty())
        return qtText;
    return qtText.isEmpty() ? text : text + QStringLiteral("（") + qtText + QStringLiteral("）");
}

bool QtMediaPlayerBackend::isLoaded() const
{
    switch (m_player.mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::EndOfMedia: return true;
    default: return false;
    }
}

void QtMediaPlayerBackend::setRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate)) {
        // The player bar offers positive speeds only; anything else halts.
        pause();
        return;
    }
    m_player.setPlaybackRate(double(rate));
    if (m_player.playbackState() != QMediaPlayer::PlayingState)
        m_player.play();
}

void QtMediaPlayerBackend::pause()
{
    m_player.pause();
}

void QtMediaPlayerBackend::seek(double seconds, bool exact, std::function<void(bool finished)> completion)
{
    finishSeek(false);
    const qint64 target = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * 1000.0) : 0;
    // A seek before the item has loaded would be lost: it waits for the load.
    m_seek = PendingSeek{target, false, 0, exact ? std::move(completion) : nullptr};
    if (isLoaded())
        applyPendingSeek();
}

void QtMediaPlayerBackend::applyPendingSeek()
{
    if (!m_seek || m_seek->applied)
        return;
    m_seek->applied = true;
    m_player.setPosition(m_seek->targetMs);
    if (m_seek->completion)
        m_seekPoll.start();
    else
        m_seek.reset();
}

void QtMediaPlayerBackend::checkSeekArrival()
{
    if (!m_seek) {
        m_seekPoll.stop();
        return;
    }
    ++m_seek->polls;
    if (std::abs(m_player.position() - m_seek->targetMs) <= seekArrivalMs)
        finishSeek(true);
    else if (m_seek->polls * kSeekPollMs >= seekGiveUpMs)
        finishSeek(false);
}

void QtMediaPlayerBackend::finishSeek(bool finished)
{
    m_seekPoll.stop();
    if (!m_seek)
        return;
    std::function<void(bool)> completion = std::move(m_seek->completion);
    m_seek.reset();
    if (completion)
        completion(finished);
}

} // namespace lark
