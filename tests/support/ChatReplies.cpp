/*
 * Builds chat replies as compact JSON and wraps them for FakeChatServer: either one completion as
 * the whole body, or a scripted list of steps that sends stream events and closes with the end
 * marker.
 */
#include "support/ChatReplies.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lark::test {

QByteArray completion(const QString &content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray streamEvent(const QString &delta)
{
    const QJsonObject d{{"content", delta}};
    // Compact JSON holds no raw line breaks, so the blank line alone ends the event.
    return "data: "
         + QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", d}}}}}).toJson(QJsonDocument::Compact)
         + "\n\n";
}

QByteArray chatDone()
{
    return "data: [DONE]\n\n";
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeChatServer::Reply plainReply(const QString &content)
{
    return FakeChatServer::Reply::plain(200, completion(content));
}

FakeChatServer::Reply gatedStream(const QStringList &fragments)
{
    std::vector<FakeChatServer::Step> steps;
    for (qsizetype i = 0; i < fragments.size(); ++i) {
        // Three fragments give send, gate 1, send, gate 2, send, then the end marker without a
        // gate; an empty list gives just the marker.
        if (i > 0)
            steps.push_back(FakeChatServer::Step::waitFor(int(i)));
        steps.push_back(FakeChatServer::Step::send(streamEvent(fragments[i])));
    }
    steps.push_back(FakeChatServer::Step::send(chatDone()));
    return FakeChatServer::Reply::events(std::move(steps));
}

} // namespace lark::test
