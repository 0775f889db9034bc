/*
 * Lays out one small text view per habit kind in a row, taking colour, underline and wording from
 * habitStyle(), so the key matches the marks in the transcript.
 */
#include "widgets/HighlightLegend.h"

#include "widgets/HighlightedTranscript.h"

#include <QHBoxLayout>

namespace lark {

HighlightLegend::HighlightLegend(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("highlightLegend"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The English names go only into object names; the visible text is style.legend.
    const std::pair<Lexicon::Kind, const char *> kinds[] = {
        {Lexicon::Kind::filler, "filler"}, {Lexicon::Kind::hedge, "hedge"}, {Lexicon::Kind::vague, "vague"}};
    for (const auto &[kind, name] : kinds) {
        const HabitStyle style = habitStyle(kind);
        auto *item = new StyledRunsView(this);
        item->setObjectName(QStringLiteral("highlightLegend:") + QLatin1String(name));
        item->setWordWrap(false);
        item->setSelectable(false);
        item->setFont(larkMeta());
        item->setStyledRuns({StyledRun{style.legend, Ink{style.tone}, std::nullopt, false, style.underline}});
        item->setAccessibleName(style.legend);
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    // Maximum keeps the row from growing past its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace lark
