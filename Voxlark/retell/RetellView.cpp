/*
 * Runs the retelling page: a stack switches between the chooser and the practice page, whose
 * content follows the session's phase and mode. User actions go to the session, and
 * onSessionChanged() maps the fields it reports back to refresh functions, with refreshPhase()
 * running all of them. The refresh functions update lasting widgets, while rebuildContent()
 * replaces the whole content area. The constructor's order matters: the build functions append to
 * m_practiceLayout from top to bottom, and refreshPhase() needs every widget they create.
 */
#include "retell/RetellView.h"

#include "audio/AudioPlayback.h"
#include "config/RetellMode.h"
#include "retell/ProgressLine.h"
#include "retell/RetellChooser.h"
#include "retell/RetellControlBar.h"
#include "retell/RetellFormat.h"
#include "retell/RetellGuideLoaderView.h"
#include "retell/RetellLabels.h"
#include "retell/RetellLivePanel.h"
#include "retell/RetellResult.h"
#include "sessions/RetellSession.h"
#include "state/AppState.h"
#include "widgets/BusySpinner.h"
#include "widgets/PlayerBar.h"
#include "widgets/PracticePageFrame.h"
#include "widgets/ReadingView.h"
#include "widgets/SamplePlayer.h"
#include "widgets/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lark {

namespace {

// True for every phase except choosing and ready, for example recording or done. refreshTitleRow()
// uses it to show the mode as a badge where the picker is not offered.
bool takePhase(RetellSession::Phase phase)
{
    return phase != RetellSession::Phase::choosing && phase != RetellSession::Phase::ready;
}

} // namespace

void RetellView::buildFrame()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_frame =
        new PracticePageFrame(PracticePageFrame::Look(QStringLiteral("复述练习"), QStringLiteral("返回选题")), this);
    page->addWidget(m_frame);
    // The back header shows only while a passage is ready or done.
    m_frame->header()->setObjectName(QStringLiteral("retellToolbar"));
    m_frame->header()->setVisible(false);
    m_frame->backButton()->setObjectName(QStringLiteral("retellBack"));
    m_frame->backTitle()->setObjectName(QStringLiteral("retellToolbarTitle"));
    // The button just asks the session; the page itself switches when the session reports another
    // phase.
    connect(m_frame, &PracticePageFrame::backClicked, this, [this] { m_session->backToChoosing(); });
}

// Creates the practice page and returns its body, the parent for the build functions that follow.
// It also sets m_practiceLayout, to which they append, so it has to run before them. The sample
// strip sits outside the body and is therefore free of the body's margins.
QWidget *RetellView::buildPractice()
{
    m_practice = new QWidget(m_main);
    m_practice->setObjectName(QStringLiteral("retellPractice"));
    auto *practice = new QVBoxLayout(m_practice);
    practice->setContentsMargins(0, 0, 0, 0);
    practice->setSpacing(0);
    m_sampleStrip = new QWidget(m_practice);
    auto *sampleLayout = new QVBoxLayout(m_sampleStrip);
    sampleLayout->setContentsMargins(0, 0, 0, 0);
    sampleLayout->setSpacing(0);
    practice->addWidget(m_sampleStrip);

    auto *body = new QWidget(m_practice);
    m_practiceLayout = new QVBoxLayout(body);
    m_practiceLayout->setContentsMargins(0, 16, 0, 16);
    m_practiceLayout->setSpacing(16);
    practice->addWidget(body, 1);
    return body;
}

void RetellView::buildTitleRow(QWidget *body)
{
    m_titleRow = new QWidget(body);
    auto *titleRow = new QHBoxLayout(m_titleRow);
    titleRow->setContentsMargins(20, 0, 20, 0);
    titleRow->setSpacing(10);
    // This stretch and its twin at the end keep title and badge centred as a pair, also when the
    // badge is hidden.
    titleRow->addStretch(1);
    m_titleText = new InkLabel(QString(), larkTitle2Bold(), {}, m_titleRow);
    m_titleText->setObjectName(QStringLiteral("retellTitle"));
    m_titleText->setAlignment(Qt::AlignCenter);
    m_titleText->setMaxLines(2);
    titleRow->addWidget(m_titleText);
    m_badge = new CapsuleLabel(QString(), larkMeta(), {}, 6, 2, m_titleRow);
    m_badge->setObjectName(QStringLiteral("retellModeBadge"));
    titleRow->addWidget(m_badge);
    titleRow->addStretch(1);
    m_practiceLayout->addWidget(m_titleRow);
}

