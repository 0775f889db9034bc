/*
 * Shows Markdown as a column of child widgets, one for each parsed block. A new source or font
 * size leads to rebuild(), which deletes the old widgets, parses the source again and lets
 * makeBlock() build the new ones; their inline text goes through parseInline() and makeText() into
 * a StyledRunsView. A clicked link comes back through openLink(), which checks its address before
 * the opener gets it. m_blocks and m_blockWidgets are filled in step, so one index serves both.
 */
#include "widgets/MarkdownView.h"

#include "widgets/Icons.h"
#include "widgets/StyledRunsView.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace lark {

namespace {

using markdown::Block;

// A symbol drawn at paint time, so it follows the palette.
class SymbolView : public QWidget {
public:
    SymbolView(const QString &symbol, Ink ink, int size, QWidget *parent)
        : QWidget(parent), m_icon(Icons::icon(symbol, ink))
    {
        setFixedSize(size, size);
        setAccessibleName(symbol);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_icon.paint(&p, rect());
    }

private:
    QIcon m_icon;
};

// The bar at the leading edge of a quote: as tall as the quoted text.
class QuoteBar : public QWidget {
public:
    explicit QuoteBar(QWidget *parent) : QWidget(parent)
    {
        setFixedWidth(3);
        // The bar asks for no height of its own; it expands to the height of the row, which the
        // quoted text sets.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is worked out from the palette at each paint, so a palette change needs no
        // rebuild.
        p.fillRect(rect(), Theme::color(Ink{Tone::secondary, 0.5}, palette()));
    }
};

// A horizontal divider line.
class RuleLine : public QWidget {
public:
    explicit RuleLine(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::color(Tone::tertiary, palette()));
    }
};

// Fenced code: literal, monospaced, selectable, on a rounded tinted panel.
class CodePanel : public QWidget {
public:
    CodePanel(const QString &code, double size, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("markdownCode"));
        // By default QLabel guesses the format and would render code that looks like HTML as rich
        // text.
        label->setTextFormat(Qt::PlainText);
        label->setText(code);
        label->setFont(Theme::monoFont(size * 0.9));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Long code lines wrap and do not force the whole view wider.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, Theme::color(Ink{Tone::secondary, 0.12}, palette()));
    }
};

// The marker keeps its own width and the text takes the rest. The layout makes both widgets
// children of the new row, so deleting the row deletes them too.
QWidget *row(QWidget *parent, int leading, int spacing, Qt::Alignment markerAlign, QWidget *marker, QWidget *text)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(leading, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(marker, 0, markerAlign);
    layout->addWidget(text, 1);
    return w;
}

// Lays a block-wide look over the inline styles. Links and runs with a colour of their own keep
// it, and strike is only ever added, so struck text in a quote stays struck when strike is false.
StyledRuns withBlockStyle(StyledRuns runs, std::optional<Ink> foreground, bool strike)
{
    for (StyledRun &r : runs) {
        if (foreground && !r.foreground && r.link.isEmpty())
            r.foreground = foreground;
        if (strike)
            r.strikethrough = true;
    }
    return runs;
}

} // namespace

MarkdownView::MarkdownView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("markdownText"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The blocks sit at the top above a stretch. An alignment of the whole
    // layout would not do: an aligned layout gets the height its blocks hint
    // at (their text laid out at its widest), not the height their text
    // needs at the width they have, and the blocks would be squeezed.
    m_layout->addStretch(1);
    // The default, used until setLinkOpener() replaces it.
    m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // The source is still empty and gives no blocks, so this sets the spacing and leaves the
    // stretch alone in the layout.
    rebuild();
}

MarkdownView::MarkdownView(const QString &source, double size, QWidget *parent) : MarkdownView(parent)
{
    // Set directly and not through setFontSize(), so the blocks are built once, by setSource().
    m_size = size;
    setSource(source);
}

void MarkdownView::setSource(const QString &source)
{
    // With no widgets present the rebuild runs even for an unchanged source. The constructor above
    // relies on this to apply its size to an empty text.
    if (source == m_source && !m_blockWidgets.isEmpty())
        return;
    m_source = source;
    rebuild();
}

void MarkdownView::setFontSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    rebuild();
}

// Levels outside 1 to 6 are clamped, so 0 gives 1.6 and 9 gives 1.0. At a base size of 15, level 2
// makes 21 pixels.
double MarkdownView::headingFactor(int level)
{
    static const double factors[] = {1.6, 1.4, 1.2, 1.1, 1.05, 1.0};
    return factors[std::clamp(level, 1, 6) - 1];
}

bool MarkdownView::isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address sits in the path and has no host, so it is tested apart from the web
    // schemes, which need a host. The "#" that the parser sets for an empty target has no scheme
    // and is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void MarkdownView::openLink(const QString &link)
{
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(link, QUrl::StrictMode);
    if (!isOpenableLink(url))
        return;
    // Calling an empty std::function would throw, hence the test; the signal is sent either way.
    if (m_opener)
        m_opener(url);
    emit linkOpened(url);
}

