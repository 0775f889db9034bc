/*
 * Builds the result page as four sections in one column, each filled from the session and redrawn
 * separately when a field it depends on changes. Two observers, one on the session and one on its
 * guide loader, map fields to the rebuild functions, and the constructor runs each rebuild once
 * for the first state. Columns, guide and report are emptied with clear() and built anew, while
 * the evaluation keeps its score row and total label and swaps the widgets around them.
 * buildScoreRow() has to run before the first rebuildEvaluation(), which replaces widgets it
 * creates.
 */
#include "retell/RetellResult.h"

#include "config/RetellMode.h"
#include "evaluation/Encouragement.h"
#include "retell/RetellFormat.h"
#include "retell/RetellGuideView.h"
#include "retell/RetellLabels.h"
#include "retell/RetellReportArea.h"
#include "sessions/Detach.h"
#include "sessions/RetellSession.h"
#include "state/AppState.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/HighlightLegend.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/ProminentButton.h"
#include "widgets/ScoreText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace lark {

namespace {

// Returns an empty section with its own column layout. The rebuild functions static_cast that
// layout to QVBoxLayout, so its type must not change here alone.
QWidget *section(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    return w;
}

// One cell of the score row: a value over its caption.
QWidget *scoreCell(QWidget *value, const QString &caption, QWidget *parent)
{
    auto *cell = new QWidget(parent);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Moves the value under the cell, whatever parent it was made with, so it lives and dies with
    // the cell.
    value->setParent(cell);
    column->addWidget(value, 0, Qt::AlignHCenter);
    column->addWidget(new InkLabel(caption, larkMeta(), {Tone::secondary}, cell), 0, Qt::AlignHCenter);
    return cell;
}

// The ink colours the heading alone; the points keep the default. An empty list would leave a bare
// heading, so callers check for that first.
QWidget *pointList(const QString &title, const QStringList &points, Ink ink, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new InkLabel(title, larkHeading(), ink, box));
    for (const QString &point : points) {
        auto *line = new InkLabel(QStringLiteral("• ") + point, bodyFont(), {}, box);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    return box;
}

} // namespace

RetellResult::RetellResult(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent, qint64 celebrated)
    : QWidget(parent), m_app(app), m_session(std::move(session))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_evaluation = section(this, "retellResultEvaluation");
    m_columns = section(this, "retellResultColumns");
    m_guide = section(this, "retellResultGuide");
    m_report = section(this, "retellResultReport");
    column->addWidget(m_evaluation);
    column->addWidget(m_columns);
    column->addWidget(m_guide);
    column->addWidget(m_report);
    column->addStretch(1);
    // Created after the sections and kept out of the column, so it stacks above them and takes no
    // room in the layout.
    m_confetti = new ConfettiLayer(this);
    // Has to be in place before rebuildEvaluation() sets a trigger further down, or a total
    // already celebrated would count as new.
    m_confetti->setSeen(celebrated);
    buildScoreRow();

    observe(m_session.get(), this, [this](RetellSession::Field field) {
        // There is no default case, so a compiler that warns about unhandled enumerators can point
        // here when a field is added.
        switch (field) {
        case RetellSession::Field::Evaluation:
        case RetellSession::Field::Metrics:
        // Message belongs to this group because, without an evaluation, it decides whether the
        // section and its rescore button are shown.
        case RetellSession::Field::Message: rebuildEvaluation(); break;
        // Entry matters to the columns because the mode in its meta decides whether the retelling
        // has a length limit.
        case RetellSession::Field::Source:
        case RetellSession::Field::Transcript:
        case RetellSession::Field::Entry: rebuildColumns(); break;
        case RetellSession::Field::Mode: rebuildGuide(); break;
        case RetellSession::Field::IsReporting:
        case RetellSession::Field::Report:
        case RetellSession::Field::BriefReport: rebuildReport(); break;
        // A new draft goes into the panel already on screen; rebuildReport() would replace that
        // panel on every change.
        case RetellSession::Field::ReportDraft: refreshDraft(); break;
        case RetellSession::Field::Phase:
        case RetellSession::Field::Recent:
        case RetellSession::Field::News:
        case RetellSession::Field::NewsLoading:
        case RetellSession::Field::NewsErrors:
        case RetellSession::Field::NewsFeed:
        case RetellSession::Field::LiveText:
        case RetellSession::Field::Level:
        case RetellSession::Field::StartedAt: break;
        }
    });
    observe(&m_session->guideLoader(), this, [this](RetellGuideLoader::Field field) {
        switch (field) {
        case RetellGuideLoader::Field::Guide: rebuildGuide(); break;
        // Updating the view in place leaves an opened guide open, whereas rebuildGuide() would
        // start folded again.
        case RetellGuideLoader::Field::Examples:
            if (auto *panel = m_guide->findChild<RetellGuideView *>())
                panel->setExamples(m_session->guideLoader().examples());
            break;
        case RetellGuideLoader::Field::GuideLoading:
        case RetellGuideLoader::Field::GuideError:
        case RetellGuideLoader::Field::GuideRetry:
        case RetellGuideLoader::Field::GuideFailed:
        case RetellGuideLoader::Field::ExampleLoading:
        case RetellGuideLoader::Field::ExampleError:
        case RetellGuideLoader::Field::ExampleStructure: break;
        }
    });
    rebuildEvaluation();
    rebuildColumns();
    rebuildGuide();
    rebuildReport();
}

