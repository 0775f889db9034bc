#pragma once
// A finished speech analysis report: the five scored dimensions with their
// comments, the highlights quoted from the speaker's words and the focus for
// the next practice. Built from the report it is given; it keeps no state
// and calls nothing, so a host shows a newer report with a new panel.
#include "evaluation/SpeechReport.h"
#include "widgets/PanelCard.h"

namespace lark {

class ReportPanel : public PanelCard {
    Q_OBJECT
public:
    explicit ReportPanel(const SpeechReport &report, QWidget *parent = nullptr);

    // The highlight's quote as shown ("「" quote "」"); empty for no quote.
    static QString quoteText(const QString &quote);
};

} // namespace lark
