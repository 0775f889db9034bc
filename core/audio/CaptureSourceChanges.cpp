#include "audio/CaptureSourceChanges.h"

#include <mutex>

namespace lark {

CaptureSourceChanges::Token CaptureSourceChanges::addObserver(Observer observer)
{
    std::unique_lock lock(m_mutex);
    const Token token = m_next++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void CaptureSourceChanges::removeObserver(Token token)
{
    // Exclusive: waits for posts under way, so a removed observer (and what
    // it refers to) can go away as soon as this returns.
    std::unique_lock lock(m_mutex);
    m_observers.erase(token);
}

void CaptureSourceChanges::post(const CaptureSource *source)
{
    std::shared_lock lock(m_mutex);
    for (const auto &[token, observer] : m_observers)
        observer(source);
}

CaptureSourceChanges &CaptureSourceChanges::shared()
{
    static CaptureSourceChanges changes;
    return changes;
}

} // namespace lark
