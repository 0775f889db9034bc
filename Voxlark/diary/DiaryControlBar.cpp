/*
 * Builds one row of controls for the session's current phase and keeps it in step with the
 * session. Session notices enter through one observer: a changed phase or mode throws the row away
 * and builds a new one, while other fields update the existing controls in place. A control
 * pointer is null whenever the current row lacks that control, so the updating methods test it
 * before use. Presses call the session or the topic list, and what they change comes back through
 * the observer or the changed() signal.
 */
#include "diary/DiaryControlBar.h"

#include "config/KeyShortcut.h"
#include "config/RecordMeta.h"
#include "diary/DiaryTopics.h"
#include "records/ArticleHistoryButton.h"
#include "sessions/Detach.h"
#include "shortcuts/AppShortcut.h"
#include "state/AppState.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/BusySpinner.h"
#include "widgets/ClockText.h"
#include "widgets/Icons.h"
#include "widgets/ProminentButton.h"
#include "widgets/ScoreText.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace lark {

namespace {

// An empty symbol leaves the button without an icon, as for 放弃. The text may be empty too:
// refresh() then supplies it.
QPushButton *diaryButton(const QString &text, const QString &symbol, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!symbol.isEmpty())
        b->setIcon(Icons::icon(symbol));
    return b;
}

// Works on a copy of the widget's palette and puts it back, so the other colour roles stay as they
// were. WindowText is the role a label draws its text with.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

} // namespace

// Does no clamping itself; tickClock() passes a value that elapsedSeconds() has already kept at
// zero or above. 75 and 180 seconds read as 1:15 / 3:00.
QString DiaryControlBar::clockText(qint64 elapsedSeconds, int targetSeconds)
{
    return ClockText::format(elapsedSeconds) + QStringLiteral(" / ") + ClockText::format(targetSeconds);
}

// A missing or invalid start counts as 0. The division drops the fraction, so 1999 ms is still 1
// second, and the two times may be in different time zones because msecsTo() compares instants.
qint64 DiaryControlBar::elapsedSeconds(const std::optional<QDateTime> &startedAt, const QDateTime &now)
{
    if (!startedAt || !startedAt->isValid())
        return 0;
    // A clock set back while recording must not show a negative time.
    return std::max<qint64>(0, startedAt->msecsTo(now) / 1000);
}

// The switch has no default, so a compiler that checks enum switches can point out a mode without
// a label. The empty string after it covers a value outside the enum.
QString DiaryControlBar::newPieceLabel(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::topic: return QStringLiteral("换一题");
    case SpeakMode::diary: return QStringLiteral("写新的一篇");
    case SpeakMode::intro:
    case SpeakMode::report: return QStringLiteral("练新的一篇");
    }
    return QString();
}

// The initialisers read m_session, not the parameter, which has been moved from by then. This
// relies on the header declaring m_session before m_shownPhase and m_shownMode, since members are
// initialised in declaration order.
DiaryControlBar::DiaryControlBar(AppState &app, std::shared_ptr<DiarySession> session, DiaryTopics &topics,
                                 QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_topics(topics), m_shownPhase(m_session->phase()),
      m_shownMode(m_session->mode()), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("controls"));
    m_row->setContentsMargins(20, 14, 20, 14);
    // Two ticks a second keep the shown second at most about half a second behind. With a period
    // of a full second, a late tick could make the clock skip one.
    m_clockTimer.setInterval(500);
    connect(&m_clockTimer, &QTimer::timeout, this, &DiaryControlBar::tickClock);
    // Whether the topics are being refreshed is not a session field, so the session's observer
    // would not report it.
    connect(&m_topics, &DiaryTopics::changed, this, &DiaryControlBar::refresh);
    observe(m_session.get(), this, [this](DiarySession::Field field) {
        switch (field) {
        case DiarySession::Field::Phase:
        case DiarySession::Field::Mode:
            // A notice may arrive for a state that is already on screen. Comparing with what was
            // last built avoids replacing the row, and the button under the pointer, for nothing.
            if (m_session->phase() != m_shownPhase || m_session->mode() != m_shownMode) {
                m_shownPhase = m_session->phase();
                m_shownMode = m_session->mode();
                rebuild();
            }
            break;
        case DiarySession::Field::Level:
            // Levels that arrive without a meter are dropped; rebuild() reads the current level
            // when it makes one.
            if (m_meter)
                m_meter->setLevel(m_session->level());
            break;
        case DiarySession::Field::StartedAt: tickClock(); break;
        // These fields leave the set of controls alone. They can affect labels, enabled states or
        // the history key, which refresh() works out again from the session.
        case DiarySession::Field::Entry:
        case DiarySession::Field::IsTranscribing:
        case DiarySession::Field::IsPolishing:
        case DiarySession::Field::IsReporting:
        case DiarySession::Field::Work:
        case DiarySession::Field::Topic:
        case DiarySession::Field::IntroStyle:
        case DiarySession::Field::ReportStyle:
        case DiarySession::Field::Report:
        case DiarySession::Field::Polished: refresh(); break;
        case DiarySession::Field::LiveText:
        case DiarySession::Field::Transcript:
        case DiarySession::Field::Metrics:
        case DiarySession::Field::Evaluation:
        case DiarySession::Field::ReportDraft:
        case DiarySession::Field::Message: break;
        }
    });
    // The first row has to be asked for: the shown phase and mode already equal the session's, so
    // the comparison above would not bring it about.
    rebuild();
}

