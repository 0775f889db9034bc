/*
 * Lays out a finished LexiconAnalysis as one column: a title with the density, a sentence of
 * praise when the analysis is clean, then a group for each kind of word that occurs. The
 * constructor builds everything in a single pass. The static helpers turn numbers and hits into
 * display text, and wordRow gives the filler and hedge counts the same captioned shape, while the
 * vague words get a line each.
 */
#include "report/LexiconPanel.h"

#include "widgets/InkLabel.h"
#include "widgets/ScoreText.h"
#include "widgets/StyledRunsView.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lark {

// Takes a value that is already in percent, not a fraction: the number is formatted as it comes
// and the sign is appended.
QString LexiconPanel::densityText(qint64 density)
{
    return QStringLiteral("表达密度 ") + ScoreText::format(double(density)) + QStringLiteral("%");
}

QString LexiconPanel::wordList(const QMap<QString, qint64> &counts)
{
    return lexicon::countList(counts, QStringLiteral("   "));
}

// Two runs keep the bold on the quoted word alone. A hit with count 4 and five alternatives gives
// the word, then "×4", the arrow and the first three alternatives joined by slashes; with count 1
// the second run starts at the arrow.
StyledRuns LexiconPanel::vagueLine(const LexiconAnalysis::VagueHit &hit)
{
    StyledRuns runs;
    StyledRun word;
    word.text = QStringLiteral("「") + hit.word + QStringLiteral("」");
    word.strong = true;
    runs.append(word);
    StyledRun rest;
    rest.text = hit.count < 2 ? QStringLiteral("  →  ")
                              : QStringLiteral(" ×") + QString::number(hit.count) + QStringLiteral("  →  ");
    // A list shorter than three is taken whole, as mid() stops at its end.
    rest.text += hit.alternatives.mid(0, 3).join(QStringLiteral(" / "));
    runs.append(rest);
    return runs;
}

// The caption is drawn whatever the map holds, so callers check that counts has entries first.
void LexiconPanel::wordRow(const QString &name, const QString &title, const QMap<QString, qint64> &counts,
                           const QString &hint)
{
    QVBoxLayout *layout = nullptr;
    QWidget *group = panelGroup(this, name, 4, &layout);
    auto *caption = InkLabel::paragraph(title + QStringLiteral("（") + hint + QStringLiteral("）"), larkMeta(),
                                        Ink{Tone::secondary}, group);
    caption->setObjectName(QStringLiteral("caption"));
    layout->addWidget(caption);
    auto *words = InkLabel::paragraph(wordList(counts), larkBody(), Ink{}, group);
    words->setObjectName(QStringLiteral("words"));
    layout->addWidget(words);
    stack()->addWidget(group);
}

LexiconPanel::LexiconPanel(const LexiconAnalysis &analysis, bool boxed, QWidget *parent) : PanelCard(10, boxed, parent)
{
    setObjectName(QStringLiteral("lexiconPanel"));

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = InkLabel::paragraph(QStringLiteral("词库分析"), larkHeading(), Ink{}, header);
    title->setObjectName(QStringLiteral("heading"));
    // Unwrapped labels keep to their text width, so the stretch between them takes the spare room
    // and holds the density at the right edge.
    title->setWordWrap(false);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *density = InkLabel::paragraph(densityText(analysis.density), larkMeta(), Ink{Tone::secondary}, header);
    density->setObjectName(QStringLiteral("density"));
    density->setWordWrap(false);
    density->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(density, 0, Qt::AlignVCenter);
    stack()->addWidget(header);

    if (analysis.isClean()) {
        auto *clean = InkLabel::paragraph(QStringLiteral("没有检测到填充词、犹豫词或笼统词，很干净。"), larkBody(),
                                          Ink{Tone::secondary}, this);
        clean->setObjectName(QStringLiteral("clean"));
        stack()->addWidget(clean);
    }
    if (!analysis.fillers.isEmpty())
        wordRow(QStringLiteral("fillers"), QStringLiteral("填充词"), analysis.fillers,
                QStringLiteral("试试用停顿代替"));
    if (!analysis.hedges.isEmpty())
        wordRow(QStringLiteral("hedges"), QStringLiteral("犹豫词"), analysis.hedges, QStringLiteral("试试直接陈述"));
    if (!analysis.vague.isEmpty()) {
        QVBoxLayout *layout = nullptr;
        QWidget *group = panelGroup(this, QStringLiteral("vague"), 4, &layout);
        auto *caption =
            InkLabel::paragraph(QStringLiteral("笼统词 → 更精准的说法"), larkMeta(), Ink{Tone::secondary}, group);
        caption->setObjectName(QStringLiteral("caption"));
        layout->addWidget(caption);
        for (const auto &hit : analysis.vague) {
            auto *line = new StyledRunsView(group);
            line->setObjectName(QStringLiteral("vagueLine"));
            line->setFont(larkBody());
            line->setStyledRuns(vagueLine(hit));
            // The height-for-width flag belongs to the policy object and has to be set before the
            // policy is handed over; it lets the layout ask for more height when a narrow card
            // wraps the line.
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            line->setSizePolicy(policy);
            layout->addWidget(line);
        }
        stack()->addWidget(group);
    }
}

} // namespace lark
