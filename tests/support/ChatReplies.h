#pragma once
// Bodies of an OpenAI-compatible chat server's answers, for the fake servers
// of the tests.
#include <QByteArray>
#include <QString>

namespace lark::test {

// A whole (non-streamed) reply whose one choice carries the content.
QByteArray completion(const QString &content);
// One server-sent event carrying a piece of the content, with its blank line.
QByteArray streamEvent(const QString &delta);

} // namespace lark::test
