#pragma once
// A read-aloud passage drawn as a grid of character cells, each coloured by
// how well it was read, with an optional pinyin line above each character.
// Punctuation stays on the line of the character before it. A click on a read
// character that has a start time reports its index (the page plays the
// recording from there), with the pointing-hand cursor over such characters.
//
// One painted widget: the passage is measured once when its text, pinyin or
// size changes, wrapped with flowRows() when the width changes, and a new set
// of scores for the same text repaints only the cells whose look changed.
#include "config/CharScore.h"
#include "widgets/FlowLayout.h"
#include "widgets/PassageUnits.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QWidget>
#include <functional>
#include <optional>

namespace lark {

using PinyinList = QList<std::optional<QString>>;

class ScoredPassage : public QWidget {
    Q_OBJECT
public:
    explicit ScoredPassage(QWidget *parent = nullptr);

    void setChars(const QList<CharScore> &chars);
    const QList<CharScore> &chars() const { return m_chars; }

    // Size of the passage characters, in pixels.
    void setFontSize(double size);
    double fontSize() const { return m_fontSize; }

    // Vertical gap between lines, in pixels.
    void setLineSpacing(double spacing);
    double lineSpacing() const { return m_lineSpacing; }

    // Pinyin per character; used only when it has exactly one entry per
    // character. A missing entry shows no pinyin above that character.
    void setPinyin(const std::optional<PinyinList> &pinyin);

    // While live, pending and skipped characters are drawn relative to the
    // reading position (the first pending character).
    void setLive(bool live);
    bool isLive() const { return m_live; }

    void setCentered(bool centered);
    bool isCentered() const { return m_centered; }

    // Called with the index of a clicked character (as is characterTapped).
    void setOnTap(std::function<void(qsizetype)> onTap) { m_onTap = std::move(onTap); }

    // Geometry, for tests and callers that scroll to a character.
    bool showsPinyin() const;
    double cellWidth() const;                    // 0 without pinyin
    double pinyinFontSize() const;               // pixel size of the pinyin line
    QRectF characterRect(qsizetype index) const; // the character's text, widget coordinates
    QRectF cellRect(qsizetype index) const;      // with its pinyin
    std::optional<qsizetype> characterAt(const QPointF &pos) const;
    bool isClickable(qsizetype index) const;
    const QList<PassageUnit> &units() const { return m_units; }
    // How often the passage was measured (its cells sized) since creation.
    int measureCount() const { return m_measureCount; }
    // The region the last score update asked to repaint.
    const QRegion &lastUpdateRegion() const { return m_lastUpdate; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Draws the passage, as paintEvent does (for benchmarks and pictures).
    void paintPassage(QPainter &painter, const QRect &clip) const;

signals:
    void characterTapped(qsizetype index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Cell {
        QRectF glyph;       // relative to the unit's origin
        QRectF whole;       // glyph and pinyin, relative to the unit's origin
        qreal baseline = 0; // relative to the unit's origin
    };

    // The glyphs of one string in a font, as a range of the flat glyph lists;
    // drawn together with text of the same colour as one glyph run. Text the
    // font cannot show (a glyph 0) is drawn as text, with font fallback.
    struct GlyphSpan {
        qsizetype start = 0;
        qsizetype count = 0;
        qreal width = 0;
        bool fallback = true;
    };

    GlyphSpan shape(const QRawFont &font, const QString &text) const;

    // One passage glyph drawn once in one colour: blitting these is several
    // times faster than blending glyph masks anew on every paint. The glyphs
    // a paint lacks are drawn together on one sheet and then cut apart (small
    // separate images blit faster than pieces of a large one).
    struct Sprite {
        QImage image;
        QPoint offset; // from the glyph's origin on the baseline to the image's corner
    };
    static quint64 spriteKey(quint32 glyph, const QColor &color);
    void makeSprites(const QList<std::pair<quint32, QColor>> &missing, qreal dpr) const;
    void invalidateMeasure();
    void measure() const;
    void flow(double width) const;
    QList<FlowItem> flowItems() const;
    void forgetSizes();
    // The range of units whose frames a clip can meet, as wrapped now.
    std::pair<qsizetype, qsizetype> unitsAcross(const QRectF &clip) const;
    void restyle();
    void updateCursor(const QPointF &pos);

    QList<CharScore> m_chars;
    std::optional<PinyinList> m_pinyin;
    double m_fontSize = 20;
    double m_lineSpacing = 14;
    bool m_live = false;
    bool m_centered = false;
    std::function<void(qsizetype)> m_onTap;

    // Measured once per passage (text, pinyin, font size).
    mutable bool m_measured = false;
    mutable int m_measureCount = 0;
    mutable QList<PassageUnit> m_units;
    mutable QList<QSizeF> m_unitSizes;
    mutable QList<Cell> m_cells;       // per character index
    mutable QList<qsizetype> m_unitOf; // unit index per character index, -1 for breaks
    mutable double m_cellWidth = 0;
    mutable QFont m_glyphFont;
    mutable QFont m_pinyinFont;
    mutable QRawFont m_glyphRaw;
    mutable QRawFont m_pinyinRaw;
    mutable QList<quint32> m_glyphIndexes;
    mutable QList<QPointF> m_glyphOffsets;
    mutable QList<GlyphSpan> m_charSpans;   // per character
    mutable QList<GlyphSpan> m_pinyinSpans; // per character, with pinyin
    mutable QHash<quint64, Sprite> m_sprites;
    mutable qreal m_spriteDpr = 0;
    // Wrapped for one width.
    mutable double m_flowWidth = -1;
    mutable FlowRows m_rows;
    // Heights at the widths layouts asked for, and the size hint: each is a
    // wrap of every unit, which a long passage makes worth keeping.
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    // Styles per character for the current scores.
    QList<CellStyle> m_styles;

    std::optional<qsizetype> m_pressed;
    bool m_pointing = false;
    QRegion m_lastUpdate;
};

} // namespace lark
