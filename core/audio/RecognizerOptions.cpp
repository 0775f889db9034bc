#include "audio/RecognizerOptions.h"

#include "util/Json.h"

#include <QHashFunctions>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace lark {
namespace {

const QString kNumThreads = QStringLiteral("numThreads");
const QString kDecodingMethod = QStringLiteral("decodingMethod");
const QString kMaxActivePaths = QStringLiteral("maxActivePaths");
const QString kRule1 = QStringLiteral("rule1MinTrailingSilence");
const QString kRule2 = QStringLiteral("rule2MinTrailingSilence");
const QString kRule3 = QStringLiteral("rule3MinUtteranceLength");
const QString kHotwords = QStringLiteral("hotwords");
const QString kHotwordsScore = QStringLiteral("hotwordsScore");

// The shortest decimal text that reads back as the same float, so 2.4f is
// written as 2.4 rather than 2.4000000953674316.
QString floatText(float f)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QJsonValue floatJson(float f)
{
    // JSON has no infinity or NaN (QJsonDocument would write null); such values
    // only come from code, never from a decoded file, and are written as the
    // nearest finite number.
    if (std::isnan(f))
        f = 0;
    else if (std::isinf(f))
        f = f > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    return QJsonValue(floatText(f).toDouble());
}

// A number beyond the float range does not fit the field: a decoding error,
// as for any other value of the wrong kind.
float readFloat(const QJsonObject &o, const QString &key, float fallback)
{
    const double d = json::readDouble(o, key, fallback);
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw DecodeError(QStringLiteral("数据格式错误：字段“%1”超出范围").arg(key));
    return static_cast<float>(d);
}

} // namespace

QJsonObject RecognizerOptions::toJson() const
{
    QJsonObject o;
    o.insert(kNumThreads, numThreads);
    o.insert(kDecodingMethod, decodingMethod);
    o.insert(kMaxActivePaths, maxActivePaths);
    o.insert(kRule1, floatJson(rule1MinTrailingSilence));
    o.insert(kRule2, floatJson(rule2MinTrailingSilence));
    o.insert(kRule3, floatJson(rule3MinUtteranceLength));
    o.insert(kHotwords, hotwords);
    o.insert(kHotwordsScore, floatJson(hotwordsScore));
    return o;
}

RecognizerOptions RecognizerOptions::fromJson(const QJsonObject &o)
{
    const RecognizerOptions d;
    RecognizerOptions r;
    r.numThreads = json::readInt(o, kNumThreads, d.numThreads);
    r.decodingMethod = json::readString(o, kDecodingMethod, d.decodingMethod);
    r.maxActivePaths = json::readInt(o, kMaxActivePaths, d.maxActivePaths);
    r.rule1MinTrailingSilence = readFloat(o, kRule1, d.rule1MinTrailingSilence);
    r.rule2MinTrailingSilence = readFloat(o, kRule2, d.rule2MinTrailingSilence);
    r.rule3MinUtteranceLength = readFloat(o, kRule3, d.rule3MinUtteranceLength);
    r.hotwords = json::readString(o, kHotwords, d.hotwords);
    r.hotwordsScore = readFloat(o, kHotwordsScore, d.hotwordsScore);
    return r;
}

QString RecognizerOptions::describe() const
{
    // Floats go in as their bit patterns so that two values that print alike
    // but differ still give different texts; hotwords are length-prefixed so
    // no hotword text can imitate the other fields.
    auto bits = [](float f) {
        quint32 u;
        std::memcpy(&u, &f, sizeof u);
        return QString::number(u, 16);
    };
    // Plain concatenation: chained arg() would look for placeholders inside
    // the texts already put in, so a decoding method or hotword holding "%4"
    // could take another field's value.
    return QStringLiteral("numThreads=") + QString::number(numThreads) + QStringLiteral(";decodingMethod=")
         + QString::number(decodingMethod.size()) + u':' + decodingMethod + QStringLiteral(";maxActivePaths=")
         + QString::number(maxActivePaths) + QStringLiteral(";rule1=") + bits(rule1MinTrailingSilence)
         + QStringLiteral(";rule2=") + bits(rule2MinTrailingSilence) + QStringLiteral(";rule3=")
         + bits(rule3MinUtteranceLength) + QStringLiteral(";hotwords=") + QString::number(hotwords.size()) + u':'
         + hotwords + QStringLiteral(";hotwordsScore=") + bits(hotwordsScore);
}

size_t qHash(const RecognizerOptions &o, size_t seed) noexcept
{
    return qHashMulti(seed, o.numThreads, o.decodingMethod, o.maxActivePaths, o.rule1MinTrailingSilence,
                      o.rule2MinTrailingSilence, o.rule3MinUtteranceLength, o.hotwords, o.hotwordsScore);
}

} // namespace lark
