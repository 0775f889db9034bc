/*
 * Gives each retelling mode its stored name, title, instructions and minimum length, and counts
 * Chinese characters. The names in rawValue serve both directions: toJson writes them, and
 * fromJson goes through fromRawValue, which looks them up among allCases. A new mode therefore
 * needs an entry in that list as well as in the switches.
 */
#include "config/RetellMode.h"

#include "util/Chars.h"
#include "util/RawValueEnum.h"

namespace lark::retellMode {

const QList<RetellMode> &allCases()
{
    static const QList<RetellMode> all{RetellMode::normal, RetellMode::brief, RetellMode::structured,
                                       RetellMode::guided};
    return all;
}

QString rawValue(RetellMode mode)
{
    switch (mode) {
    case RetellMode::normal: return QStringLiteral("normal");
    case RetellMode::brief: return QStringLiteral("brief");
    case RetellMode::structured: return QStringLiteral("structured");
    case RetellMode::guided: return QStringLiteral("guided");
    }
    // Reached only by a value outside the enum, which gets a null string.
    return {};
}

std::optional<RetellMode> fromRawValue(const QString &raw)
{
    return rawvalue::find(allCases(), raw, rawValue);
}

QString title(RetellMode mode)
{
    switch (mode) {
    case RetellMode::normal: return QStringLiteral("正常模式");
    // Built from briefLimit, here and in the summary, so the wording follows the limit: with 20 it
    // reads "20 字极简总结".
    case RetellMode::brief: return QString::number(briefLimit) + QStringLiteral(" 字极简总结");
    case RetellMode::structured: return QStringLiteral("总分总模式");
    case RetellMode::guided: return QStringLiteral("指导模式");
    }
    return {};
}

QString summary(RetellMode mode)
{
    switch (mode) {
    case RetellMode::normal:
        return QStringLiteral("用自己的话把内容完整讲一遍：先说主要事件，再补细节，数字和名称尽量讲准。");
    case RetellMode::brief:
        return QStringLiteral("把内容浓缩成一句话，不超过 ") + QString::number(briefLimit)
             + QStringLiteral(" 字（汉字，不含标点）。抓住最核心的信息，超出会被扣分。");
    case RetellMode::structured:
        return QStringLiteral(
            "按「总—分—总」讲：先用一两句话总述主旨，再分点展开（第一、第二……），最后收束一句，呼应开头。");
    case RetellMode::guided:
        return QStringLiteral("先看思路整理——每段原文都标注了它在全文里的作用和记忆线索；需要时可以按所选表达结构生成复"
                              "述示例；然后合上，自己讲一遍。");
    }
    return {};
}

// A brief retelling is capped at 20 characters, so its floor is 2 where the other modes need 10.
int minChars(RetellMode mode)
{
    return mode == RetellMode::brief ? 2 : 10;
}

// Digits, Latin letters, spaces and punctuation do not count: "今天 3 度，good" gives 3.
int charCount(const QString &text)
{
    // The one test of a Chinese character, so that every length rule agrees
    // with the scorers.
    return static_cast<int>(Chars::countCJK(text));
}

QJsonValue toJson(RetellMode mode)
{
    return rawValue(mode);
}

RetellMode fromJson(const QJsonValue &v, QStringView key)
{
    return rawvalue::decode<RetellMode>(v, key, fromRawValue);
}

} // namespace lark::retellMode
