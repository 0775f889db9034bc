#include "state/RetellSource.h"

namespace lark {

size_t qHash(const RetellSource &s, size_t seed) noexcept
{
    // An absent id hashes apart from an empty one, as equality tells them apart.
    seed = qHashMulti(seed, s.parentID.has_value(), s.parentID.value_or(QString()));
    return qHashMulti(seed, s.source.title, s.source.link, s.source.passage, s.source.audioURL.has_value(),
                      s.source.audioURL.value_or(QString()));
}

} // namespace lark
