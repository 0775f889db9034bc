#pragma once
// A finished take: the evaluation (total counting up, sub-scores, speed,
// fillers, cheer line, highlights, issues, suggestion), the material beside
// the recognised transcript with its word-use analysis, the polished text
// with a copy button, and the report or the report being written. Each part
// is rebuilt when a value it shows changes, except the total, which counts
// up and celebrates only when its value changes; the streamed report draft
// only updates the pending panel.
#include "evaluation/DiaryEvaluation.h"
#include "scoring/LexiconAnalysis.h"
#include "widgets/Theme.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace lark {

class AppState;
class ConfettiLayer;
class CountUpLabel;
class DiarySession;
class ReportPendingPanel;

class DiaryResult : public QWidget {
    Q_OBJECT
public:
    // `celebrated`: the confetti trigger this record's result last showed,
    // so that a result rebuilt with the same total does not burst again.
    DiaryResult(AppState &app, DiarySession &session, QWidget *parent = nullptr, qint64 celebrated = 0);

    // The sub-scores by title in code-point order: 结构, 表达, 覆盖度.
    static QList<QPair<QString, double>> sortedSubScores(const DiaryEvaluation &evaluation);
    // 0 below 90 (and for a total that is not a number), else total × 100
    // truncated, plus 1.
    static qint64 confettiTrigger(double total);

    // A titled text column on a card; markdown, highlighted transcript or
    // plain text, with the word-use panel under it when given.
    static QWidget *column(const QString &title, const QString &text, bool markdown, bool highlight,
                           const std::optional<LexiconAnalysis> &lexicon, QWidget *parent);
    // A coloured title over "• " lines.
    static QWidget *points(const QString &title, const QStringList &items, Ink ink, QWidget *parent);

    // The total of the score row (counting up), and the burst over it.
    CountUpLabel *total() const { return m_total; }
    ConfettiLayer *confetti() const { return m_confetti; }

private:
    void buildEvaluation();
    void rebuildEvaluation();
    void rebuildColumns();
    void rebuildPolished();
    void rebuildReport();
    QWidget *replace(QWidget *old, QWidget *fresh, int index);

    AppState &m_app;
    DiarySession &m_session;
    QVBoxLayout *m_stack;
    QWidget *m_evaluation = nullptr;
    QWidget *m_figures = nullptr;
    QWidget *m_details = nullptr;
    CountUpLabel *m_total = nullptr;
    ConfettiLayer *m_confetti = nullptr;
    QWidget *m_columns = nullptr;
    QWidget *m_polished = nullptr;
    QWidget *m_report = nullptr;
    ReportPendingPanel *m_pending = nullptr;
};

} // namespace lark
