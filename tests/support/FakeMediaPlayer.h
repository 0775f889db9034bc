#pragma once
// A scripted media player for AudioPlayback: records what it is told and
// lets a test deliver time reports, the length, the end, failures and seek
// completions, in any order and from players already replaced.
#include "audio/MediaPlayerBackend.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace lark::test {

class FakeMediaPlayer : public MediaPlayerBackend {
    Q_OBJECT
public:
    explicit FakeMediaPlayer(const QUrl &url) : m_url(url) {}

    const QUrl &url() const { return m_url; }
    // "rate 1.5", "pause", "seek 2.65 exact", "seek 0", in call order.
    QStringList calls;

    void setRate(float rate) override;
    void pause() override;
    void seek(double seconds, bool exact, std::function<void(bool finished)> completion) override;

    void reportTime(double seconds) { emit timeReported(seconds); }
    void loadDuration(double seconds) { emit durationLoaded(seconds); }
    void reachEnd() { emit playedToEnd(); }
    void fail(const QString &description) { emit failed(description); }
    // Completes the oldest exact seek still waiting; false when none waits.
    bool completeSeek(bool finished = true);
    int pendingSeeks() const { return int(m_completions.size()); }

private:
    QUrl m_url;
    std::vector<std::function<void(bool)>> m_completions;
};

// Makes FakeMediaPlayers and remembers them (while they live).
class FakeMediaPlayerFactory {
public:
    MediaPlayerFactory factory();
    QList<QPointer<FakeMediaPlayer>> players;
    FakeMediaPlayer *last() const { return players.isEmpty() ? nullptr : players.last().data(); }
};

} // namespace lark::test
