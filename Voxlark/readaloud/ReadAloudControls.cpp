/*
 * Builds the bar as a stack of rows and brings one to the front according to the session's phase.
 * The constructor makes the rows before it observes the session. After that a click calls the
 * session, the session reports a changed field to onSession, and onSession updates what depends on
 * that field, in many cases ending in refresh, which picks the row. Since refresh reads
 * m_nextCandidate, refreshNext has to run before it. The clock also moves on a timer: it adds a
 * monotonic count to an offset taken once from the wall clock.
 */
#include "readaloud/ReadAloudControls.h"

#include "audio/AudioPlayback.h"
#include "config/NewsSource.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "sessions/Detach.h"
#include "sessions/ReadAloudSession.h"
#include "shortcuts/AppShortcut.h"
#include "state/AppState.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/ClockText.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/ProminentButton.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>

namespace lark {

namespace {

QPushButton *plainButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// Installs a layout on the row and opens it with a stretch. The caller must add a matching stretch
// after its last widget, or the widgets end up pushed to the right instead of centred.
QHBoxLayout *centredRow(QWidget *row, int spacing)
{
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    h->addStretch(1);
    return h;
}

} // namespace

void ReadAloudControls::buildReadyRow()
{
    m_ready = new QWidget(m_rows);
    QHBoxLayout *ready = centredRow(m_ready, 8);
    QPushButton *change = plainButton(QStringLiteral("换一段"), QStringLiteral("readAloudChange"), m_ready);
    connect(change, &QPushButton::clicked, this, [this] { m_session->backToChoosing(); });
    ready->addWidget(change);
    m_readyHistory = new ArticleHistoryButton(m_app, ModuleKind::readAloud, QString(), m_ready);
    m_readyHistory->setObjectName(QStringLiteral("readAloudHistory"));
    ready->addWidget(m_readyHistory);
    auto *recite = plainButton(QStringLiteral("开始背诵"), QStringLiteral("readAloudRecite"), m_ready);
    recite->setIcon(Icons::icon(QStringLiteral("brain.head.profile")));
    recite->setMinimumWidth(120);
    recite->setMinimumHeight(32);
    connect(recite, &QPushButton::clicked, this, [this] { startTake(true); });
    ready->addWidget(recite);
    auto *startRead = new ProminentButton(QStringLiteral("开始朗读"), m_ready);
    startRead->setSymbol(QStringLiteral("mic.fill"));
    m_startRead = startRead;
    m_startRead->setObjectName(QStringLiteral("readAloudStart"));
    m_startRead->setMinimumWidth(120);
    m_startRead->setMinimumHeight(32);
    connect(m_startRead, &QPushButton::clicked, this, [this] { startTake(false); });
    ready->addWidget(m_startRead);
    ready->addStretch(1);
    // Space starts a take only while the sample is silent; while it plays,
    // the key belongs to the sample's player. The key starts a reading, or a
    // recitation again when the last take begun was one (cancelled, or
    // refused): one of the two buttons carries it at a time.
    m_startShortcut = new AppShortcut(m_startRead, m_app, &ShortcutConfig::record, false);
    m_reciteShortcut = new AppShortcut(recite, m_app, &ShortcutConfig::record, false);
    // Reads both shortcuts, so it can run only once the second one exists. m_sample and m_session
    // are already set by the constructor's initialiser list.
    refreshStartKeys();
    m_rows->addWidget(m_ready);
}

void ReadAloudControls::buildProgressRow()
{
    // preparing and scoring
    m_progress = new QWidget(m_rows);
    QHBoxLayout *progress = centredRow(m_progress, 8);
    auto *bar = new QProgressBar(m_progress);
    // An equal minimum and maximum of 0 makes Qt draw a busy indicator, so no percentage has to be
    // supplied.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    progress->addWidget(bar);
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("readAloudProgress"));
    m_progressText->setTextFormat(Qt::PlainText);
    progress->addWidget(m_progressText);
    progress->addStretch(1);
    m_rows->addWidget(m_progress);
}

