/*
 * Shows one record with its scores, evaluation, texts and players, and lets the user open it in
 * its module or delete it. load() is the centre: it reads the record's files into m_content,
 * brings both players up to date, assigns the space key and calls rebuild(). rebuild() draws the
 * scrolling column anew from m_entry, m_content and m_message, so code that changes one of these
 * has to call it. The sample strip above and the record strip below lie outside that column, which
 * lets playback go on through a rebuild.
 */
#include "history/HistoryDetail.h"

#include "audio/AudioPlayback.h"
#include "records/HistoryText.h"
#include "scoring/Lexicon.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "state/Presenter.h"
#include "storage/HistoryStore.h"
#include "widgets/BreakAnywhere.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/MarkdownView.h"
#include "widgets/PanelCard.h"
#include "widgets/PassageColoring.h"
#include "widgets/PlayerBar.h"
#include "widgets/SamplePlayer.h"
#include "widgets/StyledRunsView.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lark {

namespace {

QFrame *stripDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

// The parent may be null: plainBlock() makes its label that way and block() then adopts it.
QLabel *selectableLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Titles and texts from outside wrap anywhere inside a run too long for
    // a line, never past the pane's edge.
    setWrappingText(label, text);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The text shown when the module's page does not take the record. The diary case leaves the switch
// for the last text, which speaks of drafts as well as recordings.
QString refusal(ModuleKind m)
{
    switch (m) {
    case ModuleKind::readAloud: return QStringLiteral("朗诵页正在录音或打分，请先完成");
    case ModuleKind::retell: return QStringLiteral("复述页正在录音或打分，请先完成");
    case ModuleKind::diary: break;
    }
    return QStringLiteral("口述练习页还有没做完的内容（草稿、录音或处理中），请先完成或清空它");
}
} // namespace

// Members are initialised in the order of their declaration, not of this list. m_playback and
// m_sample must therefore be declared before m_players, which moves the factory out of the
// parameter they read. The factory is kept because refreshRecordPlayer() makes further playbacks
// with it.
HistoryDetail::HistoryDetail(AppState &app, Presenter &presenter, RecordEntry entry, RecordOpener opener,
                             MediaPlayerFactory players, QWidget *parent)
    : QWidget(parent), m_app(app), m_presenter(presenter), m_entry(std::move(entry)), m_opener(std::move(opener)),
      m_playback(players ? new AudioPlayback(players, this) : new AudioPlayback(this)),
      m_sample(players ? new AudioPlayback(players, this) : new AudioPlayback(this)), m_players(std::move(players)),
      m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("historyDetail"));
    // A deletion refused while the data moved may be tried again once it
    // has moved: the refusal goes.
    AppActivity::onMoveEnded(app, this, [this] {
        // Other messages, such as a page's refusal to open the record or a failed removal, have
        // nothing to do with the move and stay.
        if (!AppActivity::isMoveRefusal(m_message))
            return;
        m_message.reset();
        rebuild();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The strips start empty and are filled by the refresh methods. The scroll area between them
    // has the only stretch, so it takes the height they leave.
    m_sampleStrip = new QWidget(this);
    m_sampleStrip->setObjectName(QStringLiteral("sampleStrip"));
    auto *sampleLayout = new QVBoxLayout(m_sampleStrip);
    sampleLayout->setContentsMargins(0, 0, 0, 0);
    sampleLayout->setSpacing(0);
    layout->addWidget(m_sampleStrip);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is there from the start keeps the viewport's width the same for short and long
    // records, so the text does not wrap anew when the column grows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    m_recordStrip = new QWidget(this);
    m_recordStrip->setObjectName(QStringLiteral("recordStrip"));
    auto *recordLayout = new QVBoxLayout(m_recordStrip);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    recordLayout->setSpacing(0);
    layout->addWidget(m_recordStrip);
    // Connected once: m_sample lives as long as this widget, while m_playback is replaced whenever
    // the recording changes.
    connect(m_sample, &AudioPlayback::isPlayingChanged, this, &HistoryDetail::routeSpaceKey);
    // Comes last, since it fills both strips and the scroll area made above.
    load();
}

// The child widgets are deleted later, by the base class, so both playbacks and the players that
// use them still exist while they stop.
HistoryDetail::~HistoryDetail()
{
    m_playback->stop();
    m_sample->stop();
}

// Runs when the sample starts or stops and at the end of each load, when a player may be new or
// gone; hence the null checks. Without a sample player m_sample is not playing, and the take's bar
// keeps the key.
void HistoryDetail::routeSpaceKey()
{
    // Exactly one player owns the space key: the sample while it plays,
    // otherwise the take's own player.
    const bool samplePlaying = m_sample->isPlaying();
    if (m_samplePlayer)
        m_samplePlayer->setSpaceKey(samplePlaying);
    if (m_playerBar)
        m_playerBar->setSpaceKey(!samplePlaying);
}

void HistoryDetail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window hides its widgets too; the record has not left the
    // screen then, and what plays goes on.
    if (event->spontaneous())
        return;
    // Leaving the page stops both for good; showing it again does not resume them.
    m_playback->stop();
    m_sample->stop();
}

