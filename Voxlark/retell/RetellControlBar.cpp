/*
 * Builds the row of controls that fits the session's phase and keeps it in step with session,
 * guide and page signals. A change of phase, mode, source or entry throws the row away and builds
 * it again through rebuild; lesser changes go to refreshEnabled, tick or the level meter and alter
 * the widgets in place. Presses go back to the session, guide loader or page, whose notifications
 * then update the row. Pointers to the clock, meter, shortcut and history button belong to the
 * current row, so they are null when that row has no such widget.
 */
#include "retell/RetellControlBar.h"

#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "retell/ProgressLine.h"
#include "retell/RetellFormat.h"
#include "retell/RetellLabels.h"
#include "retell/RetellView.h"
#include "sessions/Detach.h"
#include "sessions/RetellSession.h"
#include "shortcuts/AppShortcut.h"
#include "state/AppState.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/BusySpinner.h"
#include "widgets/Icons.h"
#include "widgets/ProminentButton.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

namespace lark {

RetellControlBar::RetellControlBar(AppState &app, std::shared_ptr<RetellSession> session, RetellView &page,
                                   QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_page(page), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    // Elapsed time is cut to whole seconds, so two ticks a second keep the clock about half a
    // second behind at worst. The timer runs only during recording.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(QDateTime::currentDateTimeUtc()); });
    // The fields fall into groups by cost: those that change which widgets exist rebuild the row,
    // the others adjust it. Ignored fields are listed rather than left to a default, so compiler
    // switch warnings can point out a newly added field.
    observe(m_session.get(), this, [this](RetellSession::Field field) {
        switch (field) {
        case RetellSession::Field::Phase:
        case RetellSession::Field::Mode:
        case RetellSession::Field::Source:
        case RetellSession::Field::Entry: rebuild(); break;
        // Levels go straight to the existing meter, since a rebuild would replace the clock and
        // buttons in the middle of a recording. Outside recording the meter is null and the level
        // is dropped.
        case RetellSession::Field::Level:
            if (m_meter)
                m_meter->setLevel(m_session->level());
            break;
        // Refreshes the clock at once instead of leaving the old start time on show until the next
        // timer tick.
        case RetellSession::Field::StartedAt: tick(QDateTime::currentDateTimeUtc()); break;
        case RetellSession::Field::Transcript:
        case RetellSession::Field::IsReporting:
        case RetellSession::Field::Report:
        case RetellSession::Field::BriefReport: refreshEnabled(); break;
        case RetellSession::Field::Recent:
        case RetellSession::Field::News:
        case RetellSession::Field::NewsLoading:
        case RetellSession::Field::NewsErrors:
        case RetellSession::Field::NewsFeed:
        case RetellSession::Field::LiveText:
        case RetellSession::Field::Metrics:
        case RetellSession::Field::Evaluation:
        case RetellSession::Field::ReportDraft:
        case RetellSession::Field::Message: break;
        }
    });
    observe(&m_session->guideLoader(), this, [this](RetellGuideLoader::Field field) {
        switch (field) {
        case RetellGuideLoader::Field::Guide:
            // Having a guide decides whether the regenerate button exists, and only the ready row
            // has that button. In other phases the row does not depend on the guide, so it is left
            // alone.
            if (m_session->phase() == RetellSession::Phase::ready)
                rebuild();
            break;
        case RetellGuideLoader::Field::GuideLoading: refreshEnabled(); break;
        case RetellGuideLoader::Field::GuideError:
        case RetellGuideLoader::Field::GuideRetry:
        case RetellGuideLoader::Field::GuideFailed:
        case RetellGuideLoader::Field::Examples:
        case RetellGuideLoader::Field::ExampleLoading:
        case RetellGuideLoader::Field::ExampleError:
        case RetellGuideLoader::Field::ExampleStructure: break;
        }
    });
    // Updates the toggle from the page's state rather than from the click, so a change made
    // elsewhere on the page shows here too. Rows without the toggle return null from the lookup
    // and are skipped.
    connect(&page, &RetellView::showSourceChanged, this, [this] {
        if (auto *toggle = button(QStringLiteral("retellSourceToggle"))) {
            const bool shown = m_page.showSource();
            toggle->setText(shown ? QStringLiteral("隐藏原文") : QStringLiteral("查看原文"));
            toggle->setIcon(Icons::icon(shown ? QStringLiteral("eye.slash") : QStringLiteral("eye")));
        }
    });
    // While the sample plays, the record shortcut is off in the ready phase. The phase test
    // matters because the same pointer refers to the stop shortcut during recording, which must
    // stay enabled.
    connect(&page.sample(), &AudioPlayback::isPlayingChanged, this, [this](bool playing) {
        if (m_recordShortcut && m_session->phase() == RetellSession::Phase::ready)
            m_recordShortcut->setEnabled(!playing);
    });
    rebuild();
}

QPushButton *RetellControlBar::addButton(const QString &name, const QString &text, const QString &symbol)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    if (!symbol.isEmpty())
        b->setIcon(Icons::icon(symbol));
    m_row->addWidget(b);
    return b;
}

