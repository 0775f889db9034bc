#include "audio/QtMediaPlayerBackend.h"

#include "audio/AudioFileReader.h"
#include "util/LarkError.h"

#include <QAudioDevice>
#include <QDir>
#include <cmath>

namespace lark {

namespace {
constexpr int kSeekPollMs = 20;
// Polls between two attempts to set a position the player has not taken.
constexpr int kSeekRetryPolls = 5;
} // namespace

void QtMediaPlayerBackend::wirePlayer()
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
    // The player may announce its length, status or failure while the
    // source is being set, inside the constructor, before the owner has
    // connected; these reach this object from the event loop instead.
    connect(
        &m_player, &QMediaPlayer::durationChanged, this,
        [this](qint64 ms) {
            if (ms > 0)
                emit durationLoaded(double(ms) / 1000.0);
        },
        Qt::QueuedConnection);
    connect(
        &m_player, &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::LoadingMedia)
                m_loadWatchdog.stop();
            if (status == QMediaPlayer::EndOfMedia)
                emit playedToEnd();
            else if (isLoaded())
                applyPendingSeek();
        },
        Qt::QueuedConnection);
    connect(
        &m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString &text) {
            if (error == QMediaPlayer::NoError)
                return;
            m_loadWatchdog.stop();
            finishSeek(false);
            emit failed(describe(error, text));
        },
        Qt::QueuedConnection);

    m_seekPoll.setInterval(kSeekPollMs);
    connect(&m_seekPoll, &QTimer::timeout, this, &QtMediaPlayerBackend::checkSeekArrival);
}

QtMediaPlayerBackend::QtMediaPlayerBackend(const QUrl &url, QObject *parent) : MediaPlayerBackend(parent)
{
    wirePlayer();

    // A local file is vetted with our own reader first: GStreamer can sit
    // forever on a truncated MPEG-4 file without reporting anything, and the
    // reader's reasons are the user's language. The failure is reported from
    // the event loop, once the owner has connected to this player.
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        QString problem;
        try {
            if (!AudioFileReader::check(path))
                problem = QStringLiteral("无法打开音频文件 ") + QDir::toNativeSeparators(path)
                        + QStringLiteral("：文件中没有音频");
        } catch (const LarkError &e) {
            problem = e.message();
        }
        if (!problem.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, problem] { emit failed(problem); }, Qt::QueuedConnection);
            return;
        }
        m_loadWatchdog.setSingleShot(true);
        m_loadWatchdog.setInterval(localLoadLimitMs);
        connect(&m_loadWatchdog, &QTimer::timeout, this, [this] {
            if (!isLoaded())
                emit failed(describe(QMediaPlayer::ResourceError, QStringLiteral("加载超时")));
        });
        m_loadWatchdog.start();
    }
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
    // Only a playing item needs it; a failed or stopped one refuses.
    if (m_player.playbackState() == QMediaPlayer::PlayingState)
        m_player.pause();
}

void QtMediaPlayerBackend::seek(double seconds, bool exact, std::function<void(bool finished)> completion)
{
    finishSeek(false);
    const qint64 target = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * 1000.0) : 0;
    m_seek = PendingSeek{target, false, 0, exact ? std::move(completion) : nullptr};
    // A seek before the item has loaded would be lost: it waits for the load.
    if (isLoaded())
        applyPendingSeek();
}

void QtMediaPlayerBackend::applyPendingSeek()
{
    if (!m_seek || m_seek->applied)
        return;
    m_seek->applied = true;
    // The GStreamer player ignores a position set while it is stopped (a
    // loaded item not yet started, an item played to its end), so it is
    // paused first. It may still drop a position set while it settles into
    // pause; checkSeekArrival sets it again until the player stands there.
    if (m_player.playbackState() == QMediaPlayer::StoppedState)
        m_player.pause();
    m_player.setPosition(m_seek->targetMs);
    m_seekPoll.start();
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
    else if (m_seek->polls % kSeekRetryPolls == 0)
        m_player.setPosition(m_seek->targetMs);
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
