#pragma once
// The report panels the retell result places, made in one spot so the
// result does not depend on their constructors' details.
#include "evaluation/BriefReport.h"
#include "evaluation/SpeechReport.h"
#include "scoring/LexiconAnalysis.h"

class QWidget;

namespace lark {

QWidget *makeLexiconPanel(const LexiconAnalysis &analysis, QWidget *parent);
QWidget *makePendingPanel(const QString &draft, QWidget *parent);
void updatePendingPanel(QWidget *panel, const QString &draft);
QWidget *makeReportPanel(const SpeechReport &report, QWidget *parent);
QWidget *makeBriefReportPanel(const BriefReport &report, QWidget *parent);

} // namespace lark