void ReadAloudControls::buildRecordingRow()
{
    m_recording = new QWidget(m_rows);
    QHBoxLayout *recording = centredRow(m_recording, 16);
    m_clock = new InkLabel(QStringLiteral("0:00"), m_recording);
    m_clock->setWordWrap(true);
    m_clock->setObjectName(QStringLiteral("readAloudClock"));
    m_clock->setInk({Tone::secondary});
    m_clock->setWordWrap(false);
    QFont clockFont = Theme::monoFont(15);
    m_clock->setFont(clockFont);
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Equal-width digits: the mono face, and room for a long take.
    m_clock->setMinimumWidth(QFontMetrics(clockFont).horizontalAdvance(QStringLiteral("88:88")));
    recording->addWidget(m_clock);
    m_meter = new AudioVisualizer(m_recording);
    m_meter->setObjectName(QStringLiteral("readAloudMeter"));
    m_meter->setBarCount(24);
    // The meter stays active from the start; what moves it is setLevel, called from onSession for
    // each reported level and from refresh when the recording row comes up.
    m_meter->setActive(true);
    m_meter->setTint(ScorePalette::record());
    m_meter->setFixedSize(160, 32);
    recording->addWidget(m_meter);
    QPushButton *giveUp = plainButton(QStringLiteral("放弃"), QStringLiteral("readAloudCancel"), m_recording);
    // The handler changes nothing in the bar itself: the row is replaced when the session reports
    // its new phase to onSession. Stop works the same way.
    connect(giveUp, &QPushButton::clicked, this, [this] { detach(m_session->cancel()); });
    recording->addWidget(giveUp);
    m_cancelShortcut = new AppShortcut(giveUp, m_app, &ShortcutConfig::cancel);
    auto *stop = new DestructiveButton(QStringLiteral("读完了"), m_recording);
    stop->setSymbol(QStringLiteral("stop.fill"));
    m_stop = stop;
    m_stop->setObjectName(QStringLiteral("readAloudStop"));
    m_stop->setMinimumWidth(100);
    m_stop->setMinimumHeight(32);
    connect(m_stop, &QPushButton::clicked, this, [this] { detach(m_session->stop()); });
    recording->addWidget(m_stop);
    // Bound to the same configured key as the two shortcuts of the ready row, so one key both
    // begins a take and ends it.
    m_stopShortcut = new AppShortcut(m_stop, m_app, &ShortcutConfig::record);
    recording->addStretch(1);
    m_rows->addWidget(m_recording);
}

void ReadAloudControls::buildDoneRow()
{
    m_done = new QWidget(m_rows);
    QHBoxLayout *done = centredRow(m_done, 8);
    QPushButton *again = plainButton(QStringLiteral("再读一次"), QStringLiteral("readAloudAgain"), m_done);
    connect(again, &QPushButton::clicked, this, [this] { m_session->readAgain(); });
    done->addWidget(again);
    QPushButton *other = plainButton(QStringLiteral("换一段"), QStringLiteral("readAloudDoneChange"), m_done);
    connect(other, &QPushButton::clicked, this, [this] { m_session->backToChoosing(); });
    done->addWidget(other);
    m_next = plainButton(QStringLiteral("下一段"), QStringLiteral("readAloudNext"), m_done);
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (!m_nextCandidate)
            return;
        // A copy, because stopping the player and selecting can make the session report changes,
        // and refreshNext then assigns m_nextCandidate anew. Working on the member itself would
        // let the passage change or vanish while it is being selected.
        const PassageCandidate next = *m_nextCandidate;
        // The recording's player disappears with this row; left playing it
        // would go on out of reach and into the next take's microphone.
        m_session->playback().stop();
        m_session->select(next);
    });
    done->addWidget(m_next);
    // Made without a key, like its twin in the ready row. refreshHistoryKey fills in both, so
    // neither row may be missing when it first runs.
    m_doneHistory = new ArticleHistoryButton(m_app, ModuleKind::readAloud, QString(), m_done);
    m_doneHistory->setObjectName(QStringLiteral("readAloudDoneHistory"));
    done->addWidget(m_doneHistory);
    auto *retell = new ProminentButton(QStringLiteral("继续复述"), m_done);
    retell->setObjectName(QStringLiteral("readAloudRetell"));
    connect(retell, &QPushButton::clicked, this, [this] { m_session->continueToRetell(); });
    done->addWidget(retell);
    done->addStretch(1);
    m_rows->addWidget(m_done);
}

