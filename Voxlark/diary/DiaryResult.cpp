/*
 * Shows a finished take as four stacked blocks: the evaluation, the text columns, the polished
 * text and the report. Each session notice leads to the rebuilding of the block it concerns. The
 * evaluation block is made once and has its inner parts swapped, while the other three are
 * replaced whole at fixed positions 1, 2 and 3 of the layout. An absent block is therefore hidden,
 * not left out, or the positions after it would shift.
 */
#include "diary/DiaryResult.h"

#include "config/SpeakMode.h"
#include "evaluation/Encouragement.h"
#include "report/LexiconPanel.h"
#include "report/ReportPanel.h"
#include "report/ReportPendingPanel.h"
#include "scoring/LexiconAnalysis.h"
#include "sessions/DiarySession.h"
#include "state/AppState.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/MarkdownView.h"
#include "widgets/PanelCard.h"
#include "widgets/ScoreText.h"
#include "widgets/StyledRunsView.h"

#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace lark {

namespace {

// A figure of the score row: the number over its caption, centred.
QWidget *figure(QWidget *number, const QString &caption, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Adding the number to the column makes it a child of this figure, whatever parent it was
    // created with. For the total that is a change of parent, which makes it work out its colour
    // again.
    column->addWidget(number, 0, Qt::AlignHCenter);
    auto *label = InkLabel::paragraph(caption, larkMeta(), Ink{Tone::secondary}, w);
    label->setObjectName(QStringLiteral("caption"));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
    return w;
}

// The ink is chosen by the caller: a score colour for sub-scores, the default for plain counts.
InkLabel *number(const QString &text, Ink ink, QWidget *parent)
{
    auto *label = InkLabel::paragraph(text, larkTitle2Bold(), ink, parent);
    label->setObjectName(QStringLiteral("figure"));
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// The polished text's card: the excellent colour at 8 %.
class PolishedTextCard : public PanelCard {
public:
    explicit PolishedTextCard(QWidget *parent) : PanelCard(6, false, parent)
    {
        stack()->setContentsMargins(padding, padding, padding, padding);
    }

protected:
    // Paints in place of the base class, whose own drawing is not called. The colour is resolved
    // at each painting, so a new palette shows with the next repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(path, Theme::color(ScorePalette::excellent.ink(fillOpacity), palette()));
    }
};

// The total, counting up in its score colour, recoloured with the palette;
// a total that is not a number shows a dash in the secondary colour.
class TotalText : public CountUpLabel {
public:
    explicit TotalText(QWidget *parent) : CountUpLabel(parent) {}

    // Counts again only when the shown total changes.
    void setScore(double total)
    {
        // Stored first, because recolour() reads it. A total that cannot be shown is passed on as
        // NaN; any other is clamped before it is counted up to.
        m_total = total;
        recolour();
        setTarget(ScoreText::isShowable(total) ? ScoreText::clamped(total) : std::numeric_limits<double>::quiet_NaN());
    }

protected:
    void changeEvent(QEvent *event) override
    {
        CountUpLabel::changeEvent(event);
        // recolour() sets the palette, which sends another PaletteChange to this label; the flag
        // stops it from calling itself. A change of parent matters as well, since the colour is
        // resolved against the parent's palette.
        if (!m_recolouring && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            recolour();
    }

private:
    // Starts from the parent's palette because the label's own has had its text colour overridden
    // here. When the colour is already right it returns early and no palette event is sent.
    void recolour()
    {
        const QPalette base = parentWidget() ? parentWidget()->palette() : palette();
        const QColor colour = ScoreText::isShowable(m_total) ? scoreColor(ScoreText::clamped(m_total)).in(base)
                                                             : Theme::color(Tone::secondary, base);
        if (palette().color(QPalette::WindowText) == colour)
            return;
        m_recolouring = true;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
        m_recolouring = false;
    }

    double m_total = 0;
    bool m_recolouring = false;
};

} // namespace

// Turns the map of sub-scores into a list in the order in which the figures are shown from left to
// right.
QList<QPair<QString, double>> DiaryResult::sortedSubScores(const DiaryEvaluation &evaluation)
{
    QList<QPair<QString, double>> list;
    const QMap<QString, double> scores = evaluation.subScores();
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        list.append({it.key(), it.value()});
    // The map is ordered by UTF-16 units, which differs from code point order once surrogate pairs
    // occur: U+1F600 sorts before U+FF01 by units, but after it by code point.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return lexicon::codePointLess(a.first, b.first); });
    return list;
}

// Turns a total into a number that stays the same for the same score, with 0 meaning no
// celebration. If the threshold is met, 95.5 becomes 9550 and then 9551; the added 1 keeps a
// celebrated score apart from 0. The test for a showable total is needed because NaN is not less
// than the threshold and would pass the second test.
qint64 DiaryResult::confettiTrigger(double total)
{
    if (!ScoreText::isShowable(total) || total < Encouragement::confettiThreshold)
        return 0;
    return qint64(std::trunc(ScoreText::clamped(total) * 100)) + 1;
}

// panelGroup() returns the group and hands its layout back through the pointer. The group's name
// is a general one, which the callers replace with their own.
QWidget *DiaryResult::points(const QString &title, const QStringList &items, Ink ink, QWidget *parent)
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = panelGroup(parent, QStringLiteral("points"), 4, &layout);
    auto *heading = InkLabel::paragraph(title, larkHeading(), ink, w);
    heading->setObjectName(QStringLiteral("pointsTitle"));
    layout->addWidget(heading);
    for (const QString &item : items) {
        auto *line = InkLabel::paragraph(QStringLiteral("• ") + item, larkBody(), Ink{}, w);
        line->setObjectName(QStringLiteral("point"));
        layout->addWidget(line);
    }
    return w;
}

