/*
 * Lays out one centred row that explains the marks in a passage: four score colours and the
 * struck-through text, or the three hints for reciting. The constructor builds the row once for
 * its kind, and texts reads the captions back from the child labels.
 */
#include "readaloud/PassageLegend.h"

#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace lark {

namespace {

// An 8 × 8 dot in a score colour.
class Dot : public QWidget {
public:
    Dot(Ink ink, QWidget *parent) : QWidget(parent), m_ink(ink) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The ink is resolved at each paint, so a dot takes the new colour when the palette
        // changes.
        p.setBrush(Theme::color(m_ink, palette()));
        p.drawEllipse(QRectF(rect()));
    }

private:
    Ink m_ink;
};

InkLabel *caption(const QString &text, Ink ink, QWidget *parent)
{
    auto *l = new InkLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(larkMeta());
    l->setInk(ink);
    l->setWordWrap(false);
    return l;
}

} // namespace

PassageLegend::PassageLegend(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addStretch(1);
    if (kind == Kind::colours) {
        // The limits are plain text. If one changes, the accessible name below, which repeats them
        // in words, has to change too.
        const struct {
            const char16_t *label;
            const ScorePalette::Color &colour;
        } bands[] = {{u"≥85", ScorePalette::excellent},
                     {u"70–85", ScorePalette::good},
                     {u"55–70", ScorePalette::fair},
                     {u"<55", ScorePalette::poor}};
        for (const auto &band : bands) {
            auto *group = new QHBoxLayout;
            group->setSpacing(4);
            group->addWidget(new Dot(band.colour.ink(), this));
            group->addWidget(caption(QString::fromUtf16(band.label), {Tone::secondary}, this));
            row->addLayout(group);
        }
        InkLabel *missed = caption(QStringLiteral("漏读"), {Tone::gray}, this);
        QFont struck = missed->font();
        struck.setStrikeOut(true);
        missed->setFont(struck);
        row->addWidget(missed);
        setAccessibleName(QStringLiteral("颜色说明：85 分以上优，70 到 85 良，55 到 70 中，55 以下差；删除线为漏读"));
    } else {
        row->addWidget(caption(QStringLiteral("说对显示原文"), {Tone::primary}, this));
        row->addWidget(caption(QStringLiteral("说错显示红色"), ScorePalette::record.ink(), this));
        row->addWidget(caption(QStringLiteral("＿ 还没背到"), {Tone::secondary}, this));
    }
    row->addStretch(1);
}

QStringList PassageLegend::texts() const
{
    QStringList out;
    // Captions are direct children made from left to right, so the child order is the reading
    // order: five texts for the colours, three for reciting. A caption inside a nested widget
    // would be missed.
    for (InkLabel *l : findChildren<InkLabel *>(Qt::FindDirectChildrenOnly))
        out.append(l->fullText());
    return out;
}

} // namespace lark