ReadAloudControls::ReadAloudControls(AppState &app, std::shared_ptr<ReadAloudSession> session, AudioPlayback &sample,
                                     QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_sample(sample)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_rows = new QStackedWidget(this);
    outer->addWidget(m_rows);

    // The blank row for idle, loading and choosing. Being the first page added, it is also the one
    // the stack shows until refresh chooses.
    m_empty = new QWidget(m_rows);
    m_rows->addWidget(m_empty);

    buildReadyRow();
    buildProgressRow();
    buildRecordingRow();
    buildDoneRow();

    m_clockTimer.setInterval(500);
    connect(&m_clockTimer, &QTimer::timeout, this, &ReadAloudControls::tick);
    observe(m_session.get(), this, &ReadAloudControls::onSession);
    // The sample is played from outside this bar, so its start and end have to be watched for the
    // start keys to be released and taken back.
    connect(&m_sample, &AudioPlayback::isPlayingChanged, this, [this] { refreshStartKeys(); });
    if (m_session->phase() == ReadAloudSession::Phase::recording)
        restartClock();
    // A page made anew over a finished take asks again: the banks may have
    // changed while another page was shown.
    if (m_session->phase() == ReadAloudSession::Phase::done)
        detach(m_session->refreshNextBankCandidate());
    // The session reports only later changes, so the present state is read once here. refreshNext
    // goes before refresh, which decides from m_nextCandidate whether the next button shows.
    refreshNext();
    refreshHistoryKey();
    refresh();
}

QString ReadAloudControls::elapsed(qint64 milliseconds)
{
    return ClockText::format(milliseconds / 1000);
}

qint64 ReadAloudControls::elapsedMilliseconds() const
{
    // Not valid means that no start time is known yet, and the clock then stands at 0 rather than
    // counting from an arbitrary moment.
    if (!m_monotonic.isValid())
        return 0;
    return m_offsetMs + m_monotonic.elapsed();
}

void ReadAloudControls::tick()
{
    m_clock->setFullText(elapsed(elapsedMilliseconds()));
}

void ReadAloudControls::restartClock()
{
    const std::optional<QDateTime> &started = m_session->startedAt();
    // Without a start time the monotonic clock is invalidated too. Otherwise the count of an
    // earlier take would run on into the next one.
    if (!started) {
        m_monotonic.invalidate();
        m_offsetMs = 0;
        return;
    }
    // The wall clock says only how long the take had run when this bar first
    // saw it (a page shown during a take); from then on a monotonic clock
    // counts, so a clock stepped back never shows a negative time.
    m_offsetMs = qMax<qint64>(0, started->msecsTo(m_app.now()));
    // For example, a page opened 12 s into a take stores an offset of 12000. When 3400 ms have
    // passed on the monotonic clock, elapsedMilliseconds gives 15400, and elapsed divides that
    // down to 15 whole seconds.
    m_monotonic.start();
}

// Each field leads to the least work that keeps the bar right. The switch names the ignored fields
// as well and has no default, so a compiler that warns about unhandled enumerators can point here
// when a field is added.
void ReadAloudControls::onSession(ReadAloudSession::Field field)
{
    switch (field) {
    case ReadAloudSession::Field::Phase:
        // Asked before refresh, so that the done row comes up with a next button matching the
        // candidate known at that moment. A candidate found later arrives as NextBank.
        if (m_session->phase() == ReadAloudSession::Phase::done)
            refreshNext();
        refresh();
        break;
    case ReadAloudSession::Field::StartedAt:
        // Restarting takes the offset afresh, and the tick after it redraws at once instead of up
        // to half a second later.
        restartClock();
        tick();
        break;
    case ReadAloudSession::Field::Recite:
    case ReadAloudSession::Field::ScoringHint: refresh(); break;
    case ReadAloudSession::Field::Selected:
        // Another passage changes both the candidate and the history key. Outside the done phase
        // refreshNext clears the candidate, so one belonging to the previous passage is not kept.
        refreshNext();
        refreshHistoryKey();
        refresh();
        break;
    case ReadAloudSession::Field::NextBank:
        refreshNext();
        refresh();
        break;
    // Goes straight to the meter, without a refresh: levels may come often, and refresh would set
    // the row and its size policies again each time.
    case ReadAloudSession::Field::Level: m_meter->setLevel(m_session->level()); break;
    case ReadAloudSession::Field::Candidates:
    case ReadAloudSession::Field::NewsErrors:
    case ReadAloudSession::Field::NewsFeed:
    case ReadAloudSession::Field::Chars:
    case ReadAloudSession::Field::Result:
    case ReadAloudSession::Field::Entry:
    case ReadAloudSession::Field::Message:
    case ReadAloudSession::Field::AlignOverride: break;
    }
}

void ReadAloudControls::refreshNext()
{
    // The session looks the next text up in the background; until it is in,
    // none is offered.
    m_nextCandidate =
        m_session->phase() == ReadAloudSession::Phase::done ? m_session->nextBankCandidate() : std::nullopt;
}

