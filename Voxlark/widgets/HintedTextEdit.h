#pragma once
// A plain-text editor whose hint, shown while the text is empty, may be
// longer than the editor is tall: the hint is drawn in the editor's font and
// scrolls with the wheel and its own scroll bar, so every line of it can be
// read. Clicks go to the editor as usual; the first typed character hides
// the hint and its scroll bar.
#include <QPlainTextEdit>

class QScrollBar;

namespace lark {

class HintedTextEdit : public QPlainTextEdit {
public:
    explicit HintedTextEdit(QWidget *parent = nullptr);

    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // The hint's scroll bar: shown only while the hint is shown and taller
    // than the editor.
    QScrollBar *hintScrollBar() const { return m_hintBar; }
    // The height the whole hint takes at the editor's current width, its
    // margins included.
    int hintHeight() const;
    // Where the hint is drawn in the viewport, scrolled; empty while hidden.
    QRect hintRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool hintShown() const;
    int hintTextWidth() const;
    void placeHintBar();

    QString m_hint;
    QScrollBar *m_hintBar;
};

} // namespace lark
