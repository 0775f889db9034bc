/*
 * Turns a SpeechReport into a fixed column of widgets: heading, one ReportDimensionRow per
 * dimension, highlights, focus. The constructor does all the work and adds each group to the
 * card's stack after filling it. The last two groups are left out, heading included, when the
 * report has nothing for them.
 */
#include "report/ReportPanel.h"

#include "report/ReportDimensionRow.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QVBoxLayout>

namespace lark {

// An empty quote gives an empty string rather than a bare pair of brackets.
QString ReportPanel::quoteText(const QString &quote)
{
    return quote.isEmpty() ? QString() : QStringLiteral("「") + quote + QStringLiteral("」");
}

ReportPanel::ReportPanel(const SpeechReport &report, QWidget *parent) : PanelCard(12, true, parent)
{
    setObjectName(QStringLiteral("reportPanel"));
    auto *heading = InkLabel::paragraph(QStringLiteral("分析报告"), larkHeading(), Ink{}, this);
    heading->setObjectName(QStringLiteral("heading"));
    stack()->addWidget(heading);

    // Rows appear in the order dimensions() returns them, and each pair supplies the title and the
    // scored value.
    for (const auto &[title, dimension] : report.dimensions())
        stack()->addWidget(new ReportDimensionRow(title, dimension, this));

    if (!report.highlights.isEmpty()) {
        QVBoxLayout *list = nullptr;
        QWidget *highlights = panelGroup(this, QStringLiteral("highlights"), 6, &list);
        auto *title =
            InkLabel::paragraph(QStringLiteral("亮点"), larkHeading(), ScorePalette::excellent.ink(), highlights);
        title->setObjectName(QStringLiteral("highlightsHeading"));
        list->addWidget(title);
        for (const auto &highlight : report.highlights) {
            QVBoxLayout *blockLayout = nullptr;
            QWidget *block = panelGroup(highlights, QStringLiteral("highlight"), 2, &blockLayout);
            // A highlight without a quote keeps its block and shows just the comment, so no blank
            // italic line is left above it.
            if (!highlight.quote.isEmpty()) {
                // The italic is set on a local copy of the body font, which leaves the comment
                // below upright.
                QFont italic = larkBody();
                italic.setItalic(true);
                auto *quote = InkLabel::paragraph(quoteText(highlight.quote), italic, Ink{}, block);
                quote->setObjectName(QStringLiteral("quote"));
                blockLayout->addWidget(quote);
            }
            auto *comment = InkLabel::paragraph(highlight.comment, larkBody(), Ink{}, block);
            comment->setObjectName(QStringLiteral("comment"));
            blockLayout->addWidget(comment);
            list->addWidget(block);
        }
        stack()->addWidget(highlights);
    }

    // The focus group comes last, under the highlights if there are some, or directly under the
    // dimension rows.
    if (!report.focus.isEmpty()) {
        QVBoxLayout *list = nullptr;
        QWidget *focus = panelGroup(this, QStringLiteral("focus"), 4, &list);
        list->addWidget(InkLabel::paragraph(QStringLiteral("下次练习重点"), larkHeading(), Ink{}, focus));
        auto *text = InkLabel::paragraph(report.focus, larkBody(), Ink{}, focus);
        text->setObjectName(QStringLiteral("focusText"));
        list->addWidget(text);
        stack()->addWidget(focus);
    }
}

} // namespace lark
