#pragma once
// Read-only text as tall as its lines at the width it is given, so that the
// page's own scroll area does the scrolling: no frame, no scroll bars, no
// margin, no background of its own, selectable and copyable unless told
// otherwise. Subclasses fill the document (always through QTextCursor, never
// as markup) in fill(); it is filled again when the palette changes, since
// the colours live in the character formats.
//
// Laying a long paragraph out is the costly part (a pasted article of one
// line is hundreds of thousands of characters), so the document is laid out
// once per width: the height at each width asked is kept until the content
// changes, the width asked last is the one the document keeps, and the
// document goes back to the widget's own width only when it is drawn, hit or
// moved through.
#include <QHash>
#include <QTextEdit>

namespace lark {

class FlowingTextEdit : public QTextEdit {
    Q_OBJECT

public:
    void setSelectable(bool selectable);
    bool isSelectable() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // How often the document was laid out whole since it was last filled:
    // once per width in use, whatever the layouts around ask.
    int layoutCount() const { return m_layouts; }

protected:
    // `bottomPad`: pixels below the last line, for descenders that the
    // document's height leaves out in some fonts.
    explicit FlowingTextEdit(int bottomPad, QWidget *parent = nullptr);

    // Fills the emptied document. Subclasses call refill() once they are
    // constructed, and whenever their content or look changes.
    virtual void fill(QTextDocument &document) = 0;
    void refill();

    // The height at the width the widget has now when that is known without
    // laying the text out at another width, else one line: for size hints,
    // which are asked before the widget has its width.
    int knownHeight() const;

    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the document out at `width` unless it already is.
    void layOutAt(int width) const;
    // Back to the viewport's width before the text is drawn or hit.
    void followViewport() const;

    int m_bottomPad;
    mutable QHash<int, int> m_heights;
    mutable int m_layouts = 0;
};

} // namespace lark
