/*
 * Lays out the page of a running take and feeds it the live transcript. The notes or topic are
 * read once, at construction; afterwards only LiveText notices are followed. The build order
 * matters: the notes are added to the layout before the live panel and so come first, and the live
 * panel creates the scroll area, transcript and placeholder that the rest of the constructor uses.
 */
#include "diary/DiaryRecordingPanel.h"

#include "config/SpeakMode.h"
#include "sessions/DiarySession.h"
#include "state/AppState.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/InkLabel.h"
#include "widgets/MarkdownView.h"
#include "widgets/PanelCard.h"
#include "widgets/Theme.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace lark {

namespace {

QString notesHeading(SpeakMode mode)
{
    switch (mode) {
    case SpeakMode::diary: return QStringLiteral("今天的内容");
    case SpeakMode::topic: return QStringLiteral("题目");
    case SpeakMode::intro: return QStringLiteral("自我介绍要点");
    case SpeakMode::report: return QStringLiteral("汇报要点");
    }
    return QString();
}

} // namespace

// Sizes of 18 and below give 280, 20 gives 292, and 18.25 gives 281.5, which rounds to 282.
int DiaryRecordingPanel::notesWidth(double fontSize)
{
    return int(std::lround(280 + 6 * std::max(0.0, fontSize - 18)));
}

// Adds at most one card. A topic is a short text and takes its natural height; notes can be long,
// so they scroll inside a column of fixed width.
void DiaryRecordingPanel::buildNotes(QBoxLayout *arrangement, double size)
{
    const SpeakMode mode = m_session.mode();
    const bool topicMode = mode == SpeakMode::topic;
    // Only the diary can do without notes, and notes of nothing but white space count as none. The
    // transcript then has the whole page.
    const bool showNotes = mode != SpeakMode::diary || !m_session.work().trimmed().isEmpty();
    if (showNotes) {
        auto *notes = new PanelCard(6, true, this);
        notes->setObjectName(QStringLiteral("notesPanel"));
        notes->stack()->addWidget(InkLabel::paragraph(notesHeading(mode), larkHeading(), Ink{}, notes));
        if (topicMode) {
            QFont f = Theme::serifFont(size + 4);
            f.setWeight(QFont::Bold);
            auto *topic = InkLabel::paragraph(m_session.topic(), f, Ink{}, notes);
            topic->setObjectName(QStringLiteral("topic"));
            notes->stack()->addWidget(topic);
            arrangement->addWidget(notes, 0);
        } else {
            auto *scroll = new QScrollArea(notes);
            scroll->setObjectName(QStringLiteral("notesScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            // Made without a parent because setWidget() below takes ownership.
            auto *markdown = new MarkdownView(m_session.work(), size);
            markdown->setObjectName(QStringLiteral("notes"));
            scroll->setWidget(markdown);
            // The card shows through. Only after setWidget(): it turns the
            // content's own background filling back on.
            scroll->viewport()->setAutoFillBackground(false);
            markdown->setAutoFillBackground(false);
            notes->stack()->addWidget(scroll, 1);
            notes->setFixedWidth(notesWidth(size));
            notes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            arrangement->addWidget(notes, 0);
        }
    }
}

// Sets m_scroll, m_transcript and m_placeholder, which have no value before this call.
void DiaryRecordingPanel::buildLivePanel(QBoxLayout *arrangement, double size)
{
    auto *live = new QWidget(this);
    live->setObjectName(QStringLiteral("livePanel"));
    auto *liveColumn = new QVBoxLayout(live);
    liveColumn->setContentsMargins(0, 0, 0, 0);
    liveColumn->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *title = InkLabel::paragraph(QStringLiteral("实时转写"), larkHeading(), Ink{}, live);
    // Without wrapping, the title keeps its own width and the stretch pushes the legend to the
    // right edge.
    title->setWordWrap(false);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new HighlightLegend(live));
    liveColumn->addLayout(header);

    m_scroll = new QScrollArea(live);
    m_scroll->setObjectName(QStringLiteral("liveScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_transcript = new HighlightedTranscript(QString(), size, 8, FontDesign::serif, content);
    m_transcript->setObjectName(QStringLiteral("liveTranscript"));
    // The placeholder and the transcript share the column, and showLiveText() shows one of them at
    // a time.
    m_placeholder = InkLabel::paragraph(placeholderText(), Theme::serifFont(size), Ink{Tone::secondary}, content);
    m_placeholder->setObjectName(QStringLiteral("livePlaceholder"));
    contentColumn->addWidget(m_transcript);
    contentColumn->addWidget(m_placeholder);
    // The content is stretched to the height of the area; this takes up the spare room so that
    // short text stays at the top.
    contentColumn->addStretch(1);
    m_scroll->setWidget(content);
    // Set after setWidget(), for the same reason as in the notes card.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    liveColumn->addWidget(m_scroll, 1);
    arrangement->addWidget(live, 1);
}

// Empty text brings the placeholder back. The comparison spares the transcript from being set
// again with what it already shows.
void DiaryRecordingPanel::showLiveText()
{
    const QString &text = m_session.liveText();
    m_placeholder->setVisible(text.isEmpty());
    m_transcript->setVisible(!text.isEmpty());
    if (m_transcript->text() != text)
        m_transcript->setText(text);
}

DiaryRecordingPanel::DiaryRecordingPanel(AppState &app, DiarySession &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("recordingPanel"));
    const double size = app.config().fontSize;
    const SpeakMode mode = session.mode();
    const bool topicMode = mode == SpeakMode::topic;
    // A topic sits above the transcript, notes sit beside it. The casts are needed because the two
    // layout types share a base but do not convert to each other, and a conditional expression
    // needs one type.
    QBoxLayout *arrangement =
        topicMode ? static_cast<QBoxLayout *>(new QVBoxLayout(this)) : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    arrangement->setContentsMargins(20, 20, 20, 20);
    arrangement->setSpacing(16);

    buildNotes(arrangement, size);
    buildLivePanel(arrangement, size);

    // The end stays in view while the text grows, unless the learner
    // scrolled up to read.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Remembers whether the view is at its end, with 4 px of tolerance: for a maximum of 500, 496
    // and above count. New text raises the maximum but not the value, so the flag still tells
    // where the reader was before the growth.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atBottom = value >= bar->maximum() - 4; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        // Moving the bar fires valueChanged, which leaves the flag true for the next growth. After
        // a scroll upwards the flag is false and the view stays put until the reader returns to
        // the end.
        if (m_atBottom)
            bar->setValue(max);
    });
    observe(&session, this, [this](DiarySession::Field field) {
        if (field == DiarySession::Field::LiveText)
            showLiveText();
    });
    // Shows the text the session already has; without it neither the transcript nor the
    // placeholder would have the right visibility until the first notice.
    showLiveText();
}

} // namespace lark
