#include "diary/DiaryView.h"

#include "config/KeyShortcut.h"
#include "config/RecordMeta.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "widgets/BusySpinner.h"
#include "diary/DiaryNotesEditor.h"
#include "diary/DiaryRecordingPanel.h"
#include "diary/DiaryResult.h"
#include "diary/DiaryTopicPicker.h"
#include "diary/DiaryTopics.h"
#include "sessions/Detach.h"
#include "state/AppState.h"
#include "shortcuts/AppShortcut.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlayerBar.h"
#include "widgets/ProminentButton.h"
#include "widgets/ScoreText.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

QFont title2()
{
    QFont f = Theme::sansFont(22);
    f.setWeight(QFont::Bold);
    return f;
}

QPushButton *button(const QString &text, const QString &symbol, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!symbol.isEmpty())
        b->setIcon(Icons::icon(symbol));
    return b;
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

} // namespace

QString DiaryView::clockText(qint64 elapsedSeconds, int targetSeconds)
{
    const qint64 e = std::max<qint64>(0, elapsedSeconds);
    const qint64 t = std::max(0, targetSeconds);
    return QString::asprintf("%lld:%02lld / %lld:%02lld", e / 60, e % 60, t / 60, t % 60);
}

qint64 DiaryView::elapsedSeconds(const std::optional<QDateTime> &startedAt, const QDateTime &now)
{
    if (!startedAt || !startedAt->isValid())
        return 0;
    // A clock set back while recording must not show a negative time.
    return std::max<qint64>(0, startedAt->msecsTo(now) / 1000);
}

QString DiaryView::newPieceLabel(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::topic: return QStringLiteral("换一题");
    case SpeakMode::diary: return QStringLiteral("写新的一篇");
    case SpeakMode::intro:
    case SpeakMode::report: return QStringLiteral("练新的一篇");
    }
    return QString();
}

