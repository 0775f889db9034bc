#pragma once
// The three practice modules; everything that differs by module is keyed by it.
#include "audio/ASRModelKind.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace lark {

enum class ModuleKind { readAloud, retell, diary };

namespace moduleKind {
const QList<ModuleKind> &allCases();
QString rawValue(ModuleKind kind);
inline QString id(ModuleKind kind)
{
    return rawValue(kind);
}
std::optional<ModuleKind> fromRawValue(const QString &raw);
QString title(ModuleKind kind);
QString shortTitle(ModuleKind kind);
QString symbol(ModuleKind kind);
bool usesLLM(ModuleKind kind);
bool requiresStreamingASR(ModuleKind kind);
// Whether a speech model of this kind can serve the module: read aloud colours
// the passage live, so it needs a streaming model.
bool supports(ModuleKind module, ASRModelKind model);

// JSON: the raw value string; anything else is a DecodeError.
QJsonValue toJson(ModuleKind kind);
ModuleKind fromJson(const QJsonValue &v, QStringView key = u"module");
} // namespace moduleKind

} // namespace lark
