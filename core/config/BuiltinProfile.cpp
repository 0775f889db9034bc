#include "config/BuiltinProfile.h"

namespace lark::LocalLLM {

QString displayName(const QString &file)
{
    // The extension as file browsers see it: a name that only starts with a
    // dot (".gguf") has none.
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot > 0 ? file.left(dot) : file;
}

LLMProfile profile(const QString &file, const QString &id, const std::optional<QString> &name)
{
    LLMProfile p(id, name ? *name : QStringLiteral("本地 · ") + displayName(file), QString(), QString(), file);
    p.stream = true;
    p.local = true;
    p.thinking = false;
    return p;
}

LLMProfile profile()
{
    return profile(QString::fromUtf16(defaultFile), QString::fromUtf16(profileID), QStringLiteral("内置本地模型"));
}

} // namespace lark::LocalLLM
