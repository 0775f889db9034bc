#include "evaluation/Encouragement.h"

namespace lark::Encouragement {

QString cheer(double score)
{
    // Comparisons with NaN are false, so it falls through to the last line.
    if (score >= 90)
        return QStringLiteral("太棒了！这次发挥非常出色，继续保持 🎉");
    if (score >= 80)
        return QStringLiteral("很不错！基础扎实，再打磨几个细节就更好了 👍");
    if (score >= 70)
        return QStringLiteral("做得好，已经有明显进步的空间可以抓住了，继续加油 💪");
    if (score >= 60)
        return QStringLiteral("迈出了很好的一步，对照下面的建议再练一次，分数会涨的");
    return QStringLiteral("开口练习本身就很了不起，每次都会比上一次更好，别灰心，再来一次！");
}

} // namespace lark::Encouragement