// Covers three cases: no address removes the player, a first address creates it, and a later one
// is passed to the player already there. The playback object m_sample is the same throughout.
void HistoryDetail::refreshSamplePlayer()
{
    const auto &source = m_entry.meta.source;
    const bool shown = source && source->audioURL && !source->audioURL->isEmpty();
    if (!shown) {
        if (m_samplePlayer) {
            m_sample->stop();
            clearStrip(m_sampleStrip);
            // clearStrip() leaves the deletion to the event loop, so the pointer is dropped here
            // to keep routeSpaceKey() and the next refresh away from a dying player.
            m_samplePlayer = nullptr;
        }
        m_sampleStrip->setVisible(false);
        return;
    }
    const QString remote = *source->audioURL;
    if (m_samplePlayer) {
        // Another address is another sample: the old one stops.
        m_samplePlayer->setRemote(remote);
    } else {
        m_sampleStrip->setVisible(false);
        m_samplePlayer = new SamplePlayer(remote, *m_sample, false, true, m_sampleStrip);
        m_samplePlayer->setDataFolder(m_app.userURL());
        m_samplePlayer->setObjectName(QStringLiteral("samplePlayer"));
        m_sampleStrip->layout()->addWidget(m_samplePlayer);
        m_sampleStrip->layout()->addWidget(stripDivider(m_sampleStrip));
    }
    m_sampleStrip->setVisible(true);
}

// Decides by the recording's time stamp and size whether the player is still good. A file
// rewritten to the same size but at a later time counts as new, and so does one that has just
// appeared.
void HistoryDetail::refreshRecordPlayer()
{
    const QFileInfo file(m_entry.audioURL());
    const std::optional<AudioStamp> stamp =
        file.exists() ? std::optional<AudioStamp>(AudioStamp{file.lastModified(), file.size()}) : std::nullopt;
    // An unchanged file keeps its player, so a reload caused by other fields of the record does
    // not interrupt the take.
    if (m_playerBar && stamp == m_audioStamp)
        return;
    m_audioStamp = stamp;
    if (m_playerBar) {
        // The file went or was written anew: the old player lets it go.
        m_playback->stop();
        clearStrip(m_recordStrip);
        m_playerBar = nullptr;
        // The bar was built on a reference to this playback. clearStrip() queued the bar's
        // deletion first, and deferred deletions run in the order queued, so the playback outlives
        // it.
        m_playback->deleteLater();
        m_playback = m_players ? new AudioPlayback(m_players, this) : new AudioPlayback(this);
    }
    // Hidden while filled, so that the new player shows with the strip.
    m_recordStrip->setVisible(false);
    // Without a recording the strip stays hidden and m_playerBar null, so the next load looks at
    // the file again.
    if (!stamp)
        return;
    m_recordStrip->layout()->addWidget(stripDivider(m_recordStrip));
    m_playerBar = new PlayerBar(*m_playback, QUrl::fromLocalFile(m_entry.audioURL()), true, true, m_recordStrip);
    m_playerBar->setObjectName(QStringLiteral("recordPlayer"));
    m_recordStrip->layout()->addWidget(m_playerBar);
    m_recordStrip->setVisible(true);
}

