#pragma once
// AudioPlayback's player on Qt Multimedia: a QMediaPlayer with its own
// QAudioOutput on the default output device.
//
// Backend: Qt 6.4 on Debian 12 chooses its GStreamer media backend by
// default, and we keep it. It plays local files and remote URLs through
// playbin, needs at run time gstreamer1.0-plugins-base and -good (the
// MPEG-4 demuxer, the PulseAudio sink), gstreamer1.0-libav (the AAC decoder)
// and gstreamer1.0-pulseaudio, and with no sound device at all still plays
// to a null sink at the normal pace, so positions and the end still arrive.
// Qt's FFmpeg backend ("technical preview" in 6.4) refuses to play without
// an audio device.
#include "audio/MediaPlayerBackend.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>

#include <optional>

namespace lark {

class QtMediaPlayerBackend : public MediaPlayerBackend {
    Q_OBJECT
public:
    explicit QtMediaPlayerBackend(const QUrl &url, QObject *parent = nullptr);
    ~QtMediaPlayerBackend() override;

    void setRate(float rate) override;
    void pause() override;
    void seek(double seconds, bool exact, std::function<void(bool finished)> completion) override;

    // A failure of the media player as the user reads it.
    static QString describe(QMediaPlayer::Error error, const QString &qtText);

    // How often the position is reported while playing.
    static constexpr int reportIntervalMs = 100;
    // An exact seek counts as done once the player reports a position this
    // close to the target.
    static constexpr qint64 seekArrivalMs = 250;
    // ... or, at the latest, after this long (a seek that never settles
    // still completes, unfinished).
    static constexpr int seekGiveUpMs = 3000;
    // A local file that has not loaded after this long is reported as failed.
    static constexpr int localLoadLimitMs = 10000;

private:
    void wirePlayer();
    bool isLoaded() const;
    void applyPendingSeek();
    void checkSeekArrival();
    void finishSeek(bool finished);

    QMediaPlayer m_player;
    QAudioOutput m_output;
    QMediaDevices m_devices;
    QTimer m_reporter;
    QTimer m_seekPoll;
    QTimer m_loadWatchdog;
    struct PendingSeek {
        qint64 targetMs = 0;
        bool applied = false;
        int polls = 0;
        std::function<void(bool)> completion;
    };
    std::optional<PendingSeek> m_seek;
};

} // namespace lark
