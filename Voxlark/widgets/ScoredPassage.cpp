/*
 * Draws a passage character by character, each in its own look and optionally under its pinyin,
 * and reports clicks on clickable characters. Three cached stages feed this: measure() sizes
 * characters and units, flow() places the units in rows for one width, and restyle() derives the
 * looks. Setters drop only the stages they affect, and the const readers rebuild sizes and rows on
 * demand. Painting and hit testing read the same cells and row frames, so a click matches what is
 * drawn. Glyphs are painted from cached images, keyed by glyph and colour.
 */
#include "widgets/ScoredPassage.h"

#include "widgets/PassageColoring.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

// The widest the passage asks for when nothing limits it; it takes whatever
// width its layout offers.
constexpr int preferredMaxWidth = 720;

// The repaint area of a character reaches a little below its text for the
// underline and around it for antialiasing.
constexpr qreal repaintMargin = 3;

} // namespace

ScoredPassage::ScoredPassage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scoredPassage"));
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor
    // would not follow a plain hover.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts consult heightForWidth() only when the size policy announces it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// New scores for an unchanged text are the cheap case: sizes and rows stay valid and only the
// looks are compared. A different character or count drops the measurements as well.
void ScoredPassage::setChars(const QList<CharScore> &chars)
{
    bool sameText = chars.size() == m_chars.size();
    for (qsizetype i = 0; sameText && i < chars.size(); ++i)
        sameText = chars[i].character == m_chars[i].character;
    m_chars = chars;
    if (!sameText) {
        invalidateMeasure();
        return;
    }
    restyle();
}

void ScoredPassage::setFontSize(double size)
{
    if (m_fontSize == size)
        return;
    m_fontSize = size;
    invalidateMeasure();
}

void ScoredPassage::setLineSpacing(double spacing)
{
    if (m_lineSpacing == spacing)
        return;
    m_lineSpacing = spacing;
    // A widget's width is never negative, so -1 matches no width and makes the next flow() lay the
    // rows out again. The measured cells do not depend on the spacing and are kept.
    m_flowWidth = -1;
    forgetSizes();
    updateGeometry();
    update();
}

void ScoredPassage::setPinyin(const std::optional<PinyinList> &pinyin)
{
    if (m_pinyin == pinyin)
        return;
    m_pinyin = pinyin;
    invalidateMeasure();
}

void ScoredPassage::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    restyle();
}

// Centring shifts units sideways only, so the remembered heights and size hint stay valid and the
// layout need not be told.
void ScoredPassage::setCentered(bool centered)
{
    if (m_centered == centered)
        return;
    m_centered = centered;
    m_flowWidth = -1;
    update();
}

// Pinyin entries are matched to characters by index, so a list of another length counts as no
// pinyin at all. measure() and paintPassage() rely on this check before they index the list.
bool ScoredPassage::showsPinyin() const
{
    return m_pinyin && m_pinyin->size() == m_chars.size() && !m_chars.isEmpty();
}

double ScoredPassage::cellWidth() const
{
    measure();
    return m_cellWidth;
}

double ScoredPassage::pinyinFontSize() const
{
    return lark::pinyinFontSize(m_fontSize);
}

void ScoredPassage::invalidateMeasure()
{
    m_measured = false;
    m_flowWidth = -1;
    forgetSizes();
    // Emptying the styles makes restyle() take its whole-widget branch for a non-empty text. With
    // the old styles kept, it would compare them and ask for character rectangles, forcing a new
    // measurement right away.
    m_styles.clear();
    restyle();
    updateGeometry();
    // Needed for a text that became empty: restyle() then finds nothing to compare and requests no
    // repaint, and the old characters would stay on screen.
    update();
}

