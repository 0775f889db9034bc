/*
 * Logs commands as text and queues seek completions until a test releases them.
 */
#include "support/FakeMediaPlayer.h"

namespace lark::test {

void FakeMediaPlayer::setRate(float rate)
{
    calls << QStringLiteral("rate %1").arg(double(rate));
}

void FakeMediaPlayer::pause()
{
    calls << QStringLiteral("pause");
}

void FakeMediaPlayer::seek(double seconds, bool exact, std::function<void(bool finished)> completion)
{
    calls << QStringLiteral("seek %1%2").arg(seconds).arg(exact ? QStringLiteral(" exact") : QString());
    // Only seeks with a callback are queued, so pendingSeeks() does not count the others.
    if (completion)
        m_completions.push_back(std::move(completion));
}

bool FakeMediaPlayer::completeSeek(bool finished)
{
    if (m_completions.empty())
        return false;
    // Taken off the queue before it is called, because the completion may itself start another
    // seek and change the vector.
    std::function<void(bool)> completion = std::move(m_completions.front());
    m_completions.erase(m_completions.begin());
    completion(finished);
    return true;
}

MediaPlayerFactory FakeMediaPlayerFactory::factory()
{
    return [this](const QUrl &url) {
        auto player = std::make_unique<FakeMediaPlayer>(url);
        // The caller owns the player; the QPointer here turns null once it is deleted.
        players.append(player.get());
        return std::unique_ptr<MediaPlayerBackend>(std::move(player));
    };
}

} // namespace lark::test
