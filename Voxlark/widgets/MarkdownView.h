#pragma once
// Markdown text (notes, stored texts, changelogs) as a vertical stack of
// blocks, everything sized from one base font size. Links open only when they
// are http, https or mailto addresses; other schemes are ignored. No image is
// ever loaded: the reader makes none.
#include "widgets/MarkdownParser.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace lark {

class StyledRunsView;

class MarkdownView : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget *parent = nullptr);
    MarkdownView(const QString &source, double size, QWidget *parent = nullptr);

    void setSource(const QString &source);
    QString source() const { return m_source; }

    // Base font size in pixels.
    void setFontSize(double size);
    double fontSize() const { return m_size; }

    const QList<markdown::Block> &blocks() const { return m_blocks; }
    // The widget of each block, in block order (objectName "markdownBlock:<i>").
    QList<QWidget *> blockWidgets() const { return m_blockWidgets; }

    // Whether a link may be opened: http, https and mailto only.
    static bool isOpenableLink(const QUrl &url);

    // Opens a link the user clicked; the desktop's handler by default.
    void setLinkOpener(std::function<void(const QUrl &)> opener) { m_opener = std::move(opener); }

    // Heading size factors for levels 1 to 6.
    static double headingFactor(int level);
    // Indentation per list level, in pixels; not scaled with the font size.
    static constexpr int indentStep = 14;

signals:
    // A link of an allowed scheme was opened.
    void linkOpened(const QUrl &url);

private:
    void rebuild();
    QWidget *makeBlock(const markdown::Block &block);
    StyledRunsView *makeText(const StyledRuns &runs, const QFont &font);
    void openLink(const QString &link);

    QString m_source;
    double m_size = 15;
    QList<markdown::Block> m_blocks;
    QList<QWidget *> m_blockWidgets;
    QVBoxLayout *m_layout = nullptr;
    std::function<void(const QUrl &)> m_opener;
};

} // namespace lark
