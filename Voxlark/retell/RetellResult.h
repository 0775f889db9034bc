#pragma once
// The result of an evaluated retelling: the scores and the grader's points,
// the passage beside the marked-up retelling, the guide of a guided attempt
// and the analysis report. Its one action is "重新打分".
#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace lark {

class AppState;
class ConfettiLayer;
class CountUpLabel;
class RetellSession;

class RetellResult : public QWidget {
    Q_OBJECT

public:
    // `celebrated`: the confetti trigger this record's result last showed,
    // so that a result rebuilt with the same total does not burst again.
    RetellResult(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent = nullptr,
                 qint64 celebrated = 0);

    ConfettiLayer *confetti() const { return m_confetti; }
    // The total of the score row, counting up.
    CountUpLabel *total() const { return m_total; }
    QWidget *evaluationSection() const { return m_evaluation; }
    QWidget *columns() const { return m_columns; }
    QWidget *guideSection() const { return m_guide; }
    QWidget *reportSection() const { return m_report; }
    QToolButton *guideDisclosure() const { return m_disclosure; }

private:
    void buildScoreRow();
    void refreshTotal(double total);
    void rebuildEvaluation();
    void rebuildColumns();
    void rebuildGuide();
    void rebuildReport();
    void refreshDraft();
    static void clear(QWidget *section);

    AppState &m_app;
    std::shared_ptr<RetellSession> m_session;
    QWidget *m_evaluation;
    QWidget *m_columns;
    QWidget *m_guide;
    QWidget *m_report;
    QToolButton *m_disclosure = nullptr;
    ConfettiLayer *m_confetti;
    QWidget *m_scoreRow = nullptr;
    CountUpLabel *m_total = nullptr;
    QWidget *m_totalCell = nullptr;
    QWidget *m_figures = nullptr;
    QWidget *m_details = nullptr;
    QPointer<QWidget> m_pending;
};

} // namespace lark
