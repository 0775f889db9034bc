/*
 * Shows the result of a take as a row of numbers with captions and a line of encouragement, and
 * sets off confetti for a high total. setResult stores the result and rebuilds the row; the
 * total's cell is permanent, while the cells beside it are made anew each time. Confetti goes off
 * only on a visible summary: at once in setResult, or from showEvent if the result came while it
 * was hidden. Hiding resets the trigger.
 */
#include "readaloud/ScoreSummary.h"

#include "evaluation/Encouragement.h"
#include "widgets/ConfettiLayer.h"
#include "widgets/CountUpLabel.h"
#include "widgets/InkLabel.h"
#include "widgets/ScoreText.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lark {

namespace {

QFont numberFont(double size)
{
    QFont f = Theme::sansFont(size);
    f.setBold(true);
    return f;
}

// A number above its caption.
QWidget *cell(const QString &number, Ink ink, const QString &caption, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *n = new InkLabel(number, w);
    n->setWordWrap(true);
    n->setObjectName(QStringLiteral("scoreSummaryNumber"));
    n->setFont(larkTitle2Bold());
    n->setInk(ink);
    n->setWordWrap(false);
    n->setAlignment(Qt::AlignHCenter);
    auto *c = new InkLabel(caption, w);
    c->setWordWrap(true);
    c->setObjectName(QStringLiteral("scoreSummaryCaption"));
    c->setFont(larkMeta());
    c->setInk({Tone::secondary});
    c->setWordWrap(false);
    c->setAlignment(Qt::AlignHCenter);
    v->addWidget(n);
    v->addWidget(c);
    return w;
}

// A score that cannot be shown gets the secondary ink of its dash; others are clamped before the
// colour is chosen, so the colour matches the number displayed.
Ink scoreInk(double score)
{
    if (!ScoreText::isShowable(score))
        return {Tone::secondary};
    return scoreColor(ScoreText::clamped(score)).ink();
}

} // namespace

// The total's cell holds both a counting label and a dash, and rebuild shows one of them. The
// stretches at either end keep the row centred however many cells are inserted between them.
ScoreSummary::ScoreSummary(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_row = new QHBoxLayout;
    m_row->setSpacing(28);
    m_row->addStretch(1);
    m_totalCell = new QWidget(this);
    m_totalCell->setObjectName(QStringLiteral("scoreSummaryTotal"));
    auto *tv = new QVBoxLayout(m_totalCell);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    m_total = new CountUpLabel(m_totalCell);
    m_total->setFont(numberFont(54));
    m_total->setAlignment(Qt::AlignHCenter);
    // Equal-width digits are not available as a font feature here; a fixed
    // width for three digits keeps the count from jittering.
    m_total->setMinimumWidth(QFontMetrics(m_total->font()).horizontalAdvance(QStringLiteral("100")));
    tv->addWidget(m_total);
    m_totalDash = new InkLabel(QString(ScoreText::dash), m_totalCell);
    m_totalDash->setWordWrap(true);
    m_totalDash->setFont(numberFont(54));
    m_totalDash->setInk({Tone::secondary});
    m_totalDash->setWordWrap(false);
    m_totalDash->setAlignment(Qt::AlignHCenter);
    tv->addWidget(m_totalDash);
    auto *caption = new InkLabel(QStringLiteral("总分"), m_totalCell);
    caption->setWordWrap(true);
    caption->setFont(larkMeta());
    caption->setInk({Tone::secondary});
    caption->setWordWrap(false);
    caption->setAlignment(Qt::AlignHCenter);
    tv->addWidget(caption);
    m_row->addWidget(m_totalCell, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    column->addLayout(m_row);
    m_cheer = new InkLabel(QString(), this);
    m_cheer->setWordWrap(true);
    m_cheer->setObjectName(QStringLiteral("scoreSummaryCheer"));
    m_cheer->setFont(larkBody());
    m_cheer->setInk({Tone::secondary});
    m_cheer->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_cheer);
}

// Zero means no confetti. Otherwise the total becomes whole hundredths plus one, so 95.5, if it
// reaches the threshold, gives 9551. The added one keeps a celebrating total from ever yielding 0,
// and totals within the same hundredth share a trigger.
qint64 ScoreSummary::confettiTrigger(double total)
{
    if (!ScoreText::isShowable(total))
        return 0;
    const double t = ScoreText::clamped(total);
    if (t < Encouragement::confettiThreshold)
        return 0;
    return qint64(std::trunc(t * 100)) + 1;
}

