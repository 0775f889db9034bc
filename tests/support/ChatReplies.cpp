#include "support/ChatReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    return "data: " +
           QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", d}}}}}).toJson(QJsonDocument::Compact) +
           "\n\n";
}

} // namespace lark::test
