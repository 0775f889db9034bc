// Model replies are outside input: the extraction, its repair and the
// lenient number reader must take any text without crashing, and whatever
// the extraction returns starts with "{".
#include "llm/LLMJSON.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString reply = QString::fromUtf8(bytes);
    if (const auto object = lark::LLMJSON::extractObject(reply)) {
        if (!object->startsWith('{'))
            std::abort();
        const QJsonDocument doc = QJsonDocument::fromJson(*object);
        if (doc.isObject())
            for (const QJsonValue &v : doc.object())
                (void)lark::LenientDouble::fromJson(v);
    }
    (void)lark::LenientDouble::fromJson(QJsonValue(reply));
    (void)lark::LLMJSONError::noJSON(reply).message();
    return 0;
}
