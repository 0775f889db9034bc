/*
 * Lays out the reading page from top to bottom: the sample's player, the title, the passage, the
 * score, the legends, the control bar and the player of the recording. Session fields arrive in
 * onSession and are passed to the update method for the part they affect; a change of phase
 * updates all parts. The passage has two widgets, of which one shows at a time, chosen by
 * passageKind. Two separate playbacks are in use, the page's sample and the session's recording,
 * and updateSpaceKeys passes the space key between them.
 */
#include "readaloud/ReadAloudReader.h"

#include "audio/AudioPlayback.h"
#include "readaloud/PassageLegend.h"
#include "readaloud/PassageView.h"
#include "readaloud/ReadAloudControls.h"
#include "readaloud/ScoreSummary.h"
#include "sessions/ReadAloudSession.h"
#include "state/AppState.h"
#include "widgets/InkLabel.h"
#include "widgets/PassageColoring.h"
#include "widgets/PlayerBar.h"
#include "widgets/SamplePlayer.h"
#include "widgets/ScoredPassage.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

namespace {

QFrame *hairlineDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

constexpr int readingWidth = 760;
constexpr int readingInset = 24;

} // namespace

void ReadAloudReader::buildPassage(QWidget *body, QVBoxLayout *column)
{
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("readAloudPassageScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *scrolled = new QWidget(m_scroll);
    auto *centre = new QHBoxLayout(scrolled);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    m_column = new QWidget(scrolled);
    // The limit includes the insets on both sides, 760 + 2 * 24 = 808, so the text itself gets at
    // most 760.
    m_column->setMaximumWidth(readingWidth + 2 * readingInset);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *passage = new QVBoxLayout(m_column);
    passage->setContentsMargins(readingInset, 8, readingInset, 0);
    passage->setSpacing(0);
    // Both passage widgets sit in the same column. updatePassage shows one and hides the other, so
    // they never take up room together.
    m_text = new PassageView(m_column);
    m_text->setObjectName(QStringLiteral("readAloudPassageText"));
    passage->addWidget(m_text);
    m_scored = new ScoredPassage(m_column);
    m_scored->setObjectName(QStringLiteral("readAloudScoredPassage"));
    // The phase is checked because this widget also shows the passage with pinyin before and
    // during a take, when there is no finished recording to play from.
    connect(m_scored, &ScoredPassage::characterTapped, this, [this](qsizetype index) {
        if (m_session->phase() == ReadAloudSession::Phase::done)
            playCharacter(index);
    });
    passage->addWidget(m_scored);
    passage->addStretch(1);
    // The large stretch factor gives the column nearly all the width until it reaches its maximum;
    // the rest is then split between the two sides. In a view 1208 wide the column takes 808 and
    // 200 is left on each side.
    centre->addWidget(m_column, 100);
    centre->addStretch(1);
    m_scroll->setWidget(scrolled);
    column->addWidget(m_scroll, 1);
}

void ReadAloudReader::buildRecordingRow(QVBoxLayout *layout)
{
    m_recordingRow = new QWidget(this);
    m_recordingRow->setObjectName(QStringLiteral("readAloudRecordingRow"));
    auto *recording = new QVBoxLayout(m_recordingRow);
    recording->setContentsMargins(0, 0, 0, 0);
    recording->setSpacing(0);
    recording->addWidget(hairlineDivider(m_recordingRow));
    // Starts with an empty address; updateRecording supplies the file once the take has an entry.
    m_recordingBar = new PlayerBar(m_session->playback(), QUrl(), true, true, m_recordingRow);
    m_recordingBar->setObjectName(QStringLiteral("readAloudRecordingBar"));
    recording->addWidget(m_recordingBar);
    layout->addWidget(m_recordingRow);
}

ReadAloudReader::ReadAloudReader(AppState &app, std::shared_ptr<ReadAloudSession> session, AudioPlayback &sample,
                                 ConfettiLayer *confetti, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_sample(sample)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sampleRow = new QWidget(this);
    m_sampleRow->setObjectName(QStringLiteral("readAloudSampleRow"));
    auto *sampleLayout = new QVBoxLayout(m_sampleRow);
    sampleLayout->setContentsMargins(0, 0, 0, 0);
    sampleLayout->setSpacing(0);
    sampleLayout->addWidget(hairlineDivider(m_sampleRow)); // replaced by the player, see updateSample()
    layout->addWidget(m_sampleRow);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("readAloudBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(16);
    m_title = new InkLabel(QString(), body);
    m_title->setWordWrap(true);
    m_title->setObjectName(QStringLiteral("readAloudTitle"));
    m_title->setFont(larkTitle2Bold());
    m_title->setMaxLines(2);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setContentsMargins(readingInset, 0, readingInset, 0);
    column->addWidget(m_title);

    buildPassage(body, column);

    m_summary = new ScoreSummary(body);
    m_summary->setObjectName(QStringLiteral("readAloudSummary"));
    m_summary->setConfetti(confetti);
    column->addWidget(m_summary);
    m_legend = new PassageLegend(PassageLegend::Kind::colours, body);
    m_legend->setObjectName(QStringLiteral("readAloudLegend"));
    column->addWidget(m_legend);
    m_reciteLegend = new PassageLegend(PassageLegend::Kind::recite, body);
    m_reciteLegend->setObjectName(QStringLiteral("readAloudReciteLegend"));
    column->addWidget(m_reciteLegend);
    m_controls = new ReadAloudControls(m_app, m_session, m_sample, body);
    m_controls->setObjectName(QStringLiteral("readAloudControls"));
    column->addWidget(m_controls);
    layout->addWidget(body, 1);

    buildRecordingRow(layout);

    observe(m_session.get(), this, &ReadAloudReader::onSession);
    // Font size and the pinyin switch come from the configuration and are read afresh in
    // updatePassage, so a change of settings shows at once, even during a take.
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::Config)
            updatePassage();
    });
    connect(&m_sample, &AudioPlayback::isPlayingChanged, this, &ReadAloudReader::updateSpaceKeys);
    // Comes last, because it touches the widgets built above and reads a state the observers
    // report only when it next changes.
    updateAll();
}

