#pragma once
// Shows styled text (runs) as one wrapping block of text, like a label: the
// runs are inserted into a text document with QTextCursor, never as markup.
// Colours are resolved from the widget's palette, and the document is
// re-coloured when the palette changes. A new list of runs with the same
// pieces of text only re-formats the runs that changed.
#include "widgets/StyledText.h"

#include <QHash>
#include <QTextDocument>
#include <QWidget>
#include <optional>

namespace lark {

class StyledTextView : public QWidget
{
    Q_OBJECT
public:
    explicit StyledTextView(QWidget *parent = nullptr);

    void setStyledText(const StyledText &runs);
    const StyledText &styledText() const { return m_runs; }
    QString plainText() const { return m_doc.toPlainText(); }

    // Extra space between lines, in pixels (0: the font's own spacing).
    void setLineSpacing(double pixels);
    double lineSpacing() const { return m_lineSpacing; }

    void setWordWrap(bool wrap);
    bool wordWrap() const { return m_wrap; }

    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return m_alignment; }

    // The link target under a point, or empty.
    QString linkAt(const QPointF &pos) const;

    // The laid-out document, for tests and for views that draw around it.
    const QTextDocument &document() const { return m_doc; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    // A link was clicked; the receiver decides whether to open it.
    void linkActivated(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void contentChanged();
    void layoutFor(int width) const;
    QTextCharFormat baseFormat() const;

    StyledText m_runs;
    mutable QTextDocument m_doc;
    // Layouts ask for the height at several widths, and each answer is a full
    // layout of the document; the answers hold until the content changes.
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    double m_lineSpacing = 0;
    bool m_wrap = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_pressedLink;
    bool m_overLink = false;
};

} // namespace lark
