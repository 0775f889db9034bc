#pragma once
// The application's audio player: plays a local file or a remote URL, whole
// or one time slice of it (one scored character of a read-aloud take), and
// publishes whether it plays, where it stands, how long the item is and why
// it failed, for player bars and highlighted passages. Lives on the GUI
// thread; every call returns at once and the media player works behind it.
#include "audio/MediaPlayerBackend.h"

#include <QObject>
#include <QUrl>

#include <optional>

namespace lark {

class AudioPlayback : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)

public:
    // Plays through Qt Multimedia (QtMediaPlayerBackend).
    explicit AudioPlayback(QObject *parent = nullptr);
    // Plays through players made by `factory`, one per loaded item.
    explicit AudioPlayback(MediaPlayerFactory factory, QObject *parent = nullptr);
    // Releases the player without going through stop().
    ~AudioPlayback() override;

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    // 0 until the item's length is known.
    double duration() const { return m_duration; }
    // The last playback failure ("无法播放：…").
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    float rate() const { return m_rate; }
    // Takes effect at once while playing, otherwise at the next start.
    void setRate(float rate);

    // Where segment playback will pause; absent outside segment playback.
    std::optional<double> segmentEnd() const { return m_segmentEnd; }
    // The loaded item; empty when nothing is loaded.
    QUrl loadedUrl() const { return m_loadedUrl; }

    // Prepares the item without starting it. An empty URL does nothing; the
    // item already loaded keeps its position and state.
    void load(const QUrl &url);
    // Plays from the current position (from the start when at the end), or
    // pauses when playing. An empty URL acts on the item already loaded.
    void toggle(const QUrl &url = QUrl());
    // Plays from - 0.35 s (not below 0) to + 0.2 s, then pauses.
    void playSegment(const QUrl &url, double from, double to);
    // Moves within 0 ... duration; playing or paused stays as it was.
    void seek(double to);
    // Stops and forgets the loaded item.
    void stop();

    static constexpr double segmentLeadIn = 0.35;
    static constexpr double segmentTail = 0.2;
    // Within this of the end, toggling starts again from the beginning.
    static constexpr double endTolerance = 0.05;

signals:
    void isPlayingChanged(bool isPlaying);
    void currentTimeChanged(double currentTime);
    void durationChanged(double duration);
    void errorChanged();
    void rateChanged(float rate);

private:
    struct DeleteLater {
        void operator()(QObject *object) const;
    };

    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setError(std::optional<QString> value);
    bool isCurrent(quint64 playerId) const { return m_player && playerId == m_playerId; }

    void onTime(quint64 playerId, double seconds);
    void onEnd(quint64 playerId);
    void onFailure(quint64 playerId, const QString &description);
    void onDuration(quint64 playerId, double seconds);

    MediaPlayerFactory m_factory;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    std::optional<QString> m_error;
    float m_rate = 1.0f;

    std::unique_ptr<MediaPlayerBackend, DeleteLater> m_player;
    // Tells the current player from earlier ones: every callback carries the
    // id of the player it was made for, and one of an earlier player is
    // ignored.
    quint64 m_playerId = 0;
    std::optional<double> m_segmentEnd;
    QUrl m_loadedUrl;
};

} // namespace lark
