#pragma once
// Which model-hub endpoint downloads of hub files go to.
#include <QProcessEnvironment>
#include <QString>

namespace lark {

// The public hub, used when neither a mirror nor HF_ENDPOINT is set.
inline constexpr char16_t kPublicHFEndpoint[] = u"https://huggingface.co";

// The configured mirror (trimmed) when not empty, else the environment's
// HF_ENDPOINT (trimmed) when not empty, else the public hub. A chosen text
// without "://" gets "https://" in front. Trailing "/" are kept; whoever joins
// a path to the endpoint removes them.
QString resolveHFEndpoint(const QString &mirror, const QProcessEnvironment &environment);

} // namespace lark