// Builds one card with a title and a body in one of three forms: Markdown, highlighted transcript
// or plain paragraph. Markdown is tested first, so it wins if both flags are set. The lexicon is
// independent of the form and adds a dividing line and its panel underneath.
QWidget *DiaryResult::column(const QString &title, const QString &text, bool markdown, bool highlight,
                             const std::optional<LexiconAnalysis> &lexicon, QWidget *parent)
{
    auto *card = new PanelCard(6, true, parent);
    card->setObjectName(QStringLiteral("textColumn"));
    auto *header = new QHBoxLayout;
    auto *heading = InkLabel::paragraph(title, larkHeading(), Ink{}, card);
    heading->setObjectName(QStringLiteral("columnTitle"));
    header->addWidget(heading, 1);
    if (highlight)
        header->addWidget(new HighlightLegend(card));
    card->stack()->addLayout(header);
    if (markdown) {
        auto *body = new MarkdownView(text, 15, card);
        body->setObjectName(QStringLiteral("columnBody"));
        card->stack()->addWidget(body);
    } else if (highlight) {
        auto *body = new HighlightedTranscript(text, 15, 8, FontDesign::standard, card);
        body->setObjectName(QStringLiteral("columnBody"));
        // Wrapped text needs more height as it gets narrower. The height-for-width flag makes the
        // layout ask for the height that fits the width actually given.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        body->setSizePolicy(policy);
        card->stack()->addWidget(body);
    } else {
        auto *body = InkLabel::paragraph(text, larkBody(), Ink{}, card);
        body->setObjectName(QStringLiteral("columnBody"));
        card->stack()->addWidget(body);
    }
    if (lexicon) {
        auto *line = new QFrame(card);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        card->stack()->addSpacing(4);
        card->stack()->addWidget(line);
        card->stack()->addSpacing(4);
        card->stack()->addWidget(new LexiconPanel(*lexicon, false, card));
    }
    // Spare height collects below the content instead of spreading its parts.
    card->stack()->addStretch(1);
    return card;
}