// Fractions are cut off, not rounded: 183.7 gives "183", and -5 gives "0". The finite check has to
// come first, because clamp would let a NaN through to the integer conversion.
QString ScoreSummary::speedText(double charsPerMinute)
{
    if (!std::isfinite(charsPerMinute))
        return QString(ScoreText::dash);
    // A speed is never negative; anything absurdly large is capped before the
    // conversion, which a double out of range would make undefined.
    const double v = std::clamp(charsPerMinute, 0.0, 1e12);
    return QString::number(qint64(std::trunc(v)));
}

void ScoreSummary::setResult(const ReadAloudResult &result)
{
    m_result = result;
    rebuild();
    if (isVisible())
        celebrate();
}

void ScoreSummary::setConfetti(ConfettiLayer *layer)
{
    m_confetti = layer;
    if (m_confetti)
        m_confetti->setAnchor(m_totalCell);
}

void ScoreSummary::rebuild()
{
    // Deleting a widget also takes it out of its layout, so the row is back to the total's cell
    // and the two stretches. The list must be cleared with it, or it would keep dangling pointers.
    qDeleteAll(m_cells);
    m_cells.clear();
    if (!m_result)
        return;
    const ReadAloudResult &r = *m_result;
    const bool showable = ScoreText::isShowable(r.total);
    m_total->setVisible(showable);
    m_totalDash->setVisible(!showable);
    if (showable)
        m_total->setTarget(ScoreText::clamped(r.total));
    applyTotalColour();

    // With the leading stretch at 0 and the total's cell at 1, insertion starts at 2. Two
    // sub-scores then land at 2 and 3 and the speed at 4, each pushing the closing stretch further
    // right.
    int at = m_row->indexOf(m_totalCell) + 1;
    const QMap<QString, double> subs = r.subScores(); // ordered by code units
    for (auto it = subs.cbegin(); it != subs.cend(); ++it) {
        QWidget *c = cell(ScoreText::format(it.value()), scoreInk(it.value()), it.key(), this);
        m_row->insertWidget(at++, c, 0, Qt::AlignVCenter);
        m_cells.append(c);
    }
    if (r.charsPerMinute) {
        QWidget *c = cell(speedText(*r.charsPerMinute), {Tone::primary}, QStringLiteral("字/分钟"), this);
        m_row->insertWidget(at++, c, 0, Qt::AlignVCenter);
        m_cells.append(c);
    }
    // A take without extra characters gets no cell for them, rather than a zero.
    if (r.extraCount >= 1) {
        QWidget *c = cell(QString::number(r.extraCount), {Tone::primary}, QStringLiteral("多读"), this);
        m_row->insertWidget(at++, c, 0, Qt::AlignVCenter);
        m_cells.append(c);
    }
    m_cheer->setFullText(Encouragement::cheer(showable ? ScoreText::clamped(r.total) : r.total));
}

// The colour is resolved into the label's own palette, so it does not follow a theme change by
// itself; changeEvent calls this again for that. It is resolved against the summary's palette,
// since the label's has already been altered here.
void ScoreSummary::applyTotalColour()
{
    if (!m_result)
        return;
    QPalette p = m_total->palette();
    p.setColor(QPalette::WindowText, Theme::color(scoreInk(m_result->total), palette()));
    m_total->setPalette(p);
}

// The anchor is set before the trigger, so a burst starts from the total's cell. A total below the
// threshold passes 0.
void ScoreSummary::celebrate()
{
    if (!m_confetti || !m_result)
        return;
    m_confetti->setAnchor(m_totalCell);
    m_confetti->setTrigger(confettiTrigger(m_result->total));
}

// The total is taken from the result, because the label may still be counting up. The others are
// read back from their labels, which relies on cell() creating exactly two, the number before the
// caption.
QList<std::pair<QString, QString>> ScoreSummary::cells() const
{
    QList<std::pair<QString, QString>> out;
    if (!m_result)
        return out;
    out.append({ScoreText::isShowable(m_result->total) ? ScoreText::format(m_result->total) : QString(ScoreText::dash),
                QStringLiteral("总分")});
    for (QWidget *c : m_cells) {
        const QList<InkLabel *> labels = c->findChildren<InkLabel *>();
        if (labels.size() == 2)
            out.append({labels.at(0)->fullText(), labels.at(1)->fullText()});
    }
    return out;
}

QString ScoreSummary::cheerText() const
{
    return m_cheer->fullText();
}

// Covers a result that was set while the summary was hidden, when setResult skipped the
// celebration.
void ScoreSummary::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    celebrate();
}

void ScoreSummary::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Shown again (a reopened attempt), the same total celebrates again.
    if (m_confetti)
        m_confetti->setTrigger(0);
}

void ScoreSummary::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTotalColour();
}

} // namespace lark
