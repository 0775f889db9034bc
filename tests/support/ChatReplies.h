#pragma once
// Reply bodies of an OpenAI-compatible chat server, for FakeChatServer
// scripts: a whole completion, one server-sent event with a fragment of the
// reply, the end of a stream, and a stream that delivers a text in fragments
// with a gate before every fragment but the first.
#include "support/FakeChatServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace lark::test {

// {"choices":[{"message":{"role":"assistant","content":…}}]}
QByteArray completion(const QString &content);
// "data: {"choices":[{"delta":{"content":…}}]}\n\n"
QByteArray streamEvent(const QString &delta);
// "data: [DONE]\n\n"
QByteArray chatDone();
// The compact JSON text of an object, as a model would write it.
QString jsonText(const QJsonObject &object);

// A 200 plain reply whose content is the text.
FakeChatServer::Reply plainReply(const QString &content);
// A stream of the fragments in order, waiting at gate n (1, 2, …) before fragment
// n + 1, then the end of the stream.
FakeChatServer::Reply gatedStream(const QStringList &fragments);

} // namespace lark::test