// Appends the text's glyphs to the shared index and offset lists and returns the range they
// occupy. The fallback flag is cleared only when the font has every glyph; otherwise painting uses
// drawText(), which lets Qt pick another font.
ScoredPassage::GlyphSpan ScoredPassage::shape(const QRawFont &font, const QString &text) const
{
    GlyphSpan span;
    if (!font.isValid() || text.isEmpty())
        return span;
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    // Glyph index 0 is the font's "missing glyph" box, so one such index rejects the whole text
    // before anything is appended.
    if (indexes.isEmpty() || indexes.contains(0u))
        return span;
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes);
    span.start = m_glyphIndexes.size();
    span.count = indexes.size();
    span.fallback = false;
    // Offsets are running sums of the advances: advances of 10 and 12 give offsets 0 and 10 and a
    // width of 22.
    qreal x = 0;
    for (qsizetype g = 0; g < indexes.size(); ++g) {
        m_glyphIndexes.append(indexes[g]);
        m_glyphOffsets.append(QPointF(x, 0));
        x += advances.value(g).x();
    }
    span.width = x;
    return span;
}

// Fills the caches that depend on text, fonts and pinyin, and returns at once while they are
// valid. Anything that reads cells, units or spans must call it first, directly or through flow().
void ScoredPassage::measure() const
{
    if (m_measured)
        return;
    m_measured = true;
    ++m_measureCount;

    m_glyphFont = Theme::serifFont(m_fontSize);
    m_pinyinFont = Theme::sansFont(lark::pinyinFontSize(m_fontSize));
    m_glyphRaw = QRawFont::fromFont(m_glyphFont);
    // Sprite keys hold a glyph index and a colour but no font, so images of the former font would
    // be taken for glyphs of the new one.
    m_sprites.clear();
    m_pinyinRaw = QRawFont::fromFont(m_pinyinFont);
    const QFontMetricsF glyphMetrics(m_glyphFont);
    const QFontMetricsF pinyinMetrics(m_pinyinFont);
    const bool withPinyin = showsPinyin();

    // Each distinct character and syllable is shaped and measured once.
    m_glyphIndexes.clear();
    m_glyphOffsets.clear();
    // These caches live for one call only. Their spans are ranges in the glyph lists just cleared,
    // so spans kept from an earlier measurement would point at the wrong glyphs.
    QHash<QString, GlyphSpan> glyphCache, pinyinCache;
    QHash<QString, qreal> advances, pinyinAdvances;
    auto advance = [&](const QString &text) {
        auto it = advances.constFind(text);
        if (it != advances.constEnd())
            return *it;
        const qreal w = glyphMetrics.horizontalAdvance(text);
        advances.insert(text, w);
        return w;
    };
    auto pinyinAdvance = [&](const QString &text) {
        auto it = pinyinAdvances.constFind(text);
        if (it != pinyinAdvances.constEnd())
            return *it;
        const qreal w = pinyinMetrics.horizontalAdvance(text);
        pinyinAdvances.insert(text, w);
        return w;
    };
    auto cachedShape = [this](QHash<QString, GlyphSpan> &cache, const QRawFont &font, const QString &text) {
        auto it = cache.constFind(text);
        if (it != cache.constEnd())
            return *it;
        const GlyphSpan span = shape(font, text);
        cache.insert(text, span);
        return span;
    };

    // One cell width for the whole passage, so pinyin cells line up in columns.
    m_cellWidth = 0;
    if (withPinyin) {
        double widest = 0;
        for (const std::optional<QString> &p : *m_pinyin) {
            if (p)
                widest = std::max(widest, pinyinAdvance(*p));
        }
        // The cell is never narrower than the font size, plus 4 for a gap. With a font size of 24,
        // a widest syllable of 30 gives 34, and one of 15 gives 28.
        m_cellWidth = std::max(widest, m_fontSize) + 4;
    }

    const qreal glyphHeight = glyphMetrics.height();
    const qreal pinyinHeight = withPinyin ? pinyinMetrics.height() : 0;
    const qreal spaceAdvance = pinyinMetrics.horizontalAdvance(QLatin1Char(' '));

    m_units = passageUnits(m_chars);
    m_unitSizes.clear();
    m_unitSizes.reserve(m_units.size());
    m_cells = QList<Cell>(m_chars.size());
    // A character that no unit lists keeps -1, which makes characterRect() and cellRect() return
    // an empty rectangle for it.
    m_unitOf = QList<qsizetype>(m_chars.size(), -1);
    m_charSpans = QList<GlyphSpan>(m_chars.size());
    m_pinyinSpans = QList<GlyphSpan>(withPinyin ? m_chars.size() : 0);
    for (qsizetype u = 0; u < m_units.size(); ++u) {
        const PassageUnit &unit = m_units[u];
        if (unit.isBreak) {
            // A break still gets an entry, so that m_unitSizes and m_units share their indexes.
            m_unitSizes.append(QSizeF(0, 1));
            continue;
        }
        qreal x = 0;
        for (qsizetype idx : unit.indices) {
            m_unitOf[idx] = u;
            const QString &text = m_chars[idx].character;
            const qreal gw = advance(text);
            m_charSpans[idx] = cachedShape(glyphCache, m_glyphRaw, text);
            Cell &cell = m_cells[idx];
            if (withPinyin) {
                const std::optional<QString> &entry = (*m_pinyin)[idx];
                const qreal pw = entry ? pinyinAdvance(*entry) : spaceAdvance;
                if (entry)
                    m_pinyinSpans[idx] = cachedShape(pinyinCache, m_pinyinRaw, *entry);
                qreal w = std::max(gw, pw);
                // Only characters with pinyin take the common cell width; one without is as wide
                // as its glyph, or a pinyin space if that is wider.
                if (entry)
                    w = std::max<qreal>(w, m_cellWidth);
                cell.whole = QRectF(x, 0, w, pinyinHeight + glyphHeight);
                // The glyph is centred under its pinyin: a glyph 24 wide in a cell 34 wide starts
                // 5 from the cell's left edge. Cells are relative to their unit, so a new row
                // layout leaves them valid.
                cell.glyph = QRectF(x + (w - gw) / 2, pinyinHeight, gw, glyphHeight);
                cell.baseline = pinyinHeight + glyphMetrics.ascent();
                x += w;
            } else {
                cell.glyph = QRectF(x, 0, gw, glyphHeight);
                cell.whole = cell.glyph;
                cell.baseline = glyphMetrics.ascent();
                x += gw;
            }
        }
        m_unitSizes.append(QSizeF(x, pinyinHeight + glyphHeight));
    }
}