void ReadAloudControls::refreshHistoryKey()
{
    // The key the history files the attempts under, so the button counts the
    // takes on this very text; the buttons rescan only when it changes.
    const std::optional<PassageCandidate> &selected = m_session->selected();
    const QString key = selected ? NewsSource::articleKey(selected->item.link, selected->passage) : QString();
    m_readyHistory->setArticleKey(key);
    m_doneHistory->setArticleKey(key);
}

// Three cases: while the sample plays both keys are off; when it is silent and recite() is false
// the reading key is on; when it is silent and recite() is true the reciting key is on. It must
// run again whenever either input changes, hence the calls from refresh and from the sample's
// isPlayingChanged.
void ReadAloudControls::refreshStartKeys()
{
    const bool free = !m_sample.isPlaying();
    const bool reciting = m_session->recite();
    m_startShortcut->setEnabled(free && !reciting);
    m_reciteShortcut->setEnabled(free && reciting);
}

// Sets the whole bar from the session's present state, so it may be called repeatedly and for any
// field. Texts and visibility inside a row are set before the row is brought to the front.
void ReadAloudControls::refresh()
{
    refreshStartKeys();
    const ReadAloudSession::Phase phase = m_session->phase();
    QWidget *row = m_empty;
    switch (phase) {
    case ReadAloudSession::Phase::idle:
    case ReadAloudSession::Phase::loading:
    case ReadAloudSession::Phase::choosing: break;
    case ReadAloudSession::Phase::ready: row = m_ready; break;
    case ReadAloudSession::Phase::preparing:
        m_progressText->setText(QStringLiteral("正在加载模型…"));
        row = m_progress;
        break;
    case ReadAloudSession::Phase::recording:
        // One button serves both kinds of take, so its text is set on each pass; a change of
        // Recite also leads here.
        m_stop->setText(m_session->recite() ? QStringLiteral("背完了") : QStringLiteral("读完了"));
        m_meter->setLevel(m_session->level());
        row = m_recording;
        break;
    case ReadAloudSession::Phase::scoring:
        m_progressText->setText(m_session->scoringHint());
        row = m_progress;
        break;
    case ReadAloudSession::Phase::done:
        // With no candidate the button is hidden and the row closes up around the gap. When the
        // lookup ends during done, NextBank leads through refreshNext back to this line and the
        // button appears.
        m_next->setVisible(m_nextCandidate.has_value());
        row = m_done;
        break;
    }
    m_rows->setCurrentWidget(row);
    // The stack takes the height of its tallest page otherwise.
    for (int i = 0; i < m_rows->count(); ++i)
        m_rows->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         m_rows->widget(i) == row ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_rows->adjustSize();
    if (phase == ReadAloudSession::Phase::recording) {
        // Covers a recording phase reported before any start time was taken. A clock already
        // running is left alone, since a restart would measure its offset again.
        if (!m_monotonic.isValid())
            restartClock();
        tick();
        m_clockTimer.start();
    } else {
        // Only the redrawing ends here. The monotonic clock is left as it is and is reset by
        // restartClock.
        m_clockTimer.stop();
    }
}

void ReadAloudControls::startTake(bool recite)
{
    // Synchronously first, so the sample never plays into the recording.
    m_sample.stop();
    detach(m_session->start(recite));
}

// Gives the texts in the order a reader sees them, by horizontal position once the row is on
// screen and by layout order before that.
QStringList ReadAloudControls::visibleButtons() const
{
    QStringList out;
    QWidget *row = m_rows->currentWidget();
    QList<QPushButton *> buttons = row->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->geometry().x() < b->geometry().x(); });
    // Geometry is not laid out before the bar is shown: keep layout order then.
    if (!row->isVisible()) {
        // The sorted list is dropped and collected again from the layout. Stretches have no
        // widget, so the cast gives null for them and they are skipped.
        buttons.clear();
        auto *layout = row->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (auto *b = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
                buttons.append(b);
    }
    // isHidden is true only for a button hidden explicitly, so buttons are still listed when the
    // bar as a whole has not been shown. A next button without a candidate is left out.
    for (QPushButton *b : buttons)
        if (!b->isHidden())
            out.append(b->text());
    return out;
}

QPushButton *ReadAloudControls::button(const QString &objectName) const
{
    // Searches all rows, not just the current one, and gives null when no button has that name.
    return findChild<QPushButton *>(objectName);
}

QString ReadAloudControls::clockText() const
{
    return m_clock->fullText();
}

QString ReadAloudControls::progressText() const
{
    return m_progressText->text();
}

} // namespace lark