void RetellControlBar::addSourceToggle()
{
    const bool shown = m_page.showSource();
    QPushButton *toggle =
        addButton(QStringLiteral("retellSourceToggle"), shown ? QStringLiteral("隐藏原文") : QStringLiteral("查看原文"),
                  shown ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    // The press only flips the page's flag; the label and icon change later through the
    // showSourceChanged connection made in the constructor.
    connect(toggle, &QPushButton::clicked, this, [this] { m_page.setShowSource(!m_page.showSource()); });
}

void RetellControlBar::addHistoryButton()
{
    // The row is rebuilt whenever the source changes, so the key made here
    // always belongs to the passage on show.
    const auto &source = m_session->source();
    // Without a source there is no article key to build from, so m_history keeps the null that
    // rebuild gave it.
    if (!source)
        return;
    m_history = new ArticleHistoryButton(m_app, ModuleKind::retell, source->source.articleKey(), this);
    m_row->addWidget(m_history);
}

// Replaces the whole row for the current phase. The order matters: stop the timer, forget pointers
// into the old row, clear it, add the new widgets, then set their enabled states.
void RetellControlBar::rebuild()
{
    m_timer.stop();
    // Cleared before the widgets go, so that tick, level updates and the playback handler find
    // null rather than a widget from the old row.
    m_clock = nullptr;
    m_meter = nullptr;
    m_recordShortcut = nullptr;
    m_history = nullptr;
    clearLayout(m_row);
    const RetellSession::Phase phase = m_session->phase();
    const RetellMode mode = m_session->mode();
    setVisible(phase != RetellSession::Phase::choosing && phase != RetellSession::Phase::scoring);
    m_row->setSpacing(phase == RetellSession::Phase::recording ? 16 : 8);
    // This stretch and the matching one after the switch centre the controls whatever their
    // number.
    m_row->addStretch(1);
    switch (phase) {
    case RetellSession::Phase::choosing:
    case RetellSession::Phase::scoring: break;
    case RetellSession::Phase::preparing: m_row->addWidget(progressLine(QStringLiteral("正在加载模型…"), this)); break;
    case RetellSession::Phase::ready: {
        if (mode != RetellMode::guided)
            addSourceToggle();
        QPushButton *change = addButton(QStringLiteral("retellReadyChange"), QStringLiteral("换一篇"));
        connect(change, &QPushButton::clicked, this, [this] { m_session->backToChoosing(); });
        addHistoryButton();
        // Both conditions are needed: there is nothing to regenerate until a guide exists, and the
        // other modes do not offer one here.
        if (mode == RetellMode::guided && m_session->guideLoader().guide()) {
            QPushButton *regen = addButton(QStringLiteral("retellReadyRegenerateGuide"), QStringLiteral("重新分析"),
                                           QStringLiteral("arrow.clockwise"));
            regen->setToolTip(QStringLiteral("对这一篇重新生成思路整理（换了 LLM 模型后可以试试）"));
            connect(regen, &QPushButton::clicked, this, [this] { detach(m_session->guideLoader().loadGuide(true)); });
        }
        auto *start = new ProminentButton(QStringLiteral("开始复述"), this);
        start->setObjectName(QStringLiteral("retellReadyStart"));
        start->setSymbol(QStringLiteral("mic.fill"));
        start->setMinimumWidth(120);
        m_row->addWidget(start);
        connect(start, &QPushButton::clicked, this, [this] {
            // Playback is stopped before the session starts, so the sample is not still sounding
            // as recording begins. The start button itself stays usable during playback, unlike
            // its shortcut.
            m_page.sample().stop();
            detach(m_session->start());
        });
        // Starts out disabled if the sample is already playing, because a rebuild can happen
        // mid-playback when no isPlayingChanged signal is due. The same configured record key is
        // tied to the stop button in the recording phase.
        m_recordShortcut = new AppShortcut(start, m_app, &ShortcutConfig::record, !m_page.sample().isPlaying(), false);
        break;
    }
    case RetellSession::Phase::recording: {
        addSourceToggle();
        m_clock = new InkLabel(QStringLiteral("0:00"), bodyFont(), {Tone::secondary}, this);
        m_clock->setObjectName(QStringLiteral("retellRecordingClock"));
        // Reserves room for three-digit minutes, so going from 9:59 to 10:00 does not shift the
        // centred row.
        m_clock->setMinimumWidth(QFontMetrics(m_clock->font()).horizontalAdvance(QStringLiteral("888:88")));
        m_row->addWidget(m_clock);
        m_meter = new AudioVisualizer(this);
        m_meter->setActive(true);
        m_meter->setBarCount(24);
        m_meter->setTint(ScorePalette::record());
        m_meter->setLevel(m_session->level());
        m_meter->setFixedSize(160, 32);
        m_row->addWidget(m_meter);
        QPushButton *cancel = addButton(QStringLiteral("retellRecordingCancel"), QStringLiteral("放弃"));
        connect(cancel, &QPushButton::clicked, this, [this] { detach(m_session->cancel()); });
        // No pointer is kept, since nothing switches this shortcut on or off later.
        new AppShortcut(cancel, m_app, &ShortcutConfig::cancel, true, false);
        auto *stop = new DestructiveButton(QStringLiteral("说完了"), this);
        stop->setObjectName(QStringLiteral("retellRecordingStop"));
        stop->setSymbol(QStringLiteral("stop.fill"));
        stop->setMinimumWidth(100);
        m_row->addWidget(stop);
        connect(stop, &QPushButton::clicked, this, [this] { detach(m_session->stop()); });
        m_recordShortcut = new AppShortcut(stop, m_app, &ShortcutConfig::record, true, false);
        // Replaces the placeholder time before the first timer interval has passed, which matters
        // if the row is rebuilt partway through a recording.
        tick(QDateTime::currentDateTimeUtc());
        m_timer.start();
        break;
    }
    case RetellSession::Phase::done: {
        QPushButton *again = addButton(QStringLiteral("retellDoneRetranscribe"), QStringLiteral("重新识别"));
        again->setToolTip(QStringLiteral("用保存的录音和当前选用的 ASR 模型重新识别"));
        connect(again, &QPushButton::clicked, this, [this] { detach(m_session->retranscribe()); });
        QPushButton *rescore = addButton(QStringLiteral("retellDoneRescore"), QStringLiteral("重新打分"));
        connect(rescore, &QPushButton::clicked, this, [this] { detach(m_session->score()); });
        QPushButton *report = addButton(QStringLiteral("retellDoneReport"), QStringLiteral("分析报告"),
                                        QStringLiteral("chart.bar.doc.horizontal"));
        connect(report, &QPushButton::clicked, this, [this] { detach(m_session->analyze()); });
        QPushButton *retell = addButton(QStringLiteral("retellDoneAgain"), QStringLiteral("再复述一次"));
        connect(retell, &QPushButton::clicked, this, [this] {
            // Copies the source first, so the argument to begin stays intact even if the session
            // replaces its own source during the call.
            if (const auto source = m_session->source())
                m_session->begin(*source);
        });
        QPushButton *change = addButton(QStringLiteral("retellDoneChange"), QStringLiteral("换一篇"));
        connect(change, &QPushButton::clicked, this, [this] { m_session->backToChoosing(); });
        addHistoryButton();
        const auto &entry = m_session->entry();
        // The disk is checked once per build of the done row and the answer is reused by
        // refreshEnabled. A new entry triggers a rebuild and so a new check; no entry counts as no
        // recording.
        m_recordingAvailable = entry && QFileInfo::exists(entry->audioURL());
        break;
    }
    }
    m_row->addStretch(1);
    // Must come after the buttons are added, because refreshEnabled finds them by name in the row
    // and new buttons start out enabled.
    refreshEnabled();
}

// Can run in any phase: buttons missing from the current row are looked up as null and skipped.
// While a report is being made, the retranscribe, rescore and report buttons are all disabled;
// rescoring also needs a transcript that is not empty.
void RetellControlBar::refreshEnabled()
{
    if (auto *regen = button(QStringLiteral("retellReadyRegenerateGuide")))
        regen->setEnabled(!m_session->guideLoader().guideLoading());
    const bool reporting = m_session->isReporting();
    if (auto *b = button(QStringLiteral("retellDoneRetranscribe")))
        b->setEnabled(!reporting && m_recordingAvailable);
    if (auto *b = button(QStringLiteral("retellDoneRescore")))
        b->setEnabled(!reporting && !m_session->transcript().isEmpty());
    if (auto *b = button(QStringLiteral("retellDoneReport"))) {
        b->setEnabled(!reporting);
        // Either kind of report is enough to change the label from a first analysis to a repeated
        // one.
        const bool present = m_session->report() || m_session->briefReport();
        b->setText(present ? QStringLiteral("重新分析") : QStringLiteral("分析报告"));
    }
}

void RetellControlBar::tick(const QDateTime &now)
{
    if (m_clock)
        m_clock->setText(retellFormat::elapsed(m_session->startedAt(), now));
}

QPushButton *RetellControlBar::button(const QString &objectName) const
{
    // Searches the current layout rather than the child widgets, so the answer reflects the row on
    // show. Stretch items have no widget; qobject_cast turns that null into null and the loop
    // moves on.
    for (int i = 0; i < m_row->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_row->itemAt(i)->widget()); b && b->objectName() == objectName)
            return b;
    return nullptr;
}

QStringList RetellControlBar::buttonTexts() const
{
    QStringList out;
    for (int i = 0; i < m_row->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_row->itemAt(i)->widget()))
            out << b->text();
    return out;
}

} // namespace lark