void RetellView::buildModePicker(QWidget *body)
{
    // The options are added in the order of allCases(), so a picker index is also an index into
    // that list. refreshTitleRow() relies on the same order to set the current option.
    QList<SegmentedPicker::Option> modes;
    for (RetellMode mode : retellMode::allCases())
        modes.append({retellMode::title(mode), QString()});
    m_modePicker = new SegmentedPicker(modes, body);
    m_modePicker->setFixedWidth(560);
    m_modePicker->setObjectName(QStringLiteral("retellMode"));
    m_modePicker->setAccessibleName(QStringLiteral("模式"));
    m_practiceLayout->addWidget(m_modePicker, 0, Qt::AlignHCenter);
    connect(m_modePicker, &SegmentedPicker::chosen, this, [this](int index) {
        // at() requires a valid index, so anything outside the list is ignored.
        if (index >= 0 && index < retellMode::allCases().size())
            m_session->setMode(retellMode::allCases().at(index));
    });
}

void RetellView::buildContent(QWidget *body)
{
    m_content = new QWidget(body);
    m_content->setObjectName(QStringLiteral("retellContent"));
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the content all height the rows around it leave over. The widget and its
    // layout last; rebuildContent() changes what is inside.
    m_practiceLayout->addWidget(m_content, 1);
}

// The labels start empty: refreshCounter() fills them and decides when the row is visible.
void RetellView::buildBriefCounter(QWidget *body)
{
    m_briefCounter = new QWidget(body);
    auto *counter = new QHBoxLayout(m_briefCounter);
    counter->setContentsMargins(0, 0, 0, 0);
    counter->setSpacing(10);
    counter->addStretch(1);
    m_briefRemaining = new InkLabel(QString(), larkTitle3Bold(), {Tone::secondary}, m_briefCounter);
    m_briefRemaining->setObjectName(QStringLiteral("retellBriefRemaining"));
    m_briefRatio = new InkLabel(QString(), larkMeta(), {Tone::secondary}, m_briefCounter);
    m_briefRatio->setObjectName(QStringLiteral("retellBriefRatio"));
    counter->addWidget(m_briefRemaining);
    counter->addWidget(m_briefRatio);
    counter->addStretch(1);
    m_practiceLayout->addWidget(m_briefCounter);
}

void RetellView::buildStructureHint(QWidget *body)
{
    m_structureHint = new QWidget(body);
    // The name on the container gives the three capsules' text as one phrase.
    m_structureHint->setAccessibleName(QStringLiteral("结构：总述主旨，分点展开，收束呼应"));
    auto *hint = new QHBoxLayout(m_structureHint);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(8);
    hint->addStretch(1);
    for (const QString &step : {QStringLiteral("总述主旨"), QStringLiteral("分点展开"), QStringLiteral("收束呼应")})
        hint->addWidget(new CapsuleLabel(step, larkMeta(), {Tone::secondary}, 8, 3, m_structureHint));
    hint->addStretch(1);
    m_practiceLayout->addWidget(m_structureHint);
}

// Needs m_sample, which exists from the constructor's initialiser list on.
void RetellView::buildPlayer()
{
    // Message line and the recording's player.
    m_frame->messageLine()->setObjectName(QStringLiteral("retellMessage"));
    m_player = m_frame->addPlayer(m_session->playback(), !m_sample->isPlaying());
    m_frame->playerStrip()->setObjectName(QStringLiteral("retellPlayerStrip"));

    // The space key goes to one player at a time: to the sample while it plays, to the recording
    // otherwise. The sample's player may not exist yet, as refreshSampleStrip() makes it on
    // demand.
    connect(m_sample, &AudioPlayback::isPlayingChanged, this, [this](bool playing) {
        m_player->setSpaceKey(!playing);
        if (m_samplePlayer)
            m_samplePlayer->setSpaceKey(playing);
    });
}

