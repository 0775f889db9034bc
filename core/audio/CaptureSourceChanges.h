#pragma once
// Announces that the hardware configuration under a capture source changed
// (its device went away, the default input moved, the stream broke), so that
// a capture running on that source can rebuild it. Observers run on the
// thread that posts and must only look and hand work on, never wait.
#include <QtGlobal>

#include <functional>
#include <map>
#include <shared_mutex>

namespace lark {

class CaptureSource;

class CaptureSourceChanges {
public:
    using Observer = std::function<void(const CaptureSource *source)>;
    using Token = quint64;

    CaptureSourceChanges() = default;
    CaptureSourceChanges(const CaptureSourceChanges &) = delete;
    CaptureSourceChanges &operator=(const CaptureSourceChanges &) = delete;

    Token addObserver(Observer observer);
    // When it returns the observer is not running and never runs again.
    void removeObserver(Token token);
    // Tells every observer, on the calling thread, that `source` changed.
    void post(const CaptureSource *source);

    // The one the real capture sources post to.
    static CaptureSourceChanges &shared();

private:
    std::shared_mutex m_mutex;
    std::map<Token, Observer> m_observers;
    Token m_next = 1;
};

} // namespace lark
