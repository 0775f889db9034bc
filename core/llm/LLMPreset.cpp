/*
 * Keeps a fixed table of chat services and copies a chosen entry's texts into a profile.
 */
#include "llm/LLMPreset.h"

namespace lark {

const QList<LLMPreset> &LLMPreset::all()
{
    // Built once, on the first call; each row is positional and must follow the struct's field
    // order.
    static const QList<LLMPreset> presets{
        {QStringLiteral("Groq"), QStringLiteral("https://api.groq.com/openai/v1"),
         QStringLiteral("llama-3.3-70b-versatile"), true},
        {QStringLiteral("OpenAI"), QStringLiteral("https://api.openai.com/v1"), QStringLiteral("gpt-4o-mini"), true},
        {QStringLiteral("DeepSeek"), QStringLiteral("https://api.deepseek.com/v1"), QStringLiteral("deepseek-chat"),
         true},
        {QStringLiteral("Ollama（本地）"), QStringLiteral("http://127.0.0.1:11434/v1"), QStringLiteral("qwen2.5:7b"),
         false},
    };
    return presets;
}

void LLMPreset::apply(LLMProfile &profile) const
{
    // needsKey is not carried over; it can be read only from the preset.
    profile.name = name;
    profile.baseURL = baseURL;
    profile.model = model;
}

size_t qHash(const LLMPreset &p, size_t seed) noexcept
{
    // Mixes the same four fields that operator== compares, so equal presets hash alike.
    return qHashMulti(seed, p.name, p.baseURL, p.model, p.needsKey);
}

} // namespace lark
