/*
 * Drives one media player at a time and mirrors its reports into properties that signal only real
 * changes. load() replaces the player and gives it a new id; the report handlers drop anything
 * carrying an older id. Playback starts when toggle() or playSegment() hands the player a rate,
 * and ends through a pause, the end of the item, a failure or stop().
 */
#include "audio/AudioPlayback.h"

#include "audio/QtMediaPlayerBackend.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace lark {

void AudioPlayback::DeleteLater::operator()(QObject *object) const
{
    // A player may be dropped from inside one of its own signals.
    object->deleteLater();
}

AudioPlayback::AudioPlayback(QObject *parent)
    : AudioPlayback([](const QUrl &url) { return std::make_unique<QtMediaPlayerBackend>(url); }, parent)
{}

AudioPlayback::AudioPlayback(MediaPlayerFactory factory, QObject *parent)
    : QObject(parent), m_factory(std::move(factory))
{}

AudioPlayback::~AudioPlayback() = default;

void AudioPlayback::setIsPlaying(bool value)
{
    if (m_isPlaying == value)
        return;
    m_isPlaying = value;
    emit isPlayingChanged(value);
}

void AudioPlayback::setCurrentTime(double value)
{
    if (m_currentTime == value)
        return;
    m_currentTime = value;
    emit currentTimeChanged(value);
}

void AudioPlayback::setDuration(double value)
{
    if (m_duration == value)
        return;
    m_duration = value;
    emit durationChanged(value);
}

void AudioPlayback::setError(std::optional<QString> value)
{
    if (m_error == value)
        return;
    m_error = std::move(value);
    emit errorChanged();
}

void AudioPlayback::setRate(float rate)
{
    if (m_rate != rate) {
        m_rate = rate;
        emit rateChanged(rate);
    }
    // Giving the player a rate is also how playback is started, so a paused player is left alone
    // and receives m_rate at its next start.
    if (m_isPlaying && m_player)
        m_player->setRate(rate);
}

void AudioPlayback::load(const QUrl &url)
{
    if (url.isEmpty())
        return;
    if (m_player && url == m_loadedUrl)
        return;
    // Clears position, duration and error before the factory runs, so if it returns no player,
    // nothing stays loaded.
    stop();
    std::unique_ptr<MediaPlayerBackend> player = m_factory(url);
    if (!player)
        return;
    m_player.reset(player.release());
    m_loadedUrl = url;
    const quint64 id = ++m_playerId;
    MediaPlayerBackend *p = m_player.get();
    connect(p, &MediaPlayerBackend::timeReported, this, [this, id](double s) { onTime(id, s); });
    connect(p, &MediaPlayerBackend::playedToEnd, this, [this, id] { onEnd(id); });
    connect(p, &MediaPlayerBackend::failed, this, [this, id](const QString &d) { onFailure(id, d); });
    connect(p, &MediaPlayerBackend::durationLoaded, this, [this, id](double s) { onDuration(id, s); });
}

void AudioPlayback::onTime(quint64 playerId, double seconds)
{
    if (!isCurrent(playerId) || !std::isfinite(seconds))
        return;
    // Disarmed once reached, so that later reports do not pause again. The position is still
    // published below, capped at the duration when that is known.
    if (m_segmentEnd && *m_segmentEnd <= seconds) {
        m_player->pause();
        m_segmentEnd.reset();
        setIsPlaying(false);
    }
    setCurrentTime(m_duration > 0 ? std::min(seconds, m_duration) : seconds);
}

void AudioPlayback::onEnd(quint64 playerId)
{
    if (!isCurrent(playerId))
        return;
    setIsPlaying(false);
    setCurrentTime(m_duration);
}

void AudioPlayback::onFailure(quint64 playerId, const QString &description)
{
    if (!isCurrent(playerId))
        return;
    // Set before playback is marked as stopped, so a listener to isPlayingChanged can already read
    // the reason.
    setError(QStringLiteral("无法播放：") + (description.isEmpty() ? QStringLiteral("未知错误") : description));
    setIsPlaying(false);
}

void AudioPlayback::onDuration(quint64 playerId, double seconds)
{
    if (!isCurrent(playerId) || !std::isfinite(seconds) || seconds < 0)
        return;
    setDuration(seconds);
}

void AudioPlayback::toggle(const QUrl &url)
{
    m_segmentEnd.reset();
    load(url);
    if (!m_player)
        return;
    // Switching to another item never lands here: load() has gone through stop(), which cleared
    // m_isPlaying, so the new item starts playing.
    if (m_isPlaying) {
        m_player->pause();
        setIsPlaying(false);
        return;
    }
    setError(std::nullopt);
    // With a duration of 10 s, a position of 9.96 restarts from 0, while 9.9 resumes where it is.
    if (m_duration > 0 && m_currentTime >= m_duration - endTolerance) {
        m_player->seek(0, false, {});
        setCurrentTime(0);
    }
    m_player->setRate(m_rate);
    setIsPlaying(true);
}

void AudioPlayback::playSegment(const QUrl &url, double from, double to)
{
    load(url);
    if (!m_player)
        return;
    setError(std::nullopt);
    m_segmentEnd.reset();
    // A slice from 1.0 to 1.4 starts at 0.65 and pauses at about 1.6; one from 0.2 starts at 0.
    const double start = std::isfinite(from) ? std::max(from - segmentLeadIn, 0.0) : 0.0;
    setCurrentTime(start);
    // The segment end is armed only once the player stands at the start:
    // armed earlier, a time report from the old position (say, the end of
    // the item) would pause playback at once.
    const QPointer<AudioPlayback> self(this);
    const quint64 id = m_playerId;
    // The completion is a callback, not a connection, so the disconnect in stop() cannot cancel
    // it. The guarded pointer covers this object being destroyed meanwhile, and the id covers
    // another item having been loaded.
    m_player->seek(start, true, [self, id, to](bool) {
        if (!self || !self->isCurrent(id))
            return;
        self->m_segmentEnd = to + segmentTail;
        self->m_player->setRate(self->m_rate);
        self->setIsPlaying(true);
    });
}

void AudioPlayback::seek(double to)
{
    m_segmentEnd.reset();
    if (!m_player)
        return;
    // NaN is handled first because it would pass through both std::min and std::max unchanged.
    const double target = std::isnan(to) ? 0.0 : std::max(std::min(to, m_duration), 0.0);
    m_player->seek(target, true, {});
    setCurrentTime(target);
}

void AudioPlayback::stop()
{
    m_segmentEnd.reset();
    if (m_player) {
        // Disconnecting first keeps signals caused by the pause from reaching the handlers; the
        // player itself lives on until its deferred deletion. The properties are reset last, so
        // their listeners find no player and no loaded item.
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->pause();
        m_player.reset();
    }
    m_loadedUrl.clear();
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setError(std::nullopt);
}

} // namespace lark