RetellView::RetellView(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)), m_sample(new AudioPlayback(this))
{
    buildFrame();

    m_main = new QStackedWidget(m_frame);
    m_frame->body()->addWidget(m_main, 1);
    m_chooser = new RetellChooser(m_app, m_session, m_main);
    m_main->addWidget(m_chooser);

    QWidget *body = buildPractice();
    buildTitleRow(body);
    buildModePicker(body);
    buildContent(body);
    buildBriefCounter(body);
    buildStructureHint(body);
    m_controls = new RetellControlBar(m_app, m_session, *this, body);
    m_practiceLayout->addWidget(m_controls);
    m_main->addWidget(m_practice);

    buildPlayer();

    // Remembered before observing starts, so a report of the same source does not count as a new
    // passage.
    m_lastSource = m_session->source();
    refreshPhase();

    observe(m_session.get(), this, &RetellView::onSessionChanged);
    // During a take the left column shows the guide if it has loaded and the passage if not, so a
    // guide that arrives late calls for a rebuild.
    observe(&m_session->guideLoader(), this, [this](RetellGuideLoader::Field field) {
        if (field == RetellGuideLoader::Field::Guide && m_session->phase() == RetellSession::Phase::recording)
            rebuildContent();
    });
    // A passage handed over while the page is on screen is taken at once,
    // or, during a take, as soon as the take has ended (the session waits).
    observe(&m_app, this, [this](AppState::Field field) {
        if (field == AppState::Field::PendingRetell && m_app.pendingRetell())
            m_session->onAppear();
        // Only the text size reaches the content, and the result does not
        // use it: a finished take keeps its open groups, its scroll position
        // and its folds whatever else of the configuration changes.
        if (field == AppState::Field::Config && m_app.config().fontSize != m_fontSize) {
            m_fontSize = m_app.config().fontSize;
            if (m_session->phase() != RetellSession::Phase::done)
                rebuildContent();
        }
    });
    // Runs after the observers are set up, so that changes it makes to the session reach the view.
    m_session->onAppear();
}

RetellView::~RetellView()
{
    // The playback is a child object, which the base class destroys after this view's members are
    // gone. Stopping it here means that an isPlayingChanged it sends still finds them in place.
    m_sample->stop();
}

// An unchanged value causes neither a rebuild nor a signal. The signal comes last, so listeners
// find the new content already built.
void RetellView::setShowSource(bool shown)
{
    if (shown == m_showSource)
        return;
    m_showSource = shown;
    rebuildContent();
    emit showSourceChanged(shown);
}

QWidget *RetellView::toolbarLeading() const
{
    // isHidden() reads the header's own state. isVisible() would also be false whenever the whole
    // page is off screen, and the header would wrongly seem absent.
    return m_frame->header()->isHidden() ? nullptr : m_frame->header();
}

InkLabel *RetellView::messageLine() const
{
    return m_frame->messageLine();
}

QWidget *RetellView::playerStrip() const
{
    return m_frame->playerStrip();
}

QString RetellView::navigationTitle() const
{
    return m_title;
}

