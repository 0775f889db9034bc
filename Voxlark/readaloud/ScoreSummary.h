#pragma once
// The score summary of a scored read-aloud take: the total counting up (with
// confetti from 90), the sub-scores, the reading speed, the extra characters
// and a line of encouragement. Every score is written through ScoreText, so a
// value that is not a number reads "—" and is neither counted up nor
// celebrated, and a value outside 0–100 is shown clamped.
#include "scoring/ReadAloudResult.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace lark {

class ConfettiLayer;
class CountUpLabel;
class InkLabel;

class ScoreSummary : public QWidget {
    Q_OBJECT
public:
    explicit ScoreSummary(QWidget *parent = nullptr);

    void setResult(const ReadAloudResult &result);
    // The layer the celebration is drawn on (laid over the page).
    void setConfetti(ConfettiLayer *layer);

    // The confetti trigger of a total: 0 below the threshold or for a value
    // that is not a number, else the whole part of the clamped total × 100,
    // plus 1.
    static qint64 confettiTrigger(double total);
    // Characters per minute as written: the whole part; "—" for a value that
    // is not a number.
    static QString speedText(double charsPerMinute);

    // The cells, left to right, as (number, caption) — for tests.
    QList<std::pair<QString, QString>> cells() const;
    CountUpLabel *totalLabel() const { return m_total; }
    QString cheerText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void applyTotalColour();
    void celebrate();

    std::optional<ReadAloudResult> m_result;
    QPointer<ConfettiLayer> m_confetti;
    QWidget *m_totalCell;
    CountUpLabel *m_total;
    InkLabel *m_totalDash;
    QHBoxLayout *m_row;
    QList<QWidget *> m_cells; // after the total
    InkLabel *m_cheer;
};

} // namespace lark
