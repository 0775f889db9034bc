/*
 * Builds the outline, the segment cards and the example section of one guide, and rebuilds a part
 * when its data changes. The guide and the generated examples are stored separately and joined
 * only for display, so replacing one leaves the other intact. With a guide loader, user choices go
 * to the loader and come back through its observer, which refreshes the cards or the generator
 * controls; without one those controls are never created. Cards are deleted at once on a rebuild,
 * so a card's own click must be queued before it may trigger one. Folding is remembered by
 * position in the joined list.
 */
#include "retell/RetellGuideView.h"

#include "config/RetellMode.h"
#include "evaluation/RetellStructure.h"
#include "retell/ProgressLine.h"
#include "retell/RetellFormat.h"
#include "retell/RetellLabels.h"
#include "sessions/Detach.h"
#include "sessions/RetellGuideLoader.h"
#include "widgets/BusySpinner.h"
#include "widgets/Icons.h"
#include "widgets/ReadingView.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lark {

namespace {

// Deletes the widgets at once, unlike clearLayout().
void clearLayoutNow(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
}

// Returns the label it was given, so it can wrap a constructor call inside addWidget().
InkLabel *selectable(InkLabel *label)
{
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QWidget *symbolRow(const QString &symbol, const QString &text, const QFont &font, Ink ink, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Top alignment keeps the symbol beside the first line when the text wraps to several.
    layout->addWidget(symbolLabel(symbol, 15, ink, row), 0, Qt::AlignTop);
    layout->addWidget(selectable(new InkLabel(text, font, ink, row)), 1);
    return row;
}

QFont badgeFont()
{
    QFont f = larkMeta();
    f.setBold(true);
    return f;
}

// The segment number on a circle of the accent colour at 20 %.
class NumberBadge : public QLabel {
public:
    NumberBadge(int number, QWidget *parent) : QLabel(QString::number(number), parent)
    {
        setFont(badgeFont());
        setAlignment(Qt::AlignCenter);
        setFixedSize(20, 20);
        QPalette pal = palette();
        // The digit's colour is fixed here in the badge's own palette, whereas the circle's is
        // worked out again at each paint. The fixed square size is what makes the ellipse a
        // circle.
        pal.setColor(QPalette::WindowText, ScorePalette::accent.in(pal));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::color(ScorePalette::accent.ink(0.2), palette()));
        p.drawEllipse(QRectF(rect()));
        // Only one painter may be active on a widget, so this one ends before QLabel opens its
        // own. The circle comes first so that the digit lies on top.
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Called once from the constructor, and only with a loader; m_exampleSection must already exist as
// the parent. It connects the controls but leaves them without values, which refreshGenerator()
// fills in at the end of the constructor.
void RetellGuideView::buildGenerator(QVBoxLayout *section)
{
    auto *generator = new QWidget(m_exampleSection);
    generator->setObjectName(QStringLiteral("retellGuideGenerator"));
    auto *column = new QVBoxLayout(generator);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new InkLabel(QStringLiteral("表达结构"), bodyFont(), {}, generator));
    m_structure = new QComboBox(generator);
    m_structure->setAccessibleName(QStringLiteral("表达结构"));
    // Items are added in the order of allCases(), so a picker index is also an index into that
    // list. The handler below and refreshGenerator() both rely on this.
    for (RetellStructure s : retellStructure::allCases())
        m_structure->addItem(retellStructure::title(s));
    m_structure->setMaximumWidth(240);
    row->addWidget(m_structure);
    m_generate = new QPushButton(Icons::icon(QStringLiteral("sparkles")), QStringLiteral("生成示例"), generator);
    m_generate->setObjectName(QStringLiteral("retellGuideGenerate"));
    row->addWidget(m_generate);
    m_spinner = new BusySpinner(16, generator);
    row->addWidget(m_spinner);
    row->addStretch(1);
    column->addLayout(row);
    m_hint = new InkLabel(QString(), larkMeta(), {Tone::secondary}, generator);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    m_error = selectable(new InkLabel(QString(), larkMeta(), ScorePalette::poor.ink(), generator));
    column->addWidget(m_error);
    section->addWidget(generator);

    // activated comes from a user's choice and not from setCurrentIndex(), so values set by
    // refreshGenerator() do not return to the loader. The hint is not changed here; it follows
    // when the loader reports ExampleStructure.
    connect(m_structure, &QComboBox::activated, this, [this](int index) {
        if (m_guideLoader && index >= 0 && index < retellStructure::allCases().size())
            m_guideLoader->setExampleStructure(retellStructure::allCases().at(index));
    });
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (!m_guideLoader)
            return;
        // The guide loader keeps itself alive for the request and reports
        // through its own fields; nothing here waits for it.
        detach(m_guideLoader->generateExample());
    });
    observe(m_guideLoader.data(), this, [this](RetellGuideLoader::Field field) {
        switch (field) {
        case RetellGuideLoader::Field::Examples: setExamples(m_guideLoader->examples()); break;
        case RetellGuideLoader::Field::ExampleLoading:
        case RetellGuideLoader::Field::ExampleError:
        case RetellGuideLoader::Field::ExampleStructure: refreshGenerator(); break;
        // Guide fields belong to the owner of this view, which passes a new guide in through
        // setGuide().
        case RetellGuideLoader::Field::Guide:
        case RetellGuideLoader::Field::GuideLoading:
        case RetellGuideLoader::Field::GuideError:
        case RetellGuideLoader::Field::GuideRetry:
        case RetellGuideLoader::Field::GuideFailed: break;
        }
    });
}

