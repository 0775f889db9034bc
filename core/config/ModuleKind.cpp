/*
 * Maps each practice module to its stored string, its titles and symbol, and the kind of speech
 * model it accepts. Decoding goes the other way by searching the list of cases for a matching raw
 * value, so the list and the switches have to cover the same modules.
 */
#include "config/ModuleKind.h"

#include "util/RawValueEnum.h"

namespace lark::moduleKind {

// A module left out of this list has a raw value but cannot be decoded from it.
const QList<ModuleKind> &allCases()
{
    static const QList<ModuleKind> all{ModuleKind::readAloud, ModuleKind::retell, ModuleKind::diary};
    return all;
}

// These strings are the JSON form, so renaming one makes existing data unreadable, whereas the
// titles below can change freely.
QString rawValue(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::readAloud: return QStringLiteral("readAloud");
    case ModuleKind::retell: return QStringLiteral("retell");
    case ModuleKind::diary: return QStringLiteral("diary");
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // about an unhandled module.
    return {};
}

std::optional<ModuleKind> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString title(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::readAloud: return QStringLiteral("每日朗诵");
    case ModuleKind::retell: return QStringLiteral("复述练习");
    case ModuleKind::diary: return QStringLiteral("口述练习");
    }
    return {};
}

QString shortTitle(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::readAloud: return QStringLiteral("朗诵");
    case ModuleKind::retell: return QStringLiteral("复述");
    case ModuleKind::diary: return QStringLiteral("口述");
    }
    return {};
}

QString symbol(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::readAloud: return QStringLiteral("book");
    case ModuleKind::retell: return QStringLiteral("arrow.triangle.2.circlepath");
    case ModuleKind::diary: return QStringLiteral("square.and.pencil");
    }
    return {};
}

bool usesLLM(ModuleKind kind)
{
    return kind != ModuleKind::readAloud;
}
bool requiresStreamingASR(ModuleKind kind)
{
    return kind == ModuleKind::readAloud;
}

bool supports(ModuleKind module, ASRModelKind model)
{
    // Only read aloud with an offline model is refused. The same rule stands in
    // requiresStreamingASR, so both change together.
    return !(module == ModuleKind::readAloud && asrModelKind::isOffline(model));
}

QJsonValue toJson(ModuleKind kind)
{
    return rawValue(kind);
}

ModuleKind fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<ModuleKind>(v, key, fromRawValue);
}

} // namespace lark::moduleKind
