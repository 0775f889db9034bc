/*
 * Holds a fixed list of speaking topics and draws one at random, optionally leaving out a given
 * title such as the one just shown.
 */
#include "content/TopicBuiltins.h"

#include <QRandomGenerator>

namespace lark::SpeakTopics {

const QStringList &all()
{
    static const QStringList topics{
        u"我的一天"_qs,
        u"老师"_qs,
        u"珍贵的礼物"_qs,
        u"假日生活"_qs,
        u"我喜爱的植物"_qs,
        u"我的理想(或愿望)"_qs,
        u"过去的一年"_qs,
        u"朋友"_qs,
        u"童年生活"_qs,
        u"我的兴趣爱好"_qs,
        u"家乡(或熟悉的地方)"_qs,
        u"我喜欢的季节(或天气)"_qs,
        u"印象深刻的书籍(或报刊)"_qs,
        u"难忘的旅行"_qs,
        u"我喜欢的美食"_qs,
        u"我所在的学校(或公司、团队、其他机构)"_qs,
        u"尊敬的人"_qs,
        u"我喜爱的动物"_qs,
        u"我了解的地域文化(或风俗)"_qs,
        u"体育运动的乐趣"_qs,
        u"让我快乐的事情"_qs,
        u"我喜欢的节日"_qs,
        u"我欣赏的历史人物"_qs,
        u"劳动的体会"_qs,
        u"我喜欢的职业(或专业)"_qs,
        u"向往的地方"_qs,
        u"让我感动的事情"_qs,
        u"我喜爱的艺术形式"_qs,
        u"我了解的十二生肖"_qs,
        u"学习普通话(或其他语言)的体会"_qs,
        u"家庭对个人成长的影响"_qs,
        u"生活中的诚信"_qs,
        u"谈服饰"_qs,
        u"自律与我"_qs,
        u"对终身学习的看法"_qs,
        u"谈谈卫生与健康"_qs,
        u"对环境保护的认识"_qs,
        u"谈社会公德(或职业道德)"_qs,
        u"对团队精神的理解"_qs,
        u"谈中国传统文化"_qs,
        u"科技发展与社会生活"_qs,
        u"谈个人修养"_qs,
        u"对幸福的理解"_qs,
        u"如何保持良好的心态"_qs,
        u"对垃圾分类的认识"_qs,
        u"网络时代的生活"_qs,
        u"对美的看法"_qs,
        u"谈传统美德"_qs,
        u"对亲情(或友情、爱情)的理解"_qs,
        u"小家、大家与国家"_qs,
    };
    return topics;
}

// An excluded title that is not in the list removes nothing, so all the topics stay in the draw.
QString random(const std::optional<QString> &excluding)
{
    QStringList candidates;
    for (const QString &title : all())
        if (!excluding || title != *excluding)
            candidates.append(title);
    // Also protects the arithmetic below, which would divide by zero if n were 0.
    if (candidates.isEmpty())
        return QStringLiteral("我的一天");
    // Lemire's multiply-and-reject draw: uniform over [0, n) with no modulo bias.
    const auto n = static_cast<quint32>(candidates.size());
    QRandomGenerator *rng = QRandomGenerator::global();
    // The high 32 bits of the product are the index: with n = 49, a draw of 2^31 gives 24.
    quint64 m = quint64(rng->generate()) * n;
    if (quint32(m) < n) {
        // This is 2^32 mod n, 39 for n = 49. Redrawing while the low half is below it leaves every
        // index equally many draws. It is always less than n, so the outer test skips this
        // division in nearly all cases.
        const quint32 threshold = quint32(-n) % n;
        while (quint32(m) < threshold)
            m = quint64(rng->generate()) * n;
    }
    return candidates.at(static_cast<qsizetype>(m >> 32));
}

} // namespace lark::SpeakTopics