// Empties a strip but keeps its layout for the next player. takeAt(0) hands over the item, which
// must be deleted here, and returns null once the layout is empty.
void HistoryDetail::clearStrip(QWidget *strip)
{
    while (QLayoutItem *item = strip->layout()->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The widget lives until the event loop deletes it; hidden, it does not linger on
            // screen beside its successor.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Takes a newer version of the same record. An entry with another id is ignored, so showing
// another record needs another HistoryDetail. An equal entry costs no file reads and leaves the
// column and its scroll position alone.
void HistoryDetail::setEntry(const RecordEntry &entry)
{
    if (entry.meta.id != m_entry.meta.id)
        return;
    const bool changed = !(entry == m_entry);
    // Stored before load(), which reads the files and the sample address through m_entry.
    m_entry = entry;
    if (changed)
        load();
}

void HistoryDetail::load()
{
    m_content = DetailContent::load(m_entry, m_app.userURL());
    // The players follow the record too: a sample address that came or
    // changed, a recording that appeared or was written again.
    refreshSamplePlayer();
    refreshRecordPlayer();
    // After both refreshes, because a player they have just created has not been told yet whether
    // it owns the space key.
    routeSpaceKey();
    rebuild();
}

QStringList HistoryDetail::blockTitles() const
{
    return m_blockTitles;
}

// Builds the whole column again instead of updating its parts. The order of the calls below is the
// order on screen, and the optional parts are left out, not shown empty.
void HistoryDetail::rebuild()
{
    // block(), points() and suggestion() each append their title as they are called, so the list
    // has to start empty or it would hold the previous column's titles too.
    m_blockTitles.clear();
    auto *outer = new QWidget;
    auto *row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 0, 0, 0);
    // Set before header() and the other builders run, since they parent their widgets to m_column.
    m_column = new QWidget(outer);
    m_column->setObjectName(QStringLiteral("detailColumn"));
    m_column->setMaximumWidth(900);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(header());
    column->addWidget(actions());
    if (m_message) {
        auto *message = new InkLabel(*m_message, ScorePalette::record.ink(), m_column);
        message->setObjectName(QStringLiteral("detailMessage"));
        message->setFont(larkBody());
        message->setWordWrap(true);
        column->addWidget(message);
    }
    // scores() dereferences the total, so this test is its precondition.
    if (m_entry.meta.totalScore)
        column->addWidget(scores());
    addEvaluation(column);
    addTexts(column);
    column->addStretch(1);
    // The column grows up to its 900-pixel limit and the two spacers share the rest: a pane 1100
    // wide leaves 100 on each side.
    row->addStretch(0);
    row->addWidget(m_column, 1);
    row->addStretch(0);
    // The old column goes with the scroll area's previous widget.
    m_scroll->setWidget(outer);
}

QWidget *HistoryDetail::header()
{
    const RecordMeta &meta = m_entry.meta;
    auto *box = new QWidget(m_column);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);

    auto *moduleRow = new QHBoxLayout;
    moduleRow->setSpacing(6);
    auto *icon = new QLabel(box);
    icon->setPixmap(Icons::pixmap(moduleKind::symbol(meta.module), 16,
                                  ScorePalette::forModule(meta.module).in(palette()), devicePixelRatioF()));
    auto *moduleLabel = new InkLabel(moduleKind::title(meta.module), ScorePalette::forModule(meta.module).ink(), box);
    moduleLabel->setFont(larkHeading());
    moduleLabel->setObjectName(QStringLiteral("detailModule"));
    moduleRow->addWidget(icon);
    moduleRow->addWidget(moduleLabel);
    moduleRow->addStretch(1);
    v->addLayout(moduleRow);

    // A diary names itself through displayTitle(); the other modules borrow the source's title.
    // With neither there is no title label, and the facts follow the module row directly.
    QString title;
    if (meta.module == ModuleKind::diary)
        title = meta.displayTitle(QTimeZone::systemTimeZone());
    else if (meta.source)
        title = meta.source->title;
    if (!title.isEmpty()) {
        auto *t = selectableLabel(title, larkTitle2Bold(), box);
        t->setObjectName(QStringLiteral("detailTitle"));
        v->addWidget(t);
    }
    if (meta.module == ModuleKind::retell && meta.retellMode) {
        auto *mode =
            new InkLabel(QStringLiteral("模式：") + retellMode::title(*meta.retellMode), {Tone::secondary}, box);
        mode->setFont(larkMeta());
        mode->setObjectName(QStringLiteral("detailMode"));
        v->addWidget(mode);
    }
    // The date is there for each record, and the other facts join it when known. A record with a
    // duration but no model names reads as date · duration, with no dangling separator.
    QStringList facts{HistoryText::fullDateTime(meta.date)};
    const QString duration = HistoryText::durationFacts(meta.durationSeconds);
    if (!duration.isEmpty())
        facts << duration;
    if (meta.asrModel)
        facts << QStringLiteral("ASR：") + *meta.asrModel;
    if (meta.llmModel)
        facts << QStringLiteral("LLM：") + *meta.llmModel;
    auto *factsLabel = new InkLabel(facts.join(QStringLiteral(" · ")), {Tone::secondary}, box);
    factsLabel->setFont(larkMeta());
    factsLabel->setWordWrap(true);
    factsLabel->setObjectName(QStringLiteral("detailFacts"));
    v->addWidget(factsLabel);
    return box;
}

