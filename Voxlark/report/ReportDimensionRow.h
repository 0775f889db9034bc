#pragma once
// One scored dimension of a report: a 56 px score cell (the rounded score in
// the colour of the unrounded one, the dimension's title under it) and the
// comment beside it, or "—" when there is none. The comment's first line
// sits on the score's baseline; every row's comment starts at the same place.
#include "evaluation/ReportDimension.h"

#include <QWidget>

namespace lark {

class InkLabel;

class ReportDimensionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int cellWidth = 56;
    static constexpr int gap = 12;

    ReportDimensionRow(const QString &title, const ReportDimension &dimension, QWidget *parent = nullptr);

    InkLabel *scoreLabel() const { return m_score; }
    InkLabel *titleLabel() const { return m_title; }
    InkLabel *commentLabel() const { return m_comment; }

    // The comment as shown: "—" for an empty one.
    static QString commentText(const QString &comment);

private:
    InkLabel *m_score;
    InkLabel *m_title;
    InkLabel *m_comment;
};

} // namespace lark