// Runs the refreshes a field needs and no more. The evaluation, transcript and report fields in
// the last group need nothing here, because RetellResult observes them itself.
void RetellView::onSessionChanged(RetellSession::Field field)
{
    switch (field) {
    case RetellSession::Field::Phase: refreshPhase(); break;
    case RetellSession::Field::Source:
        // A different passage starts hidden again, while a repeated report of the same one keeps
        // the learner's choice.
        if (m_session->source() != m_lastSource) {
            m_lastSource = m_session->source();
            setShowSource(false);
        }
        refreshTitle();
        refreshTitleRow();
        refreshSampleStrip();
        // Needed even after setShowSource(false), which does nothing if the text was already
        // hidden.
        rebuildContent();
        break;
    case RetellSession::Field::Mode:
        refreshTitleRow();
        refreshCounter();
        rebuildContent();
        break;
    case RetellSession::Field::LiveText: refreshCounter(); break;
    case RetellSession::Field::Message: refreshMessage(); break;
    case RetellSession::Field::Entry: refreshPlayerStrip(); break;
    case RetellSession::Field::Recent:
    case RetellSession::Field::News:
    case RetellSession::Field::NewsLoading:
    case RetellSession::Field::NewsErrors:
    case RetellSession::Field::NewsFeed:
    case RetellSession::Field::Transcript:
    case RetellSession::Field::Level:
    case RetellSession::Field::StartedAt:
    case RetellSession::Field::Metrics:
    case RetellSession::Field::Evaluation:
    case RetellSession::Field::IsReporting:
    case RetellSession::Field::ReportDraft:
    case RetellSession::Field::Report:
    case RetellSession::Field::BriefReport: break;
    }
}

// Title, strips, counter, message and content all depend on the phase, so a change redoes every
// one of them. The chooser is current in the choosing phase, the practice page in all others.
void RetellView::refreshPhase()
{
    const RetellSession::Phase phase = m_session->phase();
    m_main->setCurrentWidget(phase == RetellSession::Phase::choosing ? static_cast<QWidget *>(m_chooser) : m_practice);
    refreshTitle();
    refreshTitleRow();
    refreshSampleStrip();
    refreshCounter();
    refreshMessage();
    refreshPlayerStrip();
    rebuildContent();
}

void RetellView::refreshTitle()
{
    const RetellSession::Phase phase = m_session->phase();
    const bool backable = phase == RetellSession::Phase::ready || phase == RetellSession::Phase::done;
    std::optional<QString> article;
    // While choosing, a source the session may still hold does not count as the article, so it
    // does not reach the title.
    if (phase != RetellSession::Phase::choosing && m_session->source())
        article = m_session->source()->source.title;
    const QString title = retellFormat::windowTitle(backable, article);
    // Phase and source changes both lead here; the comparison keeps the signal to real changes of
    // the title.
    if (title != m_title) {
        m_title = title;
        emit navigationTitleChanged(title);
    }

    // During a recording there is an article but no way back, so the header stays hidden. A
    // passage that is ready or done shows it.
    const bool toolbar = backable && article.has_value();
    if (toolbar != !m_frame->header()->isHidden())
        m_frame->header()->setVisible(toolbar);
    // Without an article the header is hidden, so the old back title can stay.
    if (article)
        m_frame->setBackTitle(*article);
}

void RetellView::refreshMessage()
{
    m_frame->setMessage(m_session->message());
}

// Runs on phase and on entry changes, since the choice depends on both. Whenever the take is not
// done or has no entry, the frame gets no recording.
void RetellView::refreshPlayerStrip()
{
    const auto &entry = m_session->entry();
    // The take's file is complete only once the take is done: loading it
    // while recording fails and would leave that error standing.
    m_frame->setRecording(m_session->phase() == RetellSession::Phase::done && entry
                              ? std::optional<QString>(entry->audioURL())
                              : std::nullopt);
}

