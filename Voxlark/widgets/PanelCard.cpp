/*
 * Builds top-aligned vertical stacks for panels and, when boxed, paints a rounded tint behind
 * them. Callers add their content to the layout from stack() or to the one panelGroup hands back.
 */
#include "widgets/PanelCard.h"

#include "widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lark {

PanelCard::PanelCard(int spacing, bool boxed, QWidget *parent) : QWidget(parent), m_boxed(boxed)
{
    m_stack = new QVBoxLayout(this);
    const int pad = boxed ? padding : 0;
    m_stack->setContentsMargins(pad, pad, pad, pad);
    m_stack->setSpacing(spacing);
    m_stack->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The new layout is returned through `layout`, which is written unconditionally and so must not be
// null; the widget itself is owned by `parent`.
QWidget *panelGroup(QWidget *parent, const QString &name, int spacing, QVBoxLayout **layout)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

void PanelCard::paintEvent(QPaintEvent *)
{
    if (!m_boxed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, Theme::color(Ink{Tone::secondary, fillOpacity}, palette()));
}

} // namespace lark
