/*
 * Builds the page once and then keeps it in step with the session: a frame, one replaceable
 * content widget, the control bar and a player. The constructor subscribes to the session's field
 * changes, and onSession turns them into small refreshes, while a new phase, or a new mode during
 * writing, replaces the content widget through rebuildContent. The pickers write a choice into the
 * session rather than changing the page themselves. What has to outlast a rebuild lives in the
 * view: the preview flag, the topic state and the celebration memory. The badge pointers are set
 * only while a finished take is shown.
 */
#include "diary/DiaryView.h"

#include "config/RecordMeta.h"
#include "diary/DiaryControlBar.h"
#include "diary/DiaryNotesEditor.h"
#include "diary/DiaryRecordingPanel.h"
#include "diary/DiaryResult.h"
#include "diary/DiaryTopicPicker.h"
#include "diary/DiaryTopics.h"
#include "records/ArticleHistoryButton.h"
#include "records/ArticleHistorySheet.h"
#include "sessions/Detach.h"
#include "shortcuts/AppShortcut.h"
#include "state/AppState.h"
#include "widgets/AudioVisualizer.h"
#include "widgets/BusySpinner.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlayerBar.h"
#include "widgets/PracticePageFrame.h"
#include "widgets/SegmentedPicker.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

namespace {

// The busy badge over the result: a rounded, nearly opaque plate in the
// window colour with a faint edge. Painted rather than filled by the widget,
// whose own background would be a square under the rounded corners.
class DiaryBusyBadge : public QFrame {
public:
    static constexpr double radius = 12;

    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        // The one-pixel pen is centred on the path, so the plate is inset by half a pixel: in a
        // badge 200 wide it runs from 0.5 to 199.5, and the stroke covers 0 to 1 and 199 to 200.
        // Without the inset the outer half of the edge would be clipped.
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(0.94);
        QColor edge = Theme::color(Tone::secondary, palette());
        edge.setAlphaF(0.25);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawPath(plate);
    }
};

} // namespace