DiaryView::DiaryView(AppState &app, std::shared_ptr<DiarySession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)),
      m_topics(std::make_unique<DiaryTopics>(app, *m_session)), m_shownPhase(m_session->phase()),
      m_shownMode(m_session->mode())
{
    setObjectName(QStringLiteral("diaryView"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The page's own header strip carries the toolbar item of a finished
    // take: back to writing, and the take's title.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("pageHeader"));
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(12, 6, 12, 0);
    headerRow->setSpacing(4);
    m_back = new QToolButton(m_header);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setText(QStringLiteral("口述练习"));
    m_back->setIcon(Icons::icon(QStringLiteral("chevron.left")));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setAutoRaise(true);
    m_back->setToolTip(QStringLiteral("返回"));
    QFont semibold = larkBody();
    semibold.setWeight(QFont::DemiBold);
    m_headerTitle = InkLabel::paragraph(QString(), semibold, Ink{}, m_header);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_headerTitle->setWordWrap(false);
    headerRow->addWidget(m_back);
    headerRow->addWidget(m_headerTitle, 1);
    m_column->addWidget(m_header);

    m_content = new QWidget(this);
    m_column->addWidget(m_content, 1);
    m_controls = new QWidget(this);
    m_column->addWidget(m_controls);

    m_message = InkLabel::paragraph(QString(), larkBody(), ScorePalette::record.ink(), this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setContentsMargins(20, 0, 20, 8);
    m_column->addWidget(m_message);

    m_playerStrip = new QWidget(this);
    m_playerStrip->setObjectName(QStringLiteral("playerStrip"));
    auto *strip = new QVBoxLayout(m_playerStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    auto *divider = new QFrame(m_playerStrip);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    strip->addWidget(divider);
    m_player = new PlayerBar(m_session->playback(), QUrl(), true, true, m_playerStrip);
    m_player->setObjectName(QStringLiteral("player"));
    strip->addWidget(m_player);
    m_column->addWidget(m_playerStrip);

    m_clockTimer.setInterval(500);
    connect(&m_clockTimer, &QTimer::timeout, this, &DiaryView::tickClock);
    connect(m_back, &QToolButton::clicked, this, [this] { m_session->startNew(); });
    connect(m_topics.get(), &DiaryTopics::changed, this, &DiaryView::refreshControls);

    connect(m_session.get(), &Observable::changed, this, [this](int field) {
        switch (field) {
        case DiarySession::PhaseField:
            if (m_session->phase() != m_shownPhase) {
                m_shownPhase = m_session->phase();
                m_shownMode = m_session->mode();
                rebuildContent();
                rebuildControls();
            }
            refreshHeader();
            refreshPlayer();
            break;
        case DiarySession::ModeField:
            if (m_session->mode() != m_shownMode) {
                m_shownMode = m_session->mode();
                if (m_session->phase() == DiarySession::Phase::writing)
                    rebuildContent();
                rebuildControls();
            }
            break;
        case DiarySession::EntryField:
            refreshHeader();
            refreshPlayer();
            refreshControls();
            break;
        case DiarySession::MessageField:
            refreshMessage();
            break;
        case DiarySession::IsTranscribingField:
        case DiarySession::IsPolishingField:
        case DiarySession::IsReportingField:
            refreshBadge();
            refreshHeader();
            refreshControls();
            break;
        case DiarySession::LevelField:
            if (m_meter)
                m_meter->setLevel(m_session->level());
            break;
        case DiarySession::StartedAtField:
            tickClock();
            break;
        case DiarySession::WorkField:
        case DiarySession::TopicField:
        case DiarySession::IntroStyleField:
        case DiarySession::ReportStyleField:
        case DiarySession::ReportField:
        case DiarySession::PolishedField:
            refreshControls();
            break;
        default:
            break;
        }
    });

    rebuildContent();
    rebuildControls();
    refreshHeader();
    refreshMessage();
    refreshPlayer();
}

DiaryView::~DiaryView() = default;

QString DiaryView::headerTitle() const
{
    if (m_session->phase() == DiarySession::Phase::writing || !m_session->entry())
        return QString();
    return m_session->entry()->meta.compareTitle();
}

QString DiaryView::navigationTitle() const
{
    if (m_session->phase() == DiarySession::Phase::done)
        return QString();
    const QString header = headerTitle();
    return header.isEmpty() ? QStringLiteral("口述练习") : QStringLiteral("口述练习 - ") + header;
}

void DiaryView::refreshHeader()
{
    const QString header = headerTitle();
    const bool show = m_session->phase() == DiarySession::Phase::done && !header.isEmpty();
    m_header->setVisible(show);
    m_headerTitle->setText(QStringLiteral("- ") + header);
    m_back->setEnabled(!m_session->isBusy());
    const QString title = navigationTitle();
    if (title != m_title) {
        m_title = title;
        emit navigationTitleChanged(title);
    }
}

void DiaryView::refreshMessage()
{
    const auto &message = m_session->message();
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
}

void DiaryView::refreshPlayer()
{
    const bool done = m_session->phase() == DiarySession::Phase::done;
    m_playerStrip->setVisible(done);
    // The take's file is complete only once the take is done: loading it
    // while recording fails and would leave that error standing.
    const QUrl url = done && m_session->entry() ? QUrl::fromLocalFile(m_session->entry()->audioURL()) : QUrl();
    if (m_player->url() != url)
        m_player->setUrl(url);
}

QWidget *DiaryView::progress(const QString &label)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new BusySpinner(20, w));
    auto *text = InkLabel::paragraph(label, larkBody(), Ink{Tone::secondary}, w);
    text->setObjectName(QStringLiteral("progressLabel"));
    text->setWordWrap(false);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(text);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return w;
}

QWidget *DiaryView::writingArea()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("writingArea"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    QStringList modeTitles;
    for (SpeakMode mode : speakMode::allCases())
        modeTitles.append(speakMode::title(mode));
    auto *modes = new SegmentedPicker(modeTitles, w);
    modes->setFixedWidth(420);
    modes->setObjectName(QStringLiteral("modePicker"));
    modes->setAccessibleName(QStringLiteral("模式"));
    modes->setCurrent(int(speakMode::allCases().indexOf(m_session->mode())));
    connect(modes, &SegmentedPicker::chosen, this, [this](int index) {
        const SpeakMode mode = speakMode::allCases().value(index, m_session->mode());
        if (mode != m_session->mode())
            m_session->setMode(mode);
    });
    column->addWidget(modes);

    const SpeakMode mode = m_session->mode();
    if (mode == SpeakMode::topic) {
        column->addWidget(new DiaryTopicPicker(m_app, *m_session, *m_topics, w), 1);
        return w;
    }
    auto *heading = new QHBoxLayout;
    if (mode == SpeakMode::intro || mode == SpeakMode::report) {
        auto *title = InkLabel::paragraph(speakMode::title(mode), title2(), Ink{}, w);
        title->setObjectName(QStringLiteral("modeTitle"));
        title->setWordWrap(false);
        title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        heading->addWidget(title);
        const QList<SpeakStyle> styles = speakMode::styles(mode);
        QStringList titles;
        for (SpeakStyle s : styles)
            titles.append(speakStyle::title(s));
        auto *picker = new SegmentedPicker(titles, w);
        picker->setFixedWidth(180);
        picker->setObjectName(QStringLiteral("stylePicker"));
        picker->setAccessibleName(QStringLiteral("风格"));
        const SpeakStyle current = mode == SpeakMode::intro ? m_session->introStyle() : m_session->reportStyle();
        picker->setCurrent(int(styles.indexOf(current)));
        connect(picker, &SegmentedPicker::chosen, this, [this, styles, mode](int index) {
            if (index < 0 || index >= styles.size())
                return;
            if (mode == SpeakMode::intro)
                m_session->setIntroStyle(styles[index]);
            else
                m_session->setReportStyle(styles[index]);
        });
        heading->addWidget(picker);
        heading->addStretch(1);
    } else {
        auto *title = InkLabel::paragraph(QStringLiteral("今天做了什么？"), title2(), Ink{}, w);
        title->setObjectName(QStringLiteral("modeTitle"));
        heading->addWidget(title);
    }
    column->addLayout(heading);
    auto *editor = new DiaryNotesEditor(m_app, *m_session, m_preview, w);
    editor->setObjectName(QStringLiteral("notesEditorColumn"));
    connect(editor, &DiaryNotesEditor::previewChanged, this, [this](bool preview) { m_preview = preview; });
    column->addWidget(editor, 1);
    return w;
}

void DiaryView::rebuildContent()
{
    QWidget *fresh = nullptr;
    m_badge = nullptr;
    m_badgeLabel = nullptr;
    switch (m_session->phase()) {
    case DiarySession::Phase::writing:
        fresh = writingArea();
        break;
    case DiarySession::Phase::preparing:
        fresh = progress(QStringLiteral("正在加载模型…"));
        break;
    case DiarySession::Phase::recording:
        fresh = new DiaryRecordingPanel(m_app, *m_session);
        break;
    case DiarySession::Phase::scoring:
        fresh = progress(QStringLiteral("正在请 AI 打分…"));
        break;
    case DiarySession::Phase::done: {
        fresh = new QWidget;
        auto *grid = new QGridLayout(fresh);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(fresh);
        scroll->setObjectName(QStringLiteral("resultScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(24, 24, 24, 24);
        // At most 900 px wide, centred: the stretches share what is left.
        auto *pageRow = new QHBoxLayout;
        pageRow->addStretch(1);
        auto *result = new DiaryResult(m_app, *m_session, page);
        result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        pageRow->addWidget(result, 1000);
        pageRow->addStretch(1);
        pageColumn->addLayout(pageRow);
        pageColumn->addStretch(1);
        scroll->setWidget(page);
        grid->addWidget(scroll, 0, 0);
        m_badge = new QFrame(fresh);
        m_badge->setObjectName(QStringLiteral("busyBadge"));
        m_badge->setAutoFillBackground(true);
        m_badge->setStyleSheet(QStringLiteral("#busyBadge { border-radius: 12px; }"));
        auto *badgeRow = new QHBoxLayout(m_badge);
        badgeRow->setContentsMargins(24, 24, 24, 24);
        badgeRow->addWidget(new BusySpinner(16, m_badge));
        m_badgeLabel = InkLabel::paragraph(QString(), larkBody(), Ink{}, m_badge);
        m_badgeLabel->setObjectName(QStringLiteral("busyText"));
        m_badgeLabel->setWordWrap(false);
        badgeRow->addWidget(m_badgeLabel);
        grid->addWidget(m_badge, 0, 0, Qt::AlignCenter);
        break;
    }
    }
    m_column->replaceWidget(m_content, fresh);
    m_content->hide();
    m_content->deleteLater();
    m_content = fresh;
    m_column->setStretchFactor(m_content, 1);
    refreshBadge();
}

void DiaryView::refreshBadge()
{
    if (!m_badge)
        return;
    QString text;
    if (m_session->isTranscribing())
        text = QStringLiteral("正在重新转录…");
    else if (m_session->isPolishing())
        text = QStringLiteral("正在润色…");
    m_badgeLabel->setText(text);
    m_badge->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        m_badge->raise();
}

void DiaryView::rebuildControls()
{
    m_start = nullptr;
    m_refresh = nullptr;
    m_refreshSpinner = nullptr;
    m_clock = nullptr;
    m_meter = nullptr;
    m_analyze = nullptr;
    m_polish = nullptr;
    m_history = nullptr;
    m_clockTimer.stop();

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("controls"));
    auto *outer = new QHBoxLayout(bar);
    outer->setContentsMargins(20, 14, 20, 14);
    const SpeakMode mode = m_session->mode();
    switch (m_session->phase()) {
    case DiarySession::Phase::writing: {
        outer->setSpacing(12);
        outer->addStretch(1);
        if (mode == SpeakMode::topic) {
            auto *random = button(QStringLiteral("随机抽题"), QStringLiteral("dice"), QStringLiteral("randomTopic"), bar);
            connect(random, &QPushButton::clicked, this, [this] { m_session->setTopic(m_topics->randomTopic()); });
            outer->addWidget(random);
            m_refresh = button(QStringLiteral("刷新话题"), QStringLiteral("arrow.clockwise"), QStringLiteral("refreshTopics"), bar);
            m_refresh->setToolTip(QStringLiteral("从网络重新下载话题列表"));
            connect(m_refresh, &QPushButton::clicked, this,
                    [this] { detach(m_topics->refreshTopics()); });
            outer->addWidget(m_refresh);
            m_refreshSpinner = new BusySpinner(14, bar);
            m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
            outer->addWidget(m_refreshSpinner);
        }
        auto *start = new ProminentButton(QStringLiteral("开始口述"), bar);
        start->setObjectName(QStringLiteral("start"));
        start->setSymbol(QStringLiteral("mic.fill"));
        start->setMinimumWidth(120);
        start->setDefault(true);
        m_start = start;
        new AppShortcut(m_start, m_app, &ShortcutConfig::record, true, true);
        connect(m_start, &QPushButton::clicked, this, [this] { detach(m_session->start()); });
        outer->addWidget(m_start);
        outer->addStretch(1);
        break;
    }
    case DiarySession::Phase::recording: {
        outer->setSpacing(16);
        outer->addStretch(1);
        m_clock = new QLabel(bar);
        m_clock->setObjectName(QStringLiteral("clock"));
        QFont clockFont = Theme::monoFont(17);
        m_clock->setFont(clockFont);
        m_clock->setMinimumWidth(QFontMetrics(clockFont).horizontalAdvance(QStringLiteral("88:88 / 88:88")));
        outer->addWidget(m_clock);
        m_meter = new AudioVisualizer(bar);
        m_meter->setObjectName(QStringLiteral("meter"));
        m_meter->setActive(true);
        m_meter->setBarCount(24);
        m_meter->setTint(ScorePalette::record());
        m_meter->setFixedSize(160, 32);
        m_meter->setLevel(m_session->level());
        outer->addWidget(m_meter);
        auto *giveUp = button(QStringLiteral("放弃"), QString(), QStringLiteral("cancel"), bar);
        new AppShortcut(giveUp, m_app, &ShortcutConfig::cancel, true, false);
        connect(giveUp, &QPushButton::clicked, this, [this] { detach(m_session->cancel()); });
        outer->addWidget(giveUp);
        auto *stop = new DestructiveButton(QStringLiteral("说完了"), bar);
        stop->setObjectName(QStringLiteral("stop"));
        stop->setSymbol(QStringLiteral("stop.fill"));
        stop->setMinimumWidth(100);
        new AppShortcut(stop, m_app, &ShortcutConfig::record, true, false);
        connect(stop, &QPushButton::clicked, this, [this] { detach(m_session->stop()); });
        outer->addWidget(stop);
        outer->addStretch(1);
        m_clockTimer.start();
        tickClock();
        break;
    }
    case DiarySession::Phase::done: {
        outer->setSpacing(6);
        outer->addStretch(1);
        // Its key follows the record in refreshControls(): the record of a
        // take arrives and changes without the row being rebuilt.
        m_history = new ArticleHistoryButton(m_app, ModuleKind::diary, QString(), bar);
        outer->addWidget(m_history);
        auto *retranscribe = button(QStringLiteral("重新转录"), QStringLiteral("waveform"), QStringLiteral("retranscribe"), bar);
        connect(retranscribe, &QPushButton::clicked, this, [this] { detach(m_session->retranscribe()); });
        outer->addWidget(retranscribe);
        auto *rescore = button(QStringLiteral("重新评价"), QStringLiteral("arrow.clockwise"), QStringLiteral("score"), bar);
        connect(rescore, &QPushButton::clicked, this, [this] { detach(m_session->score()); });
        outer->addWidget(rescore);
        m_analyze = button(QString(), QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("analyze"), bar);
        connect(m_analyze, &QPushButton::clicked, this, [this] { detach(m_session->analyze()); });
        outer->addWidget(m_analyze);
        m_polish = button(QString(), QStringLiteral("wand.and.stars"), QStringLiteral("polish"), bar);
        connect(m_polish, &QPushButton::clicked, this, [this] { detach(m_session->polish()); });
        outer->addWidget(m_polish);
        auto *retry = button(QStringLiteral("再口述一次"), QStringLiteral("mic"), QStringLiteral("retry"), bar);
        connect(retry, &QPushButton::clicked, this, [this] { detach(m_session->retry()); });
        outer->addWidget(retry);
        auto *next = button(newPieceLabel(mode), QString(), QStringLiteral("startNew"), bar);
        connect(next, &QPushButton::clicked, this, [this] { m_session->startNew(); });
        outer->addWidget(next);
        outer->addStretch(1);
        break;
    }
    case DiarySession::Phase::preparing:
    case DiarySession::Phase::scoring:
        bar->setVisible(false);
        break;
    }
    m_column->replaceWidget(m_controls, bar);
    m_controls->hide();
    m_controls->deleteLater();
    m_controls = bar;
    refreshControls();
}

void DiaryView::refreshControls()
{
    if (m_start)
        m_start->setEnabled(m_session->canStart());
    if (m_refresh) {
        m_refresh->setEnabled(!m_topics->isRefreshing());
        m_refreshSpinner->setVisible(m_topics->isRefreshing());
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
    if (m_session->phase() == DiarySession::Phase::done)
        m_controls->setEnabled(!m_session->isBusy());
}

void DiaryView::tickClock()
{
    if (!m_clock)
        return;
    const qint64 elapsed = elapsedSeconds(m_session->startedAt(), QDateTime::currentDateTimeUtc());
    const int target = m_session->targetSeconds();
    m_clock->setText(clockText(elapsed, target));
    const bool reached = elapsed >= target;
    m_clock->setProperty("reachedTarget", reached);
    setTextColour(m_clock, reached ? ScorePalette::excellent.in(palette()) : Theme::color(Tone::secondary, palette()));
}

} // namespace lark