QWidget *HistoryDetail::actions()
{
    auto *box = new QWidget(m_column);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    auto *open = new QPushButton(Icons::icon(QStringLiteral("arrow.up.forward.app")), QStringLiteral("打开"), box);
    open->setObjectName(QStringLiteral("openButton"));
    open->setToolTip(QStringLiteral("到「%1」里打开这条记录，在那里可以回放、重做、继续练习")
                         .arg(moduleKind::title(m_entry.meta.module)));
    connect(open, &QPushButton::clicked, this, &HistoryDetail::openInModule);
    auto *trash = new QPushButton(Icons::icon(QStringLiteral("trash"), ScorePalette::record.ink()), QString(), box);
    trash->setObjectName(QStringLiteral("deleteButton"));
    trash->setToolTip(QStringLiteral("删除这条记录"));
    // The button has an icon and no text, so a screen reader needs this name to announce it.
    trash->setAccessibleName(QStringLiteral("删除"));
    connect(trash, &QPushButton::clicked, this, &HistoryDetail::requestDelete);
    h->addWidget(open);
    h->addStretch(1);
    h->addWidget(trash);
    return box;
}

// Lays out the total and then the sub-scores as columns of number over caption. The total must be
// set.
QWidget *HistoryDetail::scores()
{
    const RecordMeta &meta = m_entry.meta;
    auto *box = new QWidget(m_column);
    box->setObjectName(QStringLiteral("detailScores"));
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(28);
    auto addColumn = [&](const QString &value, double raw, const QString &caption, const QFont &font,
                         const QString &name) {
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        // The colour comes from the raw score and not from the rounded text, so a 79.6 is coloured
        // as 79.6 whatever the label shows.
        auto *number = new InkLabel(value, scoreColor(raw).ink(), box);
        number->setFont(font);
        number->setObjectName(name);
        number->setAlignment(Qt::AlignHCenter);
        auto *label = new InkLabel(caption, {Tone::secondary}, box);
        label->setFont(larkMeta());
        label->setAlignment(Qt::AlignHCenter);
        col->addWidget(number);
        col->addWidget(label);
        h->addLayout(col);
    };
    QFont big = Theme::sansFont(48);
    big.setBold(true);
    addColumn(HistoryText::roundedScore(*meta.totalScore), *meta.totalScore, QStringLiteral("总分"), big,
              QStringLiteral("totalScore"));
    // QMap keeps its keys in ascending order of the texts.
    for (auto it = meta.subScores.cbegin(); it != meta.subScores.cend(); ++it)
        addColumn(HistoryText::roundedScore(it.value()), it.value(), it.key(), larkTitle2Bold(),
                  QStringLiteral("subScore:") + it.key());
    h->addStretch(1);
    return box;
}

// Wraps content in a titled card and takes ownership of it; the callers below pass widgets without
// a parent. The title is recorded on each call, so a block that is made must also be added to the
// column, or blockTitles() would name something not shown.
QWidget *HistoryDetail::block(const QString &title, QWidget *content)
{
    m_blockTitles << title;
    auto *box = new PanelCard(6, true, m_column);
    box->setObjectName(QStringLiteral("block:") + title);
    auto *heading = new QLabel(box);
    heading->setTextFormat(Qt::PlainText);
    heading->setText(title);
    heading->setFont(larkHeading());
    box->stack()->addWidget(heading);
    content->setParent(box);
    box->stack()->addWidget(content);
    return box;
}