void ScoredPassage::forgetSizes()
{
    m_heights.clear();
    m_sizeHint.reset();
}

QList<FlowItem> ScoredPassage::flowItems() const
{
    measure();
    QList<FlowItem> items;
    items.reserve(m_units.size());
    for (qsizetype u = 0; u < m_units.size(); ++u)
        items.append(FlowItem{m_unitSizes[u], m_units[u].isBreak});
    return items;
}

void ScoredPassage::flow(double width) const
{
    measure();
    if (m_flowWidth == width)
        return;
    m_rows = flowRows(flowItems(), width, m_lineSpacing, m_centered);
    m_flowWidth = width;
    // The height for this width is now known, and storing it spares heightForWidth() a second
    // layout. Callers pass the widget's integer width, so the cast loses nothing.
    m_heights.insert(int(width), int(std::ceil(m_rows.size.height())));
}

// Computes every character's look anew and compares it with the stored one, so that a live update
// repaints a few characters instead of the whole passage.
void ScoredPassage::restyle()
{
    // No character has position -1, so nothing is marked as current when the passage is not live
    // or has no current position.
    const qsizetype current = m_live ? currentPosition(m_chars).value_or(-1) : -1;
    QList<CellStyle> styles;
    styles.reserve(m_chars.size());
    for (qsizetype i = 0; i < m_chars.size(); ++i)
        styles.append(cellStyle(m_chars[i], i, m_live, current));

    // The counts differ after invalidateMeasure() emptied the list, and then there is no old look
    // to compare with.
    if (styles.size() != m_styles.size()) {
        m_styles = std::move(styles);
        m_lastUpdate = QRegion(rect());
        update();
        return;
    }
    // Same text: repaint only the characters whose look changed.
    QRegion dirty;
    for (qsizetype i = 0; i < styles.size(); ++i) {
        if (styles[i] == m_styles[i])
            continue;
        const QRectF r = characterRect(i); // empty for a line break, which draws nothing
        if (!r.isNull())
            dirty += r.adjusted(-repaintMargin, -repaintMargin, repaintMargin, repaintMargin).toAlignedRect();
    }
    m_styles = std::move(styles);
    m_lastUpdate = dirty;
    if (!dirty.isEmpty())
        update(dirty);
    // A character under the pointer may have become clickable or stopped being so.
    if (underMouse())
        updateCursor(mapFromGlobal(QCursor::pos()));
}

