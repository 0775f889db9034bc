#include "report/ReportDimensionRow.h"

#include "widgets/InkLabel.h"
#include "widgets/ScoreText.h"
#include "widgets/Theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace lark {

QString ReportDimensionRow::commentText(const QString &comment)
{
    return comment.isEmpty() ? QStringLiteral("—") : comment;
}

ReportDimensionRow::ReportDimensionRow(const QString &title, const ReportDimension &dimension, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dimension:") + title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);

    auto *cell = new QWidget(this);
    cell->setFixedWidth(cellWidth);
    auto *cellStack = new QVBoxLayout(cell);
    cellStack->setContentsMargins(0, 0, 0, 0);
    cellStack->setSpacing(2);

    // A score the model left out of range or not a number at all still gets
    // a row: "—" in the secondary colour rather than a made-up value.
    const double score = dimension.score;
    const Ink scoreInk =
        ScoreText::isShowable(score) ? scoreColor(ScoreText::clamped(score)).ink() : Ink{Tone::secondary};
    m_score = InkLabel::paragraph(ScoreText::format(score), larkTitle2Bold(), scoreInk, cell);
    m_score->setObjectName(QStringLiteral("score"));
    m_score->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_score->setWordWrap(false);
    m_title = InkLabel::paragraph(title, larkMeta(), Ink{Tone::secondary}, cell);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cellStack->addWidget(m_score);
    cellStack->addWidget(m_title);
    row->addWidget(cell, 0, Qt::AlignTop);

    m_comment = InkLabel::paragraph(commentText(dimension.comment), larkBody(), Ink{}, this);
    m_comment->setObjectName(QStringLiteral("comment"));
    // First baselines line up: push the comment down by the difference of
    // the two fonts' ascents.
    const int drop = std::max(0, QFontMetrics(larkTitle2Bold()).ascent() - QFontMetrics(larkBody()).ascent());
    m_comment->setContentsMargins(0, drop, 0, 0);
    row->addWidget(m_comment, 1, Qt::AlignTop);
}

} // namespace lark
