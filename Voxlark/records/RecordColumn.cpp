/*
 * Builds one comparison column as a card with a replaceable block of numbers above a text block
 * that is made once. The constructor takes or loads the files, counts the fillers and calls
 * rebuild(); setBaseline() calls it again when the baseline differs. rebuild() gets its figures
 * from heading(), scoreText(), totalDelta() and metrics(), which compute them from the stored
 * entry, files and baseline, and so can be called without touching the widgets.
 */
#include "records/RecordColumn.h"

#include "config/RetellMode.h"
#include "records/HistoryText.h"
#include "storage/HistoryStore.h"
#include "widgets/HighlightedTranscript.h"
#include "widgets/InkLabel.h"
#include "widgets/PanelCard.h"
#include "widgets/PassageColoring.h"
#include "widgets/StyledRunsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

RecordColumn::RecordColumn(RecordEntry entry, std::optional<RecordEntry> baseline, QString userFolder,
                           std::optional<RecordMetrics::Files> files, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_baseline(std::move(baseline)), m_userFolder(std::move(userFolder)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("recordColumn"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Files handed in are used as they are, and nothing is loaded for this attempt.
    m_files = files ? std::move(*files) : RecordMetrics::Files::load(m_entry, m_userFolder);
    m_fillers = RecordMetrics::fillerCount(m_files.transcript);
    // Must come last: rebuild() reads both the files and the filler count through metrics() and
    // makeText().
    rebuild();
}

void RecordColumn::setBaseline(const std::optional<RecordEntry> &baseline)
{
    // An equal baseline leaves the existing labels in place, along with any text selected in them.
    if (baseline == m_baseline)
        return;
    m_baseline = baseline;
    rebuild();
}

bool RecordColumn::isOwnBaseline() const
{
    // RecordComparison hands the same baseline to each column, including the column of the
    // baseline itself. Without this test that column would be compared with itself and show
    // differences of ±0.
    return m_baseline && m_baseline->meta.id == m_entry.meta.id;
}

std::optional<qint64> RecordColumn::baselineFillers() const
{
    if (!m_baseline || isOwnBaseline())
        return std::nullopt;
    // The baseline's transcript is read on first need and its count kept under the baseline's id,
    // so repeated metrics() calls do not read it again. A transcript that cannot be loaded is
    // counted as empty text, and that result is kept too.
    if (!m_baselineFillers || m_baselineFillers->first != m_baseline->meta.id) {
        const HistoryStore store(m_userFolder);
        const QString text = store.loadText(QStringLiteral("transcript.txt"), *m_baseline).value_or(QString());
        m_baselineFillers = std::make_pair(m_baseline->meta.id, RecordMetrics::fillerCount(text));
    }
    return m_baselineFillers->second;
}

QString RecordColumn::heading() const
{
    QString text = HistoryText::compareDate(m_entry.meta.date);
    if (m_entry.meta.retellMode)
        text += QStringLiteral(" · ") + retellMode::title(*m_entry.meta.retellMode);
    return text;
}

QString RecordColumn::scoreText() const
{
    return m_entry.meta.totalScore ? HistoryText::roundedScore(*m_entry.meta.totalScore) : QStringLiteral("未打分");
}

std::optional<RecordMetrics::Delta> RecordColumn::totalDelta() const
{
    // The entry's own total is checked here because it is dereferenced below; a baseline without a
    // total is passed on, and scoreDelta() answers it with none.
    if (!m_entry.meta.totalScore || !m_baseline || isOwnBaseline())
        return std::nullopt;
    return RecordMetrics::scoreDelta(m_baseline->meta.totalScore, *m_entry.meta.totalScore);
}

QList<RecordColumn::Metric> RecordColumn::metrics() const
{
    QList<Metric> out;
    const bool compare = m_baseline && !isOwnBaseline();
    for (auto it = m_entry.meta.subScores.cbegin(); it != m_entry.meta.subScores.cend(); ++it) {
        std::optional<double> base;
        // Looking up an absent key would give 0, and a score of 80 would then show +80. The check
        // leaves the base empty, so the row has no difference at all.
        if (compare && m_baseline->meta.subScores.contains(it.key()))
            base = m_baseline->meta.subScores.value(it.key());
        out.append({it.key(), HistoryText::roundedScore(it.value()), RecordMetrics::scoreDelta(base, it.value())});
    }
    // Without a usable speed, such as for a take under 3 seconds, the row is left out; the filler
    // row below is always added.
    const auto speed = RecordMetrics::cpm(m_files.chars, m_files.transcript, m_entry.meta.durationSeconds);
    if (speed)
        out.append({QStringLiteral("语速"), RecordMetrics::cpmText(*speed) + QStringLiteral(" 字/分"), std::nullopt});
    // The last argument makes fewer fillers the better result: 3 against a baseline of 5 gives -2
    // in the ink for good scores.
    out.append({QStringLiteral("填充词"), QString::number(m_fillers),
                RecordMetrics::countDelta(baselineFillers(), m_fillers, false)});
    return out;
}

void RecordColumn::rebuild()
{
    // Only the numbers depend on the baseline; the text below them is made
    // once, since laying out a long coloured passage is the costly part.
    if (!m_card) {
        m_card = new PanelCard(12, true, this);
        m_layout->addWidget(m_card);
        makeText();
    }
    if (m_body) {
        // deleteLater() waits for the event loop, so the old block is taken out of the layout and
        // hidden now; otherwise old and new numbers could be on screen together.
        m_card->stack()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    auto *box = new QWidget(m_card);
    m_body = box;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // Every text of the column can be selected and copied.
    const auto selectable = [](QLabel *label) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        return label;
    };
    auto *head = new InkLabel(heading(), {Tone::secondary}, box);
    head->setFont(larkMeta());
    head->setObjectName(QStringLiteral("columnHeading"));
    v->addWidget(selectable(head));

    // Without a total there is also no difference to show, so the label stands alone, outside the
    // row built below.
    if (!m_entry.meta.totalScore) {
        auto *none = new InkLabel(QStringLiteral("未打分"), {Tone::secondary}, box);
        none->setObjectName(QStringLiteral("columnScore"));
        v->addWidget(selectable(none));
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        QFont big = Theme::sansFont(44);
        big.setBold(true);
        auto *score = new InkLabel(scoreText(), scoreColor(*m_entry.meta.totalScore).ink(), box);
        score->setFont(big);
        score->setObjectName(QStringLiteral("columnScore"));
        row->addWidget(selectable(score), 0, Qt::AlignBaseline);
        if (const auto d = totalDelta()) {
            auto *delta = new InkLabel(d->text, d->ink, box);
            delta->setFont(larkMeta());
            delta->setObjectName(QStringLiteral("totalDelta"));
            row->addWidget(selectable(delta), 0, Qt::AlignBaseline);
        }
        row->addStretch(1);
        v->addLayout(row);
    }

    auto *metricsBox = new QVBoxLayout;
    metricsBox->setSpacing(4);
    for (const Metric &m : metrics()) {
        auto *row = new QHBoxLayout;
        auto *label = new InkLabel(m.label, {Tone::secondary}, box);
        label->setFont(larkMeta());
        QFont bold = larkBody();
        bold.setBold(true);
        auto *value = new QLabel(m.value, box);
        // A QLabel otherwise guesses the format from its content and could treat a value as rich
        // text.
        value->setTextFormat(Qt::PlainText);
        value->setFont(bold);
        row->addWidget(selectable(label));
        row->addStretch(1);
        row->addWidget(selectable(value));
        if (m.delta) {
            auto *delta = new InkLabel(m.delta->text, m.delta->ink, box);
            delta->setFont(larkMeta());
            row->addWidget(selectable(delta));
        }
        metricsBox->addLayout(row);
    }
    v->addLayout(metricsBox);
    // Index 0 puts the numbers above the line and the text, which are already in the stack at this
    // point, on the first run as well.
    m_card->stack()->insertWidget(0, box);
}

// Runs once per column, from the first rebuild(), and needs m_card to exist.
void RecordColumn::makeText()
{
    QVBoxLayout *v = m_card->stack();
    auto *line = new QFrame(m_card);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    v->addWidget(line);

    // A read-aloud attempt without character scores falls through to its transcript. With neither,
    // the card ends after the line.
    if (m_entry.meta.module == ModuleKind::readAloud && !m_files.chars.isEmpty()) {
        auto *passage = new StyledRunsView(m_card);
        passage->setObjectName(QStringLiteral("columnPassage"));
        passage->setFont(Theme::serifFont(16));
        passage->setLineSpacing(8);
        passage->setStyledRuns(coloredPassage(m_files.chars, false));
        v->addWidget(passage);
    } else if (!m_files.transcript.isEmpty()) {
        auto *t = new HighlightedTranscript(m_files.transcript, 15, 8, FontDesign::standard, m_card);
        t->setObjectName(QStringLiteral("columnTranscript"));
        v->addWidget(t);
    }
    // Takes up spare height, so the content stays at the top of the card.
    v->addStretch(1);
}

} // namespace lark