// The topic state is built from *m_session, the member, because the parameter has already been
// moved from; m_session must therefore stay declared before m_topics. The shown phase and mode
// start at the session's present values, so a page opened in the middle of a take draws that
// phase.
DiaryView::DiaryView(AppState &app, std::shared_ptr<DiarySession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session)),
      m_topics(std::make_unique<DiaryTopics>(app, *m_session)), m_shownPhase(m_session->phase()),
      m_shownMode(m_session->mode())
{
    setObjectName(QStringLiteral("diaryView"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    PracticePageFrame::Look look(QStringLiteral("口述练习"), QStringLiteral("返回"));
    look.paragraphMessage = true;
    look.quietPlayerRule = false;
    m_frame = new PracticePageFrame(look, this);
    page->addWidget(m_frame);

    // The header carries the toolbar item of a finished take: back to
    // writing, and the take's title.
    m_frame->header()->setObjectName(QStringLiteral("pageHeader"));
    m_frame->backButton()->setObjectName(QStringLiteral("back"));
    m_frame->backTitle()->setObjectName(QStringLiteral("headerTitle"));
    connect(m_frame, &PracticePageFrame::backClicked, this, [this] { m_session->startNew(); });

    // An empty widget holds the content's place above the control bar, so rebuildContent has
    // something to replace from its first call on.
    m_column = m_frame->body();
    m_content = new QWidget(m_frame);
    m_column->addWidget(m_content, 1);
    m_controls = new DiaryControlBar(m_app, m_session, *m_topics, m_frame);
    m_column->addWidget(m_controls);

    m_frame->messageLine()->setObjectName(QStringLiteral("message"));
    m_frame->addPlayer(m_session->playback(), true)->setObjectName(QStringLiteral("player"));
    m_frame->playerStrip()->setObjectName(QStringLiteral("playerStrip"));

    observe(m_session.get(), this, &DiaryView::onSession);

    // The first state is drawn by hand, without waiting for a notification. The badge needs no
    // call here, since rebuildContent ends with refreshBadge.
    rebuildContent();
    refreshHeader();
    refreshMessage();
    refreshPlayer();
}

// The fields are listed without a default label, so a compiler that checks switches over enums can
// report a field added later.
void DiaryView::onSession(DiarySession::Field field)
{
    switch (field) {
    case DiarySession::Field::Phase:
        // A notification that leaves the phase as it was must not rebuild, because a rebuild
        // throws away the widgets together with their scroll position and cursor. The mode is
        // recorded too: the new content is built from it, so a Mode notification that follows for
        // the same value finds nothing left to do.
        if (m_session->phase() != m_shownPhase) {
            m_shownPhase = m_session->phase();
            m_shownMode = m_session->mode();
            rebuildContent();
        }
        refreshHeader();
        refreshPlayer();
        break;
    case DiarySession::Field::Mode:
        // The mode is recorded in every phase, but only the writing area is built from it. A
        // change during another phase shows on the return to writing, which is a phase change and
        // reads the mode afresh.
        if (m_session->mode() != m_shownMode) {
            m_shownMode = m_session->mode();
            if (m_session->phase() == DiarySession::Phase::writing)
                rebuildContent();
        }
        break;
    case DiarySession::Field::Entry:
        refreshHeader();
        refreshPlayer();
        break;
    case DiarySession::Field::Message: refreshMessage(); break;
    // The header is refreshed along with the badge because its back button depends on whether the
    // session is busy. Reporting has no badge text, so for that field only the header matters.
    case DiarySession::Field::IsTranscribing:
    case DiarySession::Field::IsPolishing:
    case DiarySession::Field::IsReporting:
        refreshBadge();
        refreshHeader();
        break;
    // This view redraws nothing for these fields. The recording panel, topic picker, notes editor
    // and result are handed the session when they are built; the styles are read when the writing
    // area is built.
    case DiarySession::Field::Work:
    case DiarySession::Field::IntroStyle:
    case DiarySession::Field::ReportStyle:
    case DiarySession::Field::Topic:
    case DiarySession::Field::LiveText:
    case DiarySession::Field::Transcript:
    case DiarySession::Field::Level:
    case DiarySession::Field::StartedAt:
    case DiarySession::Field::Metrics:
    case DiarySession::Field::Evaluation:
    case DiarySession::Field::Polished:
    case DiarySession::Field::ReportDraft:
    case DiarySession::Field::Report: break;
    }
}

// Defined here because the header only declares DiaryTopics, and unique_ptr needs the complete
// type to delete it.
DiaryView::~DiaryView() = default;

ArticleHistoryButton *DiaryView::historyButton() const
{
    return m_controls->historyButton();
}

// Writing is ruled out first, so an entry the session may still hold from an earlier take gives no
// title to a new one.
QString DiaryView::headerTitle() const
{
    if (m_session->phase() == DiarySession::Phase::writing || !m_session->entry())
        return QString();
    return m_session->entry()->meta.compareTitle();
}

// A finished take has its title in the page's own header, so the window title is left empty then.
// In the other phases a take titled T gives "口述练习 - T", and one without an entry just "口述练习".
QString DiaryView::navigationTitle() const
{
    if (m_session->phase() == DiarySession::Phase::done)
        return QString();
    const QString header = headerTitle();
    return header.isEmpty() ? QStringLiteral("口述练习") : QStringLiteral("口述练习 - ") + header;
}

// The title signal goes out only when the text differs from m_title. The constructor's own call
// comes before an owner can connect, so the owner has to read navigationTitle() once for the
// initial title.
void DiaryView::refreshHeader()
{
    const QString header = headerTitle();
    const bool show = m_session->phase() == DiarySession::Phase::done && !header.isEmpty();
    m_frame->header()->setVisible(show);
    m_frame->setBackTitle(header);
    m_frame->backButton()->setEnabled(!m_session->isBusy());
    const QString title = navigationTitle();
    if (title != m_title) {
        m_title = title;
        emit navigationTitleChanged(title);
    }
}

void DiaryView::refreshMessage()
{
    m_frame->setMessage(m_session->message());
}

void DiaryView::refreshPlayer()
{
    // Both conditions are needed, and Phase and Entry notifications both lead here, so whichever
    // comes last loads the file. Until then, and again when a new take starts, the player is given
    // no recording.
    const bool done = m_session->phase() == DiarySession::Phase::done;
    // The take's file is complete only once the take is done: loading it
    // while recording fails and would leave that error standing.
    m_frame->setRecording(done && m_session->entry() ? std::optional<QString>(m_session->entry()->audioURL())
                                                     : std::nullopt);
}

// The widget has no parent yet; it gets one when rebuildContent puts it into the column. Stretches
// on all four sides keep the spinner and its label centred, and wrapping is off because a wrapping
// label between stretches can be squeezed into several lines.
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

// Builds the area for the session's current mode from scratch. Topic mode gets the mode picker and
// the topic picker only; the other modes get a heading and the notes editor, and intro and report
// add a style picker to the heading.
QWidget *DiaryView::writingArea()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("writingArea"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    QStringList modeTitles;
    // Titles follow the order of allCases(), because both the current selection and the chosen
    // index below are positions in that same list.
    for (SpeakMode mode : speakMode::allCases())
        modeTitles.append(speakMode::title(mode));
    auto *modes = new SegmentedPicker(modeTitles, w);
    modes->setFixedWidth(420);
    modes->setObjectName(QStringLiteral("modePicker"));
    modes->setAccessibleName(QStringLiteral("模式"));
    modes->setCurrent(int(speakMode::allCases().indexOf(m_session->mode())));
    connect(modes, &SegmentedPicker::chosen, this, [this](int index) {
        // An index outside the list falls back to the current mode, which the check below then
        // ignores. Choosing the current mode again does nothing either.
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
        auto *title = InkLabel::paragraph(speakMode::title(mode), larkTitle2Bold(), Ink{}, w);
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
        // Intro and report each have their own style in the session, so choosing one for a report
        // leaves the intro's as it was.
        const SpeakStyle current = mode == SpeakMode::intro ? m_session->introStyle() : m_session->reportStyle();
        picker->setCurrent(int(styles.indexOf(current)));
        // The style list and the mode are captured by value, so an index is read against the list
        // this picker shows and stored for the mode it was built for. The range check comes first
        // because QList's operator[] must not be given an index outside the list.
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
        auto *title = InkLabel::paragraph(QStringLiteral("今天做了什么？"), larkTitle2Bold(), Ink{}, w);
        title->setObjectName(QStringLiteral("modeTitle"));
        heading->addWidget(title);
    }
    column->addLayout(heading);
    // The editor starts with the view's preview flag and reports changes back to it, so the toggle
    // is still as the user left it when the next rebuild makes a new editor.
    auto *editor = new DiaryNotesEditor(m_app, *m_session, m_preview, w);
    editor->setObjectName(QStringLiteral("notesEditorColumn"));
    connect(editor, &DiaryNotesEditor::previewChanged, this, [this](bool preview) { m_preview = preview; });
    column->addWidget(editor, 1);
    return w;
}

// Builds the content for the current phase and swaps it in. The badge pointers are cleared first
// because their widgets go with the old content, and refreshBadge takes null to mean that there is
// no badge.
void DiaryView::rebuildContent()
{
    QWidget *fresh = nullptr;
    m_badge = nullptr;
    m_badgeLabel = nullptr;
    // Called while the old result and its confetti still exist. The memory is forgotten only
    // outside scoring and done, so it lasts through a take's step from one to the other.
    m_celebration.keep();
    const DiarySession::Phase phase = m_session->phase();
    if (phase != DiarySession::Phase::scoring && phase != DiarySession::Phase::done)
        m_celebration.forget();
    switch (phase) {
    case DiarySession::Phase::writing: fresh = writingArea(); break;
    case DiarySession::Phase::preparing: fresh = progress(QStringLiteral("正在加载模型…")); break;
    case DiarySession::Phase::recording: fresh = new DiaryRecordingPanel(m_app, *m_session); break;
    case DiarySession::Phase::scoring: fresh = progress(QStringLiteral("正在请 AI 打分…")); break;
    case DiarySession::Phase::done: {
        fresh = new QWidget;
        // The scroll area and the badge share the grid's single cell, which lets the badge float
        // centred over the result without taking room from it.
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
        const QString record = m_session->entry() ? m_session->entry()->meta.id : QString();
        // The memory is asked about this record in particular, and then told to follow the new
        // result's confetti, since the previous one is about to go.
        auto *result = new DiaryResult(m_app, *m_session, page, m_celebration.seenFor(record));
        m_celebration.follow(result->confetti());
        result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // With stretches of 1, 1000 and 1 the result takes nearly the whole row until it reaches
        // its maximum width. In a row 1200 wide, a result of 900 leaves 300, or 150 on each side.
        pageRow->addWidget(result, 1000);
        pageRow->addStretch(1);
        pageColumn->addLayout(pageRow);
        pageColumn->addStretch(1);
        scroll->setWidget(page);
        grid->addWidget(scroll, 0, 0);
        m_badge = new DiaryBusyBadge(fresh);
        m_badge->setObjectName(QStringLiteral("busyBadge"));
        auto *badgeRow = new QHBoxLayout(m_badge);
        badgeRow->setContentsMargins(24, 24, 24, 24);
        badgeRow->addWidget(new BusySpinner(16, m_badge));
        // The text is filled in by refreshBadge at the end of the rebuild, which also hides the
        // badge when there is nothing to report.
        m_badgeLabel = InkLabel::paragraph(QString(), larkBody(), Ink{}, m_badge);
        m_badgeLabel->setObjectName(QStringLiteral("busyText"));
        m_badgeLabel->setWordWrap(false);
        badgeRow->addWidget(m_badgeLabel);
        grid->addWidget(m_badge, 0, 0, Qt::AlignCenter);
        break;
    }
    }
    m_column->replaceWidget(m_content, fresh);
    // The old content may hold the very control whose signal led here, such as the mode picker, so
    // it is hidden now and deleted only from the event loop.
    m_content->hide();
    m_content->deleteLater();
    m_content = fresh;
    // The content takes the spare height, which keeps the control bar at the bottom at its own
    // height.
    m_column->setStretchFactor(m_content, 1);
    refreshBadge();
}

// Does nothing in phases without a badge. Transcribing takes precedence when polishing is also
// under way, and with neither the empty text hides the badge.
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

} // namespace lark