// The three containers are created once and stay; rebuilds replace only what is inside them. All
// must exist before the calls at the end fill them. The font size is kept from construction, so
// cards built later use the same one.
RetellGuideView::RetellGuideView(RetellGuide guide, double fontSize, RetellGuideLoader *guideLoader,
                                 QList<RetellGuide::Example> examples, QWidget *parent)
    : QWidget(parent), m_guide(std::move(guide)), m_fontSize(fontSize), m_guideLoader(guideLoader),
      m_examples(std::move(examples)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);

    m_outline = new QWidget(this);
    new QVBoxLayout(m_outline);
    m_outline->layout()->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_outline);

    m_segments = new QWidget(this);
    auto *segments = new QVBoxLayout(m_segments);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(14);
    m_layout->addWidget(m_segments);

    m_exampleSection = new QWidget(this);
    auto *section = new QVBoxLayout(m_exampleSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(14);
    section->addWidget(dividerLine(m_exampleSection));
    section->addWidget(
        new InkLabel(QStringLiteral("复述示例"), larkHeading(), ScorePalette::guideExample.ink(), m_exampleSection));

    // Placed between the heading and the cards by the order of these calls.
    if (m_guideLoader)
        buildGenerator(section);

    m_cards = new QWidget(m_exampleSection);
    auto *cards = new QVBoxLayout(m_cards);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    section->addWidget(m_cards);
    m_layout->addWidget(m_exampleSection);
    m_layout->addStretch(1);

    rebuildSegments();
    rebuildExamples();
    refreshGenerator();
}

// An equal guide returns early, so callers may pass the current one on any change without
// disturbing the cards or a text selection in them.
void RetellGuideView::setGuide(const RetellGuide &guide)
{
    if (guide == m_guide)
        return;
    // Compared before the assignment, which overwrites the old examples. When they are equal the
    // example cards are left standing and only outline and segments are rebuilt.
    const bool examplesChanged = guide.examples != m_guide.examples;
    m_guide = guide;
    rebuildSegments();
    if (examplesChanged)
        rebuildExamples();
}

// Replaces the generated examples only; those that came with the guide remain in m_guide.
void RetellGuideView::setExamples(const QList<RetellGuide::Example> &examples)
{
    if (examples == m_examples)
        return;
    m_examples = examples;
    rebuildExamples();
}

QList<RetellGuide::Example> RetellGuideView::combinedExamples() const
{
    // The guide's examples take the first positions: with two of them and one generated, the
    // generated one is at position 2.
    return m_guide.examples + m_examples;
}

// Rebuilds every example card, including the one whose button asked for it, so a click has to
// reach this through the event loop.
void RetellGuideView::toggle(int position)
{
    // erase() returns how many entries it removed. For an unfolded card that is 0 and the position
    // is inserted; for a folded one it is 1 and nothing more is done.
    if (!m_collapsed.erase(position))
        m_collapsed.insert(position);
    rebuildExamples();
}

