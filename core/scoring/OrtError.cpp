/*
 * Builds the two kinds of model error, storing the bare detail separately from the message, which
 * puts the kind's Chinese prefix before it.
 */
#include "scoring/OrtError.h"

namespace lark {

OrtError::OrtError(Kind kind, QString detail, QString message)
    : LarkError(std::move(message)), m_kind(kind), m_detail(std::move(detail))
{}

OrtError OrtError::api(const QString &detail)
{
    return OrtError(Kind::api, detail, QStringLiteral("onnxruntime：") + detail);
}

OrtError OrtError::unsupported(const QString &detail)
{
    return OrtError(Kind::unsupported, detail, QStringLiteral("不支持的模型：") + detail);
}

} // namespace lark