void ReadAloudReader::onSession(ReadAloudSession::Field field)
{
    switch (field) {
    case ReadAloudSession::Field::Phase: updateAll(); break;
    case ReadAloudSession::Field::Selected:
    case ReadAloudSession::Field::AlignOverride:
        updateSample();
        updatePassage();
        break;
    case ReadAloudSession::Field::Chars:
    case ReadAloudSession::Field::Recite: updatePassage(); break;
    case ReadAloudSession::Field::Result: updateSummary(); break;
    case ReadAloudSession::Field::Entry: updateRecording(); break;
    case ReadAloudSession::Field::Candidates:
    case ReadAloudSession::Field::NewsErrors:
    case ReadAloudSession::Field::NewsFeed:
    case ReadAloudSession::Field::Level:
    case ReadAloudSession::Field::StartedAt:
    case ReadAloudSession::Field::Message:
    case ReadAloudSession::Field::ScoringHint:
    case ReadAloudSession::Field::NextBank: break;
    }
}

// The order matters at the end: updateRecording finishes with updateSpaceKeys, which must find the
// sample player that updateSample may just have made or deleted.
void ReadAloudReader::updateAll()
{
    updateSample();
    updatePassage();
    updateSummary();
    updateRecording();
}

// The player exists only in the ready and done phases, and only for a passage with an audio
// address. Starting a take therefore deletes it, and a new one is made when the take is done; a
// change that keeps both phase and address leaves it in place.
void ReadAloudReader::updateSample()
{
    const ReadAloudSession::Phase phase = m_session->phase();
    const std::optional<PassageCandidate> &selected = m_session->selected();
    const QString address = selected && selected->audioURL ? *selected->audioURL : QString();
    const bool shown =
        !address.isEmpty() && (phase == ReadAloudSession::Phase::ready || phase == ReadAloudSession::Phase::done);
    // A passage with another address gets a fresh player (which stops the
    // old sample as it goes).
    if (m_samplePlayer && (!shown || m_samplePlayer->remote() != address)) {
        delete m_samplePlayer;
        m_samplePlayer = nullptr;
    }
    if (shown && !m_samplePlayer) {
        m_samplePlayer = new SamplePlayer(address, m_sample, m_sample.isPlaying(), true, m_sampleRow);
        m_samplePlayer->setObjectName(QStringLiteral("readAloudSample"));
        m_samplePlayer->setDataFolder(m_app.userURL());
        // Inserted at 0, above the divider the constructor put in the row. The cast holds because
        // the constructor gave this row a QVBoxLayout.
        static_cast<QVBoxLayout *>(m_sampleRow->layout())->insertWidget(0, m_samplePlayer);
    }
    m_sampleRow->setVisible(shown);
    m_title->setFullText(selected ? selected->item.title : QString());
    m_title->setVisible(selected.has_value());
}

// The order of the tests decides. A finished recitation counts as scored because done is tested
// first, and a recitation being recorded comes before pinyin, so the readings are not shown while
// reciting. In the ready phase recite() has no effect here, and the text is readable.
ReadAloudReader::PassageKind ReadAloudReader::passageKind() const
{
    const ReadAloudSession::Phase phase = m_session->phase();
    if (phase == ReadAloudSession::Phase::done)
        return PassageKind::scored;
    if (m_session->recite() && phase == ReadAloudSession::Phase::recording)
        return PassageKind::recite;
    if (m_app.config().showPinyin && m_session->pinyinChars())
        return PassageKind::pinyin;
    return PassageKind::text;
}

