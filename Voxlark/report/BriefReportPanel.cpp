/*
 * Lays out a brief report as a single card, built entirely in the constructor. The heading and the
 * dimension rows come first, followed by up to five sections, each added only when the report has
 * content for it. section() appends a titled group to the card and returns its layout for the
 * caller to fill, so the order of the calls is the order on screen. sentence() is the shared block
 * for the revision and the samples.
 */
#include "report/BriefReportPanel.h"

#include "config/RetellMode.h"
#include "report/ReportDimensionRow.h"
#include "widgets/InkLabel.h"
#include "widgets/Theme.h"

#include <QVBoxLayout>

namespace lark {

QString BriefReportPanel::sentenceLine(const QString &sentence)
{
    // The count is taken from the sentence alone, without the quotation marks put around it.
    return QStringLiteral("「") + sentence + QStringLiteral("」 ") + QString::number(retellMode::charCount(sentence))
         + QStringLiteral(" 字");
}

QString BriefReportPanel::samplesTitle()
{
    // The limit is read from retellMode, so the title follows any change to it.
    return QStringLiteral("参考总结（≤ ") + QString::number(retellMode::briefLimit) + QStringLiteral(" 字）");
}

QString BriefReportPanel::thinkingLine(int index, const QString &step)
{
    return QString::number(index) + QStringLiteral(". ") + step;
}

// The group is placed in the card before it has its content; what the caller adds to the returned
// layout appears under the title.
QVBoxLayout *BriefReportPanel::section(const QString &name, const QString &title)
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = panelGroup(this, name, 6, &layout);
    auto *heading = InkLabel::paragraph(title, larkHeading(), Ink{}, w);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(heading);
    stack()->addWidget(w);
    return layout;
}

// Returns the block without placing it: the caller must add it to a layout. The parent given here
// should be the widget that layout belongs to.
QWidget *BriefReportPanel::sentence(QWidget *parent, const QString &text, const QString &note)
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = panelGroup(parent, QStringLiteral("sentence"), 2, &layout);
    auto *line = InkLabel::paragraph(sentenceLine(text), larkBody(), Ink{}, w);
    line->setObjectName(QStringLiteral("sentenceText"));
    layout->addWidget(line);
    // An empty note gets no label, so it leaves no blank line or extra spacing under the sentence.
    if (!note.isEmpty()) {
        auto *n = InkLabel::paragraph(note, larkMeta(), Ink{Tone::secondary}, w);
        n->setObjectName(QStringLiteral("note"));
        layout->addWidget(n);
    }
    return w;
}

BriefReportPanel::BriefReportPanel(const BriefReport &report, QWidget *parent) : PanelCard(14, true, parent)
{
    setObjectName(QStringLiteral("briefReportPanel"));
    auto *heading = InkLabel::paragraph(QStringLiteral("总结分析"), larkHeading(), Ink{}, this);
    heading->setObjectName(QStringLiteral("heading"));
    stack()->addWidget(heading);

    for (const auto &[title, dimension] : report.dimensions())
        stack()->addWidget(new ReportDimensionRow(title, dimension, this));

    if (report.revision) {
        QVBoxLayout *s = section(QStringLiteral("revision"), QStringLiteral("这一句可以改成"));
        // The parent widget of the returned layout is the section's own group, so the block
        // belongs to that group and not directly to the card.
        s->addWidget(sentence(s->parentWidget(), report.revision->text, report.revision->why));
    }

    if (!report.thinking.isEmpty()) {
        QVBoxLayout *s = section(QStringLiteral("thinking"), QStringLiteral("总结思路"));
        for (int i = 0; i < report.thinking.size(); ++i) {
            // The list counts from 0 and the screen from 1, so the step at index 0 is shown as
            // number 1.
            auto *step =
                InkLabel::paragraph(thinkingLine(i + 1, report.thinking[i]), larkBody(), Ink{}, s->parentWidget());
            step->setObjectName(QStringLiteral("step"));
            s->addWidget(step);
        }
    }

    if (!report.methods.isEmpty()) {
        QVBoxLayout *s = section(QStringLiteral("methods"), QStringLiteral("可以用的方法"));
        for (const auto &method : report.methods) {
            QVBoxLayout *layout = nullptr;
            // Each method has its own group with a spacing of 2, tighter than the 6 between the
            // parts of a section, so its name, explanation and example read as one unit.
            QWidget *block = panelGroup(s->parentWidget(), QStringLiteral("method"), 2, &layout);
            QFont bold = larkBody();
            bold.setWeight(QFont::Bold);
            auto *name = InkLabel::paragraph(method.name, bold, Ink{}, block);
            name->setObjectName(QStringLiteral("name"));
            layout->addWidget(name);
            auto *how = InkLabel::paragraph(method.how, larkBody(), Ink{}, block);
            how->setObjectName(QStringLiteral("how"));
            layout->addWidget(how);
            // The example is optional; its prefix would otherwise stand alone with nothing after
            // it.
            if (!method.example.isEmpty()) {
                auto *example = InkLabel::paragraph(QStringLiteral("例：") + method.example, larkBody(),
                                                    Ink{Tone::secondary}, block);
                example->setObjectName(QStringLiteral("example"));
                layout->addWidget(example);
            }
            s->addWidget(block);
        }
    }

    if (!report.samples.isEmpty()) {
        QVBoxLayout *s = section(QStringLiteral("samples"), samplesTitle());
        // The sample's angle takes the place of the note, so a sample without one shows just its
        // sentence and count.
        for (const auto &sample : report.samples)
            s->addWidget(sentence(s->parentWidget(), sample.text, sample.angle));
    }

    if (!report.focus.isEmpty()) {
        QVBoxLayout *s = section(QStringLiteral("focus"), QStringLiteral("下次练习重点"));
        auto *text = InkLabel::paragraph(report.focus, larkBody(), Ink{}, s->parentWidget());
        text->setObjectName(QStringLiteral("focusText"));
        s->addWidget(text);
    }
}

} // namespace lark