// Clears the old row, builds the one for the phase, then lets refresh() fill in whatever depends
// on the session's present state.
void DiaryControlBar::rebuild()
{
    // The pointers go before the widgets do, so that no later notice or tick can reach a control
    // of the old row.
    m_start = nullptr;
    m_refresh = nullptr;
    m_refreshSpinner = nullptr;
    m_clock = nullptr;
    m_meter = nullptr;
    m_analyze = nullptr;
    m_polish = nullptr;
    m_history = nullptr;
    // Only the recording row starts the timer again.
    m_clockTimer.stop();
    // The old row goes later: the button whose press led here is still
    // being handled.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so the two are disposed of
        // separately. Stretches have no widget.
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop; without hiding, the old controls would stay
            // visible among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // A busy session in the done phase disables the whole bar, and refresh() touches that state in
    // no other phase. Without this line, the next row could come up disabled.
    setEnabled(true);

    const SpeakMode mode = m_session->mode();
    const DiarySession::Phase phase = m_session->phase();
    // These two phases get no controls, so the empty bar is hidden.
    setVisible(phase != DiarySession::Phase::preparing && phase != DiarySession::Phase::scoring);
    switch (phase) {
    case DiarySession::Phase::writing: {
        m_row->setSpacing(12);
        m_row->addStretch(1);
        // Outside topic mode m_refresh and its spinner both stay null, and refresh() skips them.
        if (mode == SpeakMode::topic) {
            auto *random =
                diaryButton(QStringLiteral("随机抽题"), QStringLiteral("dice"), QStringLiteral("randomTopic"), this);
            connect(random, &QPushButton::clicked, this, [this] { m_session->setTopic(m_topics.randomTopic()); });
            m_row->addWidget(random);
            m_refresh = diaryButton(QStringLiteral("刷新话题"), QStringLiteral("arrow.clockwise"),
                                    QStringLiteral("refreshTopics"), this);
            m_refresh->setToolTip(QStringLiteral("从网络重新下载话题列表"));
            connect(m_refresh, &QPushButton::clicked, this, [this] { detach(m_topics.refreshTopics()); });
            m_row->addWidget(m_refresh);
            m_refreshSpinner = new BusySpinner(14, this);
            m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
            m_row->addWidget(m_refreshSpinner);
        }
        auto *start = new ProminentButton(QStringLiteral("开始口述"), this);
        start->setObjectName(QStringLiteral("start"));
        start->setSymbol(QStringLiteral("mic.fill"));
        start->setMinimumWidth(120);
        start->setDefault(true);
        m_start = start;
        // The record shortcut starts a take here and ends it in the recording row, so one key
        // serves both.
        new AppShortcut(m_start, m_app, &ShortcutConfig::record, true, true);
        connect(m_start, &QPushButton::clicked, this, [this] { detach(m_session->start()); });
        m_row->addWidget(m_start);
        m_row->addStretch(1);
        break;
    }
    case DiarySession::Phase::recording: {
        m_row->setSpacing(16);
        m_row->addStretch(1);
        m_clock = new QLabel(this);
        m_clock->setObjectName(QStringLiteral("clock"));
        QFont clockFont = Theme::monoFont(17);
        m_clock->setFont(clockFont);
        // Reserves the width of two-digit minutes on both sides, so the controls beside the clock
        // do not shift as the text grows from 9:59 to 10:00.
        m_clock->setMinimumWidth(QFontMetrics(clockFont).horizontalAdvance(QStringLiteral("88:88 / 88:88")));
        m_row->addWidget(m_clock);
        m_meter = new AudioVisualizer(this);
        m_meter->setObjectName(QStringLiteral("meter"));
        m_meter->setActive(true);
        m_meter->setBarCount(24);
        m_meter->setTint(ScorePalette::record());
        m_meter->setFixedSize(160, 32);
        // Shows the present level at once instead of waiting for the next Level notice.
        m_meter->setLevel(m_session->level());
        m_row->addWidget(m_meter);
        auto *giveUp = diaryButton(QStringLiteral("放弃"), QString(), QStringLiteral("cancel"), this);
        new AppShortcut(giveUp, m_app, &ShortcutConfig::cancel, true, false);
        connect(giveUp, &QPushButton::clicked, this, [this] { detach(m_session->cancel()); });
        m_row->addWidget(giveUp);
        auto *stop = new DestructiveButton(QStringLiteral("说完了"), this);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setSymbol(QStringLiteral("stop.fill"));
        stop->setMinimumWidth(100);
        new AppShortcut(stop, m_app, &ShortcutConfig::record, true, false);
        connect(stop, &QPushButton::clicked, this, [this] { detach(m_session->stop()); });
        m_row->addWidget(stop);
        m_row->addStretch(1);
        // Started after m_clock is set. The direct tickClock() call fills the label, which would
        // otherwise be blank for the first 500 ms.
        m_clockTimer.start();
        tickClock();
        break;
    }
    case DiarySession::Phase::done: {
        m_row->setSpacing(6);
        m_row->addStretch(1);
        // Its key follows the record in refresh(): the record of a take
        // arrives and changes without the row being rebuilt.
        m_history = new ArticleHistoryButton(m_app, ModuleKind::diary, QString(), this);
        m_row->addWidget(m_history);
        auto *retranscribe =
            diaryButton(QStringLiteral("重新转录"), QStringLiteral("waveform"), QStringLiteral("retranscribe"), this);
        connect(retranscribe, &QPushButton::clicked, this, [this] { detach(m_session->retranscribe()); });
        m_row->addWidget(retranscribe);
        auto *rescore =
            diaryButton(QStringLiteral("重新评价"), QStringLiteral("arrow.clockwise"), QStringLiteral("score"), this);
        connect(rescore, &QPushButton::clicked, this, [this] { detach(m_session->score()); });
        m_row->addWidget(rescore);
        // Created without text, like the polish button below: refresh() chooses between the
        // first-time and the repeat wording.
        m_analyze = diaryButton(QString(), QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("analyze"), this);
        connect(m_analyze, &QPushButton::clicked, this, [this] { detach(m_session->analyze()); });
        m_row->addWidget(m_analyze);
        m_polish = diaryButton(QString(), QStringLiteral("wand.and.stars"), QStringLiteral("polish"), this);
        connect(m_polish, &QPushButton::clicked, this, [this] { detach(m_session->polish()); });
        m_row->addWidget(m_polish);
        auto *retry = diaryButton(QStringLiteral("再口述一次"), QStringLiteral("mic"), QStringLiteral("retry"), this);
        connect(retry, &QPushButton::clicked, this, [this] { detach(m_session->retry()); });
        m_row->addWidget(retry);
        auto *next = diaryButton(newPieceLabel(mode), QString(), QStringLiteral("startNew"), this);
        connect(next, &QPushButton::clicked, this, [this] { m_session->startNew(); });
        m_row->addWidget(next);
        m_row->addStretch(1);
        break;
    }
    case DiarySession::Phase::preparing:
    case DiarySession::Phase::scoring: break;
    }
    // Runs last because it acts on the pointers set above.
    refresh();
}

