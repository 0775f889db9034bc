#pragma once
// The built-in local profile and the constants it is made of. They live with
// the configuration, which creates the profile for a new configuration; the
// local model folder, downloads and the server are the language-model
// folder's (llm/LocalLLM.h).
#include "config/LLMProfile.h"

#include <QString>
#include <optional>

namespace lark::LocalLLM {

// The id of the built-in local profile.
inline constexpr char16_t profileID[] = u"builtin-local";
// The built-in local model file.
inline constexpr char16_t defaultFile[] = u"MiniCPM5-2B-Q8_0.gguf";

// The file name without its extension.
QString displayName(const QString &file);

// A local profile: the local server supplies address and key, so both stay
// empty; the name defaults to "本地 · " + the file name without extension.
LLMProfile profile(const QString &file, const QString &id, const std::optional<QString> &name = std::nullopt);
// The built-in local profile "内置本地模型" for defaultFile.
LLMProfile profile();

} // namespace lark::LocalLLM