// The strip shows while the passage is ready or the take is done, and only for a source with an
// audio address. In between, as during a recording, it is hidden.
void RetellView::refreshSampleStrip()
{
    const RetellSession::Phase phase = m_session->phase();
    const auto &source = m_session->source();
    const bool shown = source && source->source.audioURL
                    && (phase == RetellSession::Phase::ready || phase == RetellSession::Phase::done);
    if (!shown) {
        // Hiding keeps the player, so the same address can use it again later.
        m_sampleStrip->setVisible(false);
        return;
    }
    const QString remote = *source->source.audioURL;
    if (!m_samplePlayer || m_samplePlayer->remote() != remote) {
        // A new address is a new player.
        while (QLayoutItem *item = m_sampleStrip->layout()->takeAt(0)) {
            // takeAt() hands over the item but does not delete its widget, so the old player and
            // its divider are removed here by hand.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        m_samplePlayer = new SamplePlayer(remote, *m_sample, m_sample->isPlaying(), true, m_sampleStrip);
        m_samplePlayer->setDataFolder(m_app.userURL());
        m_sampleStrip->layout()->addWidget(m_samplePlayer);
        m_sampleStrip->layout()->addWidget(dividerLine(m_sampleStrip));
    }
    m_sampleStrip->setVisible(true);
}

// Picker and badge exclude each other: the picker shows in the ready phase, the badge once a take
// has begun, and neither while choosing.
void RetellView::refreshTitleRow()
{
    const RetellSession::Phase phase = m_session->phase();
    const auto &source = m_session->source();
    m_titleRow->setVisible(source.has_value());
    m_titleText->setText(source ? source->source.title : QString());
    m_badge->setText(retellMode::title(m_session->mode()));
    m_badge->setVisible(takePhase(phase));
    m_modePicker->setVisible(phase == RetellSession::Phase::ready);
    m_modePicker->setCurrent(int(retellMode::allCases().indexOf(m_session->mode())));
}

// Runs on every change of the live text, and on phase and mode changes for the visibility of the
// two rows.
void RetellView::refreshCounter()
{
    const bool recording = m_session->phase() == RetellSession::Phase::recording;
    const RetellMode mode = m_session->mode();
    m_briefCounter->setVisible(recording && mode == RetellMode::brief);
    m_structureHint->setVisible(recording && mode == RetellMode::structured);
    // Outside a brief recording the count is skipped, which spares the work on each new piece of
    // live text. isVisibleTo() is also false when a parent inside this view is hidden, so the
    // second test keeps the numbers current even then.
    if (!m_briefCounter->isVisibleTo(this) && !(recording && mode == RetellMode::brief))
        return;
    const retellFormat::BriefCount count = retellFormat::briefCount(m_session->liveText());
    m_briefRemaining->setText(count.remaining);
    m_briefRemaining->setInk({count.tone});
    m_briefRatio->setText(count.ratio);
    // Both labels are joined into one name for the row, so the remaining count and the ratio are
    // given together.
    m_briefCounter->setAccessibleName(count.remaining + QLatin1Char(' ') + count.ratio);
}

// Builds the passage in its own scroll view, for the ready page as well as for the left column
// during a take. Without a source the text is empty.
QWidget *RetellView::sourceText(QWidget *parent) const
{
    const auto &source = m_session->source();
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(24, 0, 24, 0);
    auto *text = new ReadingView(source ? source->source.passage : QString(), Theme::serifFont(m_app.config().fontSize),
                                 10, holder);
    text->setObjectName(QStringLiteral("retellSourceText"));
    text->setMaximumWidth(760);
    // The text takes nearly the full width up to its cap of 760, and the two stretches share the
    // rest. With 1000 between the margins, 120 stays free on each side.
    row->addStretch(1);
    row->addWidget(text, 1000);
    row->addStretch(1);
    QScrollArea *scroll = transparentScroller(holder, parent);
    scroll->setObjectName(QStringLiteral("retellSourceScroll"));
    return scroll;
}

// Replaces the content area with what the phase, the mode and m_showSource call for. Each call
// builds new widgets, so state inside the old ones, such as a scroll position, is lost; callers
// avoid it where nothing relevant changed.
void RetellView::rebuildContent()
{
    // The size this content is built with. The configuration observer compares against it to tell
    // a new text size from other changes.
    m_fontSize = m_app.config().fontSize;
    // Has to precede the clearing: the confetti layer that m_celebration follows is part of the
    // content about to go.
    m_celebration.keep();
    clearLayout(m_content->layout());
    const RetellSession::Phase phase = m_session->phase();
    // Scoring and done belong to the same result, so the celebration is remembered across them and
    // dropped in every other phase.
    if (phase != RetellSession::Phase::scoring && phase != RetellSession::Phase::done)
        m_celebration.forget();
    const RetellMode mode = m_session->mode();
    const bool guided = mode == RetellMode::guided;
    const double fontSize = m_app.config().fontSize;
    QWidget *content = nullptr;
    switch (phase) {
    case RetellSession::Phase::choosing: break;
    case RetellSession::Phase::ready:
    case RetellSession::Phase::preparing:
        // Guided mode has its own view before a take, whatever m_showSource says.
        if (guided) {
            content = new RetellGuideLoaderView(m_app, m_session, m_content);
        } else if (m_showSource) {
            if (m_session->source())
                content = sourceText(m_content);
        } else {
            content = new QWidget(m_content);
            content->setObjectName(QStringLiteral("retellHidden"));
            auto *column = new QVBoxLayout(content);
            column->setSpacing(10);
            column->addStretch(1);
            column->addWidget(symbolLabel(QStringLiteral("eye.slash"), 40, {Tone::secondary}, content), 0,
                              Qt::AlignHCenter);
            column->addWidget(new InkLabel(QStringLiteral("原文已隐藏"), larkHeading(), {}, content), 0,
                              Qt::AlignHCenter);
            auto *summary = new InkLabel(retellMode::summary(mode), bodyFont(), {Tone::secondary}, content);
            summary->setWordWrap(true);
            summary->setAlignment(Qt::AlignCenter);
            summary->setFixedWidth(420);
            // Centred by stretches, not by an alignment flag: an aligned item
            // is asked for its height at the column's whole width, which cut
            // the wrapped text to half its lines.
            auto *centred = new QHBoxLayout;
            centred->addStretch(1);
            centred->addWidget(summary);
            centred->addStretch(1);
            column->addLayout(centred);
            column->addStretch(1);
        }
        break;
    case RetellSession::Phase::recording:
        // With the source shown, the take has a reference card on the left and the live text on
        // the right; otherwise the live text has the area to itself.
        if (m_showSource) {
            content = new QWidget(m_content);
            content->setObjectName(QStringLiteral("retellTwoColumns"));
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(20, 0, 20, 0);
            row->setSpacing(16);
            auto *left = new TintedCard({Tone::secondary, 0.08}, content);
            left->setObjectName(QStringLiteral("retellLeftColumn"));
            auto *leftLayout = new QVBoxLayout(left);
            leftLayout->setContentsMargins(12, 12, 12, 12);
            // A guided take falls back to the passage as long as its guide has not loaded.
            if (guided && m_session->guideLoader().guide())
                leftLayout->addWidget(new RetellGuideLoaderView(m_app, m_session, left));
            else if (m_session->source())
                leftLayout->addWidget(sourceText(left));
            row->addWidget(left, 1);
            // The width of 0 means no cap, as the column already limits the text. The panel shows
            // its heading here, which the centred form below leaves out.
            row->addWidget(new RetellLivePanel(m_session, fontSize, 0, false, content), 1);
        } else {
            content = new RetellLivePanel(m_session, fontSize, 760, true, m_content);
        }
        break;
    case RetellSession::Phase::scoring:
        content = progressLine(QStringLiteral("正在请 AI 打分…"), m_content);
        content->setObjectName(QStringLiteral("retellScoring"));
        break;
    case RetellSession::Phase::done: {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(24, 0, 24, 0);
        const QString record = m_session->entry() ? m_session->entry()->meta.id : QString();
        // The value for this record is passed in at construction, because RetellResult sets its
        // first trigger there. The new confetti layer can be followed only afterwards.
        auto *result = new RetellResult(m_app, m_session, holder, m_celebration.seenFor(record));
        m_celebration.follow(result->confetti());
        result->setMaximumWidth(900);
        row->addStretch(1);
        row->addWidget(result, 1000);
        row->addStretch(1);
        content = transparentScroller(holder, m_content);
        content->setObjectName(QStringLiteral("retellResultScroll"));
        break;
    }
    }
    // Content stays null while choosing, or when the source should be shown but there is none; the
    // area is then left empty.
    if (content)
        m_content->layout()->addWidget(content);
}

} // namespace lark