void RetellGuideView::rebuildSegments()
{
    clearLayoutNow(m_outline->layout());
    if (!m_guide.outline.isEmpty())
        m_outline->layout()->addWidget(symbolRow(QStringLiteral("arrow.triangle.branch"), m_guide.outline,
                                                 larkHeading(), ScorePalette::accent.ink(), m_outline));
    // A hidden container takes neither height nor spacing in the main layout, so a guide without
    // an outline leaves no gap at the top.
    m_outline->setVisible(!m_guide.outline.isEmpty());

    clearLayoutNow(m_segments->layout());
    int number = 0;
    for (const RetellGuide::Segment &segment : m_guide.segments) {
        ++number;
        auto *card = new TintedCard({Tone::secondary, 0.08}, m_segments);
        card->setObjectName(QStringLiteral("retellGuideSegment"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->setSpacing(8);
        header->addWidget(new NumberBadge(number, card));
        // Role, note and keywords are optional and leave no empty row behind; the number and the
        // passage text are always there.
        if (!segment.role.isEmpty())
            header->addWidget(new CapsuleLabel(segment.role, badgeFont(), ScorePalette::accent.ink(), 6, 2, card));
        header->addStretch(1);
        column->addLayout(header);
        column->addWidget(new ReadingView(segment.text, Theme::serifFont(m_fontSize), 8, card));
        if (!segment.note.isEmpty())
            column->addWidget(
                symbolRow(QStringLiteral("lightbulb"), segment.note, larkBody(), ScorePalette::fair.ink(), card));
        if (!segment.keywords.isEmpty())
            column->addWidget(
                selectable(new InkLabel(QStringLiteral("关键词：") + segment.keywords.join(QStringLiteral("、")),
                                        larkMeta(), ScorePalette::guideKeyword.ink(), card)));
        m_segments->layout()->addWidget(card);
    }
    m_segments->setVisible(!m_guide.segments.isEmpty());
}

// m_collapsed is read but not cleared here, which is how folds outlast a rebuild. They go by
// position, not content: with {1} stored, the second card stays folded whatever example it now
// holds.
void RetellGuideView::rebuildExamples()
{
    clearLayoutNow(m_cards->layout());
    const QList<RetellGuide::Example> all = combinedExamples();
    for (int position = 0; position < all.size(); ++position) {
        const RetellGuide::Example &example = all.at(position);
        const bool folded = m_collapsed.count(position) > 0;
        // Positions count from 0 and titles from 1, so the card at position 2 is passed on as 3.
        const QString title = retellFormat::exampleTitle(example.style, position + 1);
        auto *card = new TintedCard(ScorePalette::guideExample.ink(0.08), m_cards);
        card->setObjectName(QStringLiteral("retellGuideExample"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto *fold = new QToolButton(card);
        fold->setObjectName(QStringLiteral("retellGuideFold"));
        fold->setAutoRaise(true);
        fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        fold->setText((folded ? QStringLiteral("查看") : QStringLiteral("收起")) + title);
        fold->setIcon(Icons::icon(folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                  ScorePalette::guideExample.ink()));
        QPalette pal = fold->palette();
        pal.setColor(QPalette::ButtonText, ScorePalette::guideExample.in(pal));
        fold->setPalette(pal);
        // The position is captured by value because the loop is long over when the click comes.
        // With the view as context, a queued call is dropped if the view is destroyed first.
        connect(fold, &QToolButton::clicked, this, [this, position] {
            // Rebuilding deletes the button; let its click finish first.
            QMetaObject::invokeMethod(
                this, [this, position] { toggle(position); }, Qt::QueuedConnection);
        });
        column->addWidget(fold, 0, Qt::AlignLeft);
        // A folded card has no text widgets at all; they are created anew when it is unfolded.
        if (!folded) {
            column->addWidget(new ReadingView(example.text, Theme::serifFont(m_fontSize), 8, card));
            column->addWidget(new InkLabel(QStringLiteral("%1 字").arg(retellMode::charCount(example.text)), larkMeta(),
                                           {Tone::secondary}, card));
        }
        m_cards->layout()->addWidget(card);
    }
    // With a loader the section stays visible even without examples, because it holds the
    // generator that makes the first one.
    m_exampleSection->setVisible(m_guideLoader || !all.isEmpty());
}

// Copies the loader's example state into the controls and keeps none of its own. Without a loader
// the controls were never built and the call from the constructor ends at the check.
void RetellGuideView::refreshGenerator()
{
    if (!m_guideLoader || !m_structure)
        return;
    const RetellStructure structure = m_guideLoader->exampleStructure();
    {
        // Showing the loader's choice is not a new choice, so the picker's signals are held back
        // for this one call.
        const QSignalBlocker block(m_structure);
        m_structure->setCurrentIndex(int(retellStructure::allCases().indexOf(structure)));
    }
    m_hint->setText(retellStructure::hint(structure));
    const bool loading = m_guideLoader->exampleLoading();
    // Disabled while a request runs, so the button cannot start a second one; it is enabled again
    // when loading ends, with or without an error.
    m_generate->setEnabled(!loading);
    m_spinner->setVisible(loading);
    const auto &error = m_guideLoader->exampleError();
    m_error->setText(error.value_or(QString()));
    // Hidden without an error, so that the empty label takes up no row.
    m_error->setVisible(error.has_value());
}

} // namespace lark
