#pragma once
// A finished report on a one-sentence summary: the four scored dimensions,
// the learner's sentence rewritten, the steps of summing up, methods with
// examples, reference summaries and the focus for next time. Built from the
// report it is given; it keeps no state and calls nothing.
#include "evaluation/BriefReport.h"
#include "widgets/PanelCard.h"

namespace lark {

class BriefReportPanel : public PanelCard {
    Q_OBJECT
public:
    explicit BriefReportPanel(const BriefReport &report, QWidget *parent = nullptr);

    // "「" sentence "」 " count " 字", the count being the sentence's Chinese
    // characters.
    static QString sentenceLine(const QString &sentence);
    // "参考总结（≤ 20 字）": the brief mode's fixed limit, whatever the samples.
    static QString samplesTitle();
    // "1. " step, counted from 1.
    static QString thinkingLine(int index, const QString &step);

private:
    // A titled section; returns the stack its content goes into.
    QVBoxLayout *section(const QString &name, const QString &title);
    // A quoted sentence with its length and, when there is one, a note.
    QWidget *sentence(QWidget *parent, const QString &text, const QString &note);
};

} // namespace lark
