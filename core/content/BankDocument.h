#pragma once
// Parsing of JSON documents that come from outside (bank files, packages,
// indexes): a UTF-8 byte-order mark is skipped and UTF-16 with a mark is
// converted, as editors on other systems often write them.
#include <QByteArray>
#include <QJsonDocument>
#include <optional>

namespace lark::bankDocument {

// The parsed document, or nothing when the bytes are not JSON.
std::optional<QJsonDocument> parse(const QByteArray &bytes);

} // namespace lark::bankDocument
