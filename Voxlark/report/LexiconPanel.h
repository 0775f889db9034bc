#pragma once
// The word habits of a transcript: expression density, the filler and hedge
// words with how often each was said, and the vague words with more precise
// alternatives. Built from the analysis it is given; it keeps no state and
// calls nothing. Unboxed it draws no card, for results that place it inside
// their own.
#include "scoring/LexiconAnalysis.h"
#include "widgets/PanelCard.h"
#include "widgets/StyledRuns.h"

namespace lark {

class LexiconPanel : public PanelCard {
    Q_OBJECT
public:
    explicit LexiconPanel(const LexiconAnalysis &analysis, bool boxed = true, QWidget *parent = nullptr);

    // "表达密度 87%".
    static QString densityText(qint64 density);
    // Each entry as word "×" count, by count from highest, equal counts by
    // word; joined by three spaces.
    static QString wordList(const QMap<QString, qint64> &counts);
    // "「很多」 ×4  →  a / b / c": the word in bold, the count only from 2,
    // at most three alternatives.
    static StyledRuns vagueLine(const LexiconAnalysis::VagueHit &hit);

private:
    void wordRow(const QString &name, const QString &title, const QMap<QString, qint64> &counts, const QString &hint);
};

} // namespace lark
