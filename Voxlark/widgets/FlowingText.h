#pragma once
// Read-only text as tall as its lines at the width it is given, so that the
// page's own scroll area does the scrolling: no frame, no scroll bars, no
// margin, no background of its own, selectable and copyable unless told
// otherwise. Subclasses fill the document (always through QTextCursor, never
// as markup) in fill(); it is filled again when the palette changes, since
// the colours live in the character formats.
#include <QTextEdit>

namespace lark {

class FlowingText : public QTextEdit {
    Q_OBJECT

public:
    void setSelectable(bool selectable);
    bool isSelectable() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // `bottomPad`: pixels below the last line, for descenders that the
    // document's height leaves out in some fonts.
    explicit FlowingText(int bottomPad, QWidget *parent = nullptr);

    // Fills the emptied document. Subclasses call refill() once they are
    // constructed, and whenever their content or look changes.
    virtual void fill(QTextDocument &document) = 0;
    void refill();

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int m_bottomPad;
};

} // namespace lark