// Creates nothing and can be called at any time: each part is skipped when its control is not in
// the row.
void DiaryControlBar::refresh()
{
    if (m_start)
        m_start->setEnabled(m_session->canStart());
    // The button and the spinner are made together, so one test covers both.
    if (m_refresh) {
        m_refresh->setEnabled(!m_topics.isRefreshing());
        m_refreshSpinner->setVisible(m_topics.isRefreshing());
    }
    if (m_analyze)
        m_analyze->setText(m_session->report() ? QStringLiteral("重新分析") : QStringLiteral("分析报告"));
    if (m_polish)
        m_polish->setText(m_session->polished() ? QStringLiteral("重新润色") : QStringLiteral("全文润色"));
    if (m_history) {
        // No record, or a record with nothing to compare it by: an empty key,
        // which keeps the button hidden.
        const auto &entry = m_session->entry();
        m_history->setArticleKey(entry ? entry->meta.diaryCompareKey().value_or(QString()) : QString());
    }
    // Disabling the bar disables all its children in one step. Limited to the done phase, so give
    // up and stop still work if the session is busy during a recording.
    if (m_session->phase() == DiarySession::Phase::done)
        setEnabled(!m_session->isBusy());
}

// Called by the timer, by a StartedAt notice and once when the recording row is built.
void DiaryControlBar::tickClock()
{
    if (!m_clock)
        return;
    const qint64 elapsed = elapsedSeconds(m_session->startedAt(), QDateTime::currentDateTimeUtc());
    const int target = m_session->targetSeconds();
    m_clock->setText(clockText(elapsed, target));
    // The target second itself counts as reached: with a target of 180, 179 keeps the secondary
    // colour and 180 takes the excellent one.
    const bool reached = elapsed >= target;
    m_clock->setProperty("reachedTarget", reached);
    // The colours are resolved against the bar's palette, not the clock's, whose text role this
    // call has itself altered. Doing so on each tick also picks up a changed theme.
    setTextColour(m_clock, reached ? ScorePalette::excellent.in(palette()) : Theme::color(Tone::secondary, palette()));
}

} // namespace lark