// Creates the frame, fills each block once from the session's present state, then follows the
// notices. The last argument is a confetti trigger value that has been celebrated already, so that
// showing the same result in a new widget need not celebrate it anew.
DiaryResult::DiaryResult(AppState &app, DiarySession &session, QWidget *parent, qint64 celebrated)
    : QWidget(parent), m_app(app), m_session(session)
{
    setObjectName(QStringLiteral("diaryResult"));
    setMaximumWidth(900);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(18);
    buildEvaluation();
    m_columns = new QWidget(this);
    m_polished = new QWidget(this);
    m_report = new QWidget(this);
    for (QWidget *w : {m_evaluation, m_columns, m_polished, m_report})
        m_stack->addWidget(w);
    m_stack->addStretch(1);
    // Has to come before rebuildEvaluation(), which sets the trigger that this value is meant to
    // match.
    m_confetti->setSeen(celebrated);
    rebuildEvaluation();
    rebuildColumns();
    rebuildPolished();
    rebuildReport();

    observe(&session, this, [this](DiarySession::Field field) {
        switch (field) {
        // The speed and filler figures sit in the same row as the scores, so new metrics rebuild
        // the evaluation as well.
        case DiarySession::Field::Evaluation:
        case DiarySession::Field::Metrics: rebuildEvaluation(); break;
        case DiarySession::Field::Mode:
        case DiarySession::Field::Topic:
        case DiarySession::Field::Work:
        case DiarySession::Field::Transcript: rebuildColumns(); break;
        case DiarySession::Field::Polished: rebuildPolished(); break;
        // Both fields decide which report block is shown. rebuildReport() reads them afresh, so it
        // does not matter which notice comes first.
        case DiarySession::Field::IsReporting:
        case DiarySession::Field::Report: rebuildReport(); break;
        case DiarySession::Field::ReportDraft:
            // The draft is passed to the existing panel, which spares a rebuild for each new piece
            // of text. Without a pending panel it is ignored.
            if (m_pending)
                m_pending->setDraft(m_session.reportDraft());
            break;
        case DiarySession::Field::Phase:
        case DiarySession::Field::IntroStyle:
        case DiarySession::Field::ReportStyle:
        case DiarySession::Field::LiveText:
        case DiarySession::Field::Level:
        case DiarySession::Field::StartedAt:
        case DiarySession::Field::Entry:
        case DiarySession::Field::IsTranscribing:
        case DiarySession::Field::IsPolishing:
        case DiarySession::Field::Message: break;
        }
    });
}

// Puts the new widget in front of the old one and then takes the old one out, so the neighbours
// keep their places. For index 1, evaluation, old, polished, report becomes evaluation, new, old,
// polished, report and then loses the old entry. Deletion is deferred, since the call may come
// while the old widget is still handling an event. The caller stores the returned pointer.
QWidget *DiaryResult::replace(QWidget *old, QWidget *fresh, int index)
{
    m_stack->insertWidget(index, fresh);
    m_stack->removeWidget(old);
    old->hide();
    old->deleteLater();
    return fresh;
}

