#pragma once
// The built-in speaking topics and a random pick among them.
#include <QString>
#include <QStringList>
#include <optional>

namespace lark::SpeakTopics {

// The 50 built-in titles in their fixed order.
const QStringList &all();

// A title drawn uniformly from those that differ from `excluding`; "我的一天"
// when none is left.
QString random(const std::optional<QString> &excluding = std::nullopt);

} // namespace lark::SpeakTopics
