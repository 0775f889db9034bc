#include "history/HistoryDetail.h"

#include "report/BriefReportPanel.h"
#include "report/LexiconPanel.h"
#include "report/ReportPanel.h"
#include "scoring/Lexicon.h"

#include <QVBoxLayout>

namespace lark {

void HistoryDetail::addReportPanels(QVBoxLayout *column)
{
    // Without a transcript there is nothing the word-use analysis or a
    // report could be read against, even when a report was stored.
    if (m_entry.meta.module == ModuleKind::readAloud || m_content.transcript.isEmpty())
        return;
    auto *lexicon = new LexiconPanel(Lexicon::analyze(m_content.transcript), true, m_column);
    lexicon->setObjectName(QStringLiteral("lexiconPanel"));
    column->addWidget(lexicon);
    m_blockTitles << QStringLiteral("lexiconPanel");
    if (m_content.report) {
        auto *panel = new ReportPanel(*m_content.report, m_column);
        panel->setObjectName(QStringLiteral("reportPanel"));
        column->addWidget(panel);
        m_blockTitles << QStringLiteral("reportPanel");
    } else if (m_content.briefReport) {
        auto *panel = new BriefReportPanel(*m_content.briefReport, m_column);
        panel->setObjectName(QStringLiteral("briefReportPanel"));
        column->addWidget(panel);
        m_blockTitles << QStringLiteral("briefReportPanel");
    }
}

} // namespace lark
