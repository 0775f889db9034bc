// The guide panel on its own: outline, numbered segments with role chip, note
// and keywords, example titles and lengths, folding by position, and the
// example section's presence without a session.
#include "retell/RetellGuideView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace lark;

namespace {

RetellGuide twoSegments()
{
    RetellGuide guide;
    guide.outline = QStringLiteral("天气 → 散步");
    guide.segments = {RetellGuide::Segment(QStringLiteral("今天天气很好，"), QStringLiteral("背景"),
                                           QStringLiteral("先说天气"),
                                           {QStringLiteral("背景"), QStringLiteral("结果")}),
                      RetellGuide::Segment(QStringLiteral("我们去公园散步。"), QString(), QString(), {})};
    return guide;
}

QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            out << label->text();
    return out;
}

QStringList foldTexts(const QWidget *root)
{
    QStringList out;
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>(QStringLiteral("retellGuideFold")))
        out << b->text();
    return out;
}

} // namespace

TEST(RetellGuideView, SegmentsShowNumberRoleNoteAndKeywordsOnlyWhenPresent)
{
    RetellGuideView panel(twoSegments(), 18, nullptr, {});
    const QStringList texts = labelTexts(&panel);
    EXPECT_TRUE(texts.contains(QStringLiteral("天气 → 散步")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2")));
    EXPECT_EQ(texts.count(QStringLiteral("背景")), 1); // the role chip; the second segment has none
    EXPECT_TRUE(texts.contains(QStringLiteral("先说天气")));
    EXPECT_EQ(texts.filter(QStringLiteral("关键词：")), QStringList{QStringLiteral("关键词：背景、结果")});
    // Without a session and without examples the example section is absent.
    EXPECT_FALSE(texts.contains(QStringLiteral("复述示例")));
    EXPECT_EQ(panel.generateButton(), nullptr);

    RetellGuide bare = twoSegments();
    bare.outline.clear();
    RetellGuideView noOutline(bare, 18, nullptr, {});
    EXPECT_FALSE(labelTexts(&noOutline).contains(QStringLiteral("天气 → 散步")));
}

TEST(RetellGuideView, ExamplesAreNumberedOverTheCombinedListAndFoldByPosition)
{
    RetellGuide guide = twoSegments();
    guide.examples = {RetellGuide::Example(QString(), QStringLiteral("天气好，去散步。")),
                      RetellGuide::Example(QString(), QStringLiteral("我们散步。"))};
    const QList<RetellGuide::Example> generated{
        RetellGuide::Example(QStringLiteral("倒叙表达"), QStringLiteral("一二三四五六七八九，十一二三四五六七八！"))};
    RetellGuideView panel(guide, 15, nullptr, generated);
    EXPECT_TRUE(labelTexts(&panel).contains(QStringLiteral("复述示例")));
    EXPECT_EQ(foldTexts(&panel), (QStringList{QStringLiteral("收起示例 1"), QStringLiteral("收起示例 2"),
                                              QStringLiteral("收起示例：倒叙表达")}));
    // The length counts Chinese characters only.
    EXPECT_TRUE(labelTexts(&panel).contains(QStringLiteral("18 字")));

    panel.toggle(1);
    EXPECT_EQ(foldTexts(&panel).at(1), QStringLiteral("查看示例 2"));
    // A further example keeps the second card folded and shows the new one open.
    panel.setExamples(
        generated
        + QList<RetellGuide::Example>{RetellGuide::Example(QStringLiteral("总分总"), QStringLiteral("总之很好。"))});
    EXPECT_EQ(foldTexts(&panel),
              (QStringList{QStringLiteral("收起示例 1"), QStringLiteral("查看示例 2"),
                           QStringLiteral("收起示例：倒叙表达"), QStringLiteral("收起示例：总分总")}));
    // Replacing the example of a structure keeps its card's fold state.
    panel.toggle(3);
    panel.setExamples(
        generated
        + QList<RetellGuide::Example>{RetellGuide::Example(QStringLiteral("总分总"), QStringLiteral("换了一个。"))});
    EXPECT_EQ(foldTexts(&panel).at(3), QStringLiteral("查看示例：总分总"));
    panel.toggle(3);
    EXPECT_EQ(foldTexts(&panel).at(3), QStringLiteral("收起示例：总分总"));
    EXPECT_EQ(panel.collapsed(), (std::set<int>{1}));
}