void MarkdownView::rebuild()
{
    for (QWidget *w : std::as_const(m_blockWidgets)) {
        m_layout->removeWidget(w);
        delete w;
    }
    m_blockWidgets.clear();
    m_blocks = markdown::parse(m_source);
    // The gap between blocks follows the font size: 15 * 0.35 = 5.25, so 5 pixels.
    m_layout->setSpacing(int(std::lround(m_size * 0.35)));
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        QWidget *w = makeBlock(m_blocks[i]);
        w->setObjectName(QStringLiteral("markdownBlock:%1").arg(i));
        // The stretch is always the last item, so inserting just before it keeps the blocks in
        // order and the stretch below them.
        m_layout->insertWidget(m_layout->count() - 1, w);
        m_blockWidgets.append(w);
    }
    updateGeometry();
}

StyledRunsView *MarkdownView::makeText(const StyledRuns &runs, const QFont &font)
{
    auto *view = new StyledRunsView(this);
    view->setFont(font);
    view->setStyledRuns(runs);
    view->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    QSizePolicy policy = view->sizePolicy();
    // With this flag the layout asks the view how tall it must be at its actual width, which
    // wrapped text needs. sizePolicy() returns a copy, so the changed policy has to be set again.
    policy.setHeightForWidth(true);
    view->setSizePolicy(policy);
    connect(view, &StyledRunsView::linkActivated, this, &MarkdownView::openLink);
    return view;
}

// Parts are first created as children of this view, then move into the block's own widget when a
// layout there takes them.
QWidget *MarkdownView::makeBlock(const Block &block)
{
    const QFont body = Theme::sansFont(m_size);
    // A list item at level 2 starts 28 pixels in. For headings level is the number of hashes, and
    // their case does not use indent.
    const int indent = block.level * indentStep;
    switch (block.kind) {
    case Block::Kind::heading: {
        QFont f = Theme::sansFont(m_size * headingFactor(block.level));
        f.setWeight(QFont::Bold);
        auto *w = new QWidget(this);
        auto *layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, int(std::lround(m_size * 0.2)), 0, 0);
        layout->addWidget(makeText(markdown::parseInline(block.text), f));
        return w;
    }
    case Block::Kind::bullet: {
        auto *marker = new QLabel(QStringLiteral("•"), this);
        marker->setTextFormat(Qt::PlainText);
        marker->setFont(body);
        return row(this, indent, 6, Qt::AlignTop, marker, makeText(markdown::parseInline(block.text), body));
    }
    case Block::Kind::number: {
        // The delimiter is always shown as a period. Digits keep one width so
        // numbers of one list line up.
        auto *marker = new QLabel(block.number + QLatin1Char('.'), this);
        marker->setTextFormat(Qt::PlainText);
        marker->setFont(body);
        const QFontMetricsF fm(body);
        qreal digit = 0;
        for (char d = '0'; d <= '9'; ++d)
            digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(d)));
        // Room for the widest digit times the digit count, plus the period: with digits of 9
        // pixels and a period of 4, "12." gets 22. It is a minimum, so full-width digits, which
        // the parser also accepts, can still widen the label.
        marker->setMinimumWidth(int(std::ceil(digit * block.number.size() + fm.horizontalAdvance(QLatin1Char('.')))));
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return row(this, indent, 6, Qt::AlignTop, marker, makeText(markdown::parseInline(block.text), body));
    }
    case Block::Kind::task: {
        // The box is as tall as a line of body text, so it sits level with the first line.
        const int box = int(std::lround(QFontMetricsF(body).height()));
        auto *marker = new SymbolView(block.done ? QStringLiteral("checkmark.square") : QStringLiteral("square"),
                                      Ink{Tone::secondary}, box, this);
        StyledRuns runs = markdown::parseInline(block.text);
        // A finished task is dimmed and struck through as a whole; an open one keeps just its
        // inline styles.
        if (block.done)
            runs = withBlockStyle(runs, Ink{Tone::secondary}, true);
        return row(this, indent, 6, Qt::AlignTop, marker, makeText(runs, body));
    }
    case Block::Kind::quote: {
        auto *bar = new QuoteBar(this);
        auto *text = makeText(withBlockStyle(markdown::parseInline(block.text), Ink{Tone::secondary}, false), body);
        auto *w = new QWidget(this);
        auto *layout = new QHBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // Added without an alignment, so the bar fills the row's height, while the text beside it
        // is centred.
        layout->addWidget(bar);
        layout->addWidget(text, 1, Qt::AlignVCenter);
        return w;
    }
    // The text skips parseInline(), so stars and backticks in code show as written.
    case Block::Kind::code: return new CodePanel(block.text, m_size, this);
    case Block::Kind::text: return makeText(markdown::parseInline(block.text), body);
    case Block::Kind::rule: return new RuleLine(this);
    // The layout's spacing applies on both sides as well: at size 15 a blank line parts its
    // neighbours by 5 + 3 + 5 = 13 pixels, not 5.
    case Block::Kind::gap: {
        auto *w = new QWidget(this);
        w->setFixedHeight(int(std::lround(m_size * 0.2)));
        return w;
    }
    }
    // Each kind returns above; this covers a value outside the enumeration, so rebuild() always
    // gets a widget.
    return new QWidget(this);
}

} // namespace lark
