/*
 * Builds a QFrame line owned by the given parent; faintRule() takes the frame from plainRule() and
 * recolours it with a style sheet of its own.
 */
#include "widgets/Rule.h"

namespace lark {

QFrame *plainRule(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QFrame *faintRule(Qt::Orientation orientation, QWidget *parent)
{
    QFrame *line = plainRule(orientation, parent);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    return line;
}

} // namespace lark
