#pragma once
// Shows styled text (runs) as one wrapping block of text, like a label: the
// runs are inserted into a text document with QTextCursor, never as markup.
// Colours are resolved from the widget's palette, and the document is
// re-coloured when the palette changes. A new list of runs with the same
// pieces of text only re-formats the runs that changed.
// The text can be selected with the mouse (drag, double-click for a word,
// shift-click to extend) and copied with Ctrl+C or the context menu; a copy
// carries the styles (as rich text) and the plain text.
#include "widgets/StyledRuns.h"

#include <QHash>
#include <QTextDocument>
#include <QWidget>
#include <optional>

class QMenu;
class QMimeData;

namespace lark {

class StyledRunsView : public QWidget {
    Q_OBJECT
public:
    explicit StyledRunsView(QWidget *parent = nullptr);

    void setStyledRuns(const StyledRuns &runs);
    const StyledRuns &styledRuns() const { return m_runs; }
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

    // Selection, in document positions. Views that are only a legend or a
    // label of a control can turn it off.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    bool hasSelection() const { return m_anchor != m_position; }
    void setSelection(int anchor, int position);
    void selectAll();
    void clearSelection();
    // The selected text with line breaks as "\n".
    QString selectedText() const;
    // What a copy puts on the clipboard: the selection with its formats as
    // rich text, and as plain text; null without a selection.
    QMimeData *selectionMimeData() const;
    void copy() const;
    // The context menu ("复制", "全选"); the caller owns it.
    QMenu *createContextMenu(QWidget *parent = nullptr);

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
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void contentChanged();
    void layoutFor(int width) const;
    QTextCharFormat baseFormat() const;
    int positionAt(const QPointF &pos) const;
    void updateCursorShape(const QPointF &pos);

    StyledRuns m_runs;
    mutable QTextDocument m_doc;
    // Layouts ask for the height at several widths, and each answer is a full
    // layout of the document; the answers hold until the content changes.
    mutable QHash<int, int> m_heights;
    mutable std::optional<QSize> m_sizeHint;
    double m_lineSpacing = 0;
    bool m_wrap = true;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_pressedLink;
    QPoint m_pressPos;
    bool m_overLink = false;
    bool m_selectable = true;
    bool m_selecting = false; // the left button is down and drags a selection
    int m_anchor = 0;
    int m_position = 0;
};

} // namespace lark
