#pragma once
// Well-known OpenAI-compatible chat services the user can fill a profile
// from in one step. Built-in constants; nothing stores them.
#include "config/LLMProfile.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace lark {

struct LLMPreset {
    QString name;    // the label shown, and the preset's identity
    QString baseURL; // to which the chat client appends "/chat/completions"
    QString model;
    bool needsKey = true;

    QString id() const { return name; }

    // Groq, OpenAI, DeepSeek and "Ollama（本地）", in this order.
    static const QList<LLMPreset> &all();

    // Overwrites the profile's name, base URL and model; its id, key,
    // stream, local and thinking settings stay.
    void apply(LLMProfile &profile) const;

    friend bool operator==(const LLMPreset &, const LLMPreset &) = default;
};

size_t qHash(const LLMPreset &p, size_t seed = 0) noexcept;

} // namespace lark
