#pragma once
// Encoding guard for numbers: JSON has no NaN or infinity, and QJsonDocument
// would quietly write them as null, which a strict reader later rejects, so a
// record holding one would become unreadable after it was saved. Encoding such
// a value fails instead, and the earlier file stays in place.
#include "util/LarkError.h"

#include <QJsonValue>
#include <QString>
#include <cmath>

namespace lark {

class EncodeError : public LarkError {
public:
    using LarkError::LarkError;
    LARK_ERROR_BOILERPLATE(EncodeError)
};

namespace json {

inline QJsonValue finiteNumber(double v, QStringView key)
{
    if (!std::isfinite(v))
        throw EncodeError(QStringLiteral("数据无法保存：字段“%1”不是有限数字").arg(key));
    return QJsonValue(v);
}

} // namespace json
} // namespace lark