// A default-constructed font stands for the body font, which is what callers that pass no font
// get.
QWidget *HistoryDetail::plainBlock(const QString &title, const QString &text, const QFont &font)
{
    return block(title, selectableLabel(text, font == QFont() ? larkBody() : font, nullptr));
}

// A titled bullet list without a card. An empty list would still produce its heading and an entry
// in the block titles, so the callers check for items first.
QWidget *HistoryDetail::points(const QString &title, const QStringList &items, Ink ink)
{
    m_blockTitles << title;
    auto *box = new QWidget(m_column);
    box->setObjectName(QStringLiteral("points:") + title);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *heading = new InkLabel(title, ink, box);
    heading->setFont(larkHeading());
    v->addWidget(heading);
    for (const QString &item : items)
        v->addWidget(selectableLabel(QStringLiteral("• ") + item, larkBody(), box));
    return box;
}

// Uses the object-name scheme of points(), but the text is one paragraph without a bullet and the
// heading keeps the default colour.
QWidget *HistoryDetail::suggestion(const QString &text)
{
    m_blockTitles << QStringLiteral("建议");
    auto *box = new QWidget(m_column);
    box->setObjectName(QStringLiteral("points:建议"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *heading = new QLabel(QStringLiteral("建议"), box);
    heading->setFont(larkHeading());
    v->addWidget(heading);
    v->addWidget(selectableLabel(text, larkBody(), box));
    return box;
}

// DetailContent::load() fills retell or diary according to the module, so at most one of the two
// branches runs. A missing or undecodable evaluation leaves its optional empty and its part out.
void HistoryDetail::addEvaluation(QVBoxLayout *column)
{
    if (const auto &r = m_content.retell) {
        if (!r->missedPoints.isEmpty())
            column->addWidget(points(QStringLiteral("遗漏的要点"), r->missedPoints, ScorePalette::fair.ink()));
        if (!r->wrongPoints.isEmpty())
            column->addWidget(points(QStringLiteral("与原文不符"), r->wrongPoints, ScorePalette::poor.ink()));
        if (!r->suggestion.isEmpty())
            column->addWidget(suggestion(r->suggestion));
    }
    if (const auto &d = m_content.diary) {
        if (!d->highlights.isEmpty())
            column->addWidget(points(QStringLiteral("亮点"), d->highlights, ScorePalette::excellent.ink()));
        if (!d->issues.isEmpty())
            column->addWidget(points(QStringLiteral("问题"), d->issues, ScorePalette::fair.ink()));
        if (!d->suggestion.isEmpty())
            column->addWidget(suggestion(d->suggestion));
    }
    // Outside both branches, because a report is a file of its own and can be there when the
    // evaluation is not.
    addReportPanels(column);
}

// Adds what was read or said, by module: first the text the user worked from, then the recognised
// speech, and for a diary the polished version at the end.
void HistoryDetail::addTexts(QVBoxLayout *column)
{
    const RecordMeta &meta = m_entry.meta;
    // The configured size applies to the serif passages, the coloured reading and the polished
    // text; transcripts and the diary's notes stay at 15.
    const double fontSize = m_app.config().fontSize;
    auto transcriptView = [this](const QString &text) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        auto *t = new HighlightedTranscript(text, 15, 8, FontDesign::standard, box);
        t->setObjectName(QStringLiteral("transcript"));
        v->addWidget(t);
        v->addWidget(new HighlightLegend(box));
        return box;
    };
    switch (meta.module) {
    case ModuleKind::readAloud:
        // Without per-character scores the plain passage stands in for the coloured one. With
        // neither scores nor a source, just the transcript can remain.
        if (!m_content.chars.isEmpty()) {
            auto *view = new StyledRunsView;
            view->setObjectName(QStringLiteral("coloredPassage"));
            view->setFont(Theme::serifFont(fontSize));
            view->setLineSpacing(10);
            view->setStyledRuns(coloredPassage(m_content.chars, false));
            column->addWidget(block(QStringLiteral("朗读结果（按字着色）"), view));
        } else if (meta.source) {
            column->addWidget(plainBlock(QStringLiteral("原文"), meta.source->passage));
        }
        if (!m_content.transcript.isEmpty())
            column->addWidget(plainBlock(QStringLiteral("识别结果"), m_content.transcript));
        break;
    case ModuleKind::retell:
        if (meta.source)
            column->addWidget(plainBlock(QStringLiteral("原文"), meta.source->passage));
        // Drawn even when the transcript is empty, unlike in the read-aloud case, so the card for
        // the user's own words keeps its place.
        column->addWidget(block(QStringLiteral("你的复述（识别结果）"), transcriptView(m_content.transcript)));
        break;
    case ModuleKind::diary: {
        // A topic talk shows its prompt and ignores the work text; a missing topic gives an empty
        // card. In the other modes the work text appears under a title chosen by mode, and an
        // unset mode falls to the everyday title.
        if (meta.speakMode == SpeakMode::topic) {
            column->addWidget(plainBlock(QStringLiteral("题目"), meta.topic.value_or(QString())));
        } else if (!m_content.work.isEmpty()) {
            QString title = QStringLiteral("今天的内容");
            if (meta.speakMode == SpeakMode::report)
                title = QStringLiteral("汇报要点");
            else if (meta.speakMode == SpeakMode::intro)
                title = QStringLiteral("自我介绍要点");
            column->addWidget(block(title, new MarkdownView(m_content.work, 15)));
        }
        column->addWidget(block(QStringLiteral("你的口述（识别结果）"), transcriptView(m_content.transcript)));
        if (m_content.polished) {
            auto *view = new StyledRunsView;
            view->setObjectName(QStringLiteral("polished"));
            view->setFont(Theme::serifFont(fontSize));
            view->setLineSpacing(8);
            view->setStyledRuns({StyledRun{*m_content.polished}});
            column->addWidget(block(QStringLiteral("润色后的全文"), view));
        }
        break;
    }
    }
}

// Offers the record to its module's page. Both players stop before the offer, so they are silent
// even when the page refuses.
void HistoryDetail::openInModule()
{
    m_playback->stop();
    m_sample->stop();
    // A missing opener counts as a refusal. The sidebar moves after acceptance alone, so a refused
    // record stays on screen with the reason above its scores.
    const bool accepted = m_opener && m_opener.open(m_entry);
    if (accepted) {
        m_app.setSelection(SidebarItem::module(m_entry.meta.module));
        return;
    }
    m_message = refusal(m_entry.meta.module);
    rebuild();
}

// Asks first; the deletion happens in the answer's callback.
void HistoryDetail::requestDelete()
{
    if (m_deleted)
        return;
    PresenterQuestion q;
    q.message = QStringLiteral("删除这条记录？");
    q.informativeText = QStringLiteral("录音、转写和评价都会被删除，无法恢复。");
    q.buttons = {{QStringLiteral("删除"), PresenterButton::Role::destructive, false},
                 {QStringLiteral("取消"), PresenterButton::Role::cancel, true}};
    QPointer<HistoryDetail> self(this);
    // The answer is an index into q.buttons, so 0 means delete. Changing the order of the buttons
    // means changing this test. The guarded pointer covers an answer that comes after this widget
    // was destroyed.
    m_presenter.ask(q, [self](int answer) {
        if (self && answer == 0)
            self->deleteNow();
    });
}

void HistoryDetail::deleteNow()
{
    // Checked again because the question may have been asked twice before the first answer came.
    if (m_deleted)
        return;
    // The record may be half-way to the new root.
    if (const std::optional<QString> moving = AppActivity::of(m_app).dataMoveRefusal()) {
        m_message = QStringLiteral("删除失败：") + *moving;
        rebuild();
        return;
    }
    // Comes after the move check, so a refused deletion does not interrupt the take, and before
    // remove(), so the recording is not playing while its folder is deleted.
    m_playback->stop();
    try {
        HistoryStore(m_app.userURL()).remove(m_entry);
    } catch (const LarkError &e) {
        // Only a record folder that is still there is a failed deletion; a
        // failure after it was removed (cleaning up its day folder) must not
        // report a deleted record as kept.
        if (QFileInfo::exists(m_entry.directory)) {
            m_message = QStringLiteral("删除失败：") + e.message();
            rebuild();
            return;
        }
    }
    // Set before the others are told, so that a slot leading back here finds the record already
    // deleted.
    m_deleted = true;
    m_app.bumpHistoryRevision();
    // Stays the last statement: a receiver may dispose of this widget, and no member is used
    // afterwards.
    emit deleted();
}

} // namespace lark
