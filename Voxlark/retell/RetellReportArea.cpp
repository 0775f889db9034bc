/*
 * Thin factories that return the report panels as plain QWidget pointers, each built with the
 * given parent, plus one function that hands new draft text to a pending panel.
 */
#include "retell/RetellReportArea.h"

#include "report/BriefReportPanel.h"
#include "report/LexiconPanel.h"
#include "report/ReportPanel.h"
#include "report/ReportPendingPanel.h"

namespace lark {

QWidget *makeLexiconPanel(const LexiconAnalysis &analysis, QWidget *parent)
{
    // The text column is already the card.
    return new LexiconPanel(analysis, /*boxed=*/false, parent);
}

QWidget *makePendingPanel(const QString &draft, QWidget *parent)
{
    return new ReportPendingPanel(draft, parent);
}

// Accepts any panel: for null or another type the cast yields null and nothing happens.
void updatePendingPanel(QWidget *panel, const QString &draft)
{
    if (auto *pending = qobject_cast<ReportPendingPanel *>(panel))
        pending->setDraft(draft);
}

QWidget *makeReportPanel(const SpeechReport &report, QWidget *parent)
{
    return new ReportPanel(report, parent);
}

QWidget *makeBriefReportPanel(const BriefReport &report, QWidget *parent)
{
    return new BriefReportPanel(report, parent);
}

} // namespace lark