// Empties a section for its next rebuild but keeps the section's own layout, which the caller
// fills again.
void RetellResult::clear(QWidget *w)
{
    // Rows are nested layouts whose widgets belong to the section itself, so
    // the layout items go first and then every child widget.
    QLayout *layout = w->layout();
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    // deleteLater() leaves the widgets alive until the event loop runs, so they are hidden at once
    // to keep them from showing beside their successors. Direct children are enough, since each
    // takes its own descendants with it.
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

void RetellResult::buildScoreRow()
{
    // The row and its total stay for the result's life: a change that leaves
    // the total as it was (a new message, new speed figures) neither counts
    // up again nor celebrates again.
    m_scoreRow = new QWidget(m_evaluation);
    m_scoreRow->setObjectName(QStringLiteral("retellResultScoreRow"));
    auto *row = new QHBoxLayout(m_scoreRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    row->addStretch(1);
    m_total = new CountUpLabel(m_scoreRow);
    m_total->setObjectName(QStringLiteral("retellResultTotal"));
    QFont big = Theme::sansFont(54);
    big.setBold(true);
    m_total->setFont(big);
    m_totalCell = scoreCell(m_total, QStringLiteral("总分"), m_scoreRow);
    row->addWidget(m_totalCell, 0, Qt::AlignVCenter);
    // Figures and details start as empty widgets, so that rebuildEvaluation() has something to
    // replace on its first run too.
    m_figures = new QWidget(m_scoreRow);
    row->addWidget(m_figures, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_details = new QWidget(m_evaluation);
    auto *layout = static_cast<QVBoxLayout *>(m_evaluation->layout());
    layout->addWidget(m_scoreRow);
    layout->addWidget(m_details);
    // The anchor is the total's cell because no rebuild replaces it; the figures beside it come
    // and go.
    m_confetti->setAnchor(m_totalCell);
}

// Sets the colour and target of the lasting total label, without touching the rest of the row.
void RetellResult::refreshTotal(double total)
{
    // Counts up when it is a number, "—" otherwise.
    const bool showable = ScoreText::isShowable(total);
    // Colour and target both use the clamped total, so the two agree even for a score outside the
    // range.
    QPalette pal = m_total->palette();
    pal.setColor(QPalette::WindowText,
                 showable ? scoreColor(ScoreText::clamped(total)).in(pal) : Theme::color(Tone::secondary, pal));
    m_total->setPalette(pal);
    // NaN keeps a missing score apart from a real score of 0.
    m_total->setTarget(showable ? ScoreText::clamped(total) : std::numeric_limits<double>::quiet_NaN());
}

// Redraws what surrounds the total. The details widget is replaced first; then the score row is
// either hidden, when there is no evaluation, or given new figures. Without an evaluation the
// section holds at most the rescore button, and without a message as well it disappears
// altogether.
void RetellResult::rebuildEvaluation()
{
    auto *details = new QWidget(m_evaluation);
    auto *layout = new QVBoxLayout(details);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    // replaceWidget() returns the old widget's layout item, which now belongs to the caller, hence
    // the delete. The old widget itself is still alive and is hidden and deleted separately.
    delete m_evaluation->layout()->replaceWidget(m_details, details);
    m_details->hide();
    m_details->deleteLater();
    m_details = details;

    const auto &evaluation = m_session->evaluation();
    if (!evaluation) {
        m_confetti->setTrigger(0);
        m_scoreRow->setVisible(false);
        // A message with no evaluation beside it is the one case that offers another scoring.
        if (m_session->message()) {
            auto *rescore = new ProminentButton(QStringLiteral("重新打分"), details);
            rescore->setObjectName(QStringLiteral("retellResultRescore"));
            connect(rescore, &QPushButton::clicked, this, [this] { detach(m_session->score()); });
            layout->addWidget(rescore, 0, Qt::AlignLeft);
        }
        m_evaluation->setVisible(m_session->message().has_value());
        return;
    }
    const double total = evaluation->total;
    refreshTotal(total);

    // The figures get a fresh widget of their own, so their number can change while the total next
    // to them is left alone.
    auto *figures = new QWidget(m_scoreRow);
    auto *row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    const QMap<QString, double> subScores = evaluation->subScores(); // keys ordered by code point
    for (auto it = subScores.cbegin(); it != subScores.cend(); ++it) {
        const double score = it.value();
        // A score that cannot be shown has no place on the colour scale and falls back to the
        // secondary tone.
        const Ink ink =
            ScoreText::isShowable(score) ? scoreColor(ScoreText::clamped(score)).ink() : Ink{Tone::secondary};
        auto *value = new InkLabel(ScoreText::format(score), larkTitle2Bold(), ink, figures);
        value->setObjectName(QStringLiteral("retellResultSub"));
        row->addWidget(scoreCell(value, it.key(), figures), 0, Qt::AlignVCenter);
    }
    if (const auto &metrics = m_session->metrics()) {
        // NaN and infinity are dropped here, since the steps below cannot turn them into a
        // meaningful whole number.
        if (metrics->charsPerMinute && std::isfinite(*metrics->charsPerMinute)) {
            // Cut to a whole number, raised to at least 0 and capped at 1e9 before the conversion
            // to qint64, which is undefined for a value out of range. 212.9 shows as 212, -3.5 as
            // 0.
            const double cpm = std::max(0.0, std::trunc(*metrics->charsPerMinute));
            auto *value = new InkLabel(QString::number(qint64(std::min(cpm, 1e9))), larkTitle2Bold(), {}, figures);
            value->setObjectName(QStringLiteral("retellResultSpeed"));
            row->addWidget(scoreCell(value, QStringLiteral("字/分钟"), figures), 0, Qt::AlignVCenter);
        }
        // A take without fillers gets no cell rather than a 0.
        if (metrics->fillerCount >= 1) {
            auto *value = new InkLabel(QString::number(metrics->fillerCount), larkTitle2Bold(), {}, figures);
            value->setObjectName(QStringLiteral("retellResultFillers"));
            row->addWidget(scoreCell(value, QStringLiteral("填充词"), figures), 0, Qt::AlignVCenter);
        }
    }
    // With no sub-scores, speed or fillers the widget is hidden, so its spacing does not push the
    // total off centre.
    figures->setVisible(row->count() > 0);
    delete m_scoreRow->layout()->replaceWidget(m_figures, figures);
    m_figures->hide();
    m_figures->deleteLater();
    m_figures = figures;

    // For a total that cannot be shown the cheer is made for 0, but the label is hidden below, so
    // that text is never seen.
    auto *cheer = new InkLabel(Encouragement::cheer(ScoreText::isShowable(total) ? ScoreText::clamped(total) : 0),
                               larkBody(), {Tone::secondary}, details);
    cheer->setObjectName(QStringLiteral("retellResultCheer"));
    cheer->setAlignment(Qt::AlignCenter);
    cheer->setWordWrap(true);
    cheer->setVisible(ScoreText::isShowable(total));
    layout->addWidget(cheer);
    // The missed points, wrong points and suggestion are each added when they have content, so no
    // heading stands alone.
    if (!evaluation->missedPoints.isEmpty())
        layout->addWidget(
            pointList(QStringLiteral("遗漏的要点"), evaluation->missedPoints, ScorePalette::fair.ink(), details));
    if (!evaluation->wrongPoints.isEmpty())
        layout->addWidget(
            pointList(QStringLiteral("与原文不符"), evaluation->wrongPoints, ScorePalette::poor.ink(), details));
    if (!evaluation->suggestion.isEmpty()) {
        auto *box = new QWidget(details);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new InkLabel(QStringLiteral("建议"), larkHeading(), {}, box));
        auto *text = new InkLabel(evaluation->suggestion, bodyFont(), {}, box);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
        layout->addWidget(box);
    }
    // An earlier run without an evaluation may have hidden both, so they are shown again
    // explicitly.
    m_scoreRow->setVisible(true);
    m_evaluation->setVisible(true);
    // Comes last, when the row holding the confetti's anchor is visible again and its figures are
    // in place.
    m_confetti->setTrigger(retellFormat::confettiTrigger(total));
}

// Fills the section with two cards of equal stretch, the passage first and the retelling second.
void RetellResult::rebuildColumns()
{
    clear(m_columns);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    const auto &source = m_session->source();
    const auto &entry = m_session->entry();
    // The limit follows the mode stored with the entry, not the session's current mode. Without an
    // entry there is none.
    std::optional<int> limit;
    if (entry && entry->meta.retellMode == RetellMode::brief)
        limit = retellMode::briefLimit;

    // Builds one card. With highlight set, the text is shown marked up with a legend in the
    // header; otherwise it is a plain selectable label. A lexicon analysis, if given, goes below a
    // divider.
    const auto column = [this](const QString &title, const QString &text, bool highlight, std::optional<int> limit,
                               const std::optional<LexiconAnalysis> &lexicon) {
        auto *card = new TintedCard({Tone::secondary, 0.08}, m_columns);
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->addWidget(new InkLabel(title, larkHeading(), {}, card));
        const retellFormat::ColumnLength length = retellFormat::columnLength(text, limit);
        auto *count =
            new InkLabel(length.text, larkMeta(), length.over ? ScorePalette::poor.ink() : Ink{Tone::secondary}, card);
        count->setObjectName(QStringLiteral("retellResultLength"));
        header->addWidget(count);
        header->addStretch(1);
        if (highlight)
            header->addWidget(new HighlightLegend(card));
        layout->addLayout(header);
        if (highlight) {
            auto *marked = new HighlightedTranscript(text, 15, 8, FontDesign::standard, card);
            marked->setObjectName(QStringLiteral("retellResultTranscript"));
            layout->addWidget(marked);
        } else {
            auto *plain = new InkLabel(text, larkBody(), {}, card);
            plain->setObjectName(QStringLiteral("retellResultPassage"));
            plain->setWordWrap(true);
            plain->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(plain);
        }
        if (lexicon) {
            layout->addSpacing(4);
            layout->addWidget(dividerLine(card));
            layout->addSpacing(4);
            layout->addWidget(makeLexiconPanel(*lexicon, card));
        }
        // Both cards take the height of the taller one, so the shorter one's content is pushed to
        // the top.
        layout->addStretch(1);
        return card;
    };
    // Without a source the card is still built, with empty text, so the retelling keeps to its
    // half.
    row->addWidget(
        column(QStringLiteral("原文"), source ? source->source.passage : QString(), false, std::nullopt, std::nullopt),
        1);
    row->addWidget(
        column(QStringLiteral("你的复述（识别结果）"), m_session->transcript(), true, limit, m_session->lexicon()), 1);
    static_cast<QVBoxLayout *>(m_columns->layout())->addLayout(row);
}

// The section is visible in guided mode once a guide has loaded. Each rebuild starts folded, with
// the panel hidden behind the toggle button.
void RetellResult::rebuildGuide()
{
    clear(m_guide);
    // clear() has scheduled the old button for deletion, so the pointer is dropped right away.
    // guideDisclosure() then returns null as long as no guide is shown.
    m_disclosure = nullptr;
    const auto &guide = m_session->guideLoader().guide();
    const bool shown = m_session->mode() == RetellMode::guided && guide.has_value();
    m_guide->setVisible(shown);
    if (!shown)
        return;
    m_disclosure = new QToolButton(m_guide);
    m_disclosure->setObjectName(QStringLiteral("retellResultGuideToggle"));
    m_disclosure->setText(QStringLiteral("思路整理与复述示例"));
    m_disclosure->setFont(larkHeading());
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    auto *panel = new RetellGuideView(*guide, 15, nullptr, m_session->guideLoader().examples(), m_guide);
    panel->setContentsMargins(0, 8, 0, 0);
    panel->setVisible(false);
    // With the panel as context the connection ends when the panel is destroyed, so the captured
    // pointer is not used after that.
    connect(m_disclosure, &QToolButton::toggled, panel, [this, panel](bool open) {
        m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        panel->setVisible(open);
    });
    auto *layout = static_cast<QVBoxLayout *>(m_guide->layout());
    // Replaces the section's spacing of 18; the gap under the button is the panel's own top margin
    // of 8.
    layout->setSpacing(0);
    layout->addWidget(m_disclosure, 0, Qt::AlignLeft);
    layout->addWidget(panel);
}

// Shows at most one panel. A running report comes first, even if an older one is still there, then
// the full report, then the brief one. With none of these the section is hidden.
void RetellResult::rebuildReport()
{
    clear(m_report);
    // The old panel exists until the event loop deletes it, and the QPointer would hold it until
    // then. Resetting it keeps a draft that arrives in between from going to a hidden panel.
    m_pending = nullptr;
    QWidget *panel = nullptr;
    if (m_session->isReporting()) {
        panel = makePendingPanel(m_session->reportDraft(), m_report);
        m_pending = panel;
    } else if (const auto &report = m_session->report()) {
        panel = makeReportPanel(*report, m_report);
    } else if (const auto &brief = m_session->briefReport()) {
        panel = makeBriefReportPanel(*brief, m_report);
    }
    m_report->setVisible(panel != nullptr);
    if (panel)
        m_report->layout()->addWidget(panel);
}

// Does nothing unless a pending panel is up; rebuildReport() gives the next panel the draft of
// that moment.
void RetellResult::refreshDraft()
{
    if (m_pending)
        updatePendingPanel(m_pending, m_session->reportDraft());
}

} // namespace lark
