#pragma once
// The media player behind AudioPlayback: one object per loaded item, which
// plays it at a rate, pauses, seeks and reports on the GUI thread where it
// stands, how long the item is, that it ended or that it failed.
// QtMediaPlayerBackend is the real one; tests drive AudioPlayback through a
// scripted one.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace lark {

class MediaPlayerBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Plays at the rate: starts playback when paused, changes the speed when
    // playing.
    virtual void setRate(float rate) = 0;
    virtual void pause() = 0;
    // Moves to `seconds`. An exact seek lands on that time (no tolerance) and
    // calls `completion` once the player stands there, with false when the
    // seek was cut short (for example by a later seek). A seek that is not
    // exact may land near the time and has no completion.
    virtual void seek(double seconds, bool exact, std::function<void(bool finished)> completion) = 0;

signals:
    // Every 0.1 s of playback, while playing.
    void timeReported(double seconds);
    // The item's length, once known.
    void durationLoaded(double seconds);
    void playedToEnd();
    // The item cannot be played; the description may be empty.
    void failed(const QString &description);
};

using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayerBackend>(const QUrl &url)>;

} // namespace lark