void DiaryResult::buildEvaluation()
{
    // The block, the total and the confetti stay for the result's life, so
    // that a change that leaves the total as it was (a new transcript, new
    // speed figures) neither counts up again nor celebrates again.
    m_evaluation = new QWidget(this);
    m_evaluation->setObjectName(QStringLiteral("evaluation"));
    auto *column = new QVBoxLayout(m_evaluation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto *scores = new QWidget(m_evaluation);
    scores->setObjectName(QStringLiteral("scoreRow"));
    auto *row = new QHBoxLayout(scores);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    row->addStretch(1);
    m_total = new TotalText(scores);
    m_total->setObjectName(QStringLiteral("total"));
    QFont big = Theme::sansFont(54);
    big.setWeight(QFont::Bold);
    m_total->setFont(big);
    QWidget *totalFigure = figure(m_total, QStringLiteral("总分"), scores);
    row->addWidget(totalFigure, 0, Qt::AlignVCenter);
    // An empty start for the figures beside the total; m_details below is the same for the texts.
    // rebuildEvaluation() swaps both for filled ones.
    m_figures = new QWidget(scores);
    row->addWidget(m_figures, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addWidget(scores);
    m_details = new QWidget(m_evaluation);
    column->addWidget(m_details);

    m_confetti = new ConfettiLayer(m_evaluation);
    m_confetti->setObjectName(QStringLiteral("confetti"));
    // The total's figure is not swapped by rebuildEvaluation(), so the anchor stays valid while
    // the parts around it are replaced.
    m_confetti->setAnchor(totalFigure);
}

// Updates the total in place, builds new figures and details, swaps them in and sets the confetti
// trigger last. Without an evaluation it resets the trigger and hides the block; the old content
// stays inside until the next evaluation replaces it.
void DiaryResult::rebuildEvaluation()
{
    const auto &evaluation = m_session.evaluation();
    if (!evaluation) {
        // Gone: a later evaluation is a new appearance, with its own count
        // and celebration.
        m_confetti->setTrigger(0);
        m_evaluation->setVisible(false);
        return;
    }
    const double total = evaluation->total;
    // The cast relies on buildEvaluation() having created a TotalText.
    static_cast<TotalText *>(m_total)->setScore(total);

    // The other figures.
    auto *figures = new QWidget(m_figures->parentWidget());
    auto *row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    for (const auto &[title, score] : sortedSubScores(*evaluation)) {
        // A score that cannot be shown takes the secondary colour, as the total does.
        const Ink ink =
            ScoreText::isShowable(score) ? scoreColor(ScoreText::clamped(score)).ink() : Ink{Tone::secondary};
        row->addWidget(figure(number(ScoreText::format(score), ink, figures), title, figures), 0, Qt::AlignVCenter);
    }
    if (const auto &metrics = m_session.metrics()) {
        // Shown only if the speed is known and finite, because converting an infinity or NaN to an
        // integer is undefined. The fraction is dropped, so 182.9 shows as 182, and a negative
        // speed shows as 0.
        if (metrics->charsPerMinute && std::isfinite(*metrics->charsPerMinute))
            row->addWidget(figure(number(QString::number(qint64(std::trunc(std::max(0.0, *metrics->charsPerMinute)))),
                                         Ink{}, figures),
                                  QStringLiteral("字/分钟"), figures),
                           0, Qt::AlignVCenter);
        // A take without filler words gets no figure rather than a zero.
        if (metrics->fillerCount >= 1)
            row->addWidget(figure(number(QString::number(metrics->fillerCount), Ink{}, figures),
                                  QStringLiteral("填充词"), figures),
                           0, Qt::AlignVCenter);
    }
    // Without figures beside it the total stands alone in the middle.
    figures->setVisible(row->count() > 0);
    // replaceWidget() puts the new widget in the old one's place and returns the old layout item,
    // which the caller has to delete. The widget itself is not part of that item's deletion and is
    // hidden and deleted separately.
    delete m_figures->parentWidget()->layout()->replaceWidget(m_figures, figures);
    m_figures->hide();
    m_figures->deleteLater();
    m_figures = figures;

    auto *details = new QWidget(m_evaluation);
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto *cheer = InkLabel::paragraph(Encouragement::cheer(total), larkBody(), Ink{Tone::secondary}, details);
    cheer->setObjectName(QStringLiteral("cheer"));
    cheer->setAlignment(Qt::AlignHCenter);
    column->addWidget(cheer);

    // Each of the three sections is left out when it has nothing to say, so no heading stands over
    // an empty list.
    if (!evaluation->highlights.isEmpty()) {
        QWidget *w = points(QStringLiteral("亮点"), evaluation->highlights, ScorePalette::excellent.ink(), details);
        w->setObjectName(QStringLiteral("highlights"));
        column->addWidget(w);
    }
    if (!evaluation->issues.isEmpty()) {
        QWidget *w = points(QStringLiteral("问题"), evaluation->issues, ScorePalette::fair.ink(), details);
        w->setObjectName(QStringLiteral("issues"));
        column->addWidget(w);
    }
    if (!evaluation->suggestion.isEmpty()) {
        QVBoxLayout *layout = nullptr;
        QWidget *w = panelGroup(details, QStringLiteral("suggestion"), 4, &layout);
        layout->addWidget(InkLabel::paragraph(QStringLiteral("建议"), larkHeading(), Ink{}, w));
        auto *text = InkLabel::paragraph(evaluation->suggestion, larkBody(), Ink{}, w);
        text->setObjectName(QStringLiteral("suggestionText"));
        layout->addWidget(text);
        column->addWidget(w);
    }
    // The same exchange as for the figures, in the block's own column.
    delete m_evaluation->layout()->replaceWidget(m_details, details);
    m_details->hide();
    m_details->deleteLater();
    m_details = details;

    m_evaluation->setVisible(true);
    // Computed from the total alone, so a rebuild caused by new metrics sets the trigger to the
    // value it already had.
    m_confetti->setTrigger(confettiTrigger(total));
    // The new details are a later child of the same block and would otherwise lie on top of the
    // confetti.
    m_confetti->raise();
}

// Puts the material the learner spoke from on the left and the recognised text on the right, in a
// new row that replaces the old one.
void DiaryResult::rebuildColumns()
{
    auto *w = new QWidget(this);
    w->setObjectName(QStringLiteral("columns"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const SpeakMode mode = m_session.mode();
    QWidget *material = nullptr;
    switch (mode) {
    case SpeakMode::topic:
        material = column(QStringLiteral("题目"), m_session.topic(), false, false, std::nullopt, w);
        break;
    case SpeakMode::intro:
        material = column(QStringLiteral("自我介绍要点"), m_session.work(), true, false, std::nullopt, w);
        break;
    case SpeakMode::report:
        material = column(QStringLiteral("汇报要点"), m_session.work(), true, false, std::nullopt, w);
        break;
    case SpeakMode::diary:
        // Blank diary notes give no material column, and the transcript then fills the width. The
        // other modes keep their column even when its text is empty.
        if (!m_session.work().trimmed().isEmpty())
            material = column(QStringLiteral("今天的内容"), m_session.work(), true, false, std::nullopt, w);
        break;
    }
    if (material) {
        material->setObjectName(QStringLiteral("materialColumn"));
        // Equal stretch gives both columns the same width, while the top alignment lets each keep
        // its own height.
        row->addWidget(material, 1, Qt::AlignTop);
    }
    // The lexicon has no notice of its own in the observer; it is read here along with the
    // transcript and so is renewed with it.
    QWidget *transcript =
        column(QStringLiteral("你的口述（识别结果）"), m_session.transcript(), false, true, m_session.lexicon(), w);
    transcript->setObjectName(QStringLiteral("transcriptColumn"));
    row->addWidget(transcript, 1, Qt::AlignTop);
    m_columns = replace(m_columns, w, 1);
}

// Shows the polished text in a card with a copy button, or a hidden widget when there is none.
void DiaryResult::rebuildPolished()
{
    const auto &polished = m_session.polished();
    if (!polished) {
        // Keeps position 2 occupied, so that the report stays at position 3.
        auto *none = new QWidget(this);
        none->setVisible(false);
        m_polished = replace(m_polished, none, 2);
        return;
    }
    auto *card = new PolishedTextCard(this);
    card->setObjectName(QStringLiteral("polished"));
    auto *header = new QHBoxLayout;
    auto *heading = InkLabel::paragraph(QStringLiteral("润色后的全文"), larkHeading(), Ink{}, card);
    heading->setWordWrap(false);
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(heading);
    header->addStretch(1);
    auto *copy = new QToolButton(card);
    copy->setObjectName(QStringLiteral("copyPolished"));
    copy->setText(QStringLiteral("复制"));
    copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc")));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setAutoRaise(true);
    header->addWidget(copy);
    card->stack()->addLayout(header);
    auto *text = new StyledRunsView(card);
    text->setObjectName(QStringLiteral("polishedText"));
    text->setFont(Theme::serifFont(m_app.config().fontSize));
    text->setLineSpacing(8);
    text->setWordWrap(true);
    // The whole text is a single run without styling of its own.
    text->setStyledRuns({StyledRun{*polished, {}, {}}});
    card->stack()->addWidget(text);
    // The button keeps its own copy, because the lambda runs long after this method has returned
    // and the session's text may have changed by then. The card is the connection's context, so
    // the connection ends with it.
    const QString value = *polished;
    connect(copy, &QToolButton::clicked, card, [value] { QGuiApplication::clipboard()->setText(value); });
    m_polished = replace(m_polished, card, 2);
}

// Chooses between the pending panel, the finished report and a hidden widget that holds the place.
void DiaryResult::rebuildReport()
{
    // Cleared first, because replace() below schedules the old panel for deletion and a later
    // draft must not be sent to it.
    m_pending = nullptr;
    QWidget *fresh = nullptr;
    // Tested before the report, so a repeated analysis shows its progress in place of the earlier
    // report.
    if (m_session.isReporting()) {
        m_pending = new ReportPendingPanel(m_session.reportDraft(), this);
        fresh = m_pending;
    } else if (m_session.report()) {
        fresh = new ReportPanel(*m_session.report(), this);
    } else {
        fresh = new QWidget(this);
        fresh->setVisible(false);
    }
    m_report = replace(m_report, fresh, 3);
}

} // namespace lark