// Adds the position of the character's unit in the rows to the glyph's position inside that unit.
// The rows are first brought up to the present width.
QRectF ScoredPassage::characterRect(qsizetype index) const
{
    flow(width());
    if (index < 0 || index >= m_chars.size() || m_unitOf[index] < 0)
        return {};
    return m_cells[index].glyph.translated(m_rows.frames[m_unitOf[index]].topLeft());
}

QRectF ScoredPassage::cellRect(qsizetype index) const
{
    flow(width());
    if (index < 0 || index >= m_chars.size() || m_unitOf[index] < 0)
        return {};
    return m_cells[index].whole.translated(m_rows.frames[m_unitOf[index]].topLeft());
}

std::optional<qsizetype> ScoredPassage::characterAt(const QPointF &pos) const
{
    flow(width());
    // Rows follow each other down the page, so only the units of the last
    // row that starts above the point can hold it: found by halving, not by
    // walking a long passage on every move of the pointer.
    const QList<QRectF> &frames = m_rows.frames;
    const auto end =
        std::partition_point(frames.cbegin(), frames.cend(), [&](const QRectF &f) { return f.top() <= pos.y(); });
    // With row tops 0, 0, 30, 30 and a point at y = 35, the search ends at 4, and stepping back
    // over equal tops leaves units 2 and 3 to test. A point above the first row gives an empty
    // range.
    qsizetype first = end - frames.cbegin();
    const qsizetype last = first;
    if (first > 0) {
        const qreal rowTop = frames[first - 1].top();
        while (first > 0 && frames[first - 1].top() == rowTop)
            --first;
    }
    for (qsizetype u = first; u < last; ++u) {
        const QRectF &frame = frames[u];
        if (m_units[u].isBreak || pos.y() < frame.top() || pos.y() >= frame.bottom())
            continue;
        if (pos.x() < frame.left() || pos.x() >= frame.right())
            continue;
        // Only the glyph's box counts. The pinyin above it and the padding beside it hit nothing.
        for (qsizetype idx : m_units[u].indices) {
            if (m_cells[idx].glyph.translated(frame.topLeft()).contains(pos))
                return idx;
        }
    }
    return std::nullopt;
}

bool ScoredPassage::isClickable(qsizetype index) const
{
    return index >= 0 && index < m_styles.size() && m_styles[index].clickable;
}

QSize ScoredPassage::sizeHint() const
{
    measure();
    if (m_sizeHint)
        return *m_sizeHint;
    // The widest line is at most the width of all units side by side, and
    // only whether that exceeds the preferred width matters.
    double natural = 0;
    // A break starts a new line at zero. The loop stops as soon as one line passes the preferred
    // width, since the hint is capped there and the exact width no longer matters.
    for (qsizetype u = 0; u < m_units.size() && natural <= preferredMaxWidth; ++u) {
        if (m_units[u].isBreak) {
            natural = 0;
            continue;
        }
        natural += m_unitSizes[u].width();
    }
    double widest = natural;
    if (natural <= preferredMaxWidth) {
        // No line is too wide here, so a layout without a width limit finds the widest one.
        const FlowRows one = flowRows(flowItems(), unboundedFlowWidth, m_lineSpacing, false);
        widest = one.size.width();
    }
    const int w = std::min(int(std::ceil(widest)), preferredMaxWidth);
    m_sizeHint = QSize(w, heightForWidth(w));
    return *m_sizeHint;
}