// Gives 8 wherever pinyin is drawn and 14 elsewhere. A scored passage can be either, so it repeats
// the test that passageKind makes only for unscored ones.
double ReadAloudReader::passageLineSpacing() const
{
    switch (passageKind()) {
    case PassageKind::scored: return m_app.config().showPinyin && m_session->pinyinChars() ? 8 : 14;
    case PassageKind::pinyin: return 8;
    case PassageKind::recite:
    case PassageKind::text: break;
    }
    return 14;
}

void ReadAloudReader::updatePassage()
{
    const PassageKind kind = passageKind();
    const bool live = m_session->phase() == ReadAloudSession::Phase::recording;
    const bool centred = m_session->align() == TextAlign::center;
    const double size = m_app.config().fontSize;
    const double spacing = passageLineSpacing();
    const bool scored = kind == PassageKind::scored || kind == PassageKind::pinyin;
    m_scored->setVisible(scored);
    m_text->setVisible(!scored);
    if (scored) {
        m_scored->setFontSize(size);
        m_scored->setLineSpacing(spacing);
        m_scored->setCentered(centred);
        // A scored passage is never live; only the pinyin form is also shown during recording.
        m_scored->setLive(kind == PassageKind::pinyin && live);
        m_scored->setPinyin(m_app.config().showPinyin ? m_session->pinyinChars() : std::nullopt);
        m_scored->setChars(m_session->chars());
    } else {
        m_text->setSelectable(kind == PassageKind::text);
        // The runs are made again only when the characters or their form
        // changed: a selection reports several fields, and a long passage
        // has a run per character.
        const QList<CharScore> &chars = m_session->chars();
        // Both values shape the runs: the same characters give other runs once recording starts,
        // because live goes into coloredPassage.
        const std::pair<int, bool> form{int(kind), live};
        if (!m_runsOf.isSharedWith(chars) || m_runsForm != form || chars.isEmpty()) {
            m_runs = kind == PassageKind::recite ? recitePassage(chars) : coloredPassage(chars, live);
            // Holding this copy is what makes the isSharedWith test work. If the session alters
            // its list, implicit sharing gives it new data, and the two no longer match; comparing
            // the data this way costs the same for a long passage as for a short one.
            m_runsOf = chars;
            m_runsForm = form;
        }
        // Called even when the runs were kept, since size, spacing or alignment may have changed
        // without them.
        m_text->setPassage(m_runs, size, spacing, centred);
    }
    const bool recitingLive = kind == PassageKind::recite;
    m_legend->setVisible(!recitingLive);
    m_reciteLegend->setVisible(recitingLive);
}

void ReadAloudReader::updateSummary()
{
    // Phase and result are reported separately. Each report leads here, so the summary appears
    // with whichever comes second.
    const bool shown = m_session->phase() == ReadAloudSession::Phase::done && m_session->result().has_value();
    if (shown)
        m_summary->setResult(*m_session->result());
    m_summary->setVisible(shown);
}

void ReadAloudReader::updateRecording()
{
    const bool shown = m_session->phase() == ReadAloudSession::Phase::done;
    const std::optional<RecordEntry> &entry = m_session->entry();
    // In the done phase the row shows even while there is no entry, with an empty address; the
    // Entry field then brings the file. Leaving done clears the address again.
    m_recordingBar->setUrl(shown && entry ? QUrl::fromLocalFile(entry->audioURL()) : QUrl());
    m_recordingRow->setVisible(shown);
    updateSpaceKeys();
}

void ReadAloudReader::updateSpaceKeys()
{
    // The space key is the sample's while it plays and the recording's
    // otherwise, never both at once.
    const bool samplePlaying = m_sample.isPlaying();
    if (m_samplePlayer)
        m_samplePlayer->setSpaceKey(samplePlaying);
    m_recordingBar->setSpaceKey(!samplePlaying);
}

// Plays the stretch of the recording in which one character was spoken. An index out of range or a
// take without an entry is ignored.
void ReadAloudReader::playCharacter(qsizetype index)
{
    const QList<CharScore> &chars = m_session->chars();
    const std::optional<RecordEntry> &entry = m_session->entry();
    if (index < 0 || index >= chars.size() || !entry)
        return;
    const CharScore &c = chars.at(index);
    // A character without a start time has no place in the recording, so tapping it does nothing.
    if (!c.startSec)
        return;
    // With no end time a quarter of a second is played: a start of 3.1 s gives the segment from
    // 3.1 to 3.35 s.
    const double to = c.endSec ? *c.endSec : *c.startSec + 0.25;
    m_session->playback().playSegment(QUrl::fromLocalFile(entry->audioURL()), *c.startSec, to);
}

} // namespace lark
