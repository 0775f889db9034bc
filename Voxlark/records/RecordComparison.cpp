#include "records/RecordComparison.h"

#include "records/RecordColumn.h"

#include <QHBoxLayout>
#include <QHash>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace lark {

RecordComparison::RecordComparison(QString userFolder, QWidget *parent)
    : QScrollArea(parent), m_userFolder(std::move(userFolder)), m_row(new QWidget), m_layout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("recordComparison"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    // Columns sit at the left; their tops line up. Only the horizontal
    // alignment is the row's own: a row aligned to the top would take the
    // height its columns hint at (their text laid out at its widest) rather
    // than the height their text needs at their width, and squeeze them.
    m_layout->setAlignment(Qt::AlignLeft);
    setWidget(m_row);
}

int RecordComparison::columnWidth(int n, int availableWidth)
{
    if (n <= 0)
        return 0;
    const int w = n > 3 ? 300 : (availableWidth - 32 - 12 * (n - 1)) / n;
    return std::max(w, 200);
}

void RecordComparison::setChosen(const QList<RecordEntry> &chosen)
{
    QHash<QString, RecordColumn *> kept;
    for (RecordColumn *c : std::as_const(m_columns)) {
        m_layout->removeWidget(c);
        kept.insert(c->entry().meta.id, c);
    }
    m_columns.clear();
    const std::optional<RecordEntry> baseline =
        chosen.size() >= 2 ? std::optional<RecordEntry>(chosen.first()) : std::nullopt;
    for (const RecordEntry &e : chosen) {
        RecordColumn *column = kept.take(e.meta.id);
        if (column && column->entry() == e) {
            column->setBaseline(baseline);
        } else {
            delete column;
            column = new RecordColumn(e, baseline, m_userFolder, std::nullopt, m_row);
        }
        m_layout->addWidget(column, 0, Qt::AlignTop);
        m_columns.append(column);
    }
    qDeleteAll(kept);
    applyWidths();
}

void RecordComparison::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    applyWidths();
}

void RecordComparison::applyWidths()
{
    const int n = static_cast<int>(m_columns.size());
    const int w = columnWidth(n, viewport()->width());
    for (RecordColumn *c : std::as_const(m_columns))
        c->setFixedWidth(w);
    // The row is laid out before the scroll area widens it to fit the
    // columns; at its old width every column would be squeezed and its long
    // text laid out once for nothing. Giving it the width the columns need
    // (as the scroll area would) makes the first layout the real one.
    const QMargins margins = m_layout->contentsMargins();
    const int needed = n == 0 ? 0 : margins.left() + margins.right() + n * w + m_layout->spacing() * (n - 1);
    const int rowWidth = std::max(viewport()->width(), needed);
    if (m_row->width() != rowWidth)
        m_row->resize(rowWidth, m_row->height());
    setHorizontalScrollBarPolicy(n > 3 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

} // namespace lark