QSize ScoredPassage::minimumSizeHint() const
{
    // As for text, the height follows the width; the minimum is one line.
    measure();
    qreal line = 0;
    for (const QSizeF &s : std::as_const(m_unitSizes))
        line = std::max(line, s.height());
    // Room for about four cells: a font size of 20 without pinyin gives 80. A passage whose own
    // hint is narrower keeps that width.
    const int w = std::min(sizeHint().width(), int(std::ceil(std::max(m_cellWidth, m_fontSize) * 4)));
    return QSize(w, int(std::ceil(line)));
}

// Layouts may ask for the same widths repeatedly, so each result is kept until forgetSizes() drops
// it.
int ScoredPassage::heightForWidth(int width) const
{
    measure();
    const auto known = m_heights.constFind(width);
    if (known != m_heights.cend())
        return *known;
    // Centring moves units within their lines and never changes the height.
    const int height = int(std::ceil(flowRows(flowItems(), width, m_lineSpacing, false).size.height()));
    m_heights.insert(width, height);
    return height;
}

namespace {

// Glyphs of one colour, drawn as one run.
struct GlyphBatch {
    QColor color;
    QList<quint32> indexes;
    QList<QPointF> positions;
};

// A brush that paints dots (one line width on, one off) or dashes (three on,
// two off) in a colour.
QBrush patternBrush(const QColor &color, Underline style, qreal lineWidth)
{
    // The unit is at least one whole pixel. A line width of 2 makes a dash tile 10 wide, 6 painted
    // and 4 clear, and a dot tile 4 wide, 2 and 2.
    const int unit = std::max(1, int(std::lround(lineWidth)));
    const int on = style == Underline::dash ? 3 * unit : unit;
    const int off = style == Underline::dash ? 2 * unit : unit;
    QImage tile(on + off, unit, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed to the brush.
        QPainter tp(&tile);
        tp.fillRect(QRect(0, 0, on, unit), color);
    }
    return QBrush(tile);
}

// The dot and dash brushes of one paint, made once per colour.
struct PatternBrushes {
    QHash<quint64, QBrush> made;

    const QBrush &brush(const QColor &color, Underline style, qreal lineWidth)
    {
        // The style sits in the upper 32 bits and the ARGB colour in the lower. The line width is
        // not part of the key, so one instance must serve a single line width, as it does within
        // one paint.
        const quint64 key = (quint64(style) << 32) | color.rgba();
        auto it = made.find(key);
        if (it == made.end())
            it = made.insert(key, patternBrush(color, style, lineWidth));
        return *it;
    }
};

void drawBatches(QPainter &p, const QRawFont &font, const QList<GlyphBatch> &batches)
{
    for (const GlyphBatch &b : batches) {
        if (b.indexes.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(b.indexes);
        run.setPositions(b.positions);
        p.setPen(b.color);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
}

} // namespace

quint64 ScoredPassage::spriteKey(quint32 glyph, const QColor &color)
{
    return (quint64(glyph) << 32) | color.rgba();
}

// Renders all missing glyphs into one temporary image, grouped by colour, then cuts it into one
// small image per glyph. That takes one painter and a few glyph runs instead of a painter for each
// glyph.
void ScoredPassage::makeSprites(const QList<std::pair<quint32, QColor>> &missing, qreal dpr) const
{
    // Glyph boxes stacked in columns, 1 px apart.
    constexpr int perColumn = 512;
    QList<QRect> boxes, cells;
    boxes.reserve(missing.size());
    cells.reserve(missing.size());
    int columnWidth = 1;
    for (const auto &m : missing) {
        boxes.append(m_glyphRaw.boundingRect(m.first).toAlignedRect());
        columnWidth = std::max(columnWidth, boxes.last().width() + 1);
    }
    int x = 0, y = 0, tallest = 0;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // Glyph 512 opens the second column, which keeps the image from growing into one very tall
        // strip.
        if (i > 0 && i % perColumn == 0) {
            x += columnWidth;
            y = 0;
        }
        cells.append(QRect(QPoint(x, y), boxes[i].size()));
        y += boxes[i].height() + 1;
        tallest = std::max(tallest, y);
    }
    const int atlasWidth = x + columnWidth;
    // The image is sized in device pixels while the painter works in logical ones: at a ratio of
    // 2, a 100 by 200 area takes 200 by 400 pixels.
    QImage atlas((QSizeF(atlasWidth, tallest + 1) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    atlas.setDevicePixelRatio(dpr);
    atlas.fill(Qt::transparent);
    {
        // One glyph run per colour.
        QPainter ap(&atlas);
        QList<QColor> colors;
        for (const auto &m : missing) {
            if (!colors.contains(m.second))
                colors.append(m.second);
        }
        for (const QColor &color : std::as_const(colors)) {
            QList<quint32> indexes;
            QList<QPointF> positions;
            for (qsizetype i = 0; i < missing.size(); ++i) {
                if (missing[i].second != color)
                    continue;
                indexes.append(missing[i].first);
                // A glyph's box is relative to its origin on the baseline. Subtracting the box's
                // corner puts the ink into the cell; with a left of 2 and a top of -18, the origin
                // moves 2 left and 18 down from the cell's corner.
                positions.append(QPointF(cells[i].left() - boxes[i].left(), cells[i].top() - boxes[i].top()));
            }
            QGlyphRun run;
            run.setRawFont(m_glyphRaw);
            run.setGlyphIndexes(indexes);
            run.setPositions(positions);
            ap.setPen(color);
            ap.drawGlyphRun(QPointF(0, 0), run);
        }
    }
    for (qsizetype i = 0; i < missing.size(); ++i) {
        const QRect &c = cells[i];
        // QImage::copy() counts device pixels, so the logical cell is scaled here.
        const QRect source(QPoint(qRound(c.left() * dpr), qRound(c.top() * dpr)),
                           QSize(qRound(c.width() * dpr), qRound(c.height() * dpr)));
        // A glyph without ink, such as a space, gets a null image. It is stored all the same, so
        // later paints do not report it missing again.
        Sprite sprite{source.isEmpty() ? QImage() : atlas.copy(source), boxes[i].topLeft()};
        sprite.image.setDevicePixelRatio(dpr);
        m_sprites.insert(spriteKey(missing[i].first, missing[i].second), std::move(sprite));
    }
}

// Narrows the range by binary search on the row tops. It is only a bound, and the paint loops
// still test each unit against the clip.
std::pair<qsizetype, qsizetype> ScoredPassage::unitsAcross(const QRectF &clip) const
{
    // Rows start further down the further on they are, and no unit is taller
    // than the tallest measured: the units a clip can meet lie between the
    // row that starts that much above it and the last that starts within it.
    qreal tallest = 0;
    for (const QSizeF &size : std::as_const(m_unitSizes))
        tallest = std::max(tallest, size.height());
    const QList<QRectF> &frames = m_rows.frames;
    // With a tallest unit of 20 and a clip starting at 100, the search begins at 77. A row
    // starting at 80 ends at 100, but its underline may reach into the clip.
    const qreal from = clip.top() - tallest - repaintMargin;
    const auto first =
        std::partition_point(frames.cbegin(), frames.cend(), [&](const QRectF &f) { return f.top() < from; });
    const auto last =
        std::partition_point(first, frames.cend(), [&](const QRectF &f) { return f.top() <= clip.bottom(); });
    return {first - frames.cbegin(), last - frames.cbegin()};
}

// Works in passes: first it makes the missing sprites, then it draws backgrounds, characters and
// lines, and last the pinyin. The styles hold tones rather than final colours, which are resolved
// here against the palette.
void ScoredPassage::paintPassage(QPainter &p, const QRect &clip) const
{
    flow(width());
    const auto [firstUnit, endUnit] = unitsAcross(QRectF(clip));
    const QPalette pal = palette();
    const bool withPinyin = showsPinyin();
    const QFontMetricsF glyphMetrics(m_glyphFont);
    const qreal lineWidth = std::max<qreal>(1.0, glyphMetrics.lineWidth());
    const qreal underlineOffset = std::max<qreal>(glyphMetrics.underlinePos(), 1.0) + lineWidth / 2;
    const qreal strikeOffset = glyphMetrics.strikeOutPos();
    const QRectF clipF(clip);

    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    PatternBrushes patterns;
    p.setFont(m_glyphFont);

    // The glyphs this paint needs and has not drawn before, made in one go.
    // A passage has a few hundred distinct characters in a handful of colours;
    // the bound only guards against pathological input.
    constexpr qsizetype maxSprites = 8192;
    // Sprites are rendered for one pixel ratio and would be scaled on a screen with another, so a
    // change of ratio discards them all.
    if (dpr != m_spriteDpr || m_sprites.size() > maxSprites) {
        m_sprites.clear();
        m_spriteDpr = dpr;
    }
    {
        QList<std::pair<quint32, QColor>> missing;
        // New sprites enter the cache only after this loop, so a glyph that occurs twice would be
        // listed twice without this set.
        QSet<quint64> seen;
        for (qsizetype u = firstUnit; u < endUnit; ++u) {
            const QRectF &frame = m_rows.frames[u];
            if (m_units[u].isBreak || !frame.adjusted(0, 0, 0, repaintMargin).intersects(clipF))
                continue;
            for (qsizetype idx : m_units[u].indices) {
                const GlyphSpan &span = m_charSpans[idx];
                if (span.fallback)
                    continue;
                const QColor fg = Theme::color(m_styles[idx].foreground, pal);
                for (qsizetype g = span.start; g < span.start + span.count; ++g) {
                    const quint64 key = spriteKey(m_glyphIndexes[g], fg);
                    if (!m_sprites.contains(key) && !seen.contains(key)) {
                        seen.insert(key);
                        missing.append({m_glyphIndexes[g], fg});
                    }
                }
            }
        }
        if (!missing.isEmpty())
            makeSprites(missing, dpr);
    }
    for (qsizetype u = firstUnit; u < endUnit; ++u) {
        const QRectF &frame = m_rows.frames[u];
        // This test must match the one in the loop above; a unit drawn here but skipped there
        // would have no sprites, and its characters would be left out.
        if (m_units[u].isBreak || !frame.adjusted(0, 0, 0, repaintMargin).intersects(clipF))
            continue;
        for (qsizetype idx : m_units[u].indices) {
            const Cell &cell = m_cells[idx];
            const CellStyle &style = m_styles[idx];
            const QRectF glyph = cell.glyph.translated(frame.topLeft());
            if (style.background)
                p.fillRect(glyph, Theme::color(*style.background, pal));
            const QColor fg = Theme::color(style.foreground, pal);
            const qreal baseline = frame.top() + cell.baseline;
            const GlyphSpan &span = m_charSpans[idx];
            if (span.fallback) {
                p.setPen(fg);
                p.drawText(QPointF(glyph.left(), baseline), m_chars[idx].character);
            } else {
                // Rounded to whole positions, as the sprites were rendered from whole positions.
                // The sprite's own offset then moves the image from the origin to where the
                // glyph's ink begins.
                const QPoint origin(qRound(glyph.left()), qRound(baseline));
                for (qsizetype g = span.start; g < span.start + span.count; ++g) {
                    const Sprite &sp = m_sprites[spriteKey(m_glyphIndexes[g], fg)];
                    if (sp.image.isNull())
                        continue;
                    p.drawImage(origin + QPoint(qRound(m_glyphOffsets[g].x()), 0) + sp.offset, sp.image);
                }
            }
            // Lines as filled rectangles (and a dot pattern): much cheaper than
            // stroking a pen for every character of a long passage.
            if (style.underline != Underline::none) {
                // The offset points at the middle of the line, so half the width is taken off
                // again: an underline position of 2 and a width of 1 give 2.5, and the line's top
                // lies 2 below the baseline.
                const QRectF line(glyph.left(), baseline + underlineOffset - lineWidth / 2, glyph.width(), lineWidth);
                if (style.underline == Underline::single)
                    p.fillRect(line, fg);
                else
                    p.fillRect(line, patterns.brush(fg, style.underline, lineWidth));
            }
            // The strike-out position is measured upwards from the baseline while y grows
            // downwards, hence the subtraction.
            if (style.strikethrough)
                p.fillRect(QRectF(glyph.left(), baseline - strikeOffset - lineWidth / 2, glyph.width(), lineWidth), fg);
        }
    }

    if (!withPinyin)
        return;
    // Pinyin centred above each character, all in the secondary colour.
    p.setFont(m_pinyinFont);
    const QColor secondary = Theme::color(Tone::secondary, pal);
    p.setPen(secondary);
    const qreal pinyinAscent = QFontMetricsF(m_pinyinFont).ascent();
    // One colour means one batch, so all the shaped pinyin in the clip goes out as a single glyph
    // run after the loop.
    QList<GlyphBatch> pinyin{GlyphBatch{secondary, {}, {}}};
    for (qsizetype u = firstUnit; u < endUnit; ++u) {
        const QRectF &frame = m_rows.frames[u];
        // No margin is added here, because pinyin lies in the upper part of its unit and has no
        // underline below it.
        if (m_units[u].isBreak || !frame.intersects(clipF))
            continue;
        for (qsizetype idx : m_units[u].indices) {
            const std::optional<QString> &entry = (*m_pinyin)[idx];
            if (!entry || entry->isEmpty())
                continue;
            const QRectF whole = m_cells[idx].whole.translated(frame.topLeft());
            const qreal baseline = whole.top() + pinyinAscent;
            const GlyphSpan &span = m_pinyinSpans[idx];
            // Text the pinyin font cannot shape is drawn at once with the pen and font set above,
            // centred by its measured width.
            if (span.fallback) {
                const qreal w = QFontMetricsF(m_pinyinFont).horizontalAdvance(*entry);
                p.drawText(QPointF(whole.left() + (whole.width() - w) / 2, baseline), *entry);
                continue;
            }
            const qreal left = whole.left() + (whole.width() - span.width) / 2;
            for (qsizetype g = span.start; g < span.start + span.count; ++g) {
                pinyin[0].indexes.append(m_glyphIndexes[g]);
                pinyin[0].positions.append(QPointF(left + m_glyphOffsets[g].x(), baseline));
            }
        }
    }
    drawBatches(p, m_pinyinRaw, pinyin);
}

void ScoredPassage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintPassage(p, event->rect());
}

void ScoredPassage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    flow(width());
}

void ScoredPassage::changeEvent(QEvent *event)
{
    // Sprites carry their final colour, so those of the old palette are of no more use. The styles
    // need no update, since their tones are resolved at paint time.
    if (event->type() == QEvent::PaletteChange) {
        m_sprites.clear();
        update();
    }
    QWidget::changeEvent(event);
}

void ScoredPassage::updateCursor(const QPointF &pos)
{
    const std::optional<qsizetype> at = characterAt(pos);
    const bool pointing = at && isClickable(*at);
    // The cursor is touched only when the state changes, not on every move.
    if (pointing == m_pointing)
        return;
    m_pointing = pointing;
    if (pointing)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ScoredPassage::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position());
    QWidget::mouseMoveEvent(event);
}

void ScoredPassage::mousePressEvent(QMouseEvent *event)
{
    // Only the character under the press is remembered; the tap waits for the release. A press on
    // anything else goes to QWidget.
    m_pressed.reset();
    if (event->button() == Qt::LeftButton) {
        const std::optional<qsizetype> at = characterAt(event->position());
        if (at && isClickable(*at)) {
            m_pressed = at;
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void ScoredPassage::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken out and cleared in one step, so no path through the release leaves an old press
    // behind.
    const std::optional<qsizetype> pressed = std::exchange(m_pressed, std::nullopt);
    if (event->button() == Qt::LeftButton && pressed) {
        const std::optional<qsizetype> at = characterAt(event->position());
        // Sliding to another character before letting go cancels the tap. Clickability is checked
        // again because the looks may have changed since the press.
        if (at == pressed && isClickable(*at)) {
            event->accept();
            if (m_onTap)
                m_onTap(*at);
            emit characterTapped(*at);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void ScoredPassage::leaveEvent(QEvent *event)
{
    // No move event follows once the pointer has left, so the hand cursor and its flag are reset
    // here.
    if (m_pointing) {
        m_pointing = false;
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

} // namespace lark
